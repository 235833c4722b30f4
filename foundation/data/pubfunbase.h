#pragma once
// The widget-free routines of PubFunUnit: integer dates and period bounds, list and field
// splitting, the option alphabet and schema-upgrade statements. The tips and tree look-ups of the
// same unit are in pubfunutil.h; the seal routines in pubfununit.h.
#include <QDate>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

// The class library's conversion error: a bad number or an impossible date.
class EConvertError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Dates: integers yyyymmdd.
int DateToInt(const QDate &date);
QDate IntTextToDate(const QString &text);      // throws EConvertError
QString DateText(const QDate &date);           // "yyyy年mm月dd日"
QString IntDateText(int n);                    // empty for n <= 17999999; throws on an impossible date
QString IntDateTextNZ(int n);                  // empty only for 0
QString IntTextDateText(const QString &text);  // IntDateTextNZ of the text (0 when not a number)
int DigitsToInt(const QString &text, int def); // def -1: today; throws when no digit
// Kind 0 previous quarter, 1 previous month, 2 this month, 3 this quarter, 4 this year.
QDate PeriodBound(int kind, bool isEnd, const QDate &date);

// Texts and lists.
bool InCommaList(const QString &item, const QString &list);
void AddWithSep(QString &s, const QString &item, const QString &sep);
QString JoinTrimmed(const QString &a, const QString &b, const QString &sep);
QString InsertAtMiddle(const QString &text, const QString &sep);
QStringList SplitToList(const QString &text, QChar sep);
QString NthField(const QString &text, int n, const QString &sep);
QString NthCharField(const QString &text, QChar sep, int n);
QString FirstListField(const QString &text, int mode);

// The 74-character option alphabet of the shop options.
extern const QString OptionAlphabet;
QChar OptionDigitChar(int v);
int OptionDigitValue(QChar c);

// Schema upgrade statements (SQL Server).
struct TColumnSpec {
    QString Name;
    QString DataType;
    QString DefaultValue;
    QString Description;
};
QString BuildAddColumnSql(const QString &table, const QString &column, const QString &type, const QString &def,
                          const QString &description);
QString BuildCreateTableSql(const QString &table, const QString &key, const QString &keyType,
                            const std::vector<TColumnSpec> &columns, const QString &keyDescription);
QString CreateTableSql(const QString &tableSpec, const QStringList &columnSpecs);
