/*
 * Turns numbers and dates into the texts a grid shows, decides which typed keys a column takes,
 * and edits an amount digit by digit. maskFor picks a column's mask, which formatNumber and
 * formatCellValue then apply; readNumber is the common way back from text to value. MoneyEntry
 * keeps its amount as text: an edit takes the bare digits from digits(), changes them around the
 * caret and hands them to rebuild(), which puts the point and sign back. Its caret counts from the
 * right, so it keeps its decimal place while the integer part grows.
 */
#include "gridformat.h"

#include "textfmt.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

namespace {
// Shared by all grids in the program; a change affects texts made afterwards, not those already
// written.
QChar g_dateSep = QLatin1Char('-');
}

namespace GridFormat {

// The two-decimal switch comes first and is the one case that overrides the column's decimals. A
// price column with 4 decimals and fixPriceDecimal keeps 4 and merely becomes fixed.
NumMask maskFor(const TGridCol &col, const NumFormatSwitches &sw)
{
    NumMask m;
    m.decimals = col.GetDataDec();
    const TDataTypePro t = col.DataTypePro();
    // money drawn as text (a currency column is drawn in ledger digits when they are on)
    const bool ledgerDrawn = col.ControlType() == ctCurrency && sw.ledgerDigits;
    if (sw.fixTotal2Decimal && col.IsMoney() && !ledgerDrawn) {
        m.decimals = 2;
        m.fixed = true;
    } else if ((sw.fixQuantityDecimal && t == dpQuantity) || (sw.fixPriceDecimal && t == dpPrice) ||
               (sw.fixTotalDecimal && t == dpCurrency)) {
        m.fixed = true;
    } else {
        m.fixed = sw.fixedRadixPoint;
    }
    return m;
}

QString formatNumber(double v, const NumMask &m)
{
    const int n = std::max(0, m.decimals);
    // cents as money rounds them, from the decimal value
    QString s = n == 2 ? TextFmt::moneyText(v) : QString::number(v, 'f', n);
    // Without the n > 0 test a whole number would lose its own zeros, 100 becoming 1. With two
    // optional decimals 1.50 gives "1.5" and 2.00 gives "2".
    if (!m.fixed && n > 0) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    // A small negative value can round to "-0.00"; the sign goes when no other digit is left.
    if (s.startsWith(QLatin1Char('-'))) {
        bool allZero = true;
        for (int i = 1; i < s.size(); ++i)
            if (s[i] != QLatin1Char('0') && s[i] != QLatin1Char('.'))
                allZero = false;
        if (allZero)
            s.remove(0, 1);
    }
    return s;
}

int integerDigits(const TGridCol &col)
{
    const int dec = std::max(0, col.OwnDataDec());
    // A width no larger than the decimals leaves no integer digits and is treated like an
    // undeclared one.
    return col.DataWidth() > dec ? col.DataWidth() - dec : 12;
}

double maxValue(const TGridCol &col)
{
    return readNumber(maxValueText(col));
}

// Integer digits are counted with all the column's decimals, but at most two are written: width 15
// with 4 decimals gives 11 nines, a point and "99".
QString maxValueText(const TGridCol &col)
{
    // to the cent: a line keeps its amount in cents and takes its price back from it
    const int dec = col.DataTypePro() == dpInteger ? 0 : std::clamp(col.OwnDataDec(), 0, 2);
    QString t(integerDigits(col), QLatin1Char('9'));
    if (dec > 0)
        t += QLatin1Char('.') + QString(dec, QLatin1Char('9'));
    return t;
}

double readNumber(const QString &text, bool *ok)
{
    QString t = text;
    t.remove(QLatin1Char(' '));
    bool good = false;
    double v = t.toDouble(&good);
    if (ok)
        *ok = good;
    // Infinity and NaN also read as 0, so callers can calculate with the result unchecked.
    return good && std::isfinite(v) ? v : 0.0;
}

// Text without an "E" has its sign taken off, is formatted and gets the sign back; text with one
// is read whole as exponent notation, and comes back empty if it cannot be read.
QString formatCellValue(const QString &text, const NumMask &m)
{
    if (!text.contains(QLatin1Char('E'), Qt::CaseInsensitive)) {
        QString t = text;
        bool neg = false;
        const int minus = t.indexOf(QLatin1Char('-'));
        if (minus >= 0) {
            neg = true;
            t = t.mid(minus + 1);
        }
        t.remove(QLatin1Char(' '));
        // A lone "-" or blanks stay as they are instead of turning into a zero.
        if (t.trimmed().isEmpty())
            return text;
        const double v = readNumber(t);
        QString r = formatNumber(v, m);
        // Tests the rounded text, so "-0.001" with two fixed decimals becomes "0.00" without a
        // sign.
        if (neg && readNumber(r) != 0)
            r.prepend(QLatin1Char('-'));
        else if (neg && r.isEmpty())
            r = QStringLiteral("-");
        return r;
    }
    bool ok = false;
    double v = readNumber(text, &ok);
    if (!ok)
        return QString();
    if (v < 0.0000001)
        v = 0;
    return formatNumber(v, m);
}

// Judges one character against the text so far. The caret is not known here, so a second "-" or
// "." is refused, but the place of the first is not checked.
bool acceptKey(const TGridCol &col, bool ledgerDigits, const QString &editText, QChar &ch)
{
    const ushort c = ch.unicode();
    const TDataTypePro t = col.DataTypePro();
    switch (t) {
    case dpInteger:
        if (ch == QLatin1Char('-'))
            return !editText.contains(QLatin1Char('-'));
        return c >= '0' && c <= '9';
    case dpDecimal:
    case dpQuantity:
    case dpPrice:
    case dpCurrency:
    case dpDiscount:
    case dpTaxRate:
        if (col.ControlType() == ctCurrency && ledgerDigits)
            return true;
        if (ch == QLatin1Char('-'))
            return !editText.contains(QLatin1Char('-'));
        if (ch == QLatin1Char('.'))
            return col.GetDataDec() > 0 && !editText.contains(QLatin1Char('.'));
        // With "-" and "." handled above, this range leaves the digits and "*", "+" and "/".
        return c >= '*' && c <= '9' && c != ',';
    case dpDate:
        // The range holds "-", ".", "/" and the digits, just what normaliseDate reads in a date;
        // the next case adds the space and ":" for the time.
        return c >= '-' && c <= '9';
    case dpDateTime:
        return c == ' ' || (c >= '-' && c <= ':');
    case dpCode:
        if (c >= 'a' && c <= 'z') {
            ch = ch.toUpper();
            return true;
        }
        return c == 8 || c == '*' || c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
               c == '_';
    default:
        return true;
    }
}

QChar dateSeparator()
{
    return g_dateSep;
}

void setDateSeparator(QChar sep)
{
    g_dateSep = sep;
}

// The separator becomes part of a QDate format, so it must not be a format letter such as "d" or
// "M".
QString dateText(const QDate &d)
{
    const QString s(g_dateSep);
    return d.toString(QStringLiteral("yyyy") + s + QStringLiteral("MM") + s + QStringLiteral("dd"));
}

QString timeText(const QTime &t)
{
    return t.toString(QStringLiteral("hh:mm:ss"));
}

QString normaliseDate(const QString &text, bool withTime)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QString();
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})(?:[ T]+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?$"));
    const auto m = re.match(t);
    if (!m.hasMatch())
        return QString();
    // The pattern checks the shape only; 2024-02-30 passes it and is caught by isValid below.
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    QTime tm(0, 0, 0);
    // No time means midnight, and missing seconds read as 0: "2024/1/5 8:30" becomes "2024-01-05
    // 08:30:00" with the default separator. A bad time empties the result even when withTime is
    // false.
    if (!m.captured(4).isEmpty())
        tm = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!d.isValid() || !tm.isValid())
        return QString();
    return withTime ? dateText(d) + QLatin1Char(' ') + timeText(tm) : dateText(d);
}

} // namespace GridFormat

// ---------------------------------------------------------------------------------------------

void MoneyEntry::setDecimals(int d)
{
    // The text is not rewritten here; digits() reads it with the new number of places. Those
    // places shift, so the caret goes back to the unit.
    m_decimals = std::clamp(d, 1, 4);
    caretToUnit();
}

void MoneyEntry::setCaret(int place)
{
    // digits() gives at most 17 digits, so 18 is the place just left of the longest amount.
    m_caret = std::clamp(place, 1, 18);
}

bool MoneyEntry::negative() const
{
    return GridFormat::readNumber(m_text) < 0;
}

QString MoneyEntry::digits() const
{
    const double v = std::fabs(GridFormat::readNumber(m_text));
    QString s = QString::number(v, 'f', m_decimals);
    s.remove(QLatin1Char('.'));
    // -12.5 with 2 decimals gives "1250". A longer string than 17 digits is replaced by that of
    // zero.
    return s.size() <= 17 ? s : QString(m_decimals + 1, QLatin1Char('0'));
}

// Takes digits without a point and makes them the new text, padding on the left first: "5" with 2
// decimals becomes "005" and then 0.05.
void MoneyEntry::rebuild(const QString &digitString)
{
    QString ds = digitString;
    while (ds.size() < m_decimals + 1)
        ds.prepend(QLatin1Char('0'));
    const QString withPoint = ds.left(ds.size() - m_decimals) + QLatin1Char('.') + ds.right(m_decimals);
    const double v = withPoint.toDouble();
    // Too large an amount is dropped and the old text stays, so the edit has no effect on the
    // value.
    if (v >= 99999999999999.0)
        return;
    // Has to be read before m_text is overwritten, since the digits carry no sign.
    const bool neg = negative();
    m_text = QString::number(v, 'f', m_decimals);
    if (neg && v != 0)
        m_text.prepend(QLatin1Char('-'));
    if (v == 0)
        caretToUnit();
}

bool MoneyEntry::typeChar(QChar ch)
{
    if (ch == QLatin1Char('.')) {
        if (m_caret == m_decimals)
            return false;
        // Goes to the first decimal; when the caret is there already, the key is reported as not
        // consumed.
        m_caret = m_decimals;
        return true;
    }
    if (ch == QLatin1Char('-')) {
        // A second "-" on a negative value turns it positive again rather than writing "--".
        const double v = GridFormat::readNumber(m_text);
        m_text = QString::number(-std::fabs(v), 'f', m_decimals);
        if (v < 0)
            m_text = QString::number(std::fabs(v), 'f', m_decimals);
        return true;
    }
    if (!ch.isDigit())
        return true;
    // a digit more in the integer part is refused once the value is past 13 digits; the cents of
    // the largest value can still be typed
    if (m_caret > m_decimals && std::fabs(GridFormat::readNumber(m_text)) > 9999999999999.0)
        return true;
    QString ds = digits();
    const int n = int(ds.size());
    const int idx = n - m_caret; // index of the caret digit in ds
    // The last decimal is overwritten in place. In 12.50 with the caret on the unit, typing 7
    // turns "1250" into "12750", 127.50; on the first decimal it gives "12750" cut to "1275",
    // 12.75, and the caret moves one place right. A caret left of all digits puts the new one in
    // front.
    if (m_caret == 1) {
        ds[n - 1] = ch;
    } else if (m_caret > m_decimals) {
        // Digits enter the integer part from the right of the caret digit.
        ds.insert(std::max(0, idx + 1), ch);
    } else {
        // Decimals: the typed digit takes the caret place, later decimals shift right.
        ds.insert(idx, ch);
        ds.chop(1);
        m_caret -= 1;
    }
    rebuild(ds);
    return true;
}

bool MoneyEntry::key(int k)
{
    QString ds = digits();
    const int n = int(ds.size());
    switch (k) {
    case Qt::Key_Backspace: {
        if (m_caret > n)
            return true;
        const int idx = n - m_caret;
        const int intLen = n - m_decimals;
        // Removes the digit left of the caret: 12.50 with the caret on the unit becomes 2.50. A
        // single integer digit turns to 0 instead, and on the first decimal nothing is removed, as
        // the point lies to the left.
        if (m_caret > m_decimals) {
            if (intLen == 1)
                ds[0] = QLatin1Char('0');
            else if (idx > 0)
                ds.remove(idx - 1, 1);
        } else if (m_caret < m_decimals) {
            // The later decimals move up and a 0 fills the end: 12.75 with the caret on the 5
            // becomes 12.50. The caret then follows its digit one place left.
            ds.remove(idx - 1, 1);
            ds.append(QLatin1Char('0'));
            m_caret += 1;
        }
        rebuild(ds);
        return true;
    }
    case Qt::Key_Delete: {
        if (m_caret > n)
            return true;
        const int idx = n - m_caret;
        const int intLen = n - m_decimals;
        // Removes the digit at the caret itself. Decimals are refilled with a 0 so their number
        // stays the same, and the last integer digit becomes 0.
        if (m_caret <= m_decimals) {
            ds.remove(idx, 1);
            ds.append(QLatin1Char('0'));
        } else if (intLen == 1) {
            ds[0] = QLatin1Char('0');
        } else {
            ds.remove(idx, 1);
        }
        rebuild(ds);
        // The amount may have become shorter: deleting the 1 of 12.50 leaves three digits, so the
        // caret moves from place 4 to 3.
        m_caret = std::min(m_caret, int(digits().size()));
        return true;
    }
    case Qt::Key_End:
        m_caret = 1;
        return true;
    case Qt::Key_Home:
        // One place left of the first digit, so that the next typed digit goes in front: 4 before
        // 12.50 gives 412.50.
        m_caret = std::min(n + 1, 18);
        return true;
    case Qt::Key_Left:
        if (m_caret < n) {
            ++m_caret;
            return true;
        }
        // False at either end tells the caller that the caret did not move and the key is still
        // free for its own use.
        return false;
    case Qt::Key_Right:
        if (m_caret > 1) {
            --m_caret;
            return true;
        }
        return false;
    default:
        return false;
    }
}
