#pragma once
// A set of ID texts for list forms, each optionally holding a record that the list releases.
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

class TQorListID
{
public:
    // A record owned by the list; its deleter releases it.
    using Record = std::shared_ptr<void>;

    void AddID(const QString &id);
    bool HasID(const QString &id) const;
    void RemoveID(const QString &id);
    // Adds when flagText converts to 1, otherwise removes.
    void SetID(const QString &id, const QString &flagText);
    QString HasIDText(const QString &id) const; // "1" or "0"
    void *GetData(const QString &id) const;
    void *GetDataInt(int id) const;
    template <class T> T *GetDataAs(const QString &id) const { return static_cast<T *>(GetData(id)); }
    // Adds the ID with the record, or releases the record held and keeps the new one.
    void PutData(const QString &id, Record record);
    template <class T> void PutRecord(const QString &id, std::unique_ptr<T> record)
    {
        PutData(id, Record(std::move(record)));
    }
    void ClearAll();
    void FreeAll() { ClearAll(); }

    int Count() const { return int(m_ids.size()); }
    QStringList IDs() const { return m_ids; }

private:
    QStringList m_ids;
    QHash<QString, Record> m_data;
};
