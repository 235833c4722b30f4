#pragma once
// Cell texts drawn glyph by glyph from a per-character cache. Cell texts are short and reuse few
// characters, so shaping every cell on every repaint was most of a repaint's cost. Latin pairs get
// the kerning drawText gives them (kept per pair). Texts with anything that needs real shaping
// (ligatures, combining marks, right-to-left or complex scripts, surrogates, control characters)
// and fonts with decorations go the ordinary way (drawText).
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QStringView>
#include <vector>

class QPainter;

class CellText
{
public:
    // The cache for a font on a painter's device (a few fonts are kept, the oldest dropped).
    static CellText &forPainter(const QPainter &p);

    int ascent() const { return m_ascent; }
    int height() const { return m_height; }
    // Lays text out for draw(); the width in pixels, or -1 when it must be drawn the ordinary way.
    int prepare(QStringView text);
    // Pixels the prepared text may touch, relative to the baseline start, with a pixel to spare. A
    // clip that holds this box changes nothing, so such a text needs none.
    QRect inkRect() const { return m_ink; }
    // Draws the prepared text with its baseline start at (x, y) in the painter's pen colour.
    void draw(QPainter &p, int x, int y);

    // Between beginBatch and endBatch, draw() collects glyphs and flushBatch draws them, one call
    // per font: most of a cell's cost was the call, not the glyphs. Callers flush before anything
    // else draws over the collected texts and before the pen changes.
    static void beginBatch();
    static void flushBatch(QPainter &p)
    {
        if (s_pending)
            flushPending(p);
    }
    static void endBatch(QPainter &p);

private:
    CellText(const QFont &font, int dpiX, int dpiY);
    struct Glyph {
        qint16 font = -1; // index into m_fonts; -1 not looked up yet, -2 needs shaping
        quint32 index = 0;
        qreal advance = 0;
        float inkLeft = 0, inkTop = 0, inkRight = 0, inkBottom = 0; // outline box from the pen position
    };
    const Glyph &glyph(char16_t ch);
    // Pair adjustment (kerning) between two Latin characters; NaN when the pair forms a ligature.
    qreal kern(char16_t a, char16_t b);
    static bool simpleChar(char16_t ch);
    static void flushPending(QPainter &p);
    static inline bool s_batching = false;
    static inline bool s_pending = false;

    QFont m_font;
    int m_dpiX, m_dpiY;
    bool m_usable = true;
    int m_ascent = 0, m_height = 0;
    Glyph m_ascii[128];
    QHash<char16_t, Glyph> m_other;
    QHash<quint32, qreal> m_kern;
    // Printable ASCII pairs, the most common by far, without hashing; infinity: not looked up yet.
    static constexpr int kAsciiFirst = 0x20, kAsciiCount = 0x7F - 0x20;
    std::vector<qreal> m_kernAscii;
    QRect m_ink;
    std::vector<QRawFont> m_fonts;
    // Prepared text: glyphs grouped by font, one run per group (pointing into the buffers).
    std::vector<quint32> m_indexes;
    std::vector<QPointF> m_positions;
    struct Group {
        int font, start, count;
    };
    std::vector<Group> m_groups;
    std::vector<QGlyphRun> m_runs;
};
