/*
 * Creates the numbered emoticon files and offers them in a popup grid. EnsureEmoticonFiles writes
 * a generated GIF for each number that has no file; the form then builds one cell per file it
 * finds. As the form looks at the folder only when constructed, the files should exist before
 * FacialForm is first called. A click passes from the cell's OnPick to the form's Pick, which
 * closes the popup and hands the number to the handler set by whoever showed it.
 */
#include "facialunit.h"

#include "programdir.h"

#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPointer>

namespace {
// The position in this table is the emoticon's number and so matches the file name; inserting or
// reordering entries would shift the tooltips against the pictures.
const char *const Names[] = {
    "惊讶", "撇嘴", "好色", "沉默", "得意", "痛哭", "害羞", "闭嘴", "磕睡", "大哭", "尴尬", "发怒", "吐舌", "呲牙",
    "微笑", "难过", "酷毙", "惊呆", "抓狂", "呕吐", "偷笑", "可爱", "白眼", "傲慢", "饥饿", "困啊", "惊恐", "流汗",
    "憨笑", "大兵", "奋斗", "骂人", "疑问", "嘘嘘", "头晕", "暴发", "好衰", "骷髅", "敲打", "再见", "转身", "耍赖",
    "爱情", "跳跳", "广播", "等待", "猪头", "猫猫", "狗头", "拥抱", "钱钱", "灯泡", "饮料", "蛋糕", "闪电", "地雷",
    "匕首", "足球", "音乐", "大便", "咖啡", "吃饭", "服药", "玫瑰", "凋谢", "飞吻", "爱心", "心碎", "会议", "礼物",
    "电话", "时间", "邮件", "电视", "太阳", "月亮", "强大", "弱小", "握手", "胜利", "跳舞", "唱歌", "学习", "教学",
    "发呆", "飞吻", "上火", "喝酒", "啤酒", "西瓜", "下雨", "阳光", "雪人", "星星", "美女", "帅哥"};
constexpr int NameCount = int(sizeof(Names) / sizeof(Names[0]));
const QString ClMoneyGreen = QStringLiteral("#C0DCC0");
} // namespace

QString EmoticonName(int Number)
{
    // The table is shorter than the range of 100 files, so the last numbers get an empty name and
    // their cells no tooltip.
    return Number >= 0 && Number < NameCount ? QString::fromUtf8(Names[Number]) : QString();
}

QByteArray MakeEmoticonGif(int Number)
{
    // 24 x 24, four colours, two frames (the face blinks), looping; LZW with a clear code every two
    // pixels so codes stay three bits wide.
    const int W = 24, H = 24;
    QByteArray g("GIF89a");
    // GIF stores its numbers low byte first.
    auto u16 = [&g](int v) { g.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    u16(W);
    u16(H);
    g.append(char(0x81)).append(char(0)).append(char(0)); // global table of 4 colours
    // 37 and 360 share no factor, so numbers 0 to 99 all get different hues; number 10 gives 370 %
    // 360 = 10.
    const int hue = (Number * 37) % 360;
    const QColor face = QColor::fromHsv(hue, 160, 240);
    const unsigned char table[12] = {255, 255, 255, uchar(face.red()), uchar(face.green()), uchar(face.blue()),
                                     0,   0,   0,   uchar(200),        uchar(40),           uchar(40)};
    g.append(reinterpret_cast<const char *>(table), 12);
    // Loop for ever.
    g.append("\x21\xFF\x0B"
             "NETSCAPE2.0"
             "\x03\x01\x00\x00\x00",
             19);
    for (int frame = 0; frame < 2; ++frame) {
        // Open eyes for 1.6 s, closed for 0.2 s.
        const int delay = frame == 0 ? 160 : 20;
        g.append("\x21\xF9\x04\x00", 4);
        u16(delay);
        g.append(char(0)).append(char(0));
        g.append(",", 1);
        u16(0);
        u16(0);
        u16(W);
        u16(H);
        g.append(char(0)).append(char(2)); // no local table; minimum code size 2
        QByteArray data;
        quint32 acc = 0;
        int bits = 0;
        // Packs three-bit codes from the low end and writes each full byte. Fewer than 8 bits are
        // left after a call, so the accumulator does not overflow.
        auto put = [&](int code) {
            acc |= quint32(code) << bits;
            bits += 3;
            while (bits >= 8) {
                data.append(char(acc & 0xff));
                acc >>= 8;
                bits -= 8;
            }
        };
        int n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int dx = x - 12, dy = y - 12;
                // A disc around (12, 12) with a radius of about 10.5 pixels; everything outside it
                // is background.
                int c = dx * dx + dy * dy <= 110 ? 1 : 0;
                // Two eyes, three pixels high in the first frame and one in the second, which
                // makes the blink.
                const bool eye = (x == 8 || x == 15) && (frame == 0 ? y >= 7 && y <= 9 : y == 9);
                if (eye || (y == 16 && x >= 8 && x <= 15))
                    c = 2;
                // Dots in the top three background rows, placed by the last digit of the number.
                if (Number % 10 == (x + y) % 10 && c == 0 && y < 3)
                    c = 3;
                // Code 4 clears the LZW table. It goes before each pair of pixels, the first
                // included, so the table never grows enough to need wider codes.
                if (n++ % 2 == 0)
                    put(4);
                put(c);
            }
        // Code 5 ends the data; the bits left over are then written as a last, partly filled byte.
        put(5);
        if (bits > 0)
            data.append(char(acc & 0xff));
        // A GIF sub-block holds at most 255 bytes. 576 pixels, 288 clears and one end code make
        // 865 codes or 2595 bits, so 325 bytes in blocks of 255 and 70; the zero byte after them
        // closes the list.
        for (int i = 0; i < data.size(); i += 255) {
            const QByteArray block = data.mid(i, 255);
            g.append(char(block.size())).append(block);
        }
        g.append(char(0));
    }
    g.append(';');
    return g;
}

void EnsureEmoticonFiles()
{
    const QString dir = ProgramDir::path(QStringLiteral("ZkFacial"));
    QDir().mkpath(dir);
    for (int n = 0; n < 100; ++n) {
        QFile f(dir + QStringLiteral("/%1.gif").arg(n));
        // Existing files are left as they are, so a user's or installed pictures are not replaced.
        if (f.exists())
            continue;
        if (f.open(QIODevice::NewOnly))
            f.write(MakeEmoticonGif(n));
    }
}

TMyImage::TMyImage(int Number, const QString &GifPath, QWidget *parent) : QFrame(parent), Number(Number)
{
    resize(32, 32);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("TMyImage{background:white;}"));
    Image = new QLabel(this);
    Image->setGeometry(1, 1, 30, 30);
    Image->setAlignment(Qt::AlignCenter);
    Movie = new QMovie(GifPath, QByteArray(), this);
    Image->setMovie(Movie);
    // Loads the first frame, so the cell shows a still picture until the mouse enters.
    Movie->jumpToFrame(0);
    setToolTip(EmoticonName(Number));
}

void TMyImage::enterEvent(QEnterEvent *e)
{
    setStyleSheet(QStringLiteral("TMyImage{background:%1;}").arg(ClMoneyGreen));
    Movie->start();
    QFrame::enterEvent(e);
}

void TMyImage::leaveEvent(QEvent *e)
{
    setStyleSheet(QStringLiteral("TMyImage{background:white;}"));
    Movie->stop();
    QFrame::leaveEvent(e);
}

void TMyImage::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && OnPick)
        OnPick(Number);
}

TFacialForm::TFacialForm(QWidget *parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FacialForm"));
    setWindowTitle(QStringLiteral("选择表情"));
    resize(313, 313);
    setStyleSheet(QStringLiteral("TFacialForm{background:#808080;}"));
    FacialDir = ProgramDir::path(QStringLiteral("ZkFacial")) + QLatin1Char('/');
    int k = 0;
    for (int n = 0; n < 100; ++n) {
        const QString path = FacialDir + QStringLiteral("%1.gif").arg(n);
        // A missing file leaves no gap, because k counts cells and not numbers.
        if (!QFile::exists(path))
            continue;
        auto *cell = new TMyImage(n, path, this);
        // Ten cells a row, 31 pixels apart: cell 23 goes to x = 94, y = 63. Cells are 32 wide, so
        // neighbours share a one-pixel border.
        cell->move((k % 10) * 31 + 1, (k / 10) * 31 + 1);
        cell->OnPick = [this](int v) { Pick(v); };
        Cells << cell;
        ++k;
    }
}

void TFacialForm::ShowAt(const QPoint &Pointer, const QRect &WorkArea)
{
    const int x = Pointer.x(), y = Pointer.y();
    // Opens above the pointer, or below it when there is not enough room above.
    const int top = y < height() ? y : y - height();
    const int w = WorkArea.width();
    int left;
    // Centred on the pointer but kept 2 pixels from the edges. With a width of 313 and a work area
    // of 1920, x = 100 gives left 2 and x = 1900 gives 1605.
    if (x - width() / 2 <= 2)
        left = 2;
    else if (w - 2 < x + width() / 2)
        left = w - width() - 2;
    else
        left = x - width() / 2;
    move(left, top);
    show();
}

void TFacialForm::Pick(int Number)
{
    close();
    // The target may have been closed since it showed the picker: the handler is dropped with it.
    if (auto pick = std::exchange(OnPick, nullptr))
        pick(Number);
}

TFacialForm *FacialForm()
{
    // One form shared by all callers. The QPointer turns null if the form is destroyed, and the
    // next call then builds a new one.
    static QPointer<TFacialForm> form;
    if (!form)
        form = new TFacialForm();
    return form;
}
