#include "chatpageview.h"

#include "chatbody.h"
#include "gbk.h"
#include "httpcomm.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocument>
#include <QUrl>

namespace {
// A document that asks its view for every picture instead of reading any path or URL itself.
class ChatDocument : public QTextDocument
{
public:
    ChatDocument(ChatPageView *view) : m_view(view) {}

protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        if (type != QTextDocument::ImageResource)
            return QVariant();
        return m_view->LoadImage(name);
    }

private:
    ChatPageView *m_view;
};

QHash<QString, QImage> &webPictures()
{
    static QHash<QString, QImage> cache;
    return cache;
}
} // namespace

ChatPageView::ChatPageView(QWidget *parent) : QAbstractScrollArea(parent)
{
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    verticalScrollBar()->setSingleStep(20);
}

ChatPageView::~ChatPageView() = default;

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
    for (Record &r : m_records) {
        r.doc.reset();
        r.height = -1;
    }
    viewport()->update();
}

void ChatPageView::Append(const QString &Html, Origin From)
{
    const bool atEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    Record r;
    r.html = Html;
    r.from = From;
    m_records.push_back(std::move(r));
    m_total += EstimatedHeight;
    updateRange();
    if (atEnd)
        ScrollToEnd();
    viewport()->update();
}

void ChatPageView::Clear()
{
    m_records.clear();
    m_total = 0;
    updateRange();
    viewport()->update();
}

void ChatPageView::AllowFile(const QString &Path)
{
    m_allowed.insert(QFileInfo(Path).absoluteFilePath());
}

int ChatPageView::LaidOutCount() const
{
    int n = 0;
    for (const Record &r : m_records)
        n += r.doc ? 1 : 0;
    return n;
}

QString ChatPageView::RecordHtml(int Index) const
{
    return Index >= 0 && Index < RecordCount() ? m_records[size_t(Index)].html : QString();
}

QString ChatPageView::PlainText() const
{
    QStringList lines;
    for (const Record &r : m_records) {
        QTextDocument d;
        d.setHtml(r.html);
        lines << d.toPlainText();
    }
    return lines.join(QLatin1Char('\n'));
}

void ChatPageView::ScrollToEnd()
{
    // Lay out from the end until the viewport is filled, so the last lines sit at the bottom.
    const int h = viewport()->height();
    int filled = 0;
    for (auto it = m_records.rbegin(); it != m_records.rend() && filled < h; ++it) {
        docOf(*it);
        filled += heightOf(*it);
    }
    updateRange();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QVariant ChatPageView::LoadImage(const QUrl &Url)
{
    const QString scheme = Url.scheme().toLower();
    if (scheme == QLatin1String("file") || scheme.isEmpty()) {
        const QString path =
            QFileInfo(Url.toLocalFile().isEmpty() ? Url.toString() : Url.toLocalFile()).absoluteFilePath();
        bool ok = m_allowed.contains(path);
        if (!ok && !FacialDir.isEmpty() &&
            QFileInfo(path).absolutePath() + QLatin1Char('/') ==
                QFileInfo(FacialDir + QLatin1Char('x')).absolutePath() + QLatin1Char('/')) {
            static const QRegularExpression emo(QStringLiteral("^([0-9]|[1-9][0-9])\\.gif$"),
                                                QRegularExpression::CaseInsensitiveOption);
            ok = emo.match(QFileInfo(path).fileName()).hasMatch();
        }
        if (!ok)
            return QVariant();
        QImage img(path);
        return img.isNull() ? QVariant() : QVariant(img);
    }
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !WebBase.isEmpty() &&
        Url.toString().startsWith(WebBase, Qt::CaseInsensitive)) {
        const QString key = Url.toString();
        auto &cache = webPictures();
        if (!cache.contains(key)) {
            THttpClient http;
            http.UseCookies = true;
            const THttpResult r = http.Get(key);
            cache.insert(key, r.Ok ? QImage::fromData(r.Body) : QImage());
        }
        const QImage img = cache.value(key);
        return img.isNull() ? QVariant() : QVariant(img);
    }
    return QVariant();
}

QTextDocument *ChatPageView::docOf(Record &r)
{
    const int width = qMax(50, viewport()->width());
    if (!r.doc) {
        r.doc = std::make_unique<ChatDocument>(this);
        r.doc->setDefaultStyleSheet(m_css);
        r.doc->setDocumentMargin(2);
        r.doc->setHtml(r.html);
    }
    if (r.height < 0 || !qFuzzyCompare(r.doc->textWidth(), qreal(width))) {
        r.doc->setTextWidth(width);
        const int old = heightOf(r);
        r.height = int(std::ceil(r.doc->size().height()));
        m_total += r.height - old;
    }
    return r.doc.get();
}

void ChatPageView::updateRange()
{
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, qMax(0, m_total - viewport()->height()));
}

int ChatPageView::recordAt(int y, int *top) const
{
    int t = 0;
    for (size_t i = 0; i < m_records.size(); ++i) {
        const int h = heightOf(m_records[i]);
        if (y < t + h) {
            if (top)
                *top = t;
            return int(i);
        }
        t += h;
    }
    return -1;
}

void ChatPageView::layoutVisible()
{
    if (m_width != viewport()->width()) {
        m_width = viewport()->width();
        // Records out of sight go back to estimates and drop their layout.
        m_total = 0;
        for (Record &r : m_records) {
            r.doc.reset();
            r.height = -1;
            m_total += EstimatedHeight;
        }
    }
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    int t = 0;
    for (Record &r : m_records) {
        // Out of sight a record keeps its height but not its layout.
        if (t < bottom && t + heightOf(r) > top)
            docOf(r);
        else
            r.doc.reset();
        t += heightOf(r);
    }
    updateRange();
}

void ChatPageView::paintEvent(QPaintEvent *)
{
    layoutVisible();
    QPainter p(viewport());
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    int t = 0;
    for (Record &r : m_records) {
        const int h = heightOf(r);
        if (t >= bottom)
            break;
        if (t + h > top && r.doc) {
            p.save();
            p.translate(0, t - top);
            QAbstractTextDocumentLayout::PaintContext ctx;
            ctx.palette = palette();
            ctx.clip = QRectF(0, top - t, viewport()->width(), viewport()->height());
            r.doc->documentLayout()->draw(&p, ctx);
            p.restore();
        }
        t += h;
    }
}

void ChatPageView::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    updateRange();
}

void ChatPageView::scrollContentsBy(int, int)
{
    viewport()->update();
}

QString ChatPageView::LinkAt(const QPoint &ViewportPos, Origin *From)
{
    int top = 0;
    const int i = recordAt(ViewportPos.y() + verticalScrollBar()->value(), &top);
    if (i < 0)
        return QString();
    Record &r = m_records[size_t(i)];
    QTextDocument *doc = docOf(r);
    if (From)
        *From = r.from;
    return doc->documentLayout()->anchorAt(
        QPointF(ViewportPos.x(), ViewportPos.y() + verticalScrollBar()->value() - top));
}

void ChatPageView::mouseMoveEvent(QMouseEvent *e)
{
    viewport()->setCursor(LinkAt(e->position().toPoint()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QAbstractScrollArea::mouseMoveEvent(e);
}

void ChatPageView::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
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
    emit LinkActivated(link, from);
}
