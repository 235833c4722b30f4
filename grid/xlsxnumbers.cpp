#include "xlsxnumbers.h"

#include <QFile>
#include <QRegularExpression>

#include <cmath>
#include <deque>
#include <memory>
#include <optional>
#include <zip.h>

namespace {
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

bool isSheet(const char *Name)
{
    const QByteArray n(Name);
    return n.startsWith("xl/worksheets/sheet") && n.endsWith(".xml");
}

// The whole of entry I, nothing when it cannot be read.
std::optional<QByteArray> readEntry(zip_t *Zip, zip_uint64_t I)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(Zip, I, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > zip_uint64_t(1) << 31)
        return std::nullopt;
    const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> f(zip_fopen_index(Zip, I, 0), &zip_fclose);
    if (!f)
        return std::nullopt;
    QByteArray data(qsizetype(st.size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < data.size()) {
        const zip_int64_t n = zip_fread(f.get(), data.data() + got, zip_uint64_t(data.size() - got));
        if (n <= 0)
            return std::nullopt;
        got += qsizetype(n);
    }
    return data;
}
} // namespace

namespace XlsxNumbers {
QString Shortest(const QString &Text)
{
    bool ok = false;
    const double v = Text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return Text;
    // The writer prints 16 significant digits, so 693743.19 lands as 693743.1899999999: the
    // shortest text that the writer would have printed the same way is the value it was given.
    const QString written = QString::asprintf("%.16g", v);
    for (int digits = 1; digits < 17; ++digits) {
        const QString candidate = QString::number(v, 'g', digits);
        if (QString::asprintf("%.16g", candidate.toDouble()) == written)
            return QString::number(candidate.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

bool Tidy(const QString &Path)
{
    const QByteArray path = QFile::encodeName(Path);
    int error = 0;
    zip_t *zip = zip_open(path.constData(), 0, &error);
    if (!zip)
        return false;
    // the rewritten sheets live until the archive is written
    std::deque<QByteArray> sheets;
    bool ok = true;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        const char *name = zip_get_name(zip, zip_uint64_t(i), 0);
        if (!name || !isSheet(name))
            continue;
        const std::optional<QByteArray> xml = readEntry(zip, zip_uint64_t(i));
        if (!xml) {
            ok = false;
            break;
        }
        sheets.push_back(tidySheet(*xml));
        const QByteArray &tidy = sheets.back();
        zip_source_t *src = zip_source_buffer(zip, tidy.constData(), zip_uint64_t(tidy.size()), 0);
        if (!src || zip_file_replace(zip, zip_uint64_t(i), src, 0) != 0) {
            if (src)
                zip_source_free(src);
            ok = false;
            break;
        }
        zip_set_file_compression(zip, zip_uint64_t(i), ZIP_CM_DEFLATE, 0);
    }
    // written to a file beside it and put in its place whole: a failure leaves it as it was
    if (!ok || zip_close(zip) != 0) {
        zip_discard(zip);
        return false;
    }
    return true;
}
} // namespace XlsxNumbers
