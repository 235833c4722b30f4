/*
 * Converts between dates and their yyyymmdd integers, picks apart separated texts, maps option
 * digits and builds SQL Server schema statements. The routines keep no state, so call order is
 * free. Date texts pass through encodeIntDate, which rejects impossible dates with EConvertError,
 * so callers must be ready to catch. The SQL builders only return text, and running it is left to
 * the caller; CreateTableSql merely parses comma-separated specs and hands them to
 * BuildCreateTableSql.
 */
#include "pubfunbase.h"

#include "clock.h"
#include "gbk.h"
#include "sqlquote.h"
#include "textfmt.h"

// ---- dates -------------------------------------------------------------------------------

int DateToInt(const QDate &date)
{
    // Year weighs most, so comparing two such integers compares the dates. An invalid QDate has
    // zero parts and gives 0.
    return date.year() * 10000 + date.month() * 100 + date.day();
}

namespace {
QDate encodeIntDate(qint64 n)
{
    // Splits by decimal position: 20240229 gives 2024, 2, 29 and passes, while 20230229 fails
    // isValid and throws.
    const QDate d(int(n / 10000), int(n / 100 % 100), int(n % 100));
    if (n <= 0 || !d.isValid())
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(n).toStdString());
    return d;
}

QString intDateTextOf(int n)
{
    const QDate d = encodeIntDate(n);
    return QStringLiteral("%1年%2月%3日")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}
} // namespace

QDate IntTextToDate(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    return encodeIntDate(n);
}

QString DateText(const QDate &date)
{
    return TextFmt::shortDateText(date);
}

// Numbers below 18000101, 0 included, count as "no date" and give an empty text. Above the limit a
// bad date such as 20241301 still throws.
QString IntDateText(int n)
{
    return n > 17999999 ? intDateTextOf(n) : QString();
}

QString IntDateTextNZ(int n)
{
    return n != 0 ? intDateTextOf(n) : QString();
}

// Text that is no number becomes 0 and so an empty result, but a number that is no date, such as
// 20241301, still throws.
QString IntTextDateText(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return IntDateTextNZ(ok ? n : 0);
}

// The default serves only an empty text, and -1 as default is reserved for today. Otherwise all
// but 0-9 is dropped, signs included: "2024-03-05" gives 20240305. Months and days need their
// leading zero, since "2024-3-5" gives 202435. Text without digits, or with too many for an int,
// throws.
int DigitsToInt(const QString &text, int def)
{
    if (text.isEmpty())
        return def == -1 ? DateToInt(Clock::now().date()) : def;
    QString digits;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    bool ok = false;
    const int n = digits.toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(digits).toStdString());
    return n;
}

QDate PeriodBound(int kind, bool isEnd, const QDate &date)
{
    const int m = date.month();
    auto first = [](const QDate &d) { return QDate(d.year(), d.month(), 1); };
    auto last = [](const QDate &d) { return QDate(d.year(), d.month(), d.daysInMonth()); };
    switch (kind) {
    case 0:
        // (m - 1) % 3 is the month's place in its quarter. For May it is 1, so the end goes back 2
        // months to 31 March and the start 4 months to 1 January.
        return isEnd ? last(date.addMonths(-((m - 1) % 3 + 1))) : first(date.addMonths(-((m - 1) % 3 + 3)));
    case 1:
        return isEnd ? last(date.addMonths(-1)) : first(date.addMonths(-1));
    case 2:
        // From here on the period is still running, so its end is the given date and not the last
        // day of the month, quarter or year.
        return isEnd ? date : first(date);
    case 3:
        return isEnd ? date : first(date.addMonths(-((m - 1) % 3)));
    case 4:
        return isEnd ? date : QDate(date.year(), 1, 1);
    default:
        return date;
    }
}


// ---- texts and lists ---------------------------------------------------------------------

bool InCommaList(const QString &item, const QString &list)
{
    // The added commas make only whole entries match: "1" is not found in "12,3". Blanks count, so
    // "2" is not found in "1, 2". An empty item matches an empty list.
    return (QLatin1Char(',') + list + QLatin1Char(',')).contains(QLatin1Char(',') + item + QLatin1Char(','));
}

void AddWithSep(QString &s, const QString &item, const QString &sep)
{
    s = s.isEmpty() ? item : s + sep + item;
}

QString JoinTrimmed(const QString &a, const QString &b, const QString &sep)
{
    const QString ta = a.trimmed(), tb = b.trimmed();
    if (!ta.isEmpty() && !tb.isEmpty())
        return ta + sep + tb;
    return ta.isEmpty() ? tb : ta;
}

// Measures in GBK bytes, where a Chinese character takes two, so the halves come out about equally
// wide in print. Below 8 bytes the text stays whole. "ABCDEFGH" is cut after D; five Chinese
// characters (10 bytes, half 5) are cut after the third.
QString InsertAtMiddle(const QString &text, const QString &sep)
{
    const int total = int(Gbk::encode(text).size());
    if (total < 8)
        return text;
    const int half = total / 2;
    int bytes = 0;
    for (int i = 0; i < text.size(); ++i) {
        // Count a surrogate pair as one character.
        const int len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        bytes += int(Gbk::encode(text.mid(i, len)).size());
        // Moves to the second half of a surrogate pair, so the cut below cannot separate the two.
        i += len - 1;
        if (bytes >= half)
            return text.left(i + 1) + sep + text.mid(i + 1);
    }
    return text;
}

QStringList SplitToList(const QString &text, QChar sep)
{
    // The class library's string extraction: leading blanks skipped, double quotes group,
    // line breaks split too, empty parts left out.
    QStringList out;
    int i = 0;
    const int n = int(text.size());
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    while (i < n) {
        const int head = i;
        bool inQuote = false;
        while (i < n) {
            const QChar c = text.at(i);
            // Quotes only switch separators off and stay in the part: a,"b,c",,d gives a, "b,c"
            // and d. An unclosed quote takes the rest of the text.
            if (c == QLatin1Char('"'))
                inQuote = !inQuote;
            else if (!inQuote && (c == sep || c == QLatin1Char('\r') || c == QLatin1Char('\n')))
                break;
            ++i;
        }
        if (i > head)
            out << text.mid(head, i - head);
        ++i; // the separator
        while (i < n && text.at(i) == QLatin1Char(' '))
            ++i;
    }
    return out;
}

// Counts from 0, and empty parts keep their place, unlike in SplitToList.
QString NthField(const QString &text, int n, const QString &sep)
{
    if (n < 0 || sep.isEmpty())
        return {};
    const QStringList parts = text.split(sep);
    return n < parts.size() ? parts.at(n) : QString();
}

// Counts from 1, or from the end when negative: in "a,b,c" both 3 and -1 give c, while -4 falls
// outside and gives an empty text.
QString NthCharField(const QString &text, QChar sep, int n)
{
    if (n == 0)
        return {};
    const QStringList parts = text.split(sep);
    const int idx = n > 0 ? n - 1 : int(parts.size()) + n;
    return idx >= 0 && idx < parts.size() ? parts.at(idx) : QString();
}

// Mode 0 doesn't select a field but removes the commas, so "1,2" gives "12". Other modes return
// the first non-blank field, so ", 5,6" gives "5".
QString FirstListField(const QString &text, int mode)
{
    if (mode == 0)
        return QString(text).remove(QLatin1Char(',')).trimmed();
    for (const QString &f : text.split(QLatin1Char(','))) {
        if (!f.trimmed().isEmpty())
            return f.trimmed();
    }
    return {};
}

// ---- option alphabet ---------------------------------------------------------------------

const QString OptionAlphabet =
    QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz()[]{}<>!#~^");

QChar OptionDigitChar(int v)
{
    const int n = int(OptionAlphabet.size());
    // The second modulo brings negative values into range: -1 becomes 73, the last character, and
    // 74 wraps to 0.
    return OptionAlphabet.at(((v % n) + n) % n);
}

// Case matters: A is 10, a is 36. An unknown character reads as 0, the same as a real "0".
int OptionDigitValue(QChar c)
{
    const qsizetype p = OptionAlphabet.indexOf(c);
    return p < 0 ? 0 : int(p);
}

// ---- schema upgrade statements -----------------------------------------------------------

namespace {
QString descriptionSql(const QString &description, const QString &table, const QString &column)
{
    // Begins with a semicolon because it is always appended to a preceding statement.
    return QStringLiteral(";EXEC sp_addextendedproperty 'MS_Description','%1','user','dbo','table','%2','column','%3'")
        .arg(Sql::esc(description), Sql::esc(table), Sql::esc(column));
}
} // namespace

QString BuildAddColumnSql(const QString &table, const QString &column, const QString &type, const QString &def,
                          const QString &description)
{
    // BEGIN to END puts the column, its description and the filling of old rows under the one
    // existence test, so a repeated run changes nothing.
    QString s = QStringLiteral("IF NOT EXISTS(SELECT * FROM syscolumns WHERE id=object_id('%1') and name='%2') "
                               "BEGIN;ALTER TABLE %3 ADD %4 %5")
                    .arg(Sql::esc(table), Sql::esc(column), table, column, type);
    if (!def.isEmpty())
        s += QStringLiteral(" DEFAULT '%1'").arg(Sql::esc(def));
    if (!description.isEmpty())
        s += descriptionSql(description, table, column);
    // EXEC compiles the UPDATE only when it runs; directly in the batch, SQL Server would reject
    // the column as unknown before ALTER TABLE had added it.
    if (!def.isEmpty()) // existing rows get the default too; the value sits two literals deep
        s += QStringLiteral(";EXEC('UPDATE %1 SET %2=''%3'' WHERE %2 IS NULL')")
                 .arg(table, column, Sql::esc(Sql::esc(def)));
    s += QStringLiteral(";END");
    return s;
}

QString BuildCreateTableSql(const QString &table, const QString &key, const QString &keyType,
                            const std::vector<TColumnSpec> &columns, const QString &keyDescription)
{
    QString s = QStringLiteral("IF NOT EXISTS(SELECT * FROM SysObjects WHERE [name]='%1' AND TYPE='U') CREATE TABLE "
                               "%2(%3 %4 IDENTITY(1,1) NOT NULL")
                    .arg(Sql::esc(table), table, key, keyType);
    // Descriptions gather apart from the column list, as they can only follow the finished CREATE
    // TABLE.
    QString d;
    if (!keyDescription.isEmpty())
        d += descriptionSql(keyDescription, table, key);
    for (const TColumnSpec &c : columns) {
        // The default goes in as an SQL expression, so a text default must bring its own quotes,
        // unlike in BuildAddColumnSql, which adds them.
        if (!c.DefaultValue.isEmpty())
            s += QStringLiteral(",%1 %2 DEFAULT (%3)").arg(c.Name, c.DataType, c.DefaultValue);
        else
            s += QStringLiteral(",%1 %2").arg(c.Name, c.DataType);
        if (!c.Description.isEmpty())
            d += descriptionSql(c.Description, table, c.Name);
    }
    s += QStringLiteral(" PRIMARY KEY(%1))").arg(key);
    return s + d;
}

namespace {
// Fields split at the first three commas; the last one keeps the rest.
QStringList fourFields(const QString &fieldText)
{
    // "Name,nvarchar(50),,Full name, short" gives Name, nvarchar(50), an empty default and "Full
    // name, short". Only the last field may hold commas.
    QStringList f;
    QString rest = fieldText;
    for (int i = 0; i < 3; ++i) {
        const qsizetype p = rest.indexOf(QLatin1Char(','));
        if (p < 0)
            break;
        f << rest.left(p);
        rest = rest.mid(p + 1);
    }
    f << rest;
    // Padding guarantees four entries, so CreateTableSql can index 0 to 3 without checking.
    while (f.size() < 4)
        f << QString();
    return f;
}
} // namespace

// The table spec reads table, key, key type, key description; a column spec reads name, type,
// default, description.
QString CreateTableSql(const QString &tableSpec, const QStringList &columnSpecs)
{
    const QStringList t = fourFields(tableSpec);
    std::vector<TColumnSpec> cols;
    for (const QString &c : columnSpecs) {
        const QStringList f = fourFields(c);
        cols.push_back(TColumnSpec{f[0], f[1], f[2], f[3]});
    }
    return BuildCreateTableSql(t[0], t[1], t[2], cols, t[3]);
}
