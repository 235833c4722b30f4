/*
 * Builds a skin from one picture and keeps it in the single state that Skin() returns.
 * BuildSkinBackground picks the picture; BuildSkinBackgroundFrom then averages its edge, fades it,
 * paints it over a gradient and stores background, colour and font colour. No window is repainted
 * here, so callers refresh theirs afterwards.
 */
#include "myskin.h"

#include "inifile.h"
#include "zkgdiplus.h"

#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

static void registerZkControls()
{
    Q_INIT_RESOURCE(zkcontrols);
}

TSkinState &Skin()
{
    static TSkinState s;
    return s;
}

QImage ZkResourceImage(const QString &Name)
{
    // The static initialiser registers the resources once, on the first call, before the path is
    // looked up.
    static const bool done = [] {
        registerZkControls();
        return true;
    }();
    Q_UNUSED(done);
    return QImage(QStringLiteral(":/zkcontrols/%1.png").arg(Name));
}

QColor SkinEdgeAverage(const QImage &Picture)
{
    TAvgColor avg;
    const QImage img = Picture.convertToFormat(QImage::Format_ARGB32);
    if (img.isNull())
        return QColor(0, 0, 0, 0);
    const int w = img.width(), h = img.height();
    // The bottom-right pixel lies in both runs and counts twice: a 4 x 3 picture gives 7 samples.
    for (int x = 0; x < w; ++x)
        avg.Add(img.pixel(x, h - 1));
    for (int y = 0; y < h; ++y)
        avg.Add(img.pixel(w - 1, y));
    return QColor::fromRgba(avg.Average());
}

QColor SkinFontColorFor(const QColor &Average)
{
    // (160, 160, 160) sums to 480 and gives white; (161, 160, 160) gives black.
    return Average.red() + Average.green() + Average.blue() <= 480 ? QColor(Qt::white) : QColor(Qt::black);
}

QImage FadeSkinPicture(const QImage &Picture, quint32 Seed)
{
    QImage img = Picture.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width(), h = img.height();
    QRandomGenerator rnd(Seed);
    // Alpha for a distance of i pixels from the edge: 0 gives 0, 40 gives 127. From 63 to 79 a
    // random step blurs the banding, so 70 gives 223 or 219.
    auto alphaOf = [&rnd](int i) {
        if (i >= 80)
            return 255;
        if (i > 62)
            i -= int(rnd.bounded(2));
        return i * 255 / 80;
    };
    auto setAlpha = [&img](int x, int y, int a) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), a);
    };
    // The fade runs 80 px in from the edge, but never past the picture's other side.
    for (int y = 0; y < h; ++y)
        for (int i = 0, n = std::min({80, h - 1 - y, w - 1}); i <= n; ++i)
            setAlpha(w - 1 - i, y, alphaOf(i));
    // Near the corner each loop stops where the other edge becomes the closer one, so alpha
    // follows the nearer edge.
    for (int x = 0; x < w; ++x)
        for (int i = 0, n = std::min({80, w - 1 - x, h - 1}); i <= n; ++i)
            setAlpha(x, h - 1 - i, alphaOf(i));
    return img;
}

void BuildSkinBackgroundFrom(const QImage &Picture, const QSize &Screen)
{
    const QColor avg = SkinEdgeAverage(Picture);
    const QImage faded = FadeSkinPicture(Picture, QRandomGenerator::global()->generate());
    QImage canvas(Screen, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    {
        QPainter p(&canvas);
        QColor opaque = avg;
        opaque.setAlpha(255);
        // The gradient ends 200 px below the screen, so the bottom row stays short of pure white.
        QLinearGradient g(0, 0, 0, Screen.height() + 200);
        g.setColorAt(0, opaque);
        g.setColorAt(1, Qt::white);
        p.setPen(opaque);
        p.setBrush(g);
        p.drawRect(QRect(QPoint(0, 0), Screen).adjusted(0, 0, -1, -1));
        p.drawImage(0, 0, faded);
    }
    TSkinState &s = Skin();
    s.SkinBackground = canvas.convertToFormat(QImage::Format_RGB32);
    s.SkinColor = QColor(avg.red(), avg.green(), avg.blue());
    s.SkinFontColor = SkinFontColorFor(avg);
}

void BuildSkinBackground(qint64 UID, const QString &SettingsFile, const QSize &Screen)
{
    const QString file = TIniFile(SettingsFile).ReadString(QString::number(UID), QStringLiteral("PicturesName"), {});
    QImage picture;
    if (!file.isEmpty() && QFileInfo(file).isFile())
        picture.load(file);
    // A missing file, or one that is no picture, falls back to the carried skin.
    if (picture.isNull())
        picture = ZkResourceImage(QStringLiteral("BACKPIC"));
    BuildSkinBackgroundFrom(picture, Screen);
}
