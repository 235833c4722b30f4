// Export to Excel: the column list, the workbook read back cell by cell, and the file rules
// (nothing lost before there is data, a failed write reported).
#include "fulldisk.h"
#include "jhexcelunit.h"
#include "reportstestutil.h"
#include "testsupport.h"

#include "gridexport.h"
#include "testmain.h"
#include "widgetseams.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <pugixml.hpp>
#include <sys/stat.h>

namespace {
// A sheet read back from the .xlsx: cell reference -> (value text, is number).
struct Sheet {
    // Cells without a value are not entered, so contains() answers whether something stands in a
    // cell, and text() of a blank one is an empty string.
    QMap<QString, QPair<QString, bool>> Cells;
    QStringList Merges;
    QString Xml;
    QString text(const QString &ref) const { return Cells.value(ref).first; }
    bool numeric(const QString &ref) const { return Cells.contains(ref) && Cells.value(ref).second; }
};

// With -p, unzip writes the entry to its standard output, so nothing is unpacked onto the disk.
QString unzip(const QString &zip, const QString &entry)
{
    return runTool("unzip", {"-p", zip, entry});
}

// Reads the package directly and not through the code that wrote it. In an .xlsx a text cell
// usually holds just an index into sharedStrings.xml, so that table is loaded first and the cells
// of the first sheet are resolved against it.
Sheet readSheet(const QString &file)
{
    Sheet s;
    QStringList shared;
    pugi::xml_document sst;
    const QByteArray sstXml = unzip(file, "xl/sharedStrings.xml").toUtf8();
    sst.load_buffer(sstXml.constData(), size_t(sstXml.size()));
    for (pugi::xml_node si : sst.child("sst").children("si"))
        shared << QString::fromUtf8(si.child("t").text().get());
    s.Xml = unzip(file, "xl/worksheets/sheet1.xml");
    const QByteArray xml = s.Xml.toUtf8();
    pugi::xml_document doc;
    doc.load_buffer(xml.constData(), size_t(xml.size()));
    pugi::xml_node ws = doc.child("worksheet");
    for (pugi::xml_node row : ws.child("sheetData").children("row"))
        for (pugi::xml_node c : row.children("c")) {
            const QString ref = QString::fromUtf8(c.attribute("r").value());
            const QString t = QString::fromUtf8(c.attribute("t").value());
            const QString v = QString::fromUtf8(c.child("v").text().get());
            // A cell may be present for its style alone; skipping it lets the tests treat it as
            // blank.
            if (c.child("v").empty())
                continue;
            // Type "s" marks an index into the shared strings. A missing type or "n" means a
            // number, and other types are kept as text.
            if (t == "s")
                s.Cells[ref] = {shared.value(v.toInt()), false};
            else
                s.Cells[ref] = {v, t.isEmpty() || t == "n"};
        }
    for (pugi::xml_node m : ws.child("mergeCells").children("mergeCell"))
        s.Merges << QString::fromUtf8(m.attribute("ref").value());
    return s;
}

// QVERIFY returns from the function it stands in, so a failure here is recorded but the calling
// test runs on. The file is closed as f goes out of scope, so its bytes are there for the next
// step.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Two captions are special: "数量|入库" holds a separator that the column list can keep or drop, and
// JE has none, so the export has to use the field name instead.
const GridSpec Goods{
    {"", "ZC_ID", "ZC_MC", "SL", "JE", "MX"}, {"", "代码", "名称", "数量|入库", "", "明细"}, {20, 60, 100, 50, 60, 40}};

// Builds the filled rows with blank ones below them. Codes have leading zeros ("00001") that would
// be lost if they were written as numbers, and JE is 2.5 times the row number, so ten rows total
// 55 and 137.5.
std::unique_ptr<TQorExGrid> goodsGrid(int filled, int empty)
{
    std::vector<QStringList> rows;
    for (int i = 1; i <= filled; ++i)
        rows.push_back({QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("货品%1").arg(i),
                        QString::number(i), QString::number(i * 2.5), "查看"});
    auto g = makeGrid(Goods, rows, empty);
    // The indexes count the unnamed first column as 0: 3 is SL and 4 is JE.
    g->Column(3)->SetDataTypePro(dpQuantity);
    g->Column(4)->SetDataTypePro(dpCurrency);
    return g;
}
} // namespace

// Runs whole exports without a user: a DialogScript holds the answers to the dialogs in the order
// expected, the open hook notes the file that would be shown, and readSheet takes the finished
// workbook apart. The script has to be in place before the export is called, as the dialogs come
// up within that call.
class TestExport : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test function and each data row, so opened holds the files of the current
    // case alone.
    void init()
    {
        opened.clear();
        ExcelOpenHook() = [this](const QString &f) { opened << f; };
    }

    // Columns count in letters without a zero: 26 is Z, 27 starts again at AA, 26 * 26 + 26 = 702
    // is ZZ and 703 needs a third letter. Number 0 has no name.
    void columnNames_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("name");
        for (auto [n, s] : std::initializer_list<std::pair<int, const char *>>{
                 {0, ""}, {1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}})
            QTest::newRow(s[0] ? s : "none") << n << QString(s);
    }
    void columnNames()
    {
        QFETCH(int, n);
        QFETCH(QString, name);
        QCOMPARE(ExcelColumnName(n), name);
    }

    void columnList()
    {
        auto g = goodsGrid(1, 0);
        // The list is made of pairs, field name and then heading, all joined by commas. MX is left
        // out on request, and JE stands twice because it has no caption.
        QCOMPARE(BuildExportColumnList(g.get(), "MX", false), QString("ZC_ID,代码,ZC_MC,名称,SL,数量|入库,JE,JE"));
        QString list;
        // This form writes to its last argument. With true, the separator inside a heading is
        // dropped and "数量|入库" becomes "数量入库".
        BuildExportColumnList(g.get(), "MX,ZC_MC", true, list);
        QCOMPARE(list, QString("ZC_ID,代码,SL,数量入库,JE,JE"));
        // Stops at the first hidden column (hidden columns sit at the end).
        g->HideColumnByName("JE");
        // MX is still listed although it was designed behind JE, so hiding JE has moved it behind
        // MX; the list then ends where JE now stands.
        QCOMPARE(BuildExportColumnList(g.get(), "", false), QString("ZC_ID,代码,ZC_MC,名称,SL,数量|入库,MX,明细"));
    }

    void workbookCellByCell()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("货品.xlsx");
        auto g = goodsGrid(10, 5);
        g->SetDrawFooter(true);
        // Grid column 2 is ZC_MC. The unnamed column is not exported, so its "合计" shows up in
        // column B of the sheet.
        g->CaptionSumCol = 2;
        DialogScript script;
        script.expect("另存为", Dialogs::IdOk, file);
        const QString cols = BuildExportColumnList(g.get(), "MX", false);
        ExportGridToExcel("货品.xls", "货品列表 - (2026年12月01日-2026年12月14日)", cols, "ZC_ID", g.get(), 0, "");
        QVERIFY(script.allUsed());
        QCOMPARE(opened, QStringList{file});
        const Sheet s = readSheet(file);
        QCOMPARE(s.text("A1"), QString("货品列表 - (2026年12月01日-2026年12月14日)"));
        // The title spans the four exported columns, A to D.
        QCOMPARE(s.Merges, QStringList{"A1:D1"});
        QCOMPARE(s.text("A2"), QString("代码"));
        QCOMPARE(s.text("C2"), QString("数量|入库"));
        QCOMPARE(s.text("D2"), QString("JE"));
        // Row 1 is the title and row 2 the headings, so record i stands in sheet row i + 2.
        for (int i = 1; i <= 10; ++i) {
            const QString r = QString::number(i + 2);
            QCOMPARE(s.text("A" + r), QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')));
            QVERIFY(!s.numeric("A" + r)); // text column keeps its leading zeros
            QCOMPARE(s.text("B" + r), QStringLiteral("货品%1").arg(i));
            QVERIFY(!s.numeric("B" + r));
            QVERIFY(s.numeric("C" + r));
            QCOMPARE(s.text("C" + r).toDouble(), double(i));
            QVERIFY(s.numeric("D" + r));
            QCOMPARE(s.text("D" + r).toDouble(), i * 2.5);
        }
        // Footer right under the last filled row; "合计" in the caption column.
        QCOMPARE(s.text("B13"), QString("合计"));
        QVERIFY(s.numeric("C13"));
        // 1 + 2 + ... + 10 = 55, and 2.5 * 55 = 137.5 beside it. Row 13 is 2 + 10 + 1, so the five
        // blank grid rows took no room.
        QCOMPARE(s.text("C13").toDouble(), 55.0);
        QCOMPARE(s.text("D13").toDouble(), 137.5);
        // Nothing follows the totals, and there is no fifth column because MX was excluded.
        QVERIFY(!s.Cells.contains("A14") && !s.Cells.contains("E3"));
        QVERIFY(!s.Xml.contains("showZeros")); // zeros read as on screen
        QVERIFY(s.Xml.contains("ht=\"30\""));
        // written beside and put in place, with the rights of a file the clerk writes, not a
        // temporary file's own
        const mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat st {
        };
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        // A file created in the ordinary way gets 0666 less the umask, for example 0644 with a
        // umask of 022. The umask can be read only by setting it, which is why it was set to 0 and
        // put back at once.
        QCOMPARE(st.st_mode & 0777, 0666 & ~mask);
    }

    // Amounts in cents land in the workbook as those cents, not as the writer's 16 digits
    // (693743.1899999999), from the report export and from a grid's own, the totals row too.
    void moneyCellsExactCents_data()
    {
        QTest::addColumn<bool>("report");
        QTest::newRow("report export") << true;
        QTest::newRow("grid export") << false;
    }
    void moneyCellsExactCents()
    {
        QFETCH(bool, report);
        QTemporaryDir dir;
        const QString file = dir.filePath("金额.xlsx");
        // The last two amounts are there for the total: 0.1 + 0.2 is not exactly 0.3 in binary,
        // and the sum still has to read 762434.73.
        auto g = makeGrid(Goods, {{"00001", "甲", "1", "693743.19", ""},
                                  {"00002", "乙", "2", "68691.24", ""},
                                  {"00003", "丙", "3", "0.1", ""},
                                  {"00004", "丁", "4", "0.2", ""}});
        g->Column(4)->SetDataTypePro(dpCurrency);
        g->SetDrawFooter(true);
        g->CaptionSumCol = 2;
        QString je;
        if (report) {
            DialogScript script;
            script.expect("另存为", Dialogs::IdOk, file);
            ExportGridToExcel("金额.xls", "金额", BuildExportColumnList(g.get(), "MX", false), "ZC_ID", g.get(), 0, "");
            QVERIFY(script.allUsed());
            je = "D";
        } else {
            QString error;
            QVERIFY2(GridExport::toXlsx(*g, file, "金额", &error), qPrintable(error));
            // The grid's own export keeps the unnamed first column as A, so JE, at index 4, is
            // column E; the report export leaves that column out and has it in D.
            je = QChar('A' + g->IndexOfColName("JE"));
        }
        // a sound archive, every entry's check sum right
        const QString test = runTool("unzip", {"-t", file});
        // unzip -t unpacks each entry in memory and compares its check sum, which catches a
        // package damaged while the cells were written.
        QVERIFY2(test.contains("No errors detected"), qPrintable(test));
        const Sheet s = readSheet(file);
        // The report export has a title row above its headings, the grid export does not.
        const int first = report ? 3 : 2;
        const QStringList cents{"693743.19", "68691.24", "0.1", "0.2"};
        for (int i = 0; i < cents.size(); ++i) {
            const QString ref = je + QString::number(first + i);
            QVERIFY2(s.numeric(ref), qPrintable(ref));
            // Compared as text on purpose: QCOMPARE on doubles allows a small difference and would
            // take 693743.1899999999 for 693743.19.
            QCOMPARE(s.text(ref), cents[i]);
        }
        if (report)
            QCOMPARE(s.text(je + QString::number(first + 4)), QString("762434.73"));
    }

    void blankFieldsAndFormulaText()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("盘点.xlsx");
        auto g = goodsGrid(2, 0);
        // A goods name that starts with "=" has to reach the workbook as the characters it
        // consists of.
        g->SetCell("ZC_MC", 1, "=HYPERLINK(\"http://x\")");
        DialogScript script;
        script.expect("另存为", Dialogs::IdOk, file);
        ExportGridToExcel("盘点.xls", "盘点表", "ZC_ID,代码,ZC_MC,名称,SL,实际库存", "", 0, g.get(), "");
        Q_UNUSED(script);
        // The order the document forms use: blank fields before the header rows.
        DialogScript again;
        // The export above has already written the file, so this one is also asked about replacing
        // it. The scripted text is just the beginning of that question.
        again.expect("另存为", Dialogs::IdOk, file);
        again.expect("文件已存在", Dialogs::IdOk);
        ExportGridToExcel("盘点.xls", "盘点表", "ZC_ID,代码,ZC_MC,名称,SL,实际库存", "SL", 0, g.get(), "");
        QVERIFY(again.allUsed());
        const Sheet s = readSheet(file);
        QCOMPARE(s.text("C2"), QString("实际库存"));
        // SL is given as a blank field: its heading is written, its quantities are not.
        QVERIFY(!s.Cells.contains("C3") && !s.Cells.contains("C4"));
        QCOMPARE(s.text("B3"), QString("=HYPERLINK(\"http://x\")"));
        QVERIFY(!s.Xml.contains("<f>")); // stays text, never a formula
    }

    void emptyGridKeepsExistingFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("old.xlsx");
        writeFile(file, "the user's own workbook");
        QFile f(file);
        // Three rows but none of them filled, which counts as having no data.
        auto g = goodsGrid(0, 3);
        DialogScript script;
        script.expect("另存为", Dialogs::IdOk, file);
        // The overwrite is agreed to before the lack of data is told, so the old workbook must
        // survive even after a yes.
        script.expect("文件已存在，确定要覆盖吗？", Dialogs::IdOk);
        script.expect("因为没有数据记录,不能导出！", Dialogs::IdOk);
        ExportGridToExcel("old.xls", "空", BuildExportColumnList(g.get(), "", false), "", g.get(), 0, "");
        QVERIFY(script.allUsed());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("the user's own workbook"));
        QVERIFY(opened.isEmpty());
        // Hidden files are listed too, so a temporary file left beside the workbook would be
        // noticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.xlsx"});
    }

    void declinedOverwriteAndFailedWrite()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("keep.xlsx");
        writeFile(file, "x");
        auto g = goodsGrid(2, 0);
        {
            // The braces end this script before the next one is set up further down.
            DialogScript script;
            script.expect("另存为", Dialogs::IdOk, file);
            script.expect("文件已存在", Dialogs::IdCancel);
            ExportGridToExcel("keep.xls", "t", "ZC_ID,代码", "", g.get(), 0, "");
            QVERIFY(script.allUsed());
        }
        // Still the single byte written above: a declined overwrite leaves the file alone.
        QCOMPARE(QFileInfo(file).size(), qint64(1));
        // A folder that cannot be written: the failure is told, nothing is opened.
        const QString locked = dir.filePath("locked");
        QVERIFY(QDir().mkpath(locked));
        // Read and execute without write: the folder can be entered but no new file created in it.
        // An account that ignores such rights, like root, could still write there, so the case is
        // skipped for it.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
        if (QFileInfo(locked).isWritable())
            QSKIP("running with rights that ignore folder permissions");
        DialogScript script;
        script.expect("另存为", Dialogs::IdOk, locked + "/new.xls");
        script.expect("文件建立失败！", Dialogs::IdOk);
        ExportGridToExcel("new.xls", "t", "ZC_ID,代码", "", g.get(), 0, "");
        QVERIFY(script.allUsed());
        QVERIFY(opened.isEmpty());
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // An export over a file that exists, through the real save dialog: replacing it is asked once,
    // whether the name typed is the file's or lacks the suffix the export adds.
    void overwriteAskedOnce_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("the file's name") << "keep.xlsx";
        QTest::newRow("without its suffix") << "keep";
    }
    void overwriteAskedOnce()
    {
        QFETCH(QString, typed);
        QTemporaryDir dir;
        const QString file = dir.filePath("keep.xlsx");
        writeFile(file, "x");
        auto g = goodsGrid(2, 0);
        // Replaces the scripted answers with the real Qt dialogs. The guard clears the backend
        // again even when a failed check leaves the function early.
        InstallWidgetSeams();
        const auto restore = qScopeGuard([] { Dialogs::setBackend({}); });
        QStringList questions;
        bool named = false;
        // A QPointer becomes null once its window is destroyed, so a later window at the same
        // address is not mistaken for one already answered.
        QPointer<QWidget> answered;
        // every window that comes up is answered as the user does: the save dialog with the name
        // typed, each question with yes (queued: a question opened by the answer has its own loop)
        QTimer poll;
        // ExportGridToExcel does not return while a dialog is open, but the event loop of a modal
        // dialog still serves timers. The poll therefore finds each window from within and answers
        // it once.
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w || w == answered)
                return;
            answered = w;
            // The text of each message box is collected whoever asks, so a question from the save
            // dialog itself would count beside the one from the export.
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                questions << box->text();
                for (QAbstractButton *b : box->buttons())
                    if (box->buttonRole(b) == QMessageBox::AcceptRole || box->buttonRole(b) == QMessageBox::YesRole) {
                        QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
                        return;
                    }
            } else if (auto *d = qobject_cast<QFileDialog *>(w); d && !named) {
                named = true;
                d->setDirectory(dir.path());
                if (auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    edit->setText(typed);
                QMetaObject::invokeMethod(d, &QDialog::accept, Qt::QueuedConnection);
                return;
            }
            // Whatever found no answer above is closed, so an unexpected window ends in a failed
            // check and not in a test that hangs.
            QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
        });
        poll.start(10);
        ExportGridToExcel("keep.xls", "t", "ZC_ID,代码", "", g.get(), 0, "");
        QVERIFY(named);
        QCOMPARE(questions.size(), 1);
        // Both ways of typing the name must end at keep.xlsx.
        QCOMPARE(opened, QStringList{file});
        QVERIFY(QFileInfo(file).size() > 1);
    }

    // A workbook that cannot be written whole (the disk fills up on the way) is a failed export,
    // told in the export's words: no file of it is left, not even a part, and a workbook it was to
    // replace stays as it was. The report's export and the grid's own alike.
    void failedWorkbookLeavesNoFile_data()
    {
        QTest::addColumn<bool>("report");
        QTest::addColumn<bool>("replacing");
        QTest::newRow("report, new file") << true << false;
        QTest::newRow("report, replacing") << true << true;
        QTest::newRow("grid, new file") << false << false;
        QTest::newRow("grid, replacing") << false << true;
    }
    void failedWorkbookLeavesNoFile()
    {
        QFETCH(bool, report);
        QFETCH(bool, replacing);
        QTemporaryDir dir;
        const QString file = dir.filePath("货品.xlsx");
        if (replacing)
            writeFile(file, "the user's own workbook");
        auto g = goodsGrid(200, 0);
        DialogScript script;
        if (report) {
            script.expect("另存为", Dialogs::IdOk, file);
            if (replacing)
                script.expect("文件已存在，确定要覆盖吗？", Dialogs::IdOk);
            script.expect("文件建立失败！", Dialogs::IdOk);
        } else {
            // The grid's own export shows no save dialog, as it is given the file. Its message is
            // answered however often it comes, and looked up afterwards in seen().
            script.always("不能建立文件", Dialogs::IdOk);
        }
        {
            // The shortage lasts for this block alone, so the checks below work with the disk as
            // usual.
            const NoRoom full(2000);
            if (report)
                ExportGridToExcel("货品.xls", "货品", BuildExportColumnList(g.get(), "MX", false), "", g.get(), 0, "");
            else
                QVERIFY(!g->ExportToExcel(file, QStringLiteral("货品")));
        }
        QVERIFY2(report ? script.allUsed() : script.seen().join('|').contains("不能建立文件"),
                 qPrintable(script.seen().join('|')));
        QVERIFY(opened.isEmpty());
        // With hidden and system files listed, the folder may hold nothing but the workbook that
        // was there before, and nothing at all for a new file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 replacing ? QStringList{"货品.xlsx"} : QStringList());
        if (replacing) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("the user's own workbook"));
        }
    }

    void rowsOfAReply()
    {
        pugi::xml_document doc;
        // The second record has no JF element, which must give a blank cell and not a zero.
        doc.load_string("<root><REC><HYKH>0088</HYKH><XM>张三</XM><JF>12.5</JF></REC>"
                        "<REC><HYKH>0099</HYKH><XM>李四</XM></REC></root>");
        std::vector<pugi::xml_node> rows;
        for (pugi::xml_node r : doc.child("root").children("REC"))
            rows.push_back(r);
        QTemporaryDir dir;
        const QString file = dir.filePath("会员.xlsx");
        DialogScript script;
        script.expect("另存为", Dialogs::IdOk, file);
        // HYKH is named as a text column, so "0088" keeps its zeros, while JF is written as a
        // number.
        ExportRowsToExcel("会员.xls", "会员列表", "HYKH,卡号,XM,姓名,JF,积分", "HYKH", rows, 0);
        const Sheet s = readSheet(file);
        QCOMPARE(s.text("A3"), QString("0088"));
        QVERIFY(!s.numeric("A3"));
        QCOMPARE(s.text("B4"), QString("李四"));
        QVERIFY(s.numeric("C3"));
        QVERIFY(!s.Cells.contains("C4"));
        // Two records fill rows 3 and 4, and no totals row follows them.
        QVERIFY(!s.Cells.contains("A5"));
        // No records: told after the file name, nothing written.
        DialogScript none;
        none.expect("另存为", Dialogs::IdOk, dir.filePath("none.xlsx"));
        none.expect("因为没有数据记录", Dialogs::IdOk);
        ExportRowsToExcel("none.xls", "空", "HYKH,卡号", "", {}, 0);
        QVERIFY(none.allUsed());
        QVERIFY(!QFile::exists(dir.filePath("none.xlsx")));
    }

private:
    // Filled by the hook that init() installs; an empty list shows that no workbook was offered
    // for opening.
    QStringList opened;
};

QUELBO_TEST_MAIN(TestExport)
#include "test_export.moc"
