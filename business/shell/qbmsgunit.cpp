#include "qbmsgunit.h"

#include "adminutil.h"
#include "clock.h"
#include "httpcomm.h"
#include "myxml.h"
#include "popupplace.h"
#include "quietshow.h"
#include "zknetconst.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTextFrame>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace {
constexpr int kRecRole = Qt::UserRole + 1;
const QString kShortText = QStringLiteral("短文");
const QString kAdvert = QStringLiteral("广告");
// Room kept between a notice and a control, and between two notices.
constexpr int kControlGap = 2;
constexpr int kNoticeGap = 4;

bool isNotice(const QWidget *W)
{
    return qobject_cast<const TQbMsgSigForm *>(W) || qobject_cast<const TQbMsgForm *>(W);
}

// What the clerk types in or clicks: a notice leaves it in sight and within reach.
bool isControl(const QWidget *W)
{
    if (qobject_cast<const QAbstractButton *>(W) || qobject_cast<const QLineEdit *>(W) ||
        qobject_cast<const QComboBox *>(W) || qobject_cast<const QAbstractSpinBox *>(W))
        return true;
    if (const auto *t = qobject_cast<const QTextEdit *>(W))
        return !t->isReadOnly();
    if (const auto *t = qobject_cast<const QPlainTextEdit *>(W))
        return !t->isReadOnly();
    // lists and grids are read as much as clicked, and pages hold the controls themselves
    if (qobject_cast<const QAbstractScrollArea *>(W) || qobject_cast<const QTabWidget *>(W))
        return false;
    // the skin's own buttons and ticks, and any other leaf that takes a click or the focus
    if (W->inherits("TTransPanel") || W->inherits("TQorDHButton") || W->inherits("TQorSmallButton") ||
        W->inherits("TQorCheckBox"))
        return true;
    return (W->focusPolicy() & Qt::ClickFocus) && W->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty();
}

struct Obstacles {
    QList<QRect> Controls; // global, with their gap
    QList<QRect> Notices;  // global, with their gap
};

// The controls of every window the clerk may be working in (unless not Controls), and the other
// notices.
Obstacles obstaclesFor(const QWidget *Notice, bool Controls)
{
    Obstacles o;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top == Notice || !top->isVisible() || top->isMinimized())
            continue;
        if (isNotice(top)) {
            o.Notices << top->frameGeometry().adjusted(-kNoticeGap, -kNoticeGap, kNoticeGap, kNoticeGap);
            continue;
        }
        const Qt::WindowType type = top->windowType();
        if (!Controls || type == Qt::ToolTip || type == Qt::Popup ||
            top->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        for (QWidget *w : top->findChildren<QWidget *>()) {
            if (w->isWindow() || !w->isVisible() || !isControl(w))
                continue;
            const QRect seen = w->visibleRegion().boundingRect();
            if (seen.isEmpty())
                continue;
            o.Controls << PopupPlace::globalRect(w, seen).adjusted(-kControlGap, -kControlGap, kControlGap,
                                                                   kControlGap);
        }
    }
    return o;
}

qint64 overlap(const QRect &A, const QList<QRect> &Rects)
{
    qint64 area = 0;
    for (const QRect &r : Rects) {
        const QRect i = A.intersected(r);
        area += qint64(i.width()) * i.height();
    }
    return area;
}

// Where a notice of Size goes that would open at Wanted (its top left): there when it covers no
// control and no other notice, else at the nearest such place on the screen; where every place
// covers something, the one covering no notice and the least of the controls.
QPoint noticePlace(const QWidget *Notice, const QPoint &Wanted, const QSize &Size, bool AvoidControls)
{
    const Obstacles o = obstaclesFor(Notice, AvoidControls);
    // on the screen, or where the notices always went when that is off it
    const QRect room =
        PopupPlace::screenRoom(Wanted + QPoint(Size.width() / 2, Size.height() / 2)) | QRect(Wanted, Size);
    std::set<int> xs{Wanted.x(), room.left(), room.right() + 1 - Size.width()};
    std::set<int> ys{Wanted.y(), room.top(), room.bottom() + 1 - Size.height()};
    for (const QList<QRect> *list : {&o.Controls, &o.Notices})
        for (const QRect &r : *list) {
            xs.insert(r.left() - Size.width());
            xs.insert(r.right() + 1);
            ys.insert(r.top() - Size.height());
            ys.insert(r.bottom() + 1);
        }
    const auto inRoom = [&](int V, int Lo, int Hi) { return V >= Lo && V <= Hi; };
    QPoint best = Wanted;
    bool found = false;
    qint64 bestNotices = 0, bestControls = 0, bestDistance = 0;
    for (const int x : xs) {
        if (!inRoom(x, room.left(), std::max(room.left(), room.right() + 1 - Size.width())))
            continue;
        for (const int y : ys) {
            if (!inRoom(y, room.top(), std::max(room.top(), room.bottom() + 1 - Size.height())))
                continue;
            const QRect r(QPoint(x, y), Size);
            const qint64 n = overlap(r, o.Notices);
            const qint64 c = overlap(r, o.Controls);
            const qint64 d = qint64(std::abs(x - Wanted.x())) + std::abs(y - Wanted.y());
            const bool better = n != bestNotices    ? n < bestNotices
                                : c != bestControls ? c < bestControls
                                                    : d < bestDistance;
            if (!found || better) {
                found = true;
                best = QPoint(x, y);
                bestNotices = n;
                bestControls = c;
                bestDistance = d;
            }
        }
    }
    return best;
}

// Puts W where the notices' rule wants it (P less its size and a margin), moved clear.
void placeNotice(QWidget *W, const QPoint &P, bool AvoidControls)
{
    const QPoint wanted(P.x() - W->width() - 2, P.y() - W->height() - 6);
    W->move(noticePlace(W, wanted, W->frameGeometry().size(), AvoidControls));
}
} // namespace

TQbMsgSigForm::TQbMsgSigForm(const QString &Title, const QString &Text, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), MessageText(Text)
{
    setObjectName(QStringLiteral("QbMsgSigForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Quelbo消息框"));
    resize(374, 239);
    auto *lay = new QVBoxLayout(this);
    auto *title = new QHBoxLayout;
    title->addWidget(new QLabel(QStringLiteral("消息框"), this));
    title->addStretch();
    auto *minimise = new QPushButton(QStringLiteral("_"), this);
    auto *close = new QPushButton(QStringLiteral("×"), this);
    title->addWidget(minimise);
    title->addWidget(close);
    lay->addLayout(title);
    LabelBT = new QLabel(Title.isEmpty() ? QStringLiteral("标题") : Title, this);
    LabelBT->setAlignment(Qt::AlignCenter);
    QFont f = LabelBT->font();
    f.setBold(true);
    LabelBT->setFont(f);
    lay->addWidget(LabelBT);
    MsgMemo1 = new QTextEdit(this);
    MsgMemo1->setReadOnly(true);
    // The text is shown as text, never as markup from the service.
    MsgMemo1->setPlainText(Text);
    MsgMemo1->setTextColor(QColor(0x80, 0x80, 0x80));
    MsgMemo1->selectAll();
    MsgMemo1->setTextColor(QColor(0x80, 0x80, 0x80));
    MsgMemo1->moveCursor(QTextCursor::Start);
    // The formatting rectangle starts 8 pixels in and 10 down.
    QTextFrameFormat margins = MsgMemo1->document()->rootFrame()->frameFormat();
    margins.setLeftMargin(8);
    margins.setTopMargin(10);
    MsgMemo1->document()->rootFrame()->setFrameFormat(margins);
    lay->addWidget(MsgMemo1, 1);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(minimise, &QPushButton::clicked, this, &QWidget::showMinimized);
}

void TQbMsgSigForm::ShowAt(const QPoint &P)
{
    placeNotice(this, P, true);
    // it comes by itself, over whatever form the clerk is typing in: the keys stay there
    QuietShow::show(this);
}

TQbMsgForm::TQbMsgForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("QbMsgForm"));
    // opened by a pointer resting on the message button and read by mouse: it never takes the
    // keys from the form in use, shown or clicked
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    resize(266, 311);
    auto *lay = new QVBoxLayout(this);
    auto *title = new QHBoxLayout;
    title->addWidget(new QLabel(QStringLiteral("消息"), this));
    title->addStretch();
    auto *ignore = new QLabel(QStringLiteral("<a href=\"#\">忽略</a>"), this);
    title->addWidget(ignore);
    lay->addLayout(title);
    QorListBox1 = new QListWidget(this);
    lay->addWidget(QorListBox1, 1);
    Timer1 = new SeamTimer(this);
    Timer1->setInterval(500);
    connect(Timer1, &SeamTimer::timeout, this, [this] {
        const QPoint at = QCursor::pos();
        if (rect().contains(mapFromGlobal(at)))
            return;
        // on its way from the button that opened it the pointer is not yet inside
        if (!m_entered && !Origin.isEmpty() && (frameGeometry() | Origin).contains(at))
            return;
        close();
    });
    connect(ignore, &QLabel::linkActivated, this, &TQbMsgForm::IgnoreClick);
    connect(QorListBox1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *i) { ItemClick(QorListBox1->row(i)); });
}

TQbMsgForm::~TQbMsgForm()
{
    clearRecords();
}

QList<TQbMsgSigForm *> TQbMsgForm::OpenBoxes() const
{
    return findChildren<TQbMsgSigForm *>();
}

TQbMsgSigForm *TQbMsgForm::openBox(const QString &Title, const QString &Text)
{
    return new TQbMsgSigForm(Title, Text, this);
}

int TQbMsgForm::AddMessage(const QString &LX, const QString &Link, int Level, const QString &Msg)
{
    // a notice the service sends again (every poll, every reconnect) is one notice: shown once
    const QString key = LX + QChar(0) + Link + QChar(0) + Msg;
    if (m_seen.contains(key))
        return 0;
    m_seen.insert(key);
    if (Level == 1 && LX == kShortText) {
        openBox(Msg, Link)->ShowAt(QPoint(Anchor.x() - 6, Anchor.y() - 2));
        return 0;
    }
    auto *item = new QListWidgetItem(Msg);
    item->setData(kRecRole, QVariant::fromValue(static_cast<void *>(new TQbMsgRec{LX.left(255), Link, Level})));
    QorListBox1->insertItem(0, item);
    return 1;
}

void TQbMsgForm::ShowAt(const QPoint &P)
{
    // beside the button the pointer rests on, and there only while the pointer is: clear of the
    // boxes, over the form until the pointer moves on
    if (!isVisible())
        placeNotice(this, P, false);
    QuietShow::show(this, true);
    // a pointer that goes elsewhere without entering it closes it as one that leaves it
    m_entered = false;
    Timer1->start();
}

void TQbMsgForm::enterEvent(QEnterEvent *e)
{
    QWidget::enterEvent(e);
    m_entered = true;
    Timer1->start();
}

void TQbMsgForm::hideEvent(QHideEvent *e)
{
    Timer1->stop();
    QWidget::hideEvent(e);
}

void TQbMsgForm::ItemClick(int Row)
{
    QListWidgetItem *item = QorListBox1->item(Row);
    if (!item)
        return;
    std::unique_ptr<TQbMsgRec> rec(static_cast<TQbMsgRec *>(item->data(kRecRole).value<void *>()));
    if (rec && rec->LX == kAdvert)
        AdminUtil::OpenWebLink(rec->Link);
    else if (rec && rec->LX == kShortText)
        openBox(item->text(), rec->Link)->ShowAt(QPoint(x() + width(), y() + height()));
    delete QorListBox1->takeItem(Row);
    if (OnListChanged)
        OnListChanged(this);
    close();
}

void TQbMsgForm::clearRecords()
{
    for (int i = 0; i < QorListBox1->count(); ++i)
        delete static_cast<TQbMsgRec *>(QorListBox1->item(i)->data(kRecRole).value<void *>());
    QorListBox1->clear();
}

void TQbMsgForm::IgnoreClick()
{
    clearRecords();
    if (OnListChanged)
        OnListChanged(this);
    close();
}

TMessagePoll::TMessagePoll(QWidget *mainWindow) : QObject(mainWindow)
{
    List = new TQbMsgForm(mainWindow);
    TimerReadMsg = new SeamTimer(this);
    TimerReadMsg->setInterval(FirstDelayMs);
    connect(TimerReadMsg, &SeamTimer::timeout, this, &TMessagePoll::TimerReadMsgTimer);
    List->OnListChanged = [this](QObject *) {
        if (SetBlinking)
            SetBlinking(false);
    };
}

void TMessagePoll::Start()
{
    // Switching on a running timer leaves its countdown alone.
    if (!TimerReadMsg->isActive())
        TimerReadMsg->start();
}

void TMessagePoll::TimerReadMsgTimer()
{
    TimerReadMsg->setInterval(IntervalMs);
    TimerReadMsg->start();
    TMyXML doc;
    const BackgroundRequests poll;
    if (!PostNameValues(doc, QString(), QStringLiteral("CKID=%1").arg(LoginAccountNo), QStringLiteral("GetQbMsg")) ||
        doc.Error)
        return;
    const int n = doc.RecordCount();
    if (n > 0 && AnchorPoint)
        List->Anchor = AnchorPoint();
    int listed = 0;
    for (int i = 0; i < n; ++i)
        listed += List->AddMessage(doc.GetStr(i, QStringLiteral("LX"), {}), doc.GetStr(i, QStringLiteral("Link"), {}),
                                   doc.GetInt(i, QStringLiteral("MSGDJ"), 0), doc.GetStr(i, QStringLiteral("Msg"), {}));
    if (listed > 0 && SetBlinking)
        SetBlinking(true);
}

void TMessagePoll::MessageButtonEntered()
{
    if (List->QorListBox1->count() == 0)
        return;
    List->Origin = ButtonRect ? ButtonRect() : QRect();
    List->ShowAt(AnchorPoint ? AnchorPoint() : List->Anchor);
}
