/*
 * Keeps an ini file as a list of lines in memory and answers reads and writes from that list.
 * Calls that look up or change keys take the lock, reload the list if the file's size or
 * modification time has changed, then find the section and the key by scanning. A write changes
 * the list and saves the whole file again, which is how comments and unknown lines survive. The
 * typed reads and writes convert to and from text and go through ReadString and WriteString. The
 * private helpers take no lock themselves and rely on the caller holding it.
 */
#include "inifile.h"

#include "gbk.h"
#include "textfmt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <filesystem>
#include <system_error>

namespace {

// The text between "[" and the first "]", so "[ A ] x" gives "A". Empty both for "[]" and for a
// line that is no header; isHeader tells the two apart.
QString headerName(const QString &line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return {};
    const int close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return {};
    return t.mid(1, close - 1).trimmed();
}

bool isHeader(const QString &line)
{
    const QString t = line.trimmed();
    return t.startsWith(QLatin1Char('[')) && t.indexOf(QLatin1Char(']')) > 0;
}

bool isComment(const QString &line)
{
    return line.trimmed().startsWith(QLatin1Char(';'));
}

// Key of a "Key=Value" line, empty when the line holds none.
QString keyOf(const QString &line)
{
    // Without this "; Port=1" would count as a key named "; Port".
    if (isComment(line))
        return {};
    // The first "=" splits the line, so a value may itself contain "=".
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq).trimmed();
}

// Expects a line for which keyOf found a key. Blanks inside the quotes are kept, and a ";" after
// the value is part of it: "A=1 ; x" reads as "1 ; x".
QString valueOf(const QString &line)
{
    QString v = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    // The size test keeps a single quote character from being taken as both opening and closing
    // quote.
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

bool sameName(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Writes out only on success, so the caller's value stands when the text is no number.
bool parseInt(const QString &text, int &out)
{
    QString t = text.trimmed();
    bool neg = false;
    if (t.startsWith(QLatin1Char('-'))) {
        neg = true;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1Char('+'))) {
        t.remove(0, 1);
    }
    bool ok = false;
    qint64 v = 0;
    // The sign is already off, so "-$10" gives -16. The digit test on the decimal branch refuses a
    // second sign, as in "--5".
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else if (!t.isEmpty() && t.at(0).isDigit())
        v = t.toLongLong(&ok, 10);
    if (!ok)
        return false;
    if (neg)
        v = -v;
    // Hex texts may name the full 32 bits ("$FFFFFFFF" is -1).
    if (v > qint64(0xFFFFFFFFLL) || v < qint64(INT_MIN))
        return false;
    // Going through 32 unsigned bits wraps the upper half: 4294967295 becomes -1, while -5 stays
    // -5.
    out = int(quint32(v));
    return true;
}

} // namespace

TIniFile::TIniFile(const QString &fileName) : m_fileName(fileName)
{
}

// A file that is missing or cannot be examined gives the default stamp with size -1, which no real
// file has. The error-code overloads keep that case from throwing.
TIniFile::Stamp TIniFile::currentStamp() const
{
    Stamp s;
    std::error_code ec;
    const std::filesystem::path p(m_fileName.toStdString());
    const auto size = std::filesystem::file_size(p, ec);
    if (ec)
        return s;
    const auto mtime = std::filesystem::last_write_time(p, ec);
    if (ec)
        return s;
    // Filled only after both queries have succeeded, so a stamp is never half set.
    s.size = qint64(size);
    s.mtimeNs = qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(mtime.time_since_epoch()).count());
    return s;
}

// Const because the read methods call it; the cached lines and the stamp are mutable for this.
void TIniFile::refresh() const
{
    // The stamp is taken before reading: if the file changes during the read, the next stamp
    // differs and the file is read again.
    const Stamp now = currentStamp();
    if (m_loaded && now == m_stamp)
        return;
    // A file that cannot be opened leaves the list empty, so reads fall back to their defaults.
    m_lines.clear();
    QFile f(m_fileName);
    if (f.open(QIODevice::ReadOnly)) {
        QString text = Gbk::decode(f.readAll());
        // Pairs must go first; replacing single "\r" first would turn each "\r\n" into two breaks
        // and add blank lines.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        m_lines = text.split(QLatin1Char('\n'));
        // A final line break leaves one empty piece after the split. Since save() ends each line
        // with a break, keeping it would add a blank line with every rewrite.
        if (!m_lines.isEmpty() && m_lines.last().isEmpty())
            m_lines.removeLast();
    }
    m_stamp = now;
    m_loaded = true;
}

void TIniFile::SetPrivate(bool on)
{
    QMutexLocker lock(&m_lock);
    // save() looks at this flag. Turning it off leaves the file's present permissions alone.
    m_private = on;
    if (on && QFile::exists(m_fileName))
        QFile::setPermissions(m_fileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

bool TIniFile::save()
{
    const QString dir = QFileInfo(m_fileName).absolutePath();
    QDir().mkpath(dir);
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves the
    // old file whole.
    QSaveFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QString text;
    for (const QString &line : std::as_const(m_lines))
        text += line + QLatin1String("\r\n");
    f.write(Gbk::encode(text));
    if (m_private)
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    if (!f.commit()) {
        m_loaded = false; // the file is what it was: read it again next time
        return false;
    }
    // Takes over the stamp of the file just written, so the next call does not read it back.
    m_stamp = currentStamp();
    return true;
}

// The first section of that name wins; later ones with the same name are not looked at. end is
// exclusive, may be null, and stays unset when the result is -1.
int TIniFile::findSection(const QString &section, int *end) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        if (!isHeader(m_lines.at(i)) || !sameName(headerName(m_lines.at(i)), section))
            continue;
        int j = i + 1;
        while (j < m_lines.size() && !isHeader(m_lines.at(j)))
            ++j;
        if (end)
            *end = j;
        return i;
    }
    return -1;
}

// Searches lines begin to end - 1 and returns the first match, so of duplicate keys the upper one
// counts.
int TIniFile::findKey(int begin, int end, const QString &ident) const
{
    for (int i = begin; i < end; ++i) {
        const QString k = keyOf(m_lines.at(i));
        if (!k.isEmpty() && sameName(k, ident))
            return i;
    }
    return -1;
}

QString TIniFile::ReadString(const QString &section, const QString &ident, const QString &defaultValue) const
{
    QMutexLocker lock(&m_lock);
    refresh();
    int end = 0;
    const int s = findSection(section, &end);
    if (s < 0)
        return defaultValue;
    const int k = findKey(s + 1, end, ident);
    return k < 0 ? defaultValue : valueOf(m_lines.at(k));
}

int TIniFile::ReadInteger(const QString &section, const QString &ident, int defaultValue) const
{
    int v = 0;
    // A missing key reads as empty text, which parseInt refuses, so it takes the same way to the
    // default as a text that is no number.
    return parseInt(ReadString(section, ident, QString()), v) ? v : defaultValue;
}

bool TIniFile::ReadBool(const QString &section, const QString &ident, bool defaultValue) const
{
    // The default travels through as 1 or 0. Words are not numbers: "True" in the file gives the
    // default.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString &section, const QString &ident, double defaultValue) const
{
    const QString t = ReadString(section, ident, QString()).trimmed();
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : defaultValue;
}

bool TIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    QMutexLocker lock(&m_lock);
    refresh();
    // A line break in a value would start a new key.
    QString v = value;
    // A "\r\n" pair becomes two blanks.
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString line = ident.trimmed() + QLatin1Char('=') + v;
    int end = 0;
    const int s = findSection(section, &end);
    if (s < 0) {
        // An unknown section is added at the end of the file together with its first key.
        m_lines << QLatin1Char('[') + section.trimmed() + QLatin1Char(']') << line;
        return save();
    }
    const int k = findKey(s + 1, end, ident);
    if (k >= 0) {
        m_lines[k] = line;
    } else {
        // Steps back over blank lines so that the gap before the next header stays. With the
        // header at 0, a key at 1, a blank at 2 and the next header at 3, the new line goes in at
        // 2.
        int at = end;
        while (at > s + 1 && m_lines.at(at - 1).trimmed().isEmpty())
            --at;
        m_lines.insert(at, line);
    }
    return save();
}

bool TIniFile::WriteInteger(const QString &section, const QString &ident, int value)
{
    return WriteString(section, ident, QString::number(value));
}

bool TIniFile::WriteBool(const QString &section, const QString &ident, bool value)
{
    return WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::WriteFloat(const QString &section, const QString &ident, double value)
{
    return WriteString(section, ident, TextFmt::floatToStr(value));
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    QMutexLocker lock(&m_lock);
    refresh();
    QStringList keys;
    int end = 0;
    const int s = findSection(section, &end);
    for (int i = s + 1; s >= 0 && i < end; ++i) {
        const QString k = keyOf(m_lines.at(i));
        if (!k.isEmpty())
            keys << k;
    }
    return keys;
}

QStringList TIniFile::ReadSections() const
{
    QMutexLocker lock(&m_lock);
    refresh();
    QStringList names;
    for (const QString &line : std::as_const(m_lines)) {
        if (!isHeader(line))
            continue;
        const QString n = headerName(line);
        bool seen = false;
        // A section that occurs twice is listed once, in the spelling met first.
        for (const QString &x : std::as_const(names))
            seen = seen || sameName(x, n);
        if (!seen)
            names << n;
    }
    return names;
}

QStringList TIniFile::ReadSectionValues(const QString &section) const
{
    QMutexLocker lock(&m_lock);
    refresh();
    QStringList out;
    int end = 0;
    const int s = findSection(section, &end);
    for (int i = s + 1; s >= 0 && i < end; ++i) {
        const QString k = keyOf(m_lines.at(i));
        // Rebuilt from the cleaned parts, so the line A = "x" comes out as A=x.
        if (!k.isEmpty())
            out << k + QLatin1Char('=') + valueOf(m_lines.at(i));
    }
    return out;
}

bool TIniFile::SectionExists(const QString &section) const
{
    QMutexLocker lock(&m_lock);
    refresh();
    return findSection(section, nullptr) >= 0;
}

bool TIniFile::ValueExists(const QString &section, const QString &ident) const
{
    QMutexLocker lock(&m_lock);
    refresh();
    int end = 0;
    const int s = findSection(section, &end);
    return s >= 0 && findKey(s + 1, end, ident) >= 0;
}

bool TIniFile::EraseSection(const QString &section)
{
    QMutexLocker lock(&m_lock);
    refresh();
    bool changed = false;
    int end = 0;
    // Removes each section of that name, with the comments inside it. The search starts afresh
    // after each erase because the line indexes have moved.
    for (int s = findSection(section, &end); s >= 0; s = findSection(section, &end)) {
        m_lines.erase(m_lines.begin() + s, m_lines.begin() + end);
        changed = true;
    }
    // Nothing to erase counts as success and leaves the file untouched.
    return changed ? save() : true;
}

bool TIniFile::DeleteKey(const QString &section, const QString &ident)
{
    QMutexLocker lock(&m_lock);
    refresh();
    int end = 0;
    const int s = findSection(section, &end);
    if (s < 0)
        return true;
    const int k = findKey(s + 1, end, ident);
    if (k < 0)
        return true;
    // Only the first matching key goes; a duplicate further down is then the one that reads find.
    m_lines.removeAt(k);
    return save();
}
