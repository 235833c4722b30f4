/*
 * Turns a short text into cached glyphs and paints them without shaping the whole string.
 * forPainter picks the object for the painter's font and resolution, prepare fills that object's
 * buffers with glyph indexes, positions and font groups, and draw paints them or, while a batch is
 * open, adds them to one list shared by all fonts. The buffers hold one text at a time, so draw
 * has to follow its own prepare on the same object, and only when prepare did not return -1.
 */
#include "celltext.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>
#include <memory>

namespace {
constexpr size_t kKeptFonts = 8;

struct Cache {
    // Held by pointer, so a reference from forPainter stays good while entries are rotated or the
    // vector grows; it ends when its entry is dropped from the front.
    std::vector<std::unique_ptr<CellText>> list; // most recently used last
    const QPaintDevice *device = nullptr;
    int dpiX = 0, dpiY = 0;
};
Cache &cache()
{
    static Cache c;
    return c;
}

// Glyphs collected for one font, at their places on the device.
struct Pending {
    QRawFont font;
    std::vector<quint32> indexes;
    std::vector<QPointF> positions;
};
std::vector<Pending> &pending()
{
    static std::vector<Pending> list;
    return list;
}
} // namespace

CellText &CellText::forPainter(const QPainter &p)
{
    Cache &c = cache();
    // Devices are asked for their resolution only when the painter's device changes.
    if (p.device() != c.device) {
        c.device = p.device();
        c.dpiX = c.device ? c.device->logicalDpiX() : 96;
        c.dpiY = c.device ? c.device->logicalDpiY() : 96;
    }
    const QFont &f = p.font();
    auto &l = c.list;
    // The painter's font is kept once matched: later comparisons with it are one pointer test.
    if (!l.empty() && l.back()->m_dpiX == c.dpiX && l.back()->m_dpiY == c.dpiY && l.back()->m_font == f) {
        l.back()->m_font = f;
        return *l.back();
    }
    for (size_t i = 0; i + 1 < l.size(); ++i) {
        if (l[i]->m_dpiX == c.dpiX && l[i]->m_dpiY == c.dpiY && l[i]->m_font == f) {
            // Moves the hit to the back and keeps the order of the rest: with A B C D and a hit on
            // B the list becomes A C D B, so the front stays the least recently used.
            std::rotate(l.begin() + long(i), l.begin() + long(i) + 1, l.end());
            l.back()->m_font = f;
            return *l.back();
        }
    }
    if (l.size() >= kKeptFonts)
        l.erase(l.begin());
    l.push_back(std::unique_ptr<CellText>(new CellText(f, c.dpiX, c.dpiY)));
    return *l.back();
}

CellText::CellText(const QFont &font, int dpiX, int dpiY) : m_font(font), m_dpiX(dpiX), m_dpiY(dpiY)
{
    const QFontMetrics fm(m_font);
    m_ascent = fm.ascent();
    m_height = fm.height();
    // The glyph runs built here carry no lines, extra spacing or changed letter case, so a font
    // with any of these makes prepare return -1 for every text.
    m_usable = !font.underline() && !font.strikeOut() && !font.overline() && font.letterSpacing() == 0 &&
               font.wordSpacing() == 0 && font.capitalization() == QFont::MixedCase;
}

bool CellText::simpleChar(char16_t ch)
{
    // Scripts whose characters never combine with their neighbours and read left to right.
    return (ch >= 0x20 && ch < 0x7F) || (ch >= 0xA0 && ch < 0x300) || (ch >= 0x3000 && ch < 0x3099) ||
           (ch > 0x309A && ch < 0x3100) || (ch >= 0x3400 && ch < 0x4DC0) || (ch >= 0x4E00 && ch < 0xA000) ||
           (ch >= 0xFF01 && ch < 0xFFF0);
}

const CellText::Glyph &CellText::glyph(char16_t ch)
{
    // A new character inserts a blank entry into m_other and may move the others, so the returned
    // reference is good only until the next lookup.
    Glyph *g = ch < 128 ? &m_ascii[ch] : &m_other[ch];
    if (g->font != -1)
        return *g;
    // Set before the checks, so each early return leaves the character marked and later lookups
    // stop at the test above.
    g->font = -2;
    if (!simpleChar(ch))
        return *g;
    // Laid out once the ordinary way: the font (with fallbacks) and advance drawText would use.
    QTextLayout layout(QString(QChar(ch)), m_font);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1 || runs[0].glyphIndexes().size() != 1)
        return *g;
    const QRawFont raw = runs[0].rawFont();
    auto it = std::find(m_fonts.begin(), m_fonts.end(), raw);
    if (it == m_fonts.end()) {
        if (m_fonts.size() >= 0x7000)
            return *g;
        // m_fonts and m_runs grow together: one index serves both.
        m_fonts.push_back(raw);
        it = m_fonts.end() - 1;
        QGlyphRun run;
        run.setRawFont(raw);
        m_runs.push_back(run);
    }
    g->font = qint16(it - m_fonts.begin());
    g->index = runs[0].glyphIndexes()[0];
    g->advance = line.cursorToX(1) - line.cursorToX(0);
    const QRectF ink = raw.boundingRect(g->index);
    // A character without ink keeps a zero box, which prepare leaves out of the ink rectangle.
    if (!ink.isEmpty()) {
        g->inkLeft = float(ink.left());
        g->inkTop = float(ink.top());
        g->inkRight = float(ink.right());
        g->inkBottom = float(ink.bottom());
    }
    return *g;
}

// Lays the pair out once and compares the second glyph's start with the advance of the first
// alone: 7.5 against 8 gives -0.5. A pair that splits into two runs gets 0.
qreal CellText::kern(char16_t a, char16_t b)
{
    const bool ascii =
        a >= kAsciiFirst && a < kAsciiFirst + kAsciiCount && b >= kAsciiFirst && b < kAsciiFirst + kAsciiCount;
    qreal *slot = nullptr;
    if (ascii) {
        if (m_kernAscii.empty())
            m_kernAscii.assign(size_t(kAsciiCount * kAsciiCount), qInf());
        // 'A' then 'V' is slot (65 - 32) * 95 + (86 - 32) = 3189 of 9025.
        slot = &m_kernAscii[size_t((a - kAsciiFirst) * kAsciiCount + (b - kAsciiFirst))];
        // NaN is a stored answer too: it is not infinite, so a ligature pair returns here without
        // a new layout.
        if (!qIsInf(*slot))
            return *slot;
    }
    const quint32 key = (quint32(a) << 16) | b;
    if (!ascii) {
        auto it = m_kern.constFind(key);
        if (it != m_kern.constEnd())
            return *it;
    }
    qreal adjust = 0;
    const QChar pair[] = {QChar(a), QChar(b)};
    QTextLayout layout(QString(pair, 2), m_font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() == 1 && runs[0].glyphIndexes().size() != 2)
        adjust = qQNaN();
    else if (runs.size() == 1)
        adjust = runs[0].positions()[1].x() - runs[0].positions()[0].x() - glyph(a).advance;
    if (slot)
        *slot = adjust;
    else
        m_kern.insert(key, adjust);
    return adjust;
}

// On -1 the buffers may hold part of the text, so they must not be drawn. An empty text returns 0
// and leaves no groups, so draw does nothing.
int CellText::prepare(QStringView text)
{
    m_indexes.clear();
    m_positions.clear();
    m_groups.clear();
    m_ink = QRect();
    if (!m_usable)
        return -1;
    qreal x = 0;
    char16_t prev = 0;
    qreal inkLeft = qInf(), inkTop = qInf(), inkRight = -qInf(), inkBottom = -qInf();
    for (const QChar qc : text) {
        const char16_t ch = qc.unicode();
        if (prev >= 0x20 && prev < 0x300 && ch >= 0x20 && ch < 0x300) {
            const qreal k = kern(prev, ch);
            if (qIsNaN(k))
                return -1;
            x += k;
        }
        prev = ch;
        const Glyph &g = glyph(ch);
        if (g.font < 0)
            return -1;
        // A group ends where the font changes: fonts 0, 1, 0 for three characters make three
        // groups of one glyph.
        if (m_groups.empty() || m_groups.back().font != g.font)
            m_groups.push_back({g.font, int(m_indexes.size()), 0});
        m_indexes.push_back(g.index);
        m_positions.emplace_back(x, 0);
        ++m_groups.back().count;
        if (g.inkRight > g.inkLeft) {
            inkLeft = std::min(inkLeft, x + g.inkLeft);
            inkRight = std::max(inkRight, x + g.inkRight);
            inkTop = std::min(inkTop, qreal(g.inkTop));
            inkBottom = std::max(inkBottom, qreal(g.inkBottom));
        }
        x += g.advance;
    }
    // Ink from 0.6 to 20.3 becomes -1 to 22: rounded outwards, then one pixel more. Without ink
    // m_ink stays null.
    if (inkRight > inkLeft)
        m_ink =
            QRect(QPoint(qFloor(inkLeft) - 1, qFloor(inkTop) - 1), QPoint(qCeil(inkRight) + 1, qCeil(inkBottom) + 1));
    return qRound(x);
}

void CellText::draw(QPainter &p, int x, int y)
{
    if (s_batching) {
        auto &list = pending();
        for (const Group &gr : m_groups) {
            const QRawFont &raw = m_fonts[size_t(gr.font)];
            auto it = std::find_if(list.begin(), list.end(), [&](const Pending &e) { return e.font == raw; });
            if (it == list.end()) {
                list.push_back({raw, {}, {}});
                it = list.end() - 1;
            }
            // The glyphs are copied with the origin added, since the next prepare overwrites the
            // buffers; flushPending can then draw at (0, 0).
            const QPointF origin(x, y);
            it->indexes.insert(it->indexes.end(), m_indexes.begin() + gr.start,
                               m_indexes.begin() + gr.start + gr.count);
            for (int i = gr.start; i < gr.start + gr.count; ++i)
                it->positions.push_back(m_positions[size_t(i)] + origin);
        }
        s_pending = !m_groups.empty() || s_pending;
        return;
    }
    for (const Group &gr : m_groups) {
        QGlyphRun &run = m_runs[size_t(gr.font)];
        // The run only points into the buffers, which may have moved since the last prepare, so it
        // is set anew before each call.
        run.setRawData(m_indexes.data() + gr.start, m_positions.data() + gr.start, gr.count);
        p.drawGlyphRun(QPointF(x, y), run);
    }
}

void CellText::beginBatch()
{
    s_batching = true;
}

void CellText::flushPending(QPainter &p)
{
    s_pending = false;
    for (Pending &e : pending()) {
        // Entries of earlier batches stay in the list with empty vectors.
        if (e.indexes.empty())
            continue;
        QGlyphRun run;
        run.setRawFont(e.font);
        run.setRawData(e.indexes.data(), e.positions.data(), int(e.indexes.size()));
        p.drawGlyphRun(QPointF(0, 0), run);
        e.indexes.clear();
        e.positions.clear();
    }
}

void CellText::endBatch(QPainter &p)
{
    flushBatch(p);
    s_batching = false;
}
