/*
 * Keeps chat records as HTML and gives a QTextDocument only to those near the viewport; the others
 * count with an estimated or last measured height. Painting drives the work: layoutVisible finds
 * the first visible record with recordAt, docOf lays out and measures down to the bottom edge, and
 * the remaining layouts are dropped. The total height, the anchor and the list of laid-out indexes
 * describe the same records, so code that inserts, removes or measures has to adjust them
 * together. Layouts ask PictureFor for images; web pictures are fetched later from the event loop,
 * and the records that waited are laid out again. One timer advances the animated emoticons in
 * laid-out records.
 */
#include "chatpageview.h"

#include "chatbody.h"
#include "gbk.h"
#include "httpcomm.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace {
// A document that asks its view for every picture instead of reading any path or URL itself.
class ChatDocument : public QTextDocument
{
public:
    // The view is borrowed, not owned: the view's own records hold these documents.
    ChatDocument(ChatPageView *view) : m_view(view) {}
    // The emoticons this record shows (their URLs as the page names them).
    QSet<QString> emoticons;
    // Web pictures still being fetched: the record is laid out again once they are here.
    QSet<QString> waiting;

protected:
    // Qt calls this while the HTML is read or laid out, so it must not change the view's records;
    // PictureFor only notes what has to be fetched.
    QVariant loadResource(int type, const QUrl &name) override
    {
        if (type != QTextDocument::ImageResource)
            return QVariant();
        bool later = false;
        const QVariant v = m_view->PictureFor(name, &later);
        if (later)
            waiting.insert(name.toString());
        // Only a picture that loaded and lies in the emoticon folder is listed, because syncMovies
        // looks for animation frames under exactly these URLs.
        if (v.isValid() && !m_view->EmoticonPath(name).isEmpty())
            emoticons.insert(name.toString());
        return v;
    }

private:
    ChatPageView *m_view;
};

// A record's text without its pictures: what copying reads of a record out of sight.
class TextOnlyDocument : public QTextDocument
{
protected:
    // Returning nothing keeps copying from reading files or queueing fetches. A picture still
    // takes up one character, so positions agree with those of a laid-out record.
    QVariant loadResource(int, const QUrl &) override { return QVariant(); }
};

// The text between two positions of a document, pictures left out.
QString textBetween(QTextDocument *doc, int from, int to)
{
    // characterCount includes the final paragraph mark, so the last cursor position is one less:
    // "abc" counts 4 and ends at 3. The clamps below let callers pass the largest int for "to the
    // end".
    const int end = doc->characterCount() - 1;
    QTextCursor c(doc);
    c.setPosition(std::clamp(from, 0, end));
    c.setPosition(std::clamp(to, 0, end), QTextCursor::KeepAnchor);
    QString text = c.selection().toPlainText();
    // Each picture appears in the text as this placeholder character, which would paste as a stray
    // symbol.
    text.remove(QChar::ObjectReplacementCharacter);
    return text;
}

// One cache for all views, keyed by URL. A failed download is stored as a null image, so its mere
// presence means "already tried" and a record is not queued again for it.
QHash<QString, QImage> &webPictures()
{
    static QHash<QString, QImage> cache;
    return cache;
}

// The frames of an animated emoticon and how long each shows (ms), decoded once per file.
struct Frames {
    QList<QImage> images;
    QList<int> delays;
};
// The reference points into the cache and may go stale at the next call, which can insert or
// clear; use it before asking for another file.
const Frames &framesOf(const QString &path)
{
    static QHash<QString, Frames> cache;
    auto it = cache.find(path);
    if (it == cache.end()) {
        // Past 200 files the whole cache is emptied rather than tracking which entry is oldest;
        // files still in use are simply decoded again.
        if (cache.size() > 200)
            cache.clear();
        Frames f;
        QImageReader r(path);
        // At most 64 frames are kept, which bounds the memory one file can take.
        for (int i = 0; i < 64; ++i) {
            const QImage img = r.read();
            if (img.isNull())
                break;
            f.images << img;
            // The lower limit of 20 ms equals the timer interval in syncMovies; a file that gives
            // 0 would otherwise be due at every tick.
            f.delays << std::max(20, r.nextImageDelay());
            if (!r.canRead())
                break;
        }
        // An unreadable file is stored with no frames, so it is not opened again at each call;
        // callers therefore check the frame count first.
        it = cache.insert(path, f);
    }
    return *it;
}

// Milliseconds since the first call. Due times are compared only with this clock, so a change of
// the system time does not affect the animation.
qint64 frameClock()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}

// Emoticons are a hundred small files shown over and over: each is decoded once.
QImage emoticonPicture(const QString &path)
{
    static QHash<QString, QImage> cache;
    auto it = cache.find(path);
    if (it == cache.end()) {
        if (cache.size() > 200)
            cache.clear();
        // A file that does not load is remembered as a null image as well, and LoadImage turns
        // that into "no picture".
        it = cache.insert(path, QImage(path));
    }
    return *it;
}
} // namespace

ChatPageView::ChatPageView(QWidget *parent) : QAbstractScrollArea(parent)
{
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change over links.
    viewport()->setMouseTracking(true);
    // Qt fills the background before paintEvent, which then draws nothing but the records.
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    verticalScrollBar()->setSingleStep(20);
}

// Defined here and not in the header, where QTextDocument is only declared: destroying the
// records' unique_ptr needs the complete type.
ChatPageView::~ChatPageView() = default;

// An unreadable file leaves the present style alone, while a readable page without a style block
// clears it.
void ChatPageView::LoadPageStyle(const QString &PagePath)
{
    QFile f(PagePath);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QString page = Gbk::decode(f.readAll());
    static const QRegularExpression style(QStringLiteral("<style[^>]*>(.*)</style>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    const auto m = style.match(page);
    m_css = m.hasMatch() ? m.captured(1) : QString();
    // No viewport has width -1, so the next layoutVisible takes its changed-width path and drops
    // every layout. That is needed because docOf applies the style only when it creates a
    // document.
    m_width = -1; // every record is laid out again with the new colours
    viewport()->update();
}

void ChatPageView::Append(const QString &Html, Origin From)
{
    Insert(RecordCount(), Html, From);
}

void ChatPageView::Insert(int Index, const QString &Html, Origin From)
{
    // An index out of range is pulled to the nearest end: 99 among 5 records becomes 5, which
    // appends.
    Index = std::clamp(Index, 0, RecordCount());
    // Read before the range grows; afterwards the old value would lie below the new maximum and
    // the view would stop following new messages.
    const bool atEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    Record r;
    r.html = Html.toUtf8();
    r.html.squeeze();
    r.from = From;
    // Ids start at 1 and are not reused, even after Clear, so 0 can stand for "none" and an old id
    // cannot match a newer record.
    r.id = m_nextId++;
    m_records.insert(m_records.begin() + Index, std::move(r));
    // The record counts with the estimate until docOf measures it and corrects the total by the
    // difference.
    m_total += EstimatedHeight;
    // m_laidOut holds indexes, so those at or after the insertion point move up by one with their
    // records.
    for (int &i : m_laidOut)
        if (i >= Index)
            ++i;
    // A record put in at or above the anchor pushes the anchor down by one place and by the
    // estimated height. In an empty view this leaves the anchor at 1 of 1 records, which recordAt
    // resets.
    if (Index <= m_anchor) {
        ++m_anchor;
        m_anchorTop += EstimatedHeight;
    }
    updateRange();
    if (atEnd)
        ScrollToEnd();
    viewport()->update();
}

void ChatPageView::Remove(int Index)
{
    if (Index < 0 || Index >= RecordCount())
        return;
    const bool atEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    const Record &r = m_records[size_t(Index)];
    // Taken before the erase, since r refers into the vector and is not valid afterwards.
    const int height = heightOf(r);
    // A selection that loses one of its ends is dropped whole; removing a record between the ends
    // leaves it in place.
    if (r.id == m_selAnchor.id || r.id == m_selEnd.id)
        m_selAnchor = m_selEnd = Spot{};
    m_records.erase(m_records.begin() + Index);
    m_total -= height;
    std::vector<int> laid;
    for (int i : m_laidOut)
        if (i != Index)
            laid.push_back(i > Index ? i - 1 : i);
    m_laidOut.swap(laid);
    // Records above the anchor shift it by their height. If the anchor itself goes, lookups start
    // again from record 0 at top 0, which is correct for any list.
    if (Index < m_anchor) {
        --m_anchor;
        m_anchorTop -= height;
    } else if (Index == m_anchor) {
        m_anchor = m_anchorTop = 0;
    }
    // Called only once m_laidOut is renumbered, because syncMovies uses its entries to index
    // m_records.
    syncMovies();
    updateRange();
    if (atEnd)
        ScrollToEnd();
    viewport()->update();
}

quint64 ChatPageView::RecordId(int Index) const
{
    return Index >= 0 && Index < RecordCount() ? m_records[size_t(Index)].id : 0;
}

void ChatPageView::Clear()
{
    m_selAnchor = m_selEnd = Spot{};
    m_dragging = false;
    m_records.clear();
    m_laidOut.clear();
    // With no layouts left, this empties the playing list and stops the timer.
    syncMovies();
    m_anchor = m_anchorTop = 0;
    m_total = 0;
    updateRange();
    viewport()->update();
}

// Stored as an absolute path, the form LoadImage compares. Allow a file before its record is laid
// out: this call does not trigger a new layout.
void ChatPageView::AllowFile(const QString &Path)
{
    m_allowed.insert(QFileInfo(Path).absoluteFilePath());
}

int ChatPageView::LaidOutCount() const
{
    return int(m_laidOut.size());
}

QString ChatPageView::RecordHtml(int Index) const
{
    return Index >= 0 && Index < RecordCount() ? QString::fromUtf8(m_records[size_t(Index)].html) : QString();
}

QString ChatPageView::PlainText() const
{
    QStringList lines;
    for (const Record &r : m_records) {
        QTextDocument d;
        d.setHtml(QString::fromUtf8(r.html));
        lines << d.toPlainText();
    }
    return lines.join(QLatin1Char('\n'));
}

int ChatPageView::indexOf(quint64 id) const
{
    // A default Spot has id 0, so an unset selection ends here.
    if (id == 0)
        return -1;
    // Records mostly arrive in id order; a held message inserted above newer ones breaks it, hence the scan.
    const auto it =
        std::lower_bound(m_records.begin(), m_records.end(), id, [](const Record &r, quint64 v) { return r.id < v; });
    // The binary search counts only if it lands on the id itself. With ids 1, 2, 5, 3, 4 a search
    // for 3 can stop at the 5, and the scan below then finds index 3.
    if (it != m_records.end() && it->id == id)
        return int(it - m_records.begin());
    for (size_t i = 0; i < m_records.size(); ++i)
        if (m_records[i].id == id)
            return int(i);
    return -1;
}

bool ChatPageView::selectionRange(int *first, int *firstPos, int *last, int *lastPos) const
{
    int a = indexOf(m_selAnchor.id), b = indexOf(m_selEnd.id);
    if (a < 0 || b < 0)
        return false;
    int pa = m_selAnchor.pos, pb = m_selEnd.pos;
    // A drag upwards or to the left leaves the end before the anchor. Anchor (record 3, position
    // 5) and end (1, 2) come out as first 1 at 2, last 3 at 5.
    if (a > b || (a == b && pa > pb)) {
        std::swap(a, b);
        std::swap(pa, pb);
    }
    // Both ends on one spot is what a plain click leaves: no selection, so mouseReleaseEvent may
    // open a link.
    if (a == b && pa == pb)
        return false;
    *first = a;
    *firstPos = pa;
    *last = b;
    *lastPos = pb;
    return true;
}

bool ChatPageView::selectedIn(int index, int *from, int *to) const
{
    int first = 0, firstPos = 0, last = 0, lastPos = 0;
    // Records strictly between the ends are selected whole, given as 0 to the largest int; the
    // caller clamps this to the document's length.
    if (!selectionRange(&first, &firstPos, &last, &lastPos) || index < first || index > last)
        return false;
    *from = index == first ? firstPos : 0;
    *to = index == last ? lastPos : std::numeric_limits<int>::max();
    return true;
}

QString ChatPageView::SelectedText() const
{
    int first = 0, firstPos = 0, last = 0, lastPos = 0;
    if (!selectionRange(&first, &firstPos, &last, &lastPos))
        return QString();
    QStringList lines;
    for (int i = first; i <= last; ++i) {
        const Record &r = m_records[size_t(i)];
        const int from = i == first ? firstPos : 0;
        const int to = i == last ? lastPos : std::numeric_limits<int>::max();
        // An existing layout is reused. Other records go through a temporary document rather than
        // docOf, so copying a long selection adds nothing to m_laidOut and changes no heights.
        if (r.doc) {
            lines << textBetween(r.doc.get(), from, to);
        } else {
            TextOnlyDocument d;
            d.setHtml(QString::fromUtf8(r.html));
            lines << textBetween(&d, from, to);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

void ChatPageView::SelectAll()
{
    if (m_records.empty())
        return;
    // The ends are record ids, so records appended later stay outside the selection, while one
    // inserted between the ends becomes part of it.
    m_selAnchor = Spot{m_records.front().id, 0};
    m_selEnd = Spot{m_records.back().id, std::numeric_limits<int>::max()};
    viewport()->update();
}

void ChatPageView::Copy()
{
    const QString text = SelectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

ChatPageView::Spot ChatPageView::spotAt(const QPoint &ViewportPos)
{
    if (m_records.empty())
        return Spot{};
    const int y = ViewportPos.y() + verticalScrollBar()->value();
    int top = 0;
    const int i = recordAt(y, &top);
    // Above the content the spot is the very start and below it the very end, so a drag past
    // either edge selects up to it.
    if (i < 0)
        return y < 0 ? Spot{m_records.front().id, 0} : Spot{m_records.back().id, std::numeric_limits<int>::max()};
    QTextDocument *doc = docOf(i);
    // The fuzzy hit takes the nearest character when the point is beside the text; a result of -1
    // becomes position 0.
    const int pos = doc->documentLayout()->hitTest(QPointF(ViewportPos.x(), y - top), Qt::FuzzyHit);
    return Spot{m_records[size_t(i)].id, std::max(0, pos)};
}

void ChatPageView::ScrollToEnd()
{
    // Lay out from the end until the viewport is filled, so the last lines sit at the bottom.
    const int h = viewport()->height();
    int filled = 0;
    int first = int(m_records.size());
    // With a viewport of 300 and last records of 120 each, the sum runs 120, 240, 360 and three
    // records are laid out.
    while (first > 0 && filled < h) {
        --first;
        docOf(first);
        filled += heightOf(m_records[size_t(first)]);
    }
    dropLayoutsOutside(first, int(m_records.size()) - 1);
    // The range must take in the newly measured heights first, or setValue would go to the old
    // maximum.
    updateRange();
    syncMovies();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// An empty WebBase has to be ruled out explicitly, since every string starts with an empty one;
// without a base no web picture is loaded.
bool ChatPageView::isWebPicture(const QUrl &Url)
{
    const QString scheme = Url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !WebBase.isEmpty() &&
           Url.toString().startsWith(WebBase, Qt::CaseInsensitive);
}

QVariant ChatPageView::PictureFor(const QUrl &Url, bool *Later)
{
    // A layout never waits on the network: a request dispatches events, and they may append,
    // clear or re-lay out the very records being laid out here.
    if (isWebPicture(Url) && !webPictures().contains(Url.toString())) {
        *Later = true;
        // A set, so a picture used by several records is fetched once.
        m_fetches.insert(Url.toString());
        // One queued call serves all requests: fetchPictures empties the set and also picks up
        // URLs added while it runs.
        if (!m_fetchQueued) {
            m_fetchQueued = true;
            QMetaObject::invokeMethod(this, &ChatPageView::fetchPictures, Qt::QueuedConnection);
        }
        return QVariant();
    }
    return LoadImage(Url);
}

void ChatPageView::fetchPictures()
{
    // A request dispatches events, which may delete this view; the guard is checked after each one
    // before any member is touched.
    QPointer<ChatPageView> self(this);
    // The set may change during a request, so each round starts from its beginning and takes the
    // URL out before loading it.
    while (!m_fetches.isEmpty()) {
        const QString url = *m_fetches.cbegin();
        m_fetches.remove(url);
        LoadImage(QUrl(url));
        if (!self)
            return;
    }
    // Cleared only when the set is empty. Until then PictureFor just adds URLs and does not queue
    // a second run.
    m_fetchQueued = false;
    // The records that waited are laid out again with their pictures.
    const bool atEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    bool changed = false;
    for (int i : m_laidOut) {
        auto *doc = static_cast<ChatDocument *>(m_records[size_t(i)].doc.get());
        if (doc && !doc->waiting.isEmpty()) {
            // Only the layout goes; the record keeps its measured height, so the page does not
            // jump before docOf measures it with the picture.
            m_records[size_t(i)].doc.reset();
            changed = true;
        }
    }
    if (!changed)
        return;
    // Every index in m_laidOut must have a document. A leftover one would be listed twice after
    // docOf lays the record out again.
    std::erase_if(m_laidOut, [this](int i) { return !m_records[size_t(i)].doc; });
    if (atEnd)
        ScrollToEnd();
    viewport()->update();
}

// Refused, missing and undecodable pictures all give an invalid QVariant. For a web picture not
// yet cached this blocks on the request while events are dispatched, so layouts go through
// PictureFor instead.
QVariant ChatPageView::LoadImage(const QUrl &Url)
{
    const QString scheme = Url.scheme().toLower();
    if (scheme == QLatin1String("file") || scheme.isEmpty()) {
        const QString path =
            QFileInfo(Url.toLocalFile().isEmpty() ? Url.toString() : Url.toLocalFile()).absoluteFilePath();
        const bool ok = m_allowed.contains(path) || !EmoticonPath(Url).isEmpty();
        if (!ok)
            return QVariant();
        // Files the window allowed are read afresh on each call; emoticons come from the shared
        // cache.
        const QImage img = m_allowed.contains(path) ? QImage(path) : emoticonPicture(path);
        return img.isNull() ? QVariant() : QVariant(img);
    }
    if (isWebPicture(Url)) {
        const QString key = Url.toString();
        auto &cache = webPictures();
        if (!cache.contains(key)) {
            THttpClient http;
            http.UseCookies = true;
            const THttpResult r = http.Get(key);
            // Failures are cached too. PictureFor would otherwise find the URL missing at the next
            // layout and queue it again without end.
            cache.insert(key, r.Ok ? QImage::fromData(r.Body) : QImage());
        }
        const QImage img = cache.value(key);
        return img.isNull() ? QVariant() : QVariant(img);
    }
    return QVariant();
}

QString ChatPageView::EmoticonPath(const QUrl &Url) const
{
    const QString scheme = Url.scheme().toLower();
    if ((scheme != QLatin1String("file") && !scheme.isEmpty()) || FacialDir.isEmpty())
        return QString();
    const QFileInfo fi(Url.toLocalFile().isEmpty() ? Url.toString() : Url.toLocalFile());
    // The "x" stands in for a file name, so absolutePath yields the folder itself; this relies on
    // FacialDir ending in a slash.
    if (fi.absolutePath() + QLatin1Char('/') !=
        QFileInfo(FacialDir + QLatin1Char('x')).absolutePath() + QLatin1Char('/'))
        return QString();
    // Matches 0.gif to 99.gif in any letter case; 07.gif and 100.gif are not emoticons.
    static const QRegularExpression emo(QStringLiteral("^([0-9]|[1-9][0-9])\\.gif$"),
                                        QRegularExpression::CaseInsensitiveOption);
    return emo.match(fi.fileName()).hasMatch() ? fi.absoluteFilePath() : QString();
}

int ChatPageView::AnimatedCount() const
{
    return int(m_playing.size());
}

// To be called after m_laidOut changes. Emoticons out of sight leave the list, while those already
// playing keep their frame and due time, so scrolling does not restart them.
void ChatPageView::syncMovies()
{
    QSet<QString> shown;
    for (int i : m_laidOut)
        if (const auto *doc = static_cast<ChatDocument *>(m_records[size_t(i)].doc.get()))
            shown.unite(doc->emoticons);
    for (auto it = m_playing.begin(); it != m_playing.end();)
        it = shown.contains(it.key()) ? std::next(it) : m_playing.erase(it);
    const qint64 now = frameClock();
    for (const QString &url : std::as_const(shown)) {
        if (m_playing.contains(url))
            continue;
        const QString path = EmoticonPath(QUrl(url));
        const Frames &f = framesOf(path);
        // Pictures with one frame or none get no entry and so cost no timer ticks.
        if (f.images.size() > 1)
            m_playing.insert(url, Playing{path, 0, now + f.delays.first()});
    }
    // The timer runs only while something is animated.
    if (m_playing.isEmpty()) {
        if (m_frameTimer)
            m_frameTimer->stop();
        return;
    }
    if (!m_frameTimer) {
        m_frameTimer = new QTimer(this);
        m_frameTimer->setInterval(20);
        connect(m_frameTimer, &QTimer::timeout, this, &ChatPageView::nextFrames);
    }
    if (!m_frameTimer->isActive())
        m_frameTimer->start();
}

void ChatPageView::nextFrames()
{
    const qint64 now = frameClock();
    bool changed = false;
    for (auto it = m_playing.begin(); it != m_playing.end(); ++it) {
        Playing &p = it.value();
        if (now < p.due)
            continue;
        const Frames &f = framesOf(p.path);
        // The cache may have been emptied and the file decoded anew since it was listed; this also
        // keeps the modulo below from dividing by zero.
        if (f.images.size() < 2)
            continue;
        p.frame = (p.frame + 1) % int(f.images.size());
        // Counted from now, not from the missed due time, so a delayed timer shows one next frame
        // instead of a burst.
        p.due = now + f.delays.at(p.frame);
        for (int i : m_laidOut) {
            auto *doc = static_cast<ChatDocument *>(m_records[size_t(i)].doc.get());
            if (doc && doc->emoticons.contains(it.key()))
                doc->addResource(QTextDocument::ImageResource, QUrl(it.key()), f.images.at(p.frame));
        }
        changed = true;
    }
    if (changed)
        viewport()->update();
}

// Gives the record's layout at the current width, creating or measuring it when needed. The record
// owns the document, and dropLayoutsOutside may delete it. The scroll range is left alone, so
// callers that change heights follow with updateRange.
QTextDocument *ChatPageView::docOf(int index)
{
    Record &r = m_records[size_t(index)];
    const int width = qMax(50, viewport()->width());
    if (!r.doc) {
        r.doc = std::make_unique<ChatDocument>(this);
        // Must come before setHtml, because a default style sheet affects only HTML set after it.
        r.doc->setDefaultStyleSheet(m_css);
        r.doc->setDocumentMargin(2);
        r.doc->setHtml(QString::fromUtf8(r.html));
        m_laidOut.push_back(index);
    }
    // A new document has text width -1, so it is always measured, even where the record kept a
    // height from an earlier layout.
    if (r.height < 0 || !qFuzzyCompare(r.doc->textWidth(), qreal(width))) {
        r.doc->setTextWidth(width);
        const int old = heightOf(r);
        r.height = int(std::ceil(r.doc->size().height()));
        // Only the difference is added: an estimate of 20 measured as 64 raises the total by 44,
        // and also the anchor's top if the record lies above it.
        m_total += r.height - old;
        if (index < m_anchor)
            m_anchorTop += r.height - old;
    }
    return r.doc.get();
}

// The range 0 to -1 holds no index and so drops every layout.
void ChatPageView::dropLayoutsOutside(int first, int last)
{
    std::vector<int> kept;
    for (int i : m_laidOut) {
        if (i >= first && i <= last && i < int(m_records.size()))
            kept.push_back(i);
        else if (i < int(m_records.size()))
            m_records[size_t(i)].doc.reset(); // out of sight a record keeps its height only
    }
    m_laidOut.swap(kept);
}

void ChatPageView::updateRange()
{
    verticalScrollBar()->setPageStep(viewport()->height());
    // The maximum is the content that does not fit: a total of 1000 in a viewport of 300 scrolls
    // to 700, and shorter content gives 0.
    verticalScrollBar()->setRange(0, qMax(0, m_total - viewport()->height()));
}

// Walks from the anchor to y and leaves the anchor there, hence the mutable members in a const
// method. A record covers its top up to, not including, top plus height. With heights 20, 50, 30
// and y = 60 it steps once and returns record 1 with top 20.
int ChatPageView::recordAt(int y, int *top) const
{
    const int n = int(m_records.size());
    if (n == 0)
        return -1;
    // Insert and Remove can leave the anchor past the end; starting from the first record is
    // always valid.
    if (m_anchor >= n)
        m_anchor = m_anchorTop = 0;
    while (m_anchor > 0 && m_anchorTop > y) {
        --m_anchor;
        m_anchorTop -= heightOf(m_records[size_t(m_anchor)]);
    }
    while (m_anchor < n - 1 && m_anchorTop + heightOf(m_records[size_t(m_anchor)]) <= y) {
        m_anchorTop += heightOf(m_records[size_t(m_anchor)]);
        ++m_anchor;
    }
    // The walk stops at the first or last record, so y may still lie outside the content.
    if (y < m_anchorTop || y >= m_anchorTop + heightOf(m_records[size_t(m_anchor)]))
        return -1;
    if (top)
        *top = m_anchorTop;
    return m_anchor;
}

void ChatPageView::layoutVisible()
{
    // Also entered after LoadPageStyle, which sets m_width to -1.
    if (m_width != viewport()->width()) {
        // (A long message that brings the scroll bar narrows the page: its end stays in sight.)
        const bool atEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
        m_width = viewport()->width();
        // Every record goes back to an estimate and drops its layout.
        dropLayoutsOutside(0, -1);
        m_total = 0;
        for (Record &r : m_records) {
            r.height = -1;
            m_total += EstimatedHeight;
        }
        // The anchor's top was a sum of the old heights and means nothing once they are estimates
        // again.
        m_anchor = m_anchorTop = 0;
        if (atEnd)
            ScrollToEnd();
    }
    // Read only now, since ScrollToEnd above may have moved the bar.
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    int t = 0;
    int first = recordAt(top, &t);
    if (first < 0) {
        dropLayoutsOutside(0, -1);
        updateRange();
        return;
    }
    int i = first;
    for (; i < int(m_records.size()) && t < bottom; ++i) {
        // Measured before its height is added, so the loop ends on true heights and not on
        // estimates.
        docOf(i);
        t += heightOf(m_records[size_t(i)]);
    }
    // i is one past the last record laid out, so exactly the visible run keeps its documents.
    dropLayoutsOutside(first, i - 1);
    updateRange();
    syncMovies();
}

void ChatPageView::paintEvent(QPaintEvent *)
{
    // Layouts, heights and the scroll range settle before the painter opens; the first record is
    // then looked up again because they may have changed.
    layoutVisible();
    QPainter p(viewport());
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    int t = 0;
    const int first = recordAt(top, &t);
    for (int i = first; i >= 0 && i < int(m_records.size()) && t < bottom; ++i) {
        Record &r = m_records[size_t(i)];
        if (r.doc) {
            p.save();
            // Moves the origin to the record's top. At scroll position 100 a record starting at 80
            // is drawn at -20, and its clip begins at 20 in its own coordinates.
            p.translate(0, t - top);
            QAbstractTextDocumentLayout::PaintContext ctx;
            ctx.palette = palette();
            ctx.clip = QRectF(0, top - t, viewport()->width(), viewport()->height());
            int from = 0, to = 0;
            if (selectedIn(i, &from, &to)) {
                // selectedIn may report the largest int as the end, which setPosition would reject
                // as out of range.
                const int end = r.doc->characterCount() - 1;
                QAbstractTextDocumentLayout::Selection sel;
                sel.cursor = QTextCursor(r.doc.get());
                sel.cursor.setPosition(std::clamp(from, 0, end));
                sel.cursor.setPosition(std::clamp(to, 0, end), QTextCursor::KeepAnchor);
                sel.format.setBackground(palette().highlight());
                sel.format.setForeground(palette().highlightedText());
                ctx.selections << sel;
            }
            r.doc->documentLayout()->draw(&p, ctx);
            p.restore();
        }
        t += heightOf(r);
    }
}

void ChatPageView::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    // Records are not laid out here: the next paint sees that the width differs from m_width.
    updateRange();
}

void ChatPageView::scrollContentsBy(int, int)
{
    // Repaints instead of shifting pixels, because scrolling also decides which records have a
    // layout.
    viewport()->update();
}

// From is written only when a record lies under the point, even if it has no link there; otherwise
// the caller's value stays.
QString ChatPageView::LinkAt(const QPoint &ViewportPos, Origin *From)
{
    int top = 0;
    const int i = recordAt(ViewportPos.y() + verticalScrollBar()->value(), &top);
    if (i < 0)
        return QString();
    QTextDocument *doc = docOf(i);
    if (From)
        *From = m_records[size_t(i)].from;
    return doc->documentLayout()->anchorAt(
        QPointF(ViewportPos.x(), ViewportPos.y() + verticalScrollBar()->value() - top));
}

void ChatPageView::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(e);
    setFocus(Qt::MouseFocusReason);
    // Both ends on the same spot clear any earlier selection until the mouse moves.
    m_selAnchor = m_selEnd = spotAt(e->position().toPoint());
    m_dragging = true;
    viewport()->update();
}

void ChatPageView::keyPressEvent(QKeyEvent *e)
{
    if (e->matches(QKeySequence::SelectAll))
        return SelectAll();
    if (e->matches(QKeySequence::Copy))
        return Copy();
    QAbstractScrollArea::keyPressEvent(e);
}

void ChatPageView::mouseMoveEvent(QMouseEvent *e)
{
    if (m_dragging && (e->buttons() & Qt::LeftButton)) {
        m_selEnd = spotAt(e->position().toPoint());
        viewport()->update();
    }
    // Runs on every move, with or without a button, which needs the tracking set in the
    // constructor.
    viewport()->setCursor(LinkAt(e->position().toPoint()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QAbstractScrollArea::mouseMoveEvent(e);
}

void ChatPageView::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    // A drag selects text; only a click opens a link.
    int first = 0, firstPos = 0, last = 0, lastPos = 0;
    if (selectionRange(&first, &firstPos, &last, &lastPos))
        return;
    Origin from = FromWindow;
    const QString link = LinkAt(e->position().toPoint(), &from);
    if (link.isEmpty())
        return;
    // A peer's body may only open web pages; the window's own lines carry its "Open://" commands.
    if (from == FromBody) {
        const QString scheme = QUrl(link).scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            return;
    }
    // Comes last, so a handler that changes or clears the records does not disturb this method.
    emit LinkActivated(link, from);
}
