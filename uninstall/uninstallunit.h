#pragma once
// The uninstaller's window: a question, the work log while the removal runs, and the end page;
// closing after a finished removal deletes the log and the program.
#include "uninstaller.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

class TUnInstallForm : public QWidget
{
    Q_OBJECT
public:
    // AppDir and SelfPath default to the running program's.
    explicit TUnInstallForm(const QString &AppDir = QString(), const QString &SelfPath = QString(),
                            QWidget *Parent = nullptr);

    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr;
    QStackedWidget *RzPageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;
    Uninstall::TUnInstaller Remover;
    bool Finished = false;

    void Uninstall();

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

private:
    void finishedPage();
};
