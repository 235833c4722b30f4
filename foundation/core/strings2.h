/*
 * Holds the pairs as two public lists joined only by position, so code that changes one list
 * directly must change the other at the same index. For searches byValue names the side the key is
 * on: true takes a value and gives its name.
 */
#pragma once
// Two parallel lists used as a two-way map (case-insensitive, first match).
#include <QStringList>

class TStrings2
{
public:
    QStringList Names;
    QStringList Values;

    void FreeLists() { Clear(); }
    void Clear();
    int Count() const { return int(Names.size()); }
    int Add(const QString &name, const QString &value);
    int AddInt(const QString &name, int value) { return Add(name, QString::number(value)); }
    void Delete(int index);
    QString Find(const QString &key, bool byValue) const;
    int FindInt(int key, bool byValue) const;
    void Remove(const QString &key, bool byValue);
    void RemoveInt(int key, bool byValue) { Remove(QString::number(key), byValue); }
    void Put(const QString &key, const QString &partner, bool byValue);
    void PutInt(int key, int partner, bool byValue) { Put(QString::number(key), QString::number(partner), byValue); }
    bool HasName(const QString &name) const;
    QString HasNameText(const QString &name) const { return HasName(name) ? QStringLiteral("1") : QStringLiteral("0"); }
    void SetOrDelete(const QString &name, const QString &value, bool flag);
    // Here byValue names the side returned, not the side searched; an index out of range gives an
    // empty text.
    QString Item(int index, bool byValue) const;

private:
    int indexOf(const QString &key, bool byValue) const;
};
