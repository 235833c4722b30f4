/*
 * Declares a modal dialog whose caller runs Input or InputWithHint, checks the returned bool and
 * then reads the result fields.
 */
#pragma once
// The one-line input box: prompt, edit with a placeholder hint, OK only for a non-blank text.
#include <QDialog>

class QLabel;
class TQorEdit;
class QPushButton;

class TInputForm : public QDialog
{
    Q_OBJECT
public:
    explicit TInputForm(QWidget *parent = nullptr);

    QLabel *Label1;
    TQorEdit *Edit1;
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;
    QPushButton *CloseTile;

    // Both results are overwritten by every Input call.
    QString ResultText;
    double ResultValue = 0;

    bool Input(const QString &initial, const QString &prompt, bool selectAll);
    bool InputWithHint(const QString &hint, const QString &initial, const QString &prompt, bool selectAll);

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void updateOk();
    // Lower bound for the edit's width; a wide prompt raises the minimum for that call without
    // changing this value.
    int m_editDesignWidth = 0;
    bool m_selectAll = false;
    QPoint m_dragFrom;
};
