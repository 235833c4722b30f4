/*
 * Shows a report in a preview window and drives it by toolbar and keyboard. The preview widget
 * asks for pages through paintRequested, paintPages has the report render them, and previewChanged
 * brings the new page count to the label. Page moves go through goTo, which keeps m_page, the
 * widget and the label in step. Keys reach the same handlers from the child widgets by way of the
 * event filter and from the window itself through keyPressEvent.
 */
#include "pvunit.h"

#include "bandreport.h"
#include "dialogexec.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

TPVForm::TPVForm(TBandReport *Report, QWidget *Parent)
    : QWidget(Parent, Qt::Window | Qt::WindowStaysOnTopHint), m_report(Report)
{
    // Closing also deletes the form, so it has to be created with new and not be used after it has
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("报表打印预览"));
    m_printer = new QPrinter(QPrinter::HighResolution);
    if (Report)
        Report->SetupPrinter(m_printer);

    ToolBar = new QToolBar(this);
    auto add = [this](const QString &hint, void (TPVForm::*slot)()) {
        QAction *a = ToolBar->addAction(hint);
        a->setToolTip(hint);
        a->setObjectName(hint);
        connect(a, &QAction::triggered, this, slot);
    };
    add(QStringLiteral("第一页"), &TPVForm::FirstPage);
    add(QStringLiteral("前一页"), &TPVForm::PriorPage);
    add(QStringLiteral("下一页"), &TPVForm::NextPage);
    add(QStringLiteral("最后页"), &TPVForm::LastPage);
    ToolBar->addSeparator();
    add(QStringLiteral("放大"), &TPVForm::ZoomIn);
    add(QStringLiteral("缩小"), &TPVForm::ZoomOut);
    add(QStringLiteral("整页"), &TPVForm::FitPage);
    ToolBar->addSeparator();
    add(QStringLiteral("设置纸张"), &TPVForm::SetPaper);
    add(QStringLiteral("打印设置"), &TPVForm::PrinterSetup);
    add(QStringLiteral("打印"), &TPVForm::PrintPages);

    Edit1 = new QLineEdit(this);
    Edit1->setEnabled(false);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(16);
    Edit1->setFont(f);
    CloseButton = new QPushButton(QStringLiteral("关闭"), this);
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);

    QRPreview1 = new QPrintPreviewWidget(m_printer, this);
    connect(QRPreview1, &QPrintPreviewWidget::paintRequested, this, &TPVForm::paintPages);
    connect(QRPreview1, &QPrintPreviewWidget::previewChanged, this, [this]() {
        PageCount = QRPreview1->pageCount();
        UpDataPage();
    });

    auto *top = new QHBoxLayout;
    top->addWidget(ToolBar);
    top->addWidget(Edit1);
    top->addWidget(CloseButton);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addLayout(top);
    lay->addWidget(QRPreview1, 1);

    // The window sees the keys before its controls.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    // Starts the first paint, so it follows the signal connections; without them the preview would
    // stay empty.
    QRPreview1->updatePreview();
}

TPVForm::~TPVForm()
{
    delete QRPreview1; // before the printer it paints on
    QRPreview1 = nullptr;
    // QPrinter is no QObject, so no parent frees it.
    delete m_printer;
}

void TPVForm::paintPages(QPrinter *Printer)
{
    if (m_report)
        m_report->Render(Printer);
}

int TPVForm::CurrentPage() const
{
    return m_page;
}

// Does no range check of its own; the callers do the limiting.
void TPVForm::goTo(int Page)
{
    m_page = Page;
    QRPreview1->setCurrentPage(Page);
    UpDataPage();
}

void TPVForm::UpDataPage()
{
    Edit1->setText(QStringLiteral("第%1页   共%2页").arg(CurrentPage()).arg(PageCount));
}

void TPVForm::FirstPage()
{
    goTo(1);
}

void TPVForm::LastPage()
{
    // Asks for page 1 when PageCount is 0.
    goTo(qMax(1, PageCount));
}

void TPVForm::PriorPage()
{
    goTo(m_page > 1 ? m_page - 1 : m_page);
}

void TPVForm::NextPage()
{
    goTo(m_page < PageCount ? m_page + 1 : m_page);
}

void TPVForm::ZoomIn()
{
    QRPreview1->setZoomFactor(QRPreview1->zoomFactor() + 0.1);
}

// A factor of 0.2 still drops to 0.1, and there the shrinking stops.
void TPVForm::ZoomOut()
{
    // The preview area's own floor serves as the lower bound.
    if (QRPreview1->zoomFactor() > 0.15)
        QRPreview1->setZoomFactor(QRPreview1->zoomFactor() - 0.1);
}

void TPVForm::FitPage()
{
    QRPreview1->fitInView();
}

// A true result closes and thereby deletes the form; with false, or with no handler set, the
// preview stays open.
void TPVForm::SetPaper()
{
    if (OnSetPaper && OnSetPaper(this))
        close();
}

void TPVForm::PrinterSetup()
{
    // Owned by the preview, the dialog opens in front of it; changing the preview's own window
    // flags instead would hide it.
    QPageSetupDialog dlg(m_printer, this);
    dlg.setWindowTitle(QStringLiteral("打印设置"));
    // The dialog changes m_printer itself, so the pages are rendered again for the new settings; a
    // cancel leaves them as they are.
    if (Dialogs::execDialog(&dlg) == QDialog::Accepted)
        QRPreview1->updatePreview();
}

void TPVForm::PrintPages()
{
    if (m_report)
        m_report->Print();
}

// Moves only the first scroll area found in the preview, hence the return inside the loop. The
// scroll bar clamps the value to its range, so no bounds are checked here.
void TPVForm::scrollBy(Qt::Orientation O, int Delta)
{
    for (QAbstractScrollArea *a : QRPreview1->findChildren<QAbstractScrollArea *>()) {
        QScrollBar *b = O == Qt::Horizontal ? a->horizontalScrollBar() : a->verticalScrollBar();
        b->setValue(b->value() + Delta);
        return;
    }
}

// Returns true for a key it has used, which tells both callers not to pass the event on.
bool TPVForm::handleKey(int Key)
{
    switch (Key) {
    case Qt::Key_PageUp:
        PriorPage();
        return true;
    case Qt::Key_PageDown:
        NextPage();
        return true;
    case Qt::Key_Left:
        scrollBy(Qt::Horizontal, -15);
        return true;
    case Qt::Key_Right:
        scrollBy(Qt::Horizontal, 15);
        return true;
    case Qt::Key_Up:
        scrollBy(Qt::Vertical, -15);
        return true;
    case Qt::Key_Down:
        scrollBy(Qt::Vertical, 15);
        return true;
    default:
        return false;
    }
}

bool TPVForm::closeKey(QKeyEvent *Event)
{
    if (Event->key() != Qt::Key_Escape && !Event->matches(QKeySequence::Close))
        return false;
    close();
    return true;
}

// Installed on the children that existed when the constructor ended; a used key is swallowed here,
// so no button or preview control acts on it as well.
bool TPVForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress &&
        (closeKey(static_cast<QKeyEvent *>(Event)) || handleKey(static_cast<QKeyEvent *>(Event)->key())))
        return true;
    return QWidget::eventFilter(Watched, Event);
}

// Serves keys sent to the window itself, on which the constructor installs no filter.
void TPVForm::keyPressEvent(QKeyEvent *Event)
{
    if (!closeKey(Event) && !handleKey(Event->key()))
        QWidget::keyPressEvent(Event);
}

bool TPVForm::event(QEvent *Event)
{
    // Maximizes on the first activation only, so a size chosen later is kept. The flag is set
    // before showMaximized, which may itself bring another activation.
    if (Event->type() == QEvent::WindowActivate && !m_activated) {
        m_activated = true;
        showMaximized();
    }
    return QWidget::event(Event);
}
