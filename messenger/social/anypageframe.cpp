/*
 * Shows a list of pages in blocks of numbered buttons and reports the page picked. Each button
 * carries its page in the Tag property, so moving to another block only rewrites captions and
 * tags. Clicks, SetNowPage and block changes end in press, which marks one button, stores its page
 * and may call SpeedPhotoEvent. A new count or length goes through Relayout instead, which returns
 * to the first block and loads nothing.
 */
#include "anypageframe.h"

#include "albumlogic.h"

#include <QToolButton>

namespace {
constexpr int Step = 23;
} // namespace

TAnyPageFrame::TAnyPageFrame(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AnyPageFrame"));
    resize(287, 25);
    auto make = [this](const QString &name, const QString &text, const QString &hint, int left) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        b->setGeometry(left, 2, 20, 20);
        b->hide();
        return b;
    };
    SpeedPhotoLast = make(QStringLiteral("SpeedPhotoLast"), QStringLiteral("<"), QStringLiteral("下载"), 0);
    for (int i = 0; i < 10; ++i) {
        SpeedPhoto[i] = make(QStringLiteral("SpeedPhoto%1").arg(i), QString::number(i + 1), QStringLiteral("下载"),
                             Step + i * Step);
        SpeedPhoto[i]->setProperty("Tag", qint64(i));
        connect(SpeedPhoto[i], &QToolButton::clicked, this, [this, i] { SpeedPhotoClick(i); });
    }
    SpeedPhotoNext = make(QStringLiteral("SpeedPhotoNext"), QStringLiteral(">"), QStringLiteral("转入云存"), 0);
    connect(SpeedPhotoNext, &QToolButton::clicked, this, &TAnyPageFrame::SpeedPhotoNextClick);
    connect(SpeedPhotoLast, &QToolButton::clicked, this, &TAnyPageFrame::SpeedPhotoLastClick);
}

void TAnyPageFrame::SetPageCount(qint64 V)
{
    m_pageCount = V;
    Relayout();
}

void TAnyPageFrame::SetPageLen(int V)
{
    // The length has to stay within 1 to 10, because SetNowPage divides by it and Relayout indexes
    // SpeedPhoto with it.
    m_pageLen = std::clamp(V, 1, Album::MaxPageLen);
    Relayout();
}

void TAnyPageFrame::SetNowPage(qint64 V)
{
    m_nowPage = V;
    // Only the place inside a block is worked out, so the block holding V must be on show already.
    // With a length of 10 and tags 10 to 19, V = 13 presses button 3, and press sets m_nowPage
    // again from that Tag.
    press(int(V % m_pageLen), true);
}

qint64 TAnyPageFrame::PageOf(int Index) const
{
    return SpeedPhoto[Index]->property("Tag").toLongLong();
}

QStringList TAnyPageFrame::Captions() const
{
    QStringList out;
    // isHidden tells of the button's own state, so captions are also found while the frame itself
    // is not on screen.
    for (QToolButton *b : SpeedPhoto)
        if (!b->isHidden())
            out << b->text();
    return out;
}

void TAnyPageFrame::Relayout()
{
    const Album::TPagerView v = Album::FirstBlock(m_pageCount, m_pageLen);
    for (int j = 0; j < 10; ++j) {
        SpeedPhoto[j]->setText(QString::number(j + 1));
        SpeedPhoto[j]->setProperty("Tag", qint64(j));
        SpeedPhoto[j]->setVisible(j < v.Buttons);
    }
    // ShowBlock does not move this button: it keeps its place after a full block even when fewer
    // pages are shown.
    SpeedPhotoNext->move(SpeedPhoto[m_pageLen - 1]->x() + Step, SpeedPhotoNext->y());
    SpeedPhotoNext->setVisible(v.Next);
    SpeedPhotoLast->hide();
    Block = 0;
    m_nowPage = 0;
    press(0, false);
}

void TAnyPageFrame::ShowBlock(qint64 B)
{
    const Album::TPagerView v = Album::BlockView(B, m_pageCount, m_pageLen);
    Block = std::max<qint64>(0, B);
    for (int j = 0; j < 10; ++j) {
        SpeedPhoto[j]->setText(QString::number(v.FirstPage + j + 1));
        SpeedPhoto[j]->setProperty("Tag", v.FirstPage + j);
        SpeedPhoto[j]->setVisible(j < v.Buttons);
    }
    SpeedPhotoNext->setVisible(v.Next);
    SpeedPhotoLast->setVisible(v.Prior);
    if (m_pageCount >= 0 && v.Buttons > 0)
        press(0, true);
}

void TAnyPageFrame::SpeedPhotoClick(int Index)
{
    press(Index, true);
}

void TAnyPageFrame::press(int Index, bool Load)
{
    for (int j = 0; j < m_pageLen; ++j) {
        QFont f = SpeedPhoto[j]->font();
        f.setBold(j == Index);
        SpeedPhoto[j]->setFont(f);
        SpeedPhoto[j]->setStyleSheet(j == Index ? QStringLiteral("color: blue;") : QStringLiteral("color: grey;"));
    }
    if (Index < 0 || Index >= 10)
        return;
    m_nowPage = PageOf(Index);
    if (Load && SpeedPhotoEvent && CanRunReadEvent)
        SpeedPhotoEvent(m_nowPage);
}

void TAnyPageFrame::SpeedPhotoNextClick()
{
    ShowBlock(Block + 1);
}

void TAnyPageFrame::SpeedPhotoLastClick()
{
    if (Block > 0)
        ShowBlock(Block - 1);
}
