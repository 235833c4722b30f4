// The rewrite of a written workbook's numbers into their shortest exact form: values of every
// size, ZIP64 containers, and a rewrite that fails reaching the user as a failed export.
#include "dialogs.h"
#include "gridexport.h"
#include "stringexgrid.h"
#include "testsupport.h"
#include "xlsxnumbers.h"

#include "testmain.h"
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <xlsxwriter.h>
#include <zip.h>

namespace {
QString unzipEntry(const QString &Zip, const QString &Entry)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), Zip, Entry});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool unzipTests(const QString &Zip)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), Zip});
    p.waitForFinished();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool makeZip64(const QString &Path);

// A workbook of one column of numbers, as the exports write them (then in the ZIP64 form).
bool writeNumbers(const QString &Path, const QList<double> &Values, bool Zip64)
{
    lxw_workbook_options opt{};
    opt.use_zip64 = Zip64 ? LXW_TRUE : LXW_FALSE;
    const QByteArray path = QFile::encodeName(Path);
    lxw_workbook *wb = workbook_new_opt(path.constData(), &opt);
    if (!wb)
        return false;
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    for (int i = 0; i < Values.size(); ++i)
        worksheet_write_number(ws, lxw_row_t(i), 0, Values[i], nullptr);
    worksheet_write_string(ws, 0, 1, "text 0.1", nullptr);
    return workbook_close(wb) == LXW_NO_ERROR && (!Zip64 || makeZip64(Path));
}

// Little-endian fields, each a value and its width in bytes, as the ZIP records lay them out.
struct Field {
    quint64 Value;
    int Bytes;
};

void put(QByteArray &B, std::initializer_list<Field> Fields)
{
    for (const Field &f : Fields)
        for (int i = 0; i < f.Bytes; ++i)
            B.append(char((f.Value >> (8 * i)) & 0xff));
}

// What the local and the central header of an entry share, from its flags to its extra
// field's length: the 32-bit sizes saying that the ZIP64 field holds them.
void entryFields(QByteArray &B, const zip_stat_t &St, qsizetype NameSize, quint64 ExtraSize)
{
    put(B, {{0, 2},
            {St.comp_method, 2},
            {0, 2},
            {0x21, 2},
            {St.crc, 4},
            {0xffffffff, 4},
            {0xffffffff, 4},
            {quint64(NameSize), 2},
            {ExtraSize, 2}});
}

// The workbook at Path again in the ZIP64 form a large workbook takes: every size and offset in
// the ZIP64 fields, the 32-bit ones saying so, and the ZIP64 end records.
bool makeZip64(const QString &Path)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(Path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return false;
    QByteArray out, central;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        QByteArray raw(qsizetype(st.comp_size), Qt::Uninitialized);
        zip_file_t *f = zip_fopen_index(z, zip_uint64_t(i), ZIP_FL_COMPRESSED);
        if (!f || zip_fread(f, raw.data(), st.comp_size) != zip_int64_t(st.comp_size))
            return false;
        zip_fclose(f);
        const QByteArray name(st.name);
        const quint64 offset = quint64(out.size());
        put(out, {{0x04034b50, 4}, {45, 2}});
        entryFields(out, st, name.size(), 20);
        out += name;
        put(out, {{1, 2}, {16, 2}, {st.size, 8}, {st.comp_size, 8}});
        out += raw;
        put(central, {{0x02014b50, 4}, {45, 2}, {45, 2}});
        entryFields(central, st, name.size(), 28);
        put(central, {{0, 2}, {0, 2}, {0, 2}, {0, 4}, {0xffffffff, 4}});
        central += name;
        put(central, {{1, 2}, {24, 2}, {st.size, 8}, {st.comp_size, 8}, {offset, 8}});
    }
    zip_discard(z);
    const quint64 start = quint64(out.size());
    out += central;
    const quint64 end64 = quint64(out.size());
    put(out, {{0x06064b50, 4},
              {44, 8},
              {45, 2},
              {45, 2},
              {0, 4},
              {0, 4},
              {quint64(n), 8},
              {quint64(n), 8},
              {quint64(central.size()), 8},
              {start, 8}});
    put(out, {{0x07064b50, 4}, {0, 4}, {end64, 8}, {1, 4}});
    put(out, {{0x06054b50, 4}, {0, 2}, {0, 2}, {0xffff, 2}, {0xffff, 2}, {0xffffffff, 4}, {0xffffffff, 4}, {0, 2}});
    QFile file(Path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(out) == out.size();
}

// The number texts of column A, in row order.
QStringList numbersIn(const QString &Path)
{
    static const QRegularExpression cell(QStringLiteral("<c r=\"A\\d+\"[^>]*><v>([^<]*)</v>"));
    QStringList out;
    for (auto it = cell.globalMatch(unzipEntry(Path, QStringLiteral("xl/worksheets/sheet1.xml"))); it.hasNext();)
        out << it.next().captured(1);
    return out;
}
} // namespace

class TestXlsxNumbers : public QObject
{
    Q_OBJECT
private slots:
    // Each value read back as written by the exports and then tidied: the shortest text of the
    // value given, never cut to cents and never other than what was given.
    void valuesKeepTheirShortestForm_data()
    {
        QTest::addColumn<bool>("zip64");
        QTest::newRow("plain") << false;
        QTest::newRow("ZIP64") << true;
    }
    void valuesKeepTheirShortestForm()
    {
        QFETCH(bool, zip64);
        const QList<double> values{693743.19,
                                   68691.24,
                                   0.1,
                                   12345678.125,
                                   12345678.12,
                                   99999999.99,
                                   5000000.015,
                                   -4.005,
                                   1234567890123.45,
                                   0.1 + 0.2,
                                   1e20,
                                   3,
                                   0,
                                   -0.5,
                                   987654321.987,
                                   1.0 / 3.0,
                                   2.675,
                                   4503599627370497.0};
        const QStringList expected{"693743.19",
                                   "68691.24",
                                   "0.1",
                                   "12345678.125",
                                   "12345678.12",
                                   "99999999.99",
                                   "5000000.015",
                                   "-4.005",
                                   "1234567890123.45",
                                   "0.3",
                                   "1e+20",
                                   "3",
                                   "0",
                                   "-0.5",
                                   "987654321.987",
                                   "0.3333333333333333",
                                   "2.675",
                                   "4503599627370497"};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("n.xlsx"));
        QVERIFY(writeNumbers(path, values, zip64));
        QVERIFY(XlsxNumbers::Tidy(path));
        QVERIFY(unzipTests(path));
        const QStringList got = numbersIn(path);
        QCOMPARE(got, expected);
        // every text reads back as the value that was given, to the writer's 16 digits
        for (int i = 0; i < values.size(); ++i)
            QCOMPARE(QString::asprintf("%.16g", got[i].toDouble()), QString::asprintf("%.16g", values[i]));
        // the rest of the workbook is as it was
        QVERIFY(unzipEntry(path, QStringLiteral("xl/sharedStrings.xml")).contains(QStringLiteral("text 0.1")));
    }

    void shortestOfOneText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortest");
        QTest::newRow("writer's cents") << "693743.1899999999"
                                        << "693743.19";
        QTest::newRow("above five million") << "12345678.125"
                                            << "12345678.125";
        QTest::newRow("exact") << "2.5"
                               << "2.5";
        QTest::newRow("no number") << "abc"
                                   << "abc";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("exponent") << "1.5E+20"
                                  << "1.5e+20";
    }
    void shortestOfOneText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shortest);
        QCOMPARE(XlsxNumbers::Shortest(text), shortest);
    }

    // What is no workbook stays as it was, and says so.
    void noWorkbookIsLeftAlone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.xlsx"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a zip file at all");
        f.close();
        QVERIFY(!XlsxNumbers::Tidy(path));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("not a zip file at all"));
        QVERIFY(!XlsxNumbers::Tidy(dir.filePath(QStringLiteral("missing.xlsx"))));
    }

    // A workbook whose numbers cannot be rewritten (here: the rewrite's own file beside it would
    // have a path longer than the system takes) is a failed export, told in the export's own
    // words, and no file is left.
    void failedRewriteIsAFailedExport()
    {
        QTemporaryDir dir;
        TStringExGrid g;
        g.SetColCount(2);
        g.SetRowCount(2);
        g.SetCells(1, 0, QStringLiteral("金额"));
        g.SetCells(1, 1, QStringLiteral("693743.19"));
        g.Column(1)->SetDataTypePro(dpCurrency);
        // a folder whose path leaves room for the workbook's names, not for the rewrite's longer one
        QString deep = dir.path();
        while (deep.size() < 4072 - 201)
            deep += u'/' + QString(200, QLatin1Char('d'));
        deep += u'/' + QString(4072 - deep.size() - 1, QLatin1Char('e'));
        QVERIFY(QDir().mkpath(deep));
        const QString path = deep + QStringLiteral("/a.xlsx");
        DialogScript dialogs;
        dialogs.always(QStringLiteral("不能建立文件"), Dialogs::IdOk);
        QVERIFY(!g.ExportToExcel(path, QStringLiteral("表1")));
        QVERIFY2(dialogs.seen().join('|').contains(QStringLiteral("不能建立文件") + path),
                 qPrintable(dialogs.seen().join('|')));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(QDir(deep).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
        // the same grid to a name with room exports
        const QString good = dir.filePath(QStringLiteral("ok.xlsx"));
        QVERIFY(GridExport::toXlsx(g, good, QStringLiteral("表1")));
        QVERIFY(
            unzipEntry(good, QStringLiteral("xl/worksheets/sheet1.xml")).contains(QStringLiteral("<v>693743.19</v>")));
    }
};

QUELBO_TEST_MAIN(TestXlsxNumbers)
#include "test_xlsxnumbers.moc"
