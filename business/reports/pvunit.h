#pragma once
// The print preview window "报表打印预览": pages, zoom, paper, printer set-up and print of one
// report's pages. Created per preview; frees itself when closed.
#include <QPointer>
#include <QWidget>
#include <functional>

class QKeyEvent;
class QLineEdit;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;
class QToolBar;
class TBandReport;

class TPVForm : public QWidget
{
    Q_OBJECT
public:
    explicit TPVForm(TBandReport *Report, QWidget *Parent = nullptr);
    ~TPVForm() override;

    std::function<bool(QObject *Sender)> OnSetPaper;
    int PageCount = 0;

    QLineEdit *Edit1 = nullptr;
    QPushButton *CloseButton = nullptr;
    QPrintPreviewWidget *QRPreview1 = nullptr;
    QToolBar *ToolBar = nullptr;

    int CurrentPage() const;
    void UpDataPage();
    // The tool bar's buttons, by their hints.
    void FirstPage();
    void PriorPage();
    void NextPage();
    void LastPage();
    void ZoomIn();
    void ZoomOut();
    void FitPage();
    void SetPaper();
    void PrinterSetup();
    void PrintPages();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    bool event(QEvent *Event) override;

private:
    bool handleKey(int Key);
    // Escape and the platform's close keys (ctrl+W) close the preview.
    bool closeKey(QKeyEvent *Event);
    void paintPages(QPrinter *Printer);
    void scrollBy(Qt::Orientation O, int Delta);
    void goTo(int Page);
    QPointer<TBandReport> m_report;
    QPrinter *m_printer = nullptr;
    bool m_activated = false;
    int m_page = 1;
};
