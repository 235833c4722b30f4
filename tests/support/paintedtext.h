#pragma once
// The texts a widget paints, read back from its painting: each drawn text with its font, where its
// baseline begins and how wide it is drawn, in the widget's coordinates.
#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <vector>

struct PaintedText {
    QString Text;
    QFont Font;
    QPointF At;
    qreal Width = 0;
    // The letters lie between Left and Right, across the baseline at At.y().
    qreal Left() const { return At.x(); }
    qreal Right() const { return At.x() + Width; }
};

class TextRecorder : public QPaintDevice
{
public:
    explicit TextRecorder(QSize Size) : m_size(Size), m_engine(std::make_unique<Engine>(this)) {}
    ~TextRecorder() override = default;
    QPaintEngine *paintEngine() const override { return m_engine.get(); }
    const std::vector<PaintedText> &texts() const { return m_engine->Texts; }

    // Renders W (its children with it) and gives what it drew as text.
    static std::vector<PaintedText> of(QWidget *W)
    {
        TextRecorder r(W->size());
        W->render(&r);
        return r.texts();
    }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        explicit Engine(const QPaintDevice *Device) : QPaintEngine(AllFeatures), m_device(Device) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &s) override
        {
            if (s.state() & DirtyTransform)
                m_transform = s.transform();
            if (s.state() & DirtyBrush)
                m_filling = s.brush().style() == Qt::SolidPattern && s.brush().color().alpha() == 255;
        }
        void drawTextItem(const QPointF &p, const QTextItem &t) override
        {
            // glyph runs without their characters are no text to read back
            if (t.text().isEmpty())
                return;
            const QFontMetricsF fm(t.font(), m_device);
            Texts.push_back({t.text(), t.font(), m_transform.map(p), fm.horizontalAdvance(t.text())});
        }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
        void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        void drawLines(const QLineF *, int) override {}
        void drawLines(const QLine *, int) override {}
        // a filled box covers the texts drawn under it before
        void drawRects(const QRectF *r, int n) override
        {
            for (int i = 0; m_filling && i < n; ++i) {
                const QRectF box = m_transform.mapRect(r[i]);
                std::erase_if(Texts, [&box](const PaintedText &t) { return box.contains(t.At); });
            }
        }
        void drawRects(const QRect *r, int n) override
        {
            for (int i = 0; i < n; ++i) {
                const QRectF f(r[i]);
                drawRects(&f, 1);
            }
        }
        void drawEllipse(const QRectF &) override {}
        void drawPoints(const QPointF *, int) override {}
        Type type() const override { return User; }

        std::vector<PaintedText> Texts;

    private:
        const QPaintDevice *m_device;
        QTransform m_transform;
        bool m_filling = false;
    };

    QSize m_size;
    std::unique_ptr<Engine> m_engine;
};

// What is drawn in Cell (in the same coordinates): the texts whose baseline starts inside it, one
// after another from left to right (a text of several scripts is drawn in runs); empty Text when none.
inline PaintedText textInCell(const std::vector<PaintedText> &Texts, const QRect &Cell)
{
    std::vector<PaintedText> in;
    for (const PaintedText &t : Texts)
        if (t.At.y() > Cell.top() && t.At.y() <= Cell.bottom() + 1 && t.At.x() >= Cell.left() - 1 &&
            t.At.x() < Cell.right() + 1)
            in.push_back(t);
    std::sort(in.begin(), in.end(), [](const PaintedText &a, const PaintedText &b) { return a.At.x() < b.At.x(); });
    if (in.empty())
        return {};
    PaintedText all = in.front();
    for (size_t i = 1; i < in.size(); ++i) {
        all.Text += in[i].Text;
        all.Width = qMax(all.Width, in[i].Right() - all.Left());
    }
    return all;
}

// What is wrong with a number drawn in Cell: it must be Whole (one of its shown forms) or "###",
// and lie inside the cell; empty when it does.
inline QString numberCellFault(const PaintedText &Drawn, const QRect &Cell, const QStringList &Whole)
{
    const bool hashes = !Drawn.Text.isEmpty() && Drawn.Text.count(QLatin1Char('#')) == Drawn.Text.size();
    QString fault;
    if (!hashes && !Whole.contains(Drawn.Text))
        fault = QStringLiteral("shows \"%1\"").arg(Drawn.Text);
    else if (Drawn.Left() < Cell.left() || Drawn.Right() > Cell.right() + 1.5)
        fault = QStringLiteral("\"%1\" runs out of the cell (%2..%3 in %4..%5)")
                    .arg(Drawn.Text)
                    .arg(Drawn.Left())
                    .arg(Drawn.Right())
                    .arg(Cell.left())
                    .arg(Cell.right() + 1);
    return fault;
}

// What is wrong with a long text drawn in Cell: it must be Text's beginning ended with "…" and lie
// inside the cell; empty when it does.
inline QString cutTextFault(const PaintedText &Drawn, const QRect &Cell, const QString &Text)
{
    const QString ellipsis = QStringLiteral("…");
    if (!Drawn.Text.endsWith(ellipsis) || !Text.startsWith(Drawn.Text.chopped(1)))
        return QStringLiteral("shows \"%1\"").arg(Drawn.Text);
    if (Drawn.Left() < Cell.left() || Drawn.Right() > Cell.right() + 1.5)
        return QStringLiteral("\"%1\" runs out of the cell").arg(Drawn.Text);
    return {};
}

// What is wrong with the tip on the screen when it should hold Whole: it must be shown, hold every
// character of Whole (line breaks aside), keep each line within a readable width (60 average
// characters of its font) and be tall enough for all its lines. Empty when it does.
inline QString wholeTipFault(const QString &Whole)
{
    QLabel *tip = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            tip = qobject_cast<QLabel *>(w);
    if (!tip)
        return QStringLiteral("no tip shown");
    const QString text = tip->text();
    if (QString(text).remove(QLatin1Char('\n')) != Whole)
        return QStringLiteral("the tip holds \"%1\"").arg(text);
    const QFontMetrics fm(tip->font());
    const int readable = 60 * fm.averageCharWidth();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        if (fm.horizontalAdvance(line.trimmed()) > readable)
            return QStringLiteral("a tip line of %1 px: \"%2\"").arg(fm.horizontalAdvance(line)).arg(line);
    if (tip->width() > readable + 40)
        return QStringLiteral("the tip is %1 px wide").arg(tip->width());
    if (tip->height() < int(lines.size()) * fm.lineSpacing())
        return QStringLiteral("the tip is %1 px high for %2 lines").arg(tip->height()).arg(lines.size());
    return {};
}
