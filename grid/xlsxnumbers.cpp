#include "xlsxnumbers.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>
#include <optional>
#include <vector>
#include <zlib.h>

namespace {
quint32 get32(const QByteArray &B, qsizetype At)
{
    const auto *p = reinterpret_cast<const uchar *>(B.constData() + At);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 get16(const QByteArray &B, qsizetype At)
{
    const auto *p = reinterpret_cast<const uchar *>(B.constData() + At);
    return quint16(p[0] | p[1] << 8);
}

void put32(QByteArray &B, quint32 V)
{
    for (int i = 0; i < 4; ++i)
        B.append(char((V >> (8 * i)) & 0xff));
}

void put16(QByteArray &B, quint16 V)
{
    B.append(char(V & 0xff));
    B.append(char(V >> 8));
}

std::optional<QByteArray> inflateRaw(const QByteArray &In, quint32 Size)
{
    QByteArray out(qsizetype(Size), Qt::Uninitialized);
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(In.constData()));
    z.avail_in = uInt(In.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (rc != Z_STREAM_END || z.total_out != Size)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> deflateRaw(const QByteArray &In)
{
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    QByteArray out(qsizetype(deflateBound(&z, uLong(In.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(In.constData()));
    z.avail_in = uInt(In.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const uLong n = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    out.truncate(qsizetype(n));
    return out;
}

// Number cells: no type attribute (shared strings, booleans and inline strings have one).
QByteArray tidySheet(const QByteArray &Xml)
{
    static const QRegularExpression cell(QStringLiteral("<c((?: [a-z]+=\"[^\"]*\")*)><v>([^<]*)</v>"));
    const QString text = QString::fromUtf8(Xml);
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    for (auto it = cell.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1).contains(QLatin1String(" t=\"")))
            continue;
        out += QStringView(text).mid(last, m.capturedStart(2) - last);
        out += XlsxNumbers::Shortest(m.captured(2));
        last = m.capturedEnd(2);
    }
    out += QStringView(text).mid(last);
    return out.toUtf8();
}

struct Entry {
    QByteArray Name, Data;
    quint16 Flags = 0, Method = 0, Time = 0, Date = 0;
    quint32 Crc = 0, Size = 0;
};

// The entries of a zip file as its central directory lists them; nothing for anything else.
std::optional<std::vector<Entry>> readZip(const QByteArray &Zip)
{
    qsizetype end = Zip.size() - 22;
    while (end >= 0 && get32(Zip, end) != 0x06054b50)
        --end;
    if (end < 0)
        return std::nullopt;
    const int count = get16(Zip, end + 10);
    qsizetype at = get32(Zip, end + 16);
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i) {
        if (at + 46 > Zip.size() || get32(Zip, at) != 0x02014b50)
            return std::nullopt;
        Entry e;
        e.Flags = get16(Zip, at + 8);
        e.Method = get16(Zip, at + 10);
        e.Time = get16(Zip, at + 12);
        e.Date = get16(Zip, at + 14);
        e.Crc = get32(Zip, at + 16);
        const quint32 packed = get32(Zip, at + 20);
        e.Size = get32(Zip, at + 24);
        const int nameLen = get16(Zip, at + 28), extraLen = get16(Zip, at + 30), commentLen = get16(Zip, at + 32);
        const qsizetype local = get32(Zip, at + 42);
        e.Name = Zip.mid(at + 46, nameLen);
        if (local + 30 > Zip.size() || get32(Zip, local) != 0x04034b50)
            return std::nullopt;
        const qsizetype data = local + 30 + get16(Zip, local + 26) + get16(Zip, local + 28);
        if (data + qsizetype(packed) > Zip.size())
            return std::nullopt;
        e.Data = Zip.mid(data, packed);
        at += 46 + nameLen + extraLen + commentLen;
        entries.push_back(std::move(e));
    }
    return entries;
}

QByteArray writeZip(const std::vector<Entry> &Entries)
{
    QByteArray zip, central;
    for (const Entry &e : Entries) {
        const quint32 offset = quint32(zip.size());
        const auto header = [&e](QByteArray &B, bool Central) {
            put32(B, Central ? 0x02014b50 : 0x04034b50);
            if (Central)
                put16(B, 20);
            put16(B, 20);
            put16(B, quint16(e.Flags & ~0x0008)); // sizes in the header, no descriptor after
            put16(B, e.Method);
            put16(B, e.Time);
            put16(B, e.Date);
            put32(B, e.Crc);
            put32(B, quint32(e.Data.size()));
            put32(B, e.Size);
            put16(B, quint16(e.Name.size()));
            put16(B, 0);
        };
        header(zip, false);
        zip += e.Name;
        zip += e.Data;
        header(central, true);
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        put32(central, 0); // external attributes
        put32(central, offset);
        central += e.Name;
    }
    const quint32 start = quint32(zip.size());
    zip += central;
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, quint16(Entries.size()));
    put16(zip, quint16(Entries.size()));
    put32(zip, quint32(central.size()));
    put32(zip, start);
    put16(zip, 0);
    return zip;
}
} // namespace

namespace XlsxNumbers {
QString Shortest(const QString &Text)
{
    bool ok = false;
    double v = Text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return Text;
    // a value a hair off a whole cent is that cent (the writer's own digits, not the amount's)
    const double cents = std::round(v * 100) / 100;
    if (std::abs(v - cents) <= 1e-9 * std::max(1.0, std::abs(v)))
        v = cents;
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

bool Tidy(const QString &Path)
{
    QFile in(Path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray zip = in.readAll();
    in.close();
    std::optional<std::vector<Entry>> entries = readZip(zip);
    if (!entries)
        return false;
    for (Entry &e : *entries) {
        if (!e.Name.startsWith("xl/worksheets/sheet") || !e.Name.endsWith(".xml") || e.Method != Z_DEFLATED)
            continue;
        const std::optional<QByteArray> xml = inflateRaw(e.Data, e.Size);
        if (!xml)
            return false;
        const QByteArray tidy = tidySheet(*xml);
        const std::optional<QByteArray> packed = deflateRaw(tidy);
        if (!packed)
            return false;
        e.Data = *packed;
        e.Size = quint32(tidy.size());
        e.Crc = quint32(crc32(0L, reinterpret_cast<const Bytef *>(tidy.constData()), uInt(tidy.size())));
    }
    QSaveFile out(Path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(writeZip(*entries));
    return out.commit();
}
} // namespace XlsxNumbers
