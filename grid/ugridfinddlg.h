#pragma once
// The find dialog of a string grid ("查找表格"): moves the current row to the next row whose cell in
// the chosen column contains the typed text; F3 repeats the last search without the dialog.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TStringExGrid;

class TfrmGridFind : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmGridFind(TStringExGrid *Grid);

    // The found row or 0; tells the user when the text is blank or nothing matches.
    int SearchRows(int FromRow, bool Up);
    int Direction() const; // 0 "全局", 1 "向上", 2 "向下"
    void SetDirection(int D);
    // One press of "查   找": searches from the current row and makes a found row current.
    void FindClick();

    QLineEdit *edtValue = nullptr;
    QComboBox *cbxColName = nullptr;
    QRadioButton *rbDirection[3] = {};
    QPushButton *bbFind = nullptr;
    QPushButton *bbCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    TStringExGrid *m_grid;
};

// Opens the dialog (or, with Repeat, only searches downwards again) and keeps the state in the
// three variables.
void ShowFindDialog(TStringExGrid &Grid, bool Repeat, int &FindColumn, QString &FindText, int &FindDirection);
