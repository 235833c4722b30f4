#pragma once
// Widget-free rules of the grids: number masks and formatting, the column key filter, date
// normalisation and the ledger-style money entry.
#include "excomctrls.h"

#include <QString>

// A number mask: decimals places, either fixed ("0.00") or optional ("0.##").
struct NumMask {
    int decimals = 0;
    bool fixed = false;
};

// Grid-wide switches that choose a column's mask.
struct NumFormatSwitches {
    bool fixedRadixPoint = false;
    bool fixQuantityDecimal = false;
    bool fixPriceDecimal = false;
    bool fixTotalDecimal = false;
    bool fixTotal2Decimal = false;
    bool ledgerDigits = true; // the money style draws ctCurrency columns in ledger digits
};

namespace GridFormat {
NumMask maskFor(const TGridCol &col, const NumFormatSwitches &sw);
QString formatNumber(double v, const NumMask &m);
// Reads a number the grids' way: spaces dropped, empty or invalid reads as 0.
double readNumber(const QString &text, bool *ok = nullptr);
// The text a numeric column shows for a value written to it ("1 234.5" -> "1234.50").
QString formatCellValue(const QString &text, const NumMask &m);

// The largest magnitude a numeric column stores: its data width in digits with its own decimals
// among them (a width of 15 with 2 decimals holds 9999999999999.99, with 4 decimals 11 integer
// digits), to the cent; 12 integer digits when the column declares no width.
int integerDigits(const TGridCol &col);
double maxValue(const TGridCol &col);
QString maxValueText(const TGridCol &col);

// Column key filter; may change ch (dpCode upper-cases). False: the key is dropped.
bool acceptKey(const TGridCol &col, bool ledgerDigits, const QString &editText, QChar &ch);

// Separators the grids write dates with.
QChar dateSeparator();
void setDateSeparator(QChar sep);
// Empty stays empty, unreadable becomes empty, valid texts get yyyy/mm/dd [hh:mm:ss].
QString normaliseDate(const QString &text, bool withTime);
QString dateText(const QDate &d);
QString timeText(const QTime &t);
} // namespace GridFormat

// Ledger-style money entry: the text is a fixed-decimal number, edited digit by digit with a caret
// counted in places from the right (1 is the last decimal, decimals + 1 the unit place).
class MoneyEntry
{
public:
    explicit MoneyEntry(int decimals = 2) : m_decimals(decimals) { m_caret = decimals + 1; }
    void setDecimals(int d);
    int decimals() const { return m_decimals; }
    void setText(const QString &t) { m_text = t; }
    QString text() const { return m_text; }
    int caret() const { return m_caret; }
    void setCaret(int place);
    void caretToUnit() { m_caret = m_decimals + 1; }
    // The digit string of the value (point removed, no sign); "000" for 0 with 2 decimals.
    QString digits() const;
    bool negative() const;
    // A typed character; true when the field consumed it.
    bool typeChar(QChar ch);
    // A key (Qt::Key_*); true when consumed.
    bool key(int qtKey);

private:
    void rebuild(const QString &digitString);
    QString m_text;
    int m_decimals = 2;
    int m_caret = 3;
};
