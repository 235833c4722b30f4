#pragma once
// The system's ini files (TobrinIni.ini, WinGrid.Dat, IniZkData.ini, INSTALL.LOG ...): GBK text,
// "[Section]" headers and "Key=Value" lines, Chinese names allowed. Lookups ignore case and the
// blanks around names; every write goes straight to the file, other lines and comments stay as
// they are. A change made to the file by someone else is seen at the next call.
#include <QMutex>
#include <QString>
#include <QStringList>

class TIniFile
{
public:
    explicit TIniFile(const QString &fileName);

    QString FileName() const { return m_fileName; }

    // The value with its surrounding blanks (and one pair of matching quotes) removed; Default when
    // the key is missing. A key present with an empty value reads as empty.
    QString ReadString(const QString &section, const QString &ident, const QString &defaultValue) const;
    // Decimal, "$" or "0x" hex; Default when missing or not a number.
    int ReadInteger(const QString &section, const QString &ident, int defaultValue) const;
    // A number other than 0 is True; a value that is no number gives Default.
    bool ReadBool(const QString &section, const QString &ident, bool defaultValue) const;
    double ReadFloat(const QString &section, const QString &ident, double defaultValue) const;

    // Each returns False when the file could not be written.
    bool WriteString(const QString &section, const QString &ident, const QString &value);
    bool WriteInteger(const QString &section, const QString &ident, int value);
    bool WriteBool(const QString &section, const QString &ident, bool value);
    bool WriteFloat(const QString &section, const QString &ident, double value);

    // Key names of a section in file order.
    QStringList ReadSection(const QString &section) const;
    // Section names in file order.
    QStringList ReadSections() const;
    // "Key=Value" lines of a section in file order.
    QStringList ReadSectionValues(const QString &section) const;
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &ident) const;

    bool EraseSection(const QString &section);
    bool DeleteKey(const QString &section, const QString &ident);

    // For a file that holds a password or key: it is closed to others (0600) now, and every
    // write makes it so before it takes the file's name.
    void SetPrivate(bool on);

private:
    struct Stamp {
        qint64 size = -1;
        qint64 mtimeNs = 0;
        bool operator==(const Stamp &o) const { return size == o.size && mtimeNs == o.mtimeNs; }
    };
    Stamp currentStamp() const;
    void refresh() const;
    bool save();
    // Line index of a section header, -1 when absent; end is the first line after the section.
    int findSection(const QString &section, int *end) const;
    int findKey(int begin, int end, const QString &ident) const;

    QString m_fileName;
    mutable QStringList m_lines;
    mutable Stamp m_stamp;
    mutable bool m_loaded = false;
    bool m_private = false;
    mutable QRecursiveMutex m_lock;
};
