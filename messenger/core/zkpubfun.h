#pragma once
// The messenger's additions to the shared helpers: character and date helpers, the zodiac animal
// and star sign of a birthday, the parameter lists of the social windows' updates, the number
// pair of an age choice and the record of follow counts.
#include <QDate>
#include <QString>
#include <QStringList>

bool HasAnyChar(const QString &S, const QString &Chars);
// The date of a yyyymmdd integer; an invalid QDate when it forms none.
QDate IntToDate(int D);
// Cuts Text at its first "="; false (outputs unchanged) when there is none.
bool SplitNameValue(const QString &Text, QString &Name, QString &Value);
// One character of "鼠牛虎兔龙蛇马羊猴鸡狗猪" for a year (or a yyyymmdd date).
QString ZodiacAnimal(int N);
// The star sign of mmdd = N mod 10000.
QString StarSign(int N);
// Appends "Name=@Name", "@Name varchar(n)" and the quoted value to the three lists; n counts the
// value's GBK bytes + 2 so that the server keeps Chinese values whole.
void AddSqlParam(const QString &Name, const QString &Value, QStringList &SetList, QStringList &DeclList,
                 QStringList &ValueList);
// Digits before the separator go to A (0 when none), digits at or after it to B (-1 when none).
bool SplitNumPair(int &A, int &B, const QString &Text, const QString &Separator);

// Text unchanged when MaxLen + 3 >= its GBK bytes; else whole characters from the start until
// MaxLen - 3 bytes and "...", or with KeepExt until MaxLen - extension - 2 bytes and ".." + the
// extension ("." when there is none).
QString ShortenText(const QString &Text, int MaxLen, bool KeepExt);
// One line of an encoded chat text ("|27", "|13|10", "|~"; emoticon runs "[" ESC ... "]" dropped),
// shortened to MaxLen.
QString ChatPlainText(const QString &Text, int MaxLen);

struct TFollowCounts {
    int GZ = 0; // follows
    int FS = 0; // fans
    int FK = 0; // visits
};
TFollowCounts MakeFollowCounts(int GZ, int FS, int FK);
