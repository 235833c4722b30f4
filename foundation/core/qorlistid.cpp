/*
 * Keeps IDs in the order they were added, without duplicates, and their optional records in a
 * separate hash.
 */
#include "qorlistid.h"

void TQorListID::AddID(const QString &id)
{
    if (!m_ids.contains(id))
        m_ids << id;
}

bool TQorListID::HasID(const QString &id) const
{
    return m_ids.contains(id);
}

void TQorListID::RemoveID(const QString &id)
{
    m_ids.removeAll(id);
    m_data.remove(id);
}

void TQorListID::SetID(const QString &id, const QString &flagText)
{
    bool ok = false;
    // " 1 " adds the ID; "2", an empty text or "abc" removes it together with its record.
    if (flagText.trimmed().toInt(&ok) == 1 && ok)
        AddID(id);
    else
        RemoveID(id);
}

QString TQorListID::HasIDText(const QString &id) const
{
    return HasID(id) ? QStringLiteral("1") : QStringLiteral("0");
}

void *TQorListID::GetData(const QString &id) const
{
    // The pointer is borrowed and lasts while the list holds the record; null when there is none.
    return m_data.value(id).get();
}

void *TQorListID::GetDataInt(int id) const
{
    return GetData(QString::number(id));
}

void TQorListID::PutData(const QString &id, Record record)
{
    AddID(id);
    m_data.insert(id, std::move(record)); // the record held before is released here
}

void TQorListID::ClearAll()
{
    m_data.clear();
    m_ids.clear();
}
