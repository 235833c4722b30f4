// The painted side of a post frame: texts laid out once, the row painted from the record,
// thumbnails from the loader's cache, the comment lines as painted runs.
#include "dongtaiframe.h"

#include "pubfunutil.h"
#include "thumbloader.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace {
const QColor PaintNameColour(153, 180, 209); // the active caption gradient
constexpr int HeadHeight = 48;
constexpr int QuanWenHeight = 20;
constexpr int ButtonsHeight = 30;
constexpr int BevelHeight = 2;

// One hidden line does the decoding and the emoticons for every laid-out text.
TDTTextFrame &scratch()
{
    // Created on first use and kept for the whole run. All callers share it and LoadText replaces
    // its content, so a text must be copied out with takeDoc before the next one is loaded. Being
    // a widget, it belongs to the UI thread.
    static TDTTextFrame *line = [] {
        auto *l = new TDTTextFrame;
        l->SetTextInset(1);
        return l;
    }();
    return *line;
}

// The copy belongs to the caller, so the shared line can be loaded again at once. Font and margin
// are set on the copy too, because docHeight counts on a margin of 1.
std::unique_ptr<QTextDocument> takeDoc(TDTTextFrame &Line)
{
    std::unique_ptr<QTextDocument> doc(Line.RxRichEdit1->document()->clone());
    doc->setDefaultFont(Line.RxRichEdit1->font());
    doc->setDocumentMargin(1);
    return doc;
}

// A text line's height at a width: as the text frames size themselves.
int docHeight(QTextDocument *Doc, int Width)
{
    // Each wrapped line counts 16 pixels, and a paragraph holding emoticons adds 6 once, however
    // many it holds. The closing 2 + 2 matches TDTTextFrame::AutoHeight with a text inset of 1.
    // Three lines with one emoticon paragraph give 48 + 6 + 4 = 58.
    Doc->setTextWidth(std::max(20, Width));
    // The layout is lazy: without this the lines are counted before they are wrapped.
    Doc->documentLayout()->documentSize();
    int lines = 0, objects = 0;
    for (QTextBlock b = Doc->begin(); b.isValid(); b = b.next()) {
        QTextLayout *l = b.layout();
        const int n = std::max(1, l ? l->lineCount() : 1);
        lines += n;
        if (b.text().contains(QChar::ObjectReplacementCharacter))
            ++objects;
    }
    return std::max(lines, 1) * 16 + objects * 6 + 2 + 2;
}

// Y is where the document's top goes in the widget. The clip is moved the opposite way because the
// layout works in document coordinates: at Y 100, a clip starting at 120 becomes one starting at
// 20.
void drawDoc(QPainter &p, QTextDocument *Doc, int X, int Y, const QRect &Clip)
{
    p.save();
    p.translate(X, Y);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = Clip.translated(-X, -Y);
    ctx.palette.setColor(QPalette::Text, Qt::black);
    Doc->documentLayout()->draw(&p, ctx);
    p.restore();
}
} // namespace

namespace {
// RichCommentText decoded as the rich edits decode it: "|~" "|", "|13|10" a line break, "|27" ESC.
QString decodeRichText(const QString &Text)
{
    QString s;
    s.reserve(Text.size());
    for (int i = 0; i < Text.size(); ++i) {
        // A decoded bar is not scanned again, so "|~13|10" comes out as the literal text "|13|10"
        // and not as a line break. A bar that starts none of the three codes is copied as it is.
        if (Text.at(i) == u'|') {
            if (QStringView(Text).mid(i, 2) == u"|~") {
                s += u'|';
                ++i;
                continue;
            }
            if (QStringView(Text).mid(i, 6) == u"|13|10") {
                s += u'\n';
                // Five here and one from the loop step over the six characters of the code.
                i += 5;
                continue;
            }
            if (QStringView(Text).mid(i, 3) == u"|27") {
                s += QChar(27);
                i += 2;
                continue;
            }
        }
        s += Text.at(i);
    }
    return s;
}
} // namespace

std::shared_ptr<QTextDocument> MakeCommentDoc(const QString &Text, const QString &AuthorName, qint64 TargetID,
                                              const QString &TargetName)
{
    const QString plain = decodeRichText(Text);
    if (plain.contains(QStringLiteral("[\x1b"))) {
        // Emoticons: the rich edit puts them in.
        TDTTextFrame &l = scratch();
        l.LoadText(Text);
        // Each piece goes in at the very start, so they are added last to first: target with its
        // colon, the reply word, then the author. The line then reads author, reply word, target,
        // colon, text, as in the plain branch below.
        if (TargetID > 0) {
            l.PrependColored(PaintNameColour, TargetName, QStringLiteral(":"));
            l.PrependColored(Qt::black, QStringLiteral(" 回复 "));
            l.PrependColored(PaintNameColour, AuthorName);
        } else {
            l.PrependColored(PaintNameColour, AuthorName, QStringLiteral(":"));
        }
        return std::shared_ptr<QTextDocument>(takeDoc(l).release());
    }
    // Plain text: the same line built straight, many lines at a time.
    auto doc = std::make_shared<QTextDocument>();
    // The same font and margin as the shared line, so that this document wraps like the heights
    // MeasureHeight works out without one.
    doc->setDefaultFont(scratch().RxRichEdit1->font());
    doc->setDocumentMargin(1);
    doc->setUndoRedoEnabled(false);
    QTextCursor c(doc.get());
    QTextCharFormat name;
    name.setForeground(PaintNameColour);
    QTextCharFormat black;
    black.setForeground(QColor(Qt::black));
    c.insertText(AuthorName, name);
    if (TargetID > 0) {
        c.insertText(QStringLiteral(" 回复 "), black);
        c.insertText(TargetName, name);
    }
    c.insertText(QStringLiteral(":"), QTextCharFormat());
    c.insertText(plain, QTextCharFormat());
    return doc;
}

QString TCommentLine::PlainText() const
{
    return Document()->toPlainText();
}

QTextDocument *TCommentLine::Document() const
{
    // Built once and kept by the line, so later changes to Text or the names do not reach it. The
    // returned pointer is not the caller's to delete.
    if (!m_doc)
        m_doc = MakeCommentDoc(Text, AuthorName, TargetID, TargetName);
    return m_doc.get();
}

// Sorts the line into plain or document on the first call and remembers the choice along with the
// joined text. Later calls, such as those after a change of width, only wrap again.
int TCommentLine::MeasureHeight(int Width) const
{
    if (m_kind < 0) {
        const QString plain = decodeRichText(Text);
        // Emoticons, embedded objects and carriage returns go through the document.
        m_kind = plain.contains(QStringLiteral("[\x1b")) || plain.contains(QChar::ObjectReplacementCharacter) ||
                         plain.contains(u'\r') || plain.contains(QChar(0xfdd0)) || plain.contains(QChar(0xfdd1))
                     ? 1
                     : 0;
        if (m_kind == 0) {
            m_plain = AuthorName;
            if (TargetID > 0)
                m_plain += QStringLiteral(" 回复 ") + TargetName;
            m_plain += u':' + plain;
        }
    }
    // Once a document exists it is measured directly, whichever kind the line is.
    if (m_kind == 1 || m_doc)
        return docHeight(Document(), Width);
    // As the document lays it out: its paragraphs wrapped inside the margins.
    static const QFont font = scratch().RxRichEdit1->font();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Takes off the document margin of 1 on each side.
    const qreal lineWidth = std::max(20, Width) - 2;
    int lines = 0;
    qsizetype from = 0;
    // The test is <= so that a line break at the very end still counts an empty paragraph, as a
    // document does. "A:x" followed by a break has size 4: the first pass ends at 3, the second
    // starts at 4 and adds one line, giving 2 * 16 + 4 = 36.
    while (from <= m_plain.size()) {
        qsizetype to = from;
        while (to < m_plain.size() && m_plain.at(to) != u'\n' && m_plain.at(to) != QChar::ParagraphSeparator)
            ++to;
        QTextLayout layout(m_plain.mid(from, to - from), font);
        layout.setTextOption(option);
        layout.setCacheEnabled(false);
        layout.beginLayout();
        int n = 0;
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(lineWidth);
            ++n;
        }
        layout.endLayout();
        lines += std::max(1, n);
        from = to + 1;
    }
    return std::max(lines, 1) * 16 + 2 + 2;
}

// Builds the missing documents, then measures everything for width W. Callers need it before they
// use m_textH, m_repostH, m_cut or a comment's Height. A changed text or m_expanded shows only
// once the document concerned has been reset, since an existing one is reused.
void TDongTaiFrame::layoutTexts(int W) const
{
    if (!m_text) {
        TDTTextFrame &l = scratch();
        l.LoadText(PostText);
        // Truncation runs even for an expanded post, because m_cut decides whether the expand or
        // collapse caption is there. The full text is then loaded again. The five are paragraphs,
        // not wrapped lines.
        m_cut = TruncateRichLines(l.RxRichEdit1, 5);
        if (m_expanded && m_cut)
            l.LoadText(PostText);
        m_text = takeDoc(l);
        // A new document has not been measured yet, so the width is forgotten to get past the
        // early return below.
        m_layoutWidth = -1;
    }
    if (PID > 0 && !m_repost) {
        TDTTextFrame &l = scratch();
        l.LoadText(RepostText);
        m_repostCut = TruncateRichLines(l.RxRichEdit1, 2);
        m_repost = takeDoc(l);
        m_layoutWidth = -1;
    }
    if (W == m_layoutWidth) {
        // New comment lines only.
        for (const auto &c : m_comments)
            if (c->Height == 0)
                c->Height = c->MeasureHeight(commentWidth(W));
        return;
    }
    m_layoutWidth = W;
    // The text starts 48 pixels in, beside the head, and stops 3 short of the right edge, which is
    // the W - 51 used in paintEvent.
    m_textH = docHeight(m_text.get(), W - 48 - 3);
    m_repostH = m_repost ? docHeight(m_repost.get(), W - 48 - 3) : 0;
    for (const auto &c : m_comments)
        c->Height = c->MeasureHeight(commentWidth(W));
}

// Remembers the last three widths and overwrites the oldest: after 400, 380 and 360, a query for
// 340 replaces 400. Whatever changes a height must call dropHeights, or the old answer is
// returned.
int TDongTaiFrame::paintedHeight(int W) const
{
    // The list asks every row at each layout, at a width or two: answered from here.
    for (int i = 0; i < 3; ++i)
        if (m_heightW[i] == W)
            return m_heightH[i];
    const int h = measureHeight(W);
    m_heightW[m_heightNext] = W;
    m_heightH[m_heightNext] = h;
    m_heightNext = (m_heightNext + 1) % 3;
    return h;
}

void TDongTaiFrame::dropHeights() const
{
    std::fill(std::begin(m_heightW), std::end(m_heightW), -1);
}

// Adds up the same parts paintEvent walks down, so a part added or resized in one must change in
// the other, or the row is cut off or left with a gap. It also leaves the texts laid out at W, so
// painting at another width lays them out again.
int TDongTaiFrame::measureHeight(int W) const
{
    layoutTexts(W);
    int h = HeadHeight + m_textH + (PID > 0 ? m_repostH : 0) + (m_cut ? QuanWenHeight : 0) +
            Feed::PictureRowsHeight(PicNum) + ButtonsHeight + BevelHeight;
    for (const auto &c : m_comments)
        h += c->Height;
    return h;
}

QSize TDongTaiFrame::sizeHint() const
{
    if (m_live)
        return QFrame::sizeHint();
    // A frame that has not been given a real width yet is measured as if it were 400 wide.
    const int w = width() > 50 ? width() : 400;
    return QSize(w, paintedHeight(w));
}

bool TDongTaiFrame::hasHeightForWidth() const
{
    return m_live ? QFrame::hasHeightForWidth() : true;
}

int TDongTaiFrame::heightForWidth(int W) const
{
    // While the widgets exist their layout decides the height, otherwise the painted record does.
    return m_live ? QFrame::heightForWidth(W) : paintedHeight(W);
}

void TDongTaiFrame::resizeEvent(QResizeEvent *e)
{
    // The texts are laid out again when painted at the new width.
    QFrame::resizeEvent(e);
}

void TDongTaiFrame::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    // The child widgets show the content now, and painting the record too would put it underneath
    // them.
    if (m_live)
        return;
    // First shown: its counts and pictures are wanted now.
    askData();
    const int W = width();
    // The row may have been measured at another width since the last paint. This brings the
    // heights back to the current width and gives new comment lines theirs.
    layoutTexts(W);
    QPainter p(this);
    const QRect clip = e->rect();
    p.fillRect(clip, Qt::white);
    // The author line.
    if (!m_head.isNull())
        p.drawImage(QRect(4, 4, 40, 40), m_head);
    else
        p.fillRect(QRect(4, 4, 40, 40), QColor(230, 230, 230));
    const QFontMetrics fm(font());
    int x = 48;
    p.setPen(Qt::black);
    p.drawText(QRect(x, 4, W, 20), Qt::AlignVCenter | Qt::AlignLeft, m_name);
    // The badge follows the name, so its place depends on the width of the name in the frame's
    // font.
    x += fm.horizontalAdvance(m_name) + 6;
    if (m_hasInfo) {
        const QRect badge(x, 6, fm.horizontalAdvance(m_badge) + 6, 16);
        p.fillRect(badge, m_male ? PaintNameColour : QColor(255, 0, 255));
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, m_badge);
        p.setPen(Qt::gray);
        p.drawText(QRect(0, 4, W - 21, 20), Qt::AlignVCenter | Qt::AlignRight, m_place + u' ' + m_age);
    } else {
        p.setPen(Qt::gray);
        p.drawText(QRect(0, 4, W - 21, 20), Qt::AlignVCenter | Qt::AlignRight, m_age);
    }
    int y = HeadHeight;
    if (PID > 0 && m_repost) {
        p.fillRect(QRect(48, y, W - 51, m_repostH), QColor(255, 251, 240));
        drawDoc(p, m_repost.get(), 48, y, clip);
        y += m_repostH;
    }
    drawDoc(p, m_text.get(), 48, y, clip);
    y += m_textH;
    if (m_cut) {
        p.setPen(QColor(0, 102, 204));
        p.drawText(QRect(48, y, 60, QuanWenHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   m_expanded ? QStringLiteral("收起") : QStringLiteral("全文"));
        y += QuanWenHeight;
    }
    // The thumbnails, from the cache; the missing ones asked for.
    const int picsTop = y;
    TThumbLoader &loader = TThumbLoader::Instance();
    for (int n = 0; n < PicNum; ++n) {
        // Cells of 80 pixels stand 86 apart, three to a row. For n = 4 that is column 1, row 1: x
        // = 48 + 86 = 134 and y = picsTop + 4 + 86.
        const QRect r(48 + (n % 3) * 86, picsTop + 4 + (n / 3) * 86, 80, 80);
        if (!r.intersects(clip))
            continue;
        // PicIDs counts from 1, hence n + 1. Until the ids are in, or where one is zero, the cell
        // stays a grey square.
        const QImage img = m_data == 2 && PicIDs[n + 1] ? loader.Cached(PicIDs[n + 1]) : QImage();
        if (img.isNull()) {
            p.fillRect(r, QColor(238, 238, 238));
            continue;
        }
        const QRect fit = Feed::FitCenter(img.width(), img.height(), 80, 80).translated(r.topLeft());
        p.drawImage(fit, img);
    }
    // Asked only from a paint and only once the ids are known, so a post that is never shown
    // requests no pictures.
    if (m_data == 2)
        askThumbnails();
    y += Feed::PictureRowsHeight(PicNum);
    // The buttons as captions.
    p.setPen(QColor(60, 60, 60));
    const QString caps[4] = {Feed::CountCaption(QStringLiteral("赞"), LikeCount),
                             Feed::CountCaption(QStringLiteral("评论"), CommentCount),
                             Feed::CountCaption(QStringLiteral("转载"), RepostCount), QStringLiteral("更多")};
    int bx = 48;
    for (const QString &c : caps) {
        const int bw = fm.horizontalAdvance(c) + 16;
        p.drawText(QRect(bx, y + 2, bw, ButtonsHeight - 4), Qt::AlignCenter, c);
        bx += bw + 6;
    }
    y += ButtonsHeight;
    for (const auto &c : m_comments) {
        // Lines outside the clip are skipped before Document() is called, so a long list of
        // comments builds documents only for the lines that come into view. y moves on either way.
        if (y + c->Height >= clip.top() && y <= clip.bottom()) {
            p.fillRect(QRect(48, y, commentWidth(W), c->Height), QColor(245, 245, 245));
            drawDoc(p, c->Document(), 48, y, clip);
        }
        y += c->Height;
    }
    p.setPen(QColor(200, 200, 200));
    // The line falls inside the two pixels that BevelHeight reserves.
    p.drawLine(0, y + 1, W, y + 1);
}

TCommentBlock::TCommentBlock(TDongTaiFrame *Frame, QWidget *parent) : QWidget(parent), m_frame(Frame)
{
    setToolTip(QStringLiteral("右键回复"));
}

// From is included and To is not. Both are also checked against the list, which may be shorter
// than the range. The heights must already have been measured, and an empty run hides the block.
void TCommentBlock::Relayout()
{
    int h = 0;
    for (int i = From; i < To && i < m_frame->m_comments.size(); ++i)
        h += m_frame->m_comments[i]->Height;
    setFixedHeight(h);
    setVisible(h > 0);
    update();
}

TCommentLine *TCommentBlock::LineAt(int Y) const
{
    int y = 0;
    for (int i = From; i < To && i < m_frame->m_comments.size(); ++i) {
        TCommentLine *l = m_frame->m_comments[i].get();
        // A line owns its top pixel but not its bottom edge: with heights 20 and 36, Y = 20 finds
        // the second line and Y = 56 finds none.
        if (Y >= y && Y < y + l->Height)
            return l;
        y += l->Height;
    }
    return nullptr;
}

void TCommentBlock::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    int y = 0;
    // The width comes from the frame because the heights were measured with commentWidth of the
    // frame.
    const int w = m_frame->commentWidth(m_frame->width());
    for (int i = From; i < To && i < m_frame->m_comments.size(); ++i) {
        const TCommentLine *l = m_frame->m_comments[i].get();
        if (y + l->Height >= e->rect().top() && y <= e->rect().bottom()) {
            p.fillRect(QRect(48, y, w, l->Height), QColor(245, 245, 245));
            drawDoc(p, l->Document(), 48, y, e->rect());
        }
        y += l->Height;
    }
}

void TCommentBlock::contextMenuEvent(QContextMenuEvent *e)
{
    TCommentLine *line = LineAt(e->pos().y());
    if (!line)
        return;
    QMenu m(this);
    QPointer<TDongTaiFrame> frame = m_frame;
    // The menu runs its own event loop, during which the comments can change or the frame can go
    // away. So the id is kept instead of the line pointer, and the line is looked up again when
    // the action fires.
    const qint64 id = line->CommentID;
    m.addAction(QStringLiteral("回复"), this, [frame, id] {
        if (!frame)
            return;
        for (TCommentLine *l : frame->CommentLines())
            if (l->CommentID == id)
                return frame->N4Click(l);
    });
    m.exec(e->globalPos());
}
