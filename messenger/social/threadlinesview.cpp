/*
 * A scrolling list of rich text lines with an optional widget embedded below one of them. Each
 * item keeps its Top and Height in content coordinates, while the text documents are built on
 * demand and kept in a small cache, so a line can lose its document and still hold its place.
 * Changes to lines, width or embedded widget end in restack, which renews the tops, the scroll
 * range and the widget's place. Painting and hit tests search the sorted tops. Clicks only emit
 * signals; removing or answering a line is up to the receiver.
 */
#include "threadlinesview.h"

#include "urichedit.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QHash>
#include <QHelpEvent>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QToolTip>
#include <QUrl>

namespace {
constexpr int Pad = 2;
constexpr int LeftInset = 4;
constexpr int MarkSize = 13;
constexpr int RightInset = 20; // room for the delete mark

// Emoticon pictures read once for every view.
const QImage &emoticon(int N)
{
    // A picture that fails to load is cached as a null image and not tried again. The returned
    // reference holds only until the next call, since an insertion can move the entries.
    static QHash<int, QImage> cache;
    auto it = cache.find(N);
    if (it == cache.end())
        it = cache.insert(N, QImage(EmoticonPath(N)));
    return *it;
}

void fill(QTextDocument *Doc, const QString &RichText)
{
    QTextCursor c(Doc);
    for (const TRichPiece &p : RichCommentPieces(RichText)) {
        if (p.Emoticon >= 0) {
            const QImage &img = emoticon(p.Emoticon);
            const QString name = QStringLiteral("emoticon:%1").arg(p.Emoticon);
            QTextImageFormat f;
            f.setName(name);
            // A missing picture still takes a 24 by 24 space, so the text around it keeps its
            // distance.
            if (img.isNull()) {
                f.setWidth(24);
                f.setHeight(24);
            } else {
                Doc->addResource(QTextDocument::ImageResource, QUrl(name), img);
            }
            c.insertImage(f);
            continue;
        }
        const QStringList lines = p.Text.split(QLatin1Char('\n'));
        // Blocks are inserted only between the parts: "a\nb" gives two blocks, and a text ending
        // in a line break leaves an empty last one.
        for (int k = 0; k < lines.size(); ++k) {
            if (k > 0)
                c.insertBlock();
            c.insertText(lines.at(k));
        }
    }
}
} // namespace

TThreadLinesView::TThreadLinesView(QWidget *parent) : QAbstractScrollArea(parent), m_docs(64)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, moves would arrive only while a button is down and the hover would not
    // follow the mouse.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(16);
}

TThreadLinesView::~TThreadLinesView() = default;

// The documents are keyed by line index, so they must go together with the lines. An embedded
// widget stays known but belongs to no line, and takes up no height until SetEmbedded names one
// again.
void TThreadLinesView::Clear()
{
    m_items.clear();
    m_docs.clear();
    m_hover = -1;
    if (m_embedded && m_embedAfter >= 0)
        m_embedAfter = -1;
    restack(0);
}

// A viewport 300 wide leaves 276 for text. The floor of 20 keeps the layout width positive in a
// very narrow view.
int TThreadLinesView::textWidth() const
{
    return std::max(20, viewport()->width() - LeftInset - RightInset);
}

// The cache owns the documents and drops old ones beyond 64, so the pointer should not be kept
// across a call for another line. Index must be a valid line.
QTextDocument *TThreadLinesView::docOf(int Index)
{
    if (QTextDocument *d = m_docs.object(Index))
        return d;
    auto *d = new QTextDocument;
    d->setDocumentMargin(0);
    d->setDefaultFont(font());
    fill(d, m_items.at(size_t(Index)).Line.PLText);
    d->setTextWidth(textWidth());
    m_docs.insert(Index, d);
    return d;
}

// Rounds up so that the last text row is not cut: a document 15.2 high gives 16 + 4 = 20.
int TThreadLinesView::measure(int Index)
{
    return int(std::ceil(docOf(Index)->size().height())) + 2 * Pad;
}

void TThreadLinesView::Append(const PhotoThread::TLine &Line, bool CanDelete)
{
    // A negative width means nothing has been measured yet. The width is noted so that resizeEvent
    // can tell when the heights are out of date.
    if (m_width < 0)
        m_width = textWidth();
    TItem item;
    item.Line = Line;
    item.CanDelete = CanDelete;
    m_items.push_back(item);
    const int i = int(m_items.size()) - 1;
    // The item has to be in the list already, because measuring reads its text by index.
    m_items.back().Height = measure(i);
    restack(i);
}

QString TThreadLinesView::LineText(int Index)
{
    return docOf(Index)->toPlainText();
}

void TThreadLinesView::restack(int From)
{
    int y = 0;
    if (From > 0 && From <= int(m_items.size())) {
        const TItem &prev = m_items.at(size_t(From - 1));
        y = prev.Top + prev.Height;
        if (m_embedded && m_embedAfter == From - 1)
            y += m_embedded->height();
    } else {
        From = 0;
    }
    for (size_t i = size_t(From); i < m_items.size(); ++i) {
        m_items[i].Top = y;
        y += m_items[i].Height;
        if (m_embedded && m_embedAfter == int(i))
            y += m_embedded->height();
    }
    m_total = y;
    updateRange();
    placeEmbedded();
    viewport()->update();
}

void TThreadLinesView::updateRange()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // Content of 500 in a viewport of 200 scrolls from 0 to 300; content that fits gives an empty
    // range.
    bar->setRange(0, std::max(0, m_total - viewport()->height()));
}

void TThreadLinesView::placeEmbedded()
{
    if (!m_embedded || m_embedAfter < 0 || m_embedAfter >= int(m_items.size()))
        return;
    const TItem &it = m_items.at(size_t(m_embedAfter));
    m_embedded->setGeometry(0, it.Top + it.Height - verticalScrollBar()->value(), viewport()->width(),
                            m_embedded->height());
}

void TThreadLinesView::SetEmbedded(QWidget *W, int AfterLine)
{
    if (m_embedded && m_embedded != W)
        m_embedded->removeEventFilter(this);
    m_embedded = W;
    m_embedAfter = W ? AfterLine : -1;
    if (W) {
        W->setParent(viewport());
        W->installEventFilter(this);
        // Needed after setParent, which hides the widget.
        W->show();
    }
    // Starts at the top because the gap may have moved from an earlier line to a later one.
    restack(0);
}

bool TThreadLinesView::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_embedded && e->type() == QEvent::Resize && m_embedAfter >= 0) {
        const int h = m_embedded->height();
        // placeEmbedded sets the widget's width itself; comparing heights keeps such a resize from
        // restacking the lines.
        if (static_cast<QResizeEvent *>(e)->oldSize().height() != h)
            restack(m_embedAfter + 1);
    }
    return QAbstractScrollArea::eventFilter(o, e);
}

// In viewport coordinates, so it is valid only for the current scroll position. An index out of
// range gives a null rectangle.
QRect TThreadLinesView::LineRect(int Index) const
{
    if (Index < 0 || Index >= int(m_items.size()))
        return {};
    const TItem &it = m_items.at(size_t(Index));
    return {0, it.Top - verticalScrollBar()->value(), viewport()->width(), it.Height};
}

// In a viewport 300 wide the mark starts at 299 - 13 - 2 = 284, to the right of the text, which
// ends at 280.
QRect TThreadLinesView::DeleteMarkRect(int Index) const
{
    const QRect r = LineRect(Index);
    return r.isNull() ? QRect() : QRect(r.right() - MarkSize - 2, r.top() + 2, MarkSize, MarkSize);
}

int TThreadLinesView::LineAt(const QPoint &ViewportPos) const
{
    const int y = ViewportPos.y() + verticalScrollBar()->value();
    auto it = std::upper_bound(m_items.begin(), m_items.end(), y, [](int v, const TItem &t) { return v < t.Top; });
    if (it == m_items.begin())
        return -1;
    --it;
    return y < it->Top + it->Height ? int(it - m_items.begin()) : -1;
}

void TThreadLinesView::paintEvent(QPaintEvent *e)
{
    QPainter p(viewport());
    const int top = verticalScrollBar()->value() + e->rect().top();
    const int bottom = verticalScrollBar()->value() + e->rect().bottom();
    auto it = std::upper_bound(m_items.begin(), m_items.end(), top, [](int v, const TItem &t) { return v < t.Top; });
    // The line before the found one starts at or above the upper edge and may reach into the area
    // to paint.
    if (it != m_items.begin())
        --it;
    for (; it != m_items.end() && it->Top <= bottom; ++it) {
        const int i = int(it - m_items.begin());
        const QRect r = LineRect(i);
        if (i == m_hover)
            p.fillRect(r, QColor(243, 246, 248));
        p.save();
        p.translate(LeftInset, r.top() + Pad);
        docOf(i)->drawContents(&p);
        p.restore();
        if (i == m_hover && it->CanDelete) {
            const QRect m = DeleteMarkRect(i);
            p.setPen(QColor(120, 120, 120));
            p.drawText(m, Qt::AlignCenter, QStringLiteral("×"));
        }
    }
}

void TThreadLinesView::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    const int w = textWidth();
    if (w != m_width && !m_items.empty()) {
        m_width = w;
        // The cached documents are laid out for the old width and must go before measuring, or the
        // old heights would come back.
        m_docs.clear();
        for (size_t i = 0; i < m_items.size(); ++i)
            m_items[i].Height = measure(int(i));
        restack(0);
        return;
    }
    m_width = w;
    updateRange();
    placeEmbedded();
}

void TThreadLinesView::scrollContentsBy(int, int)
{
    // The widget's place depends on the scroll value, so it has to be moved along with the painted
    // lines.
    placeEmbedded();
    viewport()->update();
}

void TThreadLinesView::setHover(int Index)
{
    if (Index == m_hover)
        return;
    m_hover = Index;
    viewport()->update();
}

void TThreadLinesView::mouseMoveEvent(QMouseEvent *e)
{
    setHover(LineAt(e->position().toPoint()));
    QAbstractScrollArea::mouseMoveEvent(e);
}

void TThreadLinesView::leaveEvent(QEvent *e)
{
    setHover(-1);
    QAbstractScrollArea::leaveEvent(e);
}

void TThreadLinesView::mousePressEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    const int i = LineAt(pos);
    if (e->button() == Qt::LeftButton && i >= 0 && m_items.at(size_t(i)).CanDelete && DeleteMarkRect(i).contains(pos))
        DeleteClicked(i);
    QAbstractScrollArea::mousePressEvent(e);
}

void TThreadLinesView::contextMenuEvent(QContextMenuEvent *e)
{
    const int i = LineAt(viewport()->mapFrom(this, e->pos()));
    if (i < 0)
        return;
    QMenu m(this);
    m.addAction(QStringLiteral("回复"), this, [this, i] { ReplyClicked(i); });
    m.exec(e->globalPos());
}

// Handled here for the whole viewport; away from a line, an open hint is hidden.
bool TThreadLinesView::viewportEvent(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        auto *h = static_cast<QHelpEvent *>(e);
        if (LineAt(h->pos()) >= 0)
            QToolTip::showText(h->globalPos(), QStringLiteral("右键回复"), viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

// Checks the index and the right to delete again, so it can also be called without a mouse click.
// The line stays until the receiver of the signal changes the list.
void TThreadLinesView::DeleteClicked(int Index)
{
    if (Index >= 0 && Index < int(m_items.size()) && m_items.at(size_t(Index)).CanDelete)
        emit DeleteRequested(Index);
}

// The range is checked again because the list may have become shorter while the context menu was
// open.
void TThreadLinesView::ReplyClicked(int Index)
{
    if (Index >= 0 && Index < int(m_items.size()))
        emit ReplyRequested(Index);
}
