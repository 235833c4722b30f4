#pragma once
// The one quoting helper. Every value typed by a user or read from outside that goes into an
// SQL text passes through here: texts have their quotes doubled, numbers are formatted.
#include <QString>
#include <stdexcept>

namespace Sql {
// Text for use inside '...' of an SQL text: every ' doubled.
QString esc(const QString &value);
// A complete literal: N'...' is not used by the shop server, so '...'.
QString str(const QString &value);
// Text for use inside a LIKE pattern '...%s...': quotes doubled and [, %, _ taken literally.
QString like(const QString &value);
// NaN and the infinities have no SQL literal; num() refuses them with this (the caller's save stops).
class NotANumber : public std::invalid_argument
{
public:
    NotANumber() : std::invalid_argument("not a finite number") {}
};
// Numbers as SQL literals (never pasted text).
QString num(double value);
// The same as the system's "%f" text (two decimals, "2.00") some statements are written with.
QString numF(double value);
QString num(qint64 value);
inline QString num(int value) { return num(qint64(value)); }
// A text that must be a number (an id read from a cell): its value, or 0 when it is not one.
QString numText(const QString &value);
} // namespace Sql
