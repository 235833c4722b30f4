#include "qbmsgunit.h"

#include "adminutil.h"
#include "clock.h"
#include "httpcomm.h"
#include "myxml.h"
#include "quietshow.h"
#include "zknetconst.h"

#include <QCursor>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QTextFrame>
#include <QVBoxLayout>

namespace {
constexpr int kRecRole = Qt::UserRole + 1;
const QString kShortText = QStringLiteral("短文");
const QString kAdvert = QStringLiteral("广告");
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
    move(P.x() - width() - 2, P.y() - height() - 6);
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
        if (!rect().contains(mapFromGlobal(QCursor::pos())))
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
    move(P.x() - width() - 2, P.y() - height() - 6);
    QuietShow::show(this, true);
}

void TQbMsgForm::enterEvent(QEnterEvent *e)
{
    QWidget::enterEvent(e);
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
    if (List->QorListBox1->count() > 0)
        List->ShowAt(AnchorPoint ? AnchorPoint() : List->Anchor);
}
