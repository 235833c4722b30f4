/*
 * Keeps name and value pairs in two string lists that share one index, and searches either side
 * from the start without regard to case. Look-ups, replacements and removals by key go through
 * indexOf, so where a key occurs twice they act on the earliest pair.
 */
#include "strings2.h"

void TStrings2::Clear()
{
    Names.clear();
    Values.clear();
}

int TStrings2::Add(const QString &name, const QString &value)
{
    // Does not look for an existing name, so duplicates can arise; Put is the one that replaces.
    Names << name;
    Values << value;
    return int(Names.size()) - 1;
}

void TStrings2::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    Names.removeAt(index);
    Values.removeAt(index);
}

int TStrings2::indexOf(const QString &key, bool byValue) const
{
    const QStringList &list = byValue ? Values : Names;
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TStrings2::Find(const QString &key, bool byValue) const
{
    const int i = indexOf(key, byValue);
    if (i < 0)
        return {};
    return byValue ? Names.at(i) : Values.at(i);
}

int TStrings2::FindInt(int key, bool byValue) const
{
    bool ok = false;
    const int v = Find(QString::number(key), byValue).toInt(&ok);
    // Missing or non-integer text gives 0, so a stored 0 looks like no entry.
    return ok ? v : 0;
}

void TStrings2::Remove(const QString &key, bool byValue)
{
    // A missing key arrives as -1, which Delete ignores.
    Delete(indexOf(key, byValue));
}

void TStrings2::Put(const QString &key, const QString &partner, bool byValue)
{
    const int i = indexOf(key, byValue);
    // The partner is overwritten in place, so the pair keeps its index.
    if (i >= 0) {
        (byValue ? Names : Values)[i] = partner;
        return;
    }
    if (byValue)
        Add(partner, key);
    else
        Add(key, partner);
}

bool TStrings2::HasName(const QString &name) const
{
    return indexOf(name, false) >= 0;
}

void TStrings2::SetOrDelete(const QString &name, const QString &value, bool flag)
{
    if (flag)
        Put(name, value, false);
    else
        Remove(name, false);
}

QString TStrings2::Item(int index, bool byValue) const
{
    if (index < 0 || index >= Count())
        return {};
    return byValue ? Values.at(index) : Names.at(index);
}
