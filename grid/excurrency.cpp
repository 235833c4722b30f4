/*
 * Draws money amounts as ledger digits, one digit per fixed-width place counted from the right
 * edge, and edits them the same way. TMoneyStyle measures its fonts in metrics(), which yields the
 * place width that header and cell values share. TCustomExEdit acts as a plain line edit until
 * money mode is on; then it paints itself, and its key, character and mouse handlers copy text()
 * into m_entry and write edits back with setText. The line edit's text is therefore the value that
 * counts, and m_entry is refreshed from it before it is painted or edited.
 */
#include "excurrency.h"

#include "clock.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QToolButton>
#include <cmath>

namespace {
const QString kPlaceBase =
    QStringLiteral("千百十万千百十亿千百十万千百十亿千百十万千百十亿千百十万千百十亿千百十万千百十元");
const char *const kPlaceTail[] = {"角", "角分", "角分毫", "角分毫厘"};
} // namespace

QColor MoneyPaint::lineColor(int index, int decimals, const QColor &radix, const QColor &kilo, const QColor &compart)
{
    if (index == decimals)
        return radix;
    if (index > decimals && (index - decimals) % 3 == 0)
        return kilo;
    return compart;
}

TMoneyStyle::TMoneyStyle()
{
    CurrencyFont = QFont(QStringLiteral("宋体"));
    CurrencyFont.setPixelSize(12);
    HeadFont = QFont(QStringLiteral("黑体"));
    HeadFont.setPixelSize(16);
    metrics();
}

void TMoneyStyle::SetDigits(int d)
{
    if (d < 1 || d > 4)
        return;
    m_digits = d;
    Changed();
}

void TMoneyStyle::SetCurrencyFont(const QFont &f)
{
    CurrencyFont = f;
    metrics();
    Changed();
}

void TMoneyStyle::SetHeadFont(const QFont &f)
{
    HeadFont = f;
    metrics();
    Changed();
}

// Has to run after either font changes, because the drawing code relies on these cached sizes. A
// place holds a digit plus 2 pixels or three quarters of a head character plus 2, whichever is
// wider; DrawHeader reduces its font by the same three quarters.
void TMoneyStyle::metrics()
{
    const QFontMetrics fm(CurrencyFont);
    m_engWidth = fm.horizontalAdvance(QLatin1Char('0'));
    m_engHeight = fm.boundingRect(QStringLiteral("09")).height();
    const QFontMetrics hm(HeadFont);
    m_chnHeight = hm.height();
    m_chnWidth = std::max(m_engWidth + 2, hm.horizontalAdvance(QStringLiteral("分")) * 3 / 4 + 2);
}

void TMoneyStyle::Changed()
{
    if (OnChange)
        OnChange();
}

// OnChange is not taken over, so Changed() calls this object's own listener. The fonts are set
// directly here, which is why metrics() has to follow.
void TMoneyStyle::Assign(const TMoneyStyle &src)
{
    CurrencyFont = src.CurrencyFont;
    HeadFont = src.HeadFont;
    CurrencySymbol = src.CurrencySymbol;
    CompartColor = src.CompartColor;
    KilobitColor = src.KilobitColor;
    RadixColor = src.RadixColor;
    ShowMinus = src.ShowMinus;
    MinusColor = src.MinusColor;
    Layout = src.Layout;
    ShowHeader = src.ShowHeader;
    DrawCurrency = src.DrawCurrency;
    metrics();
    Changed();
}

// Lists the places from largest to smallest, so the last character belongs to the rightmost place
// and DrawHeader reads the string backwards. With 2 decimals it ends in 元角分.
QString TMoneyStyle::PlaceNames() const
{
    const int d = (m_digits < 1 || m_digits > 4) ? 2 : m_digits;
    return kPlaceBase + QString::fromUtf8(kPlaceTail[d - 1]);
}

void TMoneyStyle::DrawHeader(QPainter &p, const QRect &r) const
{
    if (!ShowHeader)
        return;
    const int d = (m_digits < 1 || m_digits > 4) ? 2 : m_digits;
    p.save();
    p.fillRect(r, HeaderColor);
    QFont f = HeadFont;
    f.setPixelSize(std::max(6, m_chnHeight * 3 / 4));
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    const QString names = PlaceNames();
    const int w = m_chnWidth;
    for (int i = 0;; ++i) {
        const int x = r.right() + 1 - i * w;
        // A leftover strip narrower than half a place gets no line. With left 0, right 99 and w
        // 20, lines fall at x 100, 80, 60, 40 and 20, and the loop ends at x 0.
        if (x - r.left() < w / 2)
            break;
        p.setPen(i == 0 ? CompartColor : MoneyPaint::lineColor(i, d, RadixColor, KilobitColor, CompartColor));
        p.drawLine(x, r.top() + 1, x, r.bottom());
        const int ci = int(names.size()) - 1 - i;
        if (ci >= 0 && x - w >= r.left()) {
            p.setPen(Qt::black);
            p.drawText(QRect(x - w, r.top(), w, r.height()), Qt::AlignHCenter | Qt::AlignBottom, names.mid(ci, 1));
        }
    }
    p.restore();
}

void TMoneyStyle::DrawValue(QPainter &p, const QString &text, bool highlighted, const QRect &r,
                            const QColor &highlightText, const QColor &background) const
{
    const int d = (m_digits < 1 || m_digits > 4) ? 2 : m_digits;
    p.fillRect(r, background);
    double v = GridFormat::readNumber(text);
    // Rounding to four decimals, the most SetDigits accepts, turns tiny calculation remainders
    // into a true zero, which shows blank unless ShowZero is set.
    v = std::round(v * 10000.0) / 10000.0;
    QString digits;
    if (v != 0 || ShowZero) {
        // The point is dropped because the radix line stands for it: -12.5 with 2 decimals becomes
        // 12.50, then 1250, and -1250 when ShowMinus is on. The minus takes up a place like a
        // digit.
        digits = QString::number(std::fabs(v), 'f', d);
        digits.remove(QLatin1Char('.'));
        if (v < 0 && ShowMinus)
            digits.prepend(QLatin1Char('-'));
    }
    const int w = m_chnWidth;
    p.save();
    p.setFont(CurrencyFont);
    p.setPen(highlighted ? highlightText : (v < 0 ? MinusColor : CurrencyFontColor));
    int n = int(digits.size());
    // more digits than places: "###" as a spreadsheet shows it, never a part of the number
    const int places = w > 0 ? std::max(1, (r.width()) / w) : n;
    // A width of 60 with w 12 has 5 places, so the six digits of 1234.56 give way to ###.
    const bool cut = n > places;
    if (cut) {
        digits = QString(std::min(3, places), QLatin1Char('#'));
        n = int(digits.size());
    }
    for (int i = 0; i < n; ++i) {
        const int x = r.right() + 1 - (i + 1) * w;
        if (x < r.left())
            break;
        p.drawText(QRect(x + 1, r.top(), w, r.height()), Qt::AlignCenter, digits.mid(n - 1 - i, 1));
    }
    // The symbol takes the place just left of the leading digit and is left out when that place
    // would start before r.
    if (n > 0 && !cut && !CurrencySymbol.isEmpty()) {
        const int x = r.right() + 1 - (n + 1) * w;
        if (x >= r.left())
            p.drawText(QRect(x, r.top(), w, r.height()), Qt::AlignCenter, CurrencySymbol);
    }
    for (int i = 0;; ++i) {
        const int x = r.right() - i * w;
        if (x - r.left() < w / 2)
            break;
        p.setPen(i == 0 ? QColor(128, 0, 128) : MoneyPaint::lineColor(i, d, RadixColor, KilobitColor, CompartColor));
        p.drawLine(x, r.top(), x, r.bottom());
    }
    p.restore();
}

// ---------------------------------------------------------------------------------------------

TCustomExEdit::TCustomExEdit(QWidget *parent) : QLineEdit(parent)
{
    m_button = new QToolButton(this);
    m_button->setAutoRaise(true);
    m_button->setCursor(Qt::ArrowCursor);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setText(QStringLiteral("…"));
    m_button->hide();
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (OnButtonClick)
            OnButtonClick();
    });
    m_caretTimer = new SeamTimer(this);
    m_caretTimer->setInterval(220);
    connect(m_caretTimer, &SeamTimer::timeout, this, [this] {
        m_caretOn = !m_caretOn;
        update();
    });
}

TCustomExEdit::~TCustomExEdit() = default;

void TCustomExEdit::SetButtonVisible(bool on)
{
    // Money mode wins: a request to show the button during it is stored as hidden, and leaving the
    // mode does not bring the button back.
    m_buttonVisible = on && !m_money;
    m_button->setVisible(m_buttonVisible);
    placeButton();
}

void TCustomExEdit::SetGlyphMode(TEditGlyph g)
{
    m_glyph = g;
    m_button->setText(g == egSEARCH ? QStringLiteral("⌕") : g == egDOWN ? QStringLiteral("▾") : QStringLiteral("…"));
    placeButton();
}

void TCustomExEdit::SetDrawCurrency(bool on)
{
    if (m_money == on)
        return;
    m_money = on;
    if (on && m_buttonVisible)
        SetButtonVisible(false);
    update();
}

int TCustomExEdit::CellWidth() const
{
    const QFontMetrics hm(font());
    // Same width rule as TMoneyStyle::metrics(), but measured with the widget's font alone, so the
    // places match those of a cell only if that font gives the same width.
    return std::max(hm.horizontalAdvance(QLatin1Char('0')) + 2, hm.horizontalAdvance(QStringLiteral("分")) * 3 / 4 + 2);
}

void TCustomExEdit::placeButton()
{
    const int w = width(), h = height();
    if (!m_buttonVisible) {
        m_button->setGeometry(w + 1, 0, 0, 0);
        setTextMargins(0, 0, 0, 0);
        return;
    }
    const bool search = m_glyph == egSEARCH;
    const int bw = search ? 16 : 13;
    m_button->setGeometry(w - bw - (search ? 0 : 1), 1, bw, std::max(1, h - 2));
    setTextMargins(0, 0, bw + 2, 0);
}

void TCustomExEdit::resizeEvent(QResizeEvent *e)
{
    QLineEdit::resizeEvent(e);
    placeButton();
}

void TCustomExEdit::paintEvent(QPaintEvent *e)
{
    if (!m_money) {
        QLineEdit::paintEvent(e);
        return;
    }
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, palette().color(QPalette::Base));
    p.setPen(BorderColor);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    m_entry.setText(text());
    const QString ds = m_entry.digits();
    const bool neg = m_entry.negative();
    const int w = CellWidth();
    const int d = m_entry.decimals();
    // Starts at 1 because the border just drawn already forms the line at the right edge.
    for (int i = 1;; ++i) {
        const int x = r.right() - i * w;
        if (x - r.left() < w / 2)
            break;
        p.setPen(MoneyPaint::lineColor(i, d, DecimalColor, KiloBitColor, SpliterColor));
        p.drawLine(x, r.top() + 1, x, r.bottom() - 1);
    }
    const bool selected = MoneySelected();
    p.setPen(selected ? palette().color(QPalette::HighlightedText) : neg ? Qt::red : Qt::black);
    const int n = int(ds.size());
    const int places = w > 0 ? std::max(1, (r.width() - 1) / w) : n;
    for (int i = 0; i < n; ++i) {
        const int x = r.right() - (i + 1) * w;
        if (x < r.left())
            break;
        const QRect cell(x, r.top(), w, r.height());
        if (selected)
            p.fillRect(cell.adjusted(1, 1, 0, -1), palette().color(QPalette::Highlight));
        // more digits than places: the leftmost place shows "…", never a shorter number
        const bool cut = n > places && i == places - 1;
        p.drawText(cell, Qt::AlignCenter, cut ? QStringLiteral("…") : ds.mid(n - 1 - i, 1));
        if (cut)
            break;
    }
    if (!CurrencySymbol.isEmpty())
        p.drawText(QRect(r.right() - (n + 1) * w, r.top(), w, r.height()), Qt::AlignCenter, CurrencySymbol);
    // The caret is a bar 2 pixels high under place caret(), counted from 1 at the right. It blinks
    // while the timer runs and is drawn steadily while it is stopped.
    if (m_caretOn || !m_caretTimer->isActive()) {
        const int x = r.right() - m_entry.caret() * w;
        p.fillRect(QRect(x + 1, r.bottom() - 2, w - 1, 2), CursorColor);
    }
}

bool TCustomExEdit::MoneyKey(QKeyEvent *e)
{
    return MoneyKeyCode(e->key());
}

bool TCustomExEdit::MoneySelected() const
{
    return !text().isEmpty() && hasSelectedText() && selectedText().size() == text().size();
}

// With the whole value selected, caret keys drop the selection and then act as usual, while
// Backspace and Delete empty the value and stop there. The text is written back only when it
// differs, so a mere caret move does not reset the line edit's undo history.
bool TCustomExEdit::MoneyKeyCode(int key)
{
    if (isReadOnly())
        return false;
    // a key that moves the caret ends the selection of the value; Backspace and Delete clear it
    const bool moves = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End;
    if (MoneySelected() && (moves || key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        deselect();
        if (!moves) {
            setText(QString());
            m_entry.setText(QString());
            m_entry.caretToUnit();
            update();
            return true;
        }
    }
    m_entry.setText(text());
    const bool used = m_entry.key(key);
    if (used && m_entry.text() != text())
        setText(m_entry.text());
    update();
    return used;
}

// A read-only edit reports the character as consumed without touching the value, unlike
// MoneyKeyCode, which reports keys as not used.
bool TCustomExEdit::MoneyChar(QChar ch)
{
    if (isReadOnly())
        return true;
    // the value shown selected (the cell just entered) is replaced by the first key typed
    const bool replace = MoneySelected();
    m_entry.setText(replace ? QString() : text());
    if (replace)
        m_entry.caretToUnit();
    const bool used = m_entry.typeChar(ch);
    // A refused character must leave the value as it was, so the entry, perhaps emptied above,
    // gets the old text back and the selection stays.
    if (!used)
        m_entry.setText(text());
    else if (m_entry.text() != text())
        setText(m_entry.text());
    // Needed when the typed result equals the old text: setText is skipped then, and the selection
    // would remain.
    if (used && replace)
        deselect();
    update();
    return used;
}

void TCustomExEdit::MoneyMousePress(const QPoint &pos)
{
    deselect(); // a click into the value edits it where clicked
    const int w = CellWidth();
    m_entry.setText(text());
    // Places count from 1 at the right edge: with right 99 and w 12, a click at x 80 gives 19 / 12
    // + 1 = 2. The clamp lets the caret go one place beyond the leading digit.
    const int place = (rect().right() - pos.x()) / std::max(1, w) + 1;
    m_entry.setCaret(std::clamp(place, 1, int(m_entry.digits().size()) + 1));
    update();
}

void TCustomExEdit::focusInEvent(QFocusEvent *e)
{
    // Saved before the focus colour goes in, so that focusOutEvent can put the old palette back.
    // Money mode shows the colour too, as paintEvent fills with Base.
    m_savedPalette = palette();
    QPalette pal = palette();
    pal.setColor(QPalette::Base, FocusColor);
    setPalette(pal);
    if (m_money) {
        m_entry.caretToUnit();
        m_caretTimer->start();
    }
    QLineEdit::focusInEvent(e);
}

void TCustomExEdit::focusOutEvent(QFocusEvent *e)
{
    m_caretTimer->stop();
    if (!m_keepFocusColor)
        setPalette(m_savedPalette);
    QLineEdit::focusOutEvent(e);
}

void drawGridCheckBox(QPainter &p, const QRect &cell, bool checked, bool greyed)
{
    QRect box;
    // A 40 by 20 cell at 0,0 gives a 14 by 14 box at 13,3, which the inset below cuts to 12 by 12.
    // In a cell of 14 pixels or less the box takes the cell's width, and the intersection keeps it
    // inside a low row.
    if (cell.width() > 14)
        box = QRect(cell.left() + (cell.width() - 14) / 2, cell.top() + (cell.height() - 14) / 2, 14, 14);
    else
        box = QRect(cell.left(), cell.top() + (cell.height() - 14) / 2, cell.width(), 14);
    box = box.intersected(cell).adjusted(1, 1, -1, -1);
    p.save();
    p.fillRect(box, greyed ? QColor(224, 224, 224) : Qt::white);
    p.setPen(greyed ? QColor(128, 128, 128) : QColor(64, 64, 64));
    p.drawRect(box.adjusted(0, 0, -1, -1));
    if (checked) {
        QPen pen(greyed ? QColor(128, 128, 128) : Qt::black, 2);
        p.setPen(pen);
        const QPointF a(box.left() + box.width() * 0.22, box.top() + box.height() * 0.5);
        const QPointF b(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
        const QPointF c(box.left() + box.width() * 0.78, box.top() + box.height() * 0.28);
        p.drawLine(a, b);
        p.drawLine(b, c);
    }
    p.restore();
}
