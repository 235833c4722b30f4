/*
 * Draws and masks a borderless dialog with its own caption bar, and provides two waiting windows,
 * one built on that dialog and one a plain widget with a progress bar. A derived form sets
 * FromProperty1 first and then calls FormCreate, which hides buttons; the close and Escape
 * handlers later go by whether the close button is hidden. The loading window's show and close
 * events keep BgShowing, which its pause, resume and release calls test before acting.
 */
#include "roundunit.h"

#include "clock.h"
#include "transpanel.h"
#include "windowdrag.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWindow>

QPointer<TBG_Form> BG_Form;
bool BgShowing = false;
QPointer<TBgForm> BgForm;

namespace {
TTransPanel *captionButton(QWidget *parent, const QString &glyph)
{
    auto *b = new TTransPanel(parent);
    b->setFixedSize(18, 18);
    b->SetColor(0xFFFFFF);
    auto *l = new QLabel(glyph, b);
    l->setAlignment(Qt::AlignCenter);
    l->setGeometry(0, 0, 18, 18);
    l->setStyleSheet(QStringLiteral("color:white;font-weight:bold;background:transparent"));
    // The glyph covers the whole panel, so it must let the mouse through for the panel to receive
    // clicks.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return b;
}
} // namespace

TRoundForm::TRoundForm(QWidget *parent, const QSize &clientSize) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    Drag = new TWindowDrag(this);
    resize(clientSize);
    setWindowTitle(QStringLiteral("QuelboUra客户端"));
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::white));
    FromProperty1 = new TFromProperty(this);
    FromProperty1->CanReSize = false;

    RzPanelBT = new QWidget(this);
    RzPanelBT->setObjectName(QStringLiteral("RzPanelBT"));
    RzPanelBT->setFixedHeight(25);
    RzPanelBT->setStyleSheet(QStringLiteral("#RzPanelBT{background:#0A8ACF}"));
    auto *bar = new QHBoxLayout(RzPanelBT);
    bar->setContentsMargins(8, 0, 4, 0);
    LabelBT = new QLabel(windowTitle(), RzPanelBT);
    LabelBT->setStyleSheet(QStringLiteral("color:white;font-weight:bold"));
    bar->addWidget(LabelBT);
    bar->addStretch();
    TransPanelMin = captionButton(RzPanelBT, QStringLiteral("–"));
    TransPanelMax = captionButton(RzPanelBT, QStringLiteral("□"));
    TransPanelClose = captionButton(RzPanelBT, QStringLiteral("×"));
    bar->addWidget(TransPanelMin);
    bar->addWidget(TransPanelMax);
    bar->addWidget(TransPanelClose);
    connect(TransPanelClose, &TTransPanel::clicked, this, &QDialog::reject);
    connect(TransPanelMin, &TTransPanel::clicked, this, &QWidget::showMinimized);
    connect(TransPanelMax, &TTransPanel::clicked, this, [this] {
        if (isMaximized())
            showNormal();
        else
            showMaximized();
    });
    // The label lies over part of the bar and receives presses itself, so both are filtered for
    // dragging.
    RzPanelBT->installEventFilter(this);
    LabelBT->installEventFilter(this);

    auto *v = new QVBoxLayout(this);
    // Two pixels stay free on each side for the two frame lines paintEvent draws.
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(0);
    v->addWidget(RzPanelBT);
}

void TRoundForm::SetCaption(const QString &Text)
{
    setWindowTitle(Text);
    LabelBT->setText(Text);
}

// With CloseButton off all three buttons go, whatever the other two settings say; with it on,
// MaxButton and MinButton each decide for their own button. Buttons are only hidden here, so
// turning a setting on later and calling again brings none back.
void TRoundForm::FormCreate()
{
    if (FromProperty1->CloseButton) {
        if (!FromProperty1->MaxButton)
            TransPanelMax->hide();
        if (FromProperty1->MinButton) {
            ApplyRoundRegion();
            return;
        }
    } else {
        TransPanelClose->hide();
        TransPanelMax->hide();
    }
    TransPanelMin->hide();
    ApplyRoundRegion();
}

// A mask keeps the shape it was made with, so resizeEvent calls this again for the new size.
void TRoundForm::ApplyRoundRegion()
{
    QPainterPath p;
    p.addRoundedRect(QRectF(0, 0, width() + 1, height() + 1), 2.5, 2.5);
    setMask(QRegion(p.toFillPolygon().toPolygon()));
}

void TRoundForm::paintEvent(QPaintEvent *e)
{
    QDialog::paintEvent(e);
    QPainter p(this);
    if (!FromProperty1->Picture().isNull())
        p.drawPixmap(rect(), FromProperty1->Picture());
    const QRect r = rect();
    p.setPen(QColor(OuterColor));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(QColor(InnerColor));
    p.drawRect(r.adjusted(1, 1, -2, -2));
    // The inner frame's corner pixels take the outer colour, so the outer line seems to follow the
    // rounded corner. At 405 by 286 they are (1,1), (403,1), (403,284) and (1,284).
    p.setPen(QColor(OuterColor));
    p.drawPoint(1, 1);
    p.drawPoint(r.right() - 1, 1);
    p.drawPoint(r.right() - 1, r.bottom() - 1);
    p.drawPoint(1, r.bottom() - 1);
}

void TRoundForm::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    ApplyRoundRegion();
    update();
}

void TRoundForm::closeEvent(QCloseEvent *e)
{
    // Only a form that shows its close button may be closed.
    if (!TransPanelClose->isVisibleTo(this))
        e->ignore();
    else
        QDialog::closeEvent(e);
}

void TRoundForm::keyPressEvent(QKeyEvent *e)
{
    // QDialog would answer Escape with reject(), which must not dismiss a form without a close
    // button. isVisibleTo tells whether the button itself was hidden, even while the form is not
    // on screen.
    if (e->key() == Qt::Key_Escape && !TransPanelClose->isVisibleTo(this))
        return;
    QDialog::keyPressEvent(e);
}

bool TRoundForm::eventFilter(QObject *o, QEvent *e)
{
    if ((o == RzPanelBT || o == LabelBT) && e->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        Drag->Arm(static_cast<QMouseEvent *>(e)->globalPosition().toPoint());
        return true;
    }
    return QDialog::eventFilter(o, e);
}

TBG_Form::TBG_Form(QWidget *parent) : TRoundForm(parent, QSize(405, 286))
{
    FromProperty1->CloseButton = false;
    FromProperty1->MaxButton = false;
    FromProperty1->MinButton = false;
    auto *l = new QLabel(QStringLiteral("请稍候 …"), this);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color:grey;font-size:14pt"));
    // The cast relies on the QVBoxLayout that TRoundForm's constructor installs.
    static_cast<QVBoxLayout *>(layout())->addWidget(l, 1);
    FormCreate();
}

TBgForm::TBgForm(QWidget *parent) : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    resize(386, 110);
    setStyleSheet(QStringLiteral("background:#0A8ACF"));
    auto *v = new QVBoxLayout(this);
    auto *l = new QLabel(QStringLiteral("正在加载…"), this);
    l->setStyleSheet(QStringLiteral("color:white"));
    v->addWidget(l);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setMaximum(30);
    ProgressBar1->setTextVisible(false);
    v->addWidget(ProgressBar1);
    Timer1 = new SeamTimer(this);
    Timer1->setInterval(100);
    // Counts 0 to 20 and starts over, a round of 21 ticks or about 2.1 seconds; with the maximum
    // at 30 the bar stops at two thirds.
    connect(Timer1, &SeamTimer::timeout, this,
            [this] { ProgressBar1->setValue(ProgressBar1->value() >= 20 ? 0 : ProgressBar1->value() + 1); });
    BgShowing = false;
}

void TBgForm::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    ProgressBar1->setValue(0);
    Timer1->start();
    BgShowing = true;
}

void TBgForm::closeEvent(QCloseEvent *e)
{
    BgShowing = false;
    Timer1->stop();
    QWidget::closeEvent(e);
}

void TBgForm::Pause()
{
    if (BgShowing)
        Timer1->stop();
}

void TBgForm::Resume()
{
    if (BgShowing) {
        QCoreApplication::processEvents();
        Timer1->start();
    }
}

void TBgForm::Release()
{
    if (BgShowing) {
        // closeEvent clears BgShowing during close(), so a second Release does nothing;
        // deleteLater keeps the object alive until control is back in the event loop.
        close();
        deleteLater();
    }
}

void CloseLoadingBackground()
{
    if (BgForm && BgShowing)
        BgForm->close();
}
