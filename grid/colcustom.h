#pragma once
// Named column layouts of a grid (up to five per grid) in WinGrid.Dat in the program's folder.
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QComboBox;
class QPushButton;
class TCustomExGrid;
class TStringExGrid;

namespace ColCustom {
constexpr int LayoutCount = 5;

struct ColLayout {
    QList<int> ColIndex; // -1 for an item that is no integer
    QStringList ColCaption;
    QStringList ColVisibe;
};

QString FileName();
// Writes "MasterSetup" SetupName=Style and the section SetupName_Style. Nothing without a name.
void SaveColSetup(const TCustomExGrid &Grid, const QString &SetupName, int Style);
// The layout of section SetupName_Style; false when missing or saved for another column count.
bool ReadColLayout(const QString &SetupName, int Style, int ColCount, ColLayout &Out);
// The layout number last saved, Default when none.
int MasterStyle(const QString &SetupName, int Default);
void EraseLayout(const QString &SetupName, int Style);
// Captions and shown/hidden state of the columns named by ColIndex.
void ApplyColLayout(TCustomExGrid &Grid, const ColLayout &L);
} // namespace ColCustom

// "自定义表格列": renames, shows and hides the columns of a grid with a setup name, and keeps its
// layouts 一 to 五 in WinGrid.Dat.
class TfrmGridCustom : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmGridCustom(TStringExGrid &Target);

    void AllNameClick();
    void AllVisibleClick();
    void AllNoVisibleClick();
    void RevertClick();
    void SaveClick();
    void LayoutChosen(int Style);
    void UpClick();
    void DownClick();
    bool Restored() const { return m_restored; }

    TStringExGrid *CustomGrid = nullptr;
    QPushButton *sbRevert = nullptr, *sbAllName = nullptr, *sbAllVisible = nullptr, *sbAllNoVisible = nullptr,
                *sbSave = nullptr, *sbClose = nullptr, *sbUp = nullptr, *sbDown = nullptr;
    QComboBox *cbxColSetup = nullptr;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void fill();
    void selectRules(int c, int r);
    TStringExGrid &m_target;
    bool m_restored = false;
};

namespace ColCustom {
// Runs the dialog modally; true when it restored the default layout.
bool ShowColumnSetupDialog(TStringExGrid &Grid);
// Sizes the columns after a setup and gives the spare width to the text-like columns.
void AutoSizeColumns(TStringExGrid &Grid);
} // namespace ColCustom
