#pragma once
// RecListText: the reply of the list requests, one record per line, values separated by commas.
// Inside a value a comma travels as "^`" and a caret as "^^".
#include <QString>
#include <QStringList>

// "^^" -> "^" and "^`" -> ","; "^^" followed by a grave accent stays a caret and a grave accent.
QString UnescapeListItem(const QString &Text);
// Item N (from 0) of a line, split by the comma-text rules (commas and blanks separate items,
// double quotes group), unescaped; empty when there are fewer items.
QString ListItem(const QString &Line, int N);
// Every item of a line, split and unescaped as ListItem does.
QStringList ListItems(const QString &Line);
// The lines of a RecListText (CR LF or LF), without the empty line after the last break.
QStringList RecListLines(const QString &Text);

// Delphi comma text: items separated by commas, quoted with " when they hold blanks or commas.
QStringList CommaTextToList(const QString &text);
QString ListToCommaText(const QStringList &items);

// A record block an item can own; its first field is the record's id.
struct TListItemBlock {
    qint32 Id = 0;
    virtual ~TListItemBlock() = default;
};
