// Document packet: the sales bill byte for byte against a hand-written text, the other header
// layouts, and the reply test.
#include "docpacket.h"
#include "lineattrs.h"
#include "pubfununit.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "tradegrid.h"

#include "testmain.h"
#include "testsupport.h"
#include <QFile>
#include <QStackedWidget>
#include <QTest>

using namespace DocPacket;

namespace {
// Base header shared by salesBillGolden and otherLayouts; the latter overwrites fields on its own
// copy, so a value changed here shifts the expected text of both tests.
DocPacket::Header salesHeader()
{
    Header h;
    h.Stem = "XS20140808";
    h.MC = "货品销售单";
    // The outer blanks, angle brackets and quotes here, like the ampersand in Partner, put
    // characters with a meaning in XML into the packet text.
    h.Memo = " a<b>'c' ";
    h.Date = 20140808;
    h.WarehouseA = h.WarehouseB = 1;
    h.Maker = "张三";
    h.MakerId = "1";
    h.Partner = "王&李商行";
    h.PartnerId = 7;
    h.Staff = "李四";
    h.StaffId = 2;
    h.Delivery = "  ";
    h.DeliveryId = 9; // ignored while the edit is blank
    h.AccountId = 1;
    h.LinesTotal = 100;
    h.Receivable = 95;
    h.Paid = 95;
    h.Arrears = 0;
    // AmountOr gets a blank text with fallback 100 here, and the text 5 with fallback 0 on the
    // next line, so both the fallback and the typed amount are used.
    h.Discount = AmountOr("", 100);
    h.OddAmount = AmountOr("5", 0);
    h.Sign = 1;
    return h;
}
} // namespace

// Qt Test runs the private slots in declaration order, and they share the global PubVar flags, so
// each test that sets LineAttrColumn puts it back to 0 at its end.
class TestDocPacket : public QObject
{
    Q_OBJECT
private slots:
    void salesBillGolden()
    {
        // a shop with a line attribute: QT stands in its place (a hidden column moves to the end)
        PubVar::Flags().LineAttrColumn = 1;
        TQorExGrid g;
        TradeGrid::SetupDocLines(g, true, false, {"ML_ID", "PID", "InFJ", "IsDJXS"});
        // Fills row r by column name, in the order of cols; value(i) gives an empty string past
        // the end of a short list.
        auto line = [&](int r, QStringList v) {
            const QStringList cols{"ZC_ID", "ZC_MC", "GG",    "QT",  "DW",    "SL",  "YDJ",  "ZKB",
                                   "DJ",    "JE",    "SMEMO", "CKJ", "ML_ID", "PID", "InFJ", "IsDJXS"};
            for (int i = 0; i < cols.size(); ++i)
                g.SetCell(cols[i], r, v.value(i));
        };
        line(1, {"6901", "铅笔", "HB", "", "支", "2", "", "100", "25", "50", "x<y", "9.9", "3", "1", "1", ""});
        // blank check column: not a line, though other cells are filled
        line(2, {"6902", "橡皮", "  ", "", "块", "1", "3", "100", "3", "3", "", "", "5", "1", "0", ""});
        // JE of rows 1 and 3 adds up to the header's LinesTotal, 50 + 50 = 100; the 3 of row 2 is
        // not part of it.
        line(3, {"", "纸", "A4", "", "包", "1", "50", "100", "50", "50", "plain", "", "4", "1", "0", "1"});
        const QString packet = Build(Layout::SalesBill, salesHeader(), g, "CKJ,InFJ");

        QFile f(QFINDTESTDATA("golden/xsd_packet.xml"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Only the file's text is trimmed, so a final newline there does no harm, while stray
        // white space around the packet itself still fails.
        const QString golden = QString::fromUtf8(f.readAll()).trimmed();
        if (packet != golden) { // the first difference, readable
            int i = 0;
            // Stops at the first differing character or at the end of the shorter text, so the two
            // 80-character slices compared below can never be equal.
            while (i < packet.size() && i < golden.size() && packet[i] == golden[i])
                ++i;
            QCOMPARE(packet.mid(i, 80), golden.mid(i, 80));
        }
        QCOMPARE(packet, golden);
        PubVar::Flags().LineAttrColumn = 0;
    }

    void otherLayouts()
    {
        // One header is altered step by step for three layouts; what an earlier block sets, such
        // as Delivery, is still there for the later ones.
        Header h = salesHeader();
        h.Stem = "XD20140808";
        h.MC = "销售订单";
        h.LinesTotal = 100;
        h.OrderAmount = 90;
        h.Paid = 20;
        h.OddAmount = 0;
        h.OrderNo = "执行中";
        const QString order = HeaderRecord(Layout::SalesOrder, h);
        QVERIFY(order.contains("<JSZH>1</JSZH><JE>100.00</JE><DHJE>90.00</DHJE><DDBH>执行中</DDBH><JEF>20.00</JEF>"
                               "<BDQK>0.00</BDQK><ZDZK>100.00</ZDZK><JEZK>0.00</JEZK><FX>1</FX></REC>"));
        // RYC is also the start of RYCID, so this one search rules out both delivery tags.
        QVERIFY(!order.contains("RYC") && !order.contains("YSYFJE"));

        h.OrderNo = "XD2014080800001";
        h.Delivery = "老王";
        h.DeliveryId = 4;
        const QString fromOrder = HeaderRecord(Layout::SalesFromOrder, h);
        QVERIFY(fromOrder.contains("<RYBID>2</RYBID><RYC>老王</RYC><RYCID>4</RYCID><JSZH>"));
        // Here DDBH comes last, after FX, whereas the sales order has it between DHJE and JEF.
        QVERIFY(fromOrder.endsWith("<FX>1</FX><DDBH>XD2014080800001</DDBH></REC>"));

        h.Sign = -1;
        const QString purchase = HeaderRecord(Layout::PurchaseBill, h);
        // Delivery and OrderNo are still filled from the block above, yet JSZH follows RYBID
        // directly and nothing follows FX: this layout writes neither there.
        QVERIFY(purchase.contains("<RYBID>2</RYBID><JSZH>1</JSZH>"));
        QVERIFY(purchase.endsWith("<JEZK>0.00</JEZK><FX>-1</FX></REC>"));
    }

    // The attribute dialog's OK on the way in (no stock lists): entries, quantity and flag of the line.
    void lineAttributes()
    {
        PubVar::Flags().LineAttrColumn = 1;
        QStringList tips;
        SetTipObserver([&](const QString &text, const QString &) { tips << text; });
        // The observer holds a reference to the local tips, so it must be removed before tips goes
        // away, also when a failed check returns early.
        auto restore = qScopeGuard([] { SetTipObserver({}); });
        TQorExGrid line;
        TradeGrid::SetupDocLines(line, true, false, {"ML_ID", "PID", "InFJ"});
        line.SetCell("GG", 1, "标准");
        line.SetCell("SL", 1, "1");
        line.SetCell("YDJ", 1, "10");
        line.SetCell("InFJ", 1, "0");
        line.FocusCell(line.IndexOfColName("YDJ"), 1);
        TInputXLHDengForm &d = TInputXLHDengForm::Instance();

        // serials: duplicates ignoring case are refused, a blank-holding one is quoted
        d.EditLineAttributes(1, 5, 1, "", 1, &line);
        d.QorExGrid1->SetCell("XLH", 1, "A1");
        d.QorExGrid1->SetCell("XLH", 2, "B2");
        d.QorExGrid1->SetCell("XLH", 3, "a1");
        QVERIFY(!d.BitBtn1Click());
        QCOMPARE(tips, QStringList{"序列号有重复的,请检查"});
        d.QorExGrid1->SetCell("XLH", 3, "X 1");
        QVERIFY(d.BitBtn1Click());
        // Entries are joined by commas and the attribute kind comes last, here 1 for serials. The
        // three serials also raise SL from 1 to 3.
        QCOMPARE(line.GetCell("QT", 1), QString("A1,B2,\"X 1\",1"));
        QCOMPARE(line.GetCell("SL", 1), QString("3"));
        QCOMPARE(line.GetCell("InFJ", 1), QString("2"));
        // reopened, the text loads back into three rows
        d.EditLineAttributes(1, 5, 1, line.GetCell("QT", 1), 1, &line);
        // The quotes belong to the stored text only; loading takes them off again.
        QCOMPARE(d.QorExGrid1->GetCell("XLH", 3), QString("X 1"));
        // all rows cleared: QT empty, quantity and flag kept
        d.QorExGrid1->ClearRows();
        QVERIFY(d.BitBtn1Click());
        QCOMPARE(line.GetCell("QT", 1), QString());
        QCOMPARE(line.GetCell("SL", 1), QString("3"));

        // colour and size: a blank quantity counts 1, the sizes of a type
        PubVar::Flags().LineAttrColumn = 2;
        d.EditLineAttributes(2, 5, 1, "", 1, &line);
        QCOMPARE(d.Pages->currentIndex(), 1);
        d.QorExGrid2->SetCell("YS", 1, "红色");
        d.QorExGrid2->SetCell("CM", 1, "XL");
        d.QorExGrid2->SetCell("SL", 1, "2");
        d.QorExGrid2->SetCell("YS", 2, "红色");
        d.QorExGrid2->SetCell("CM", 2, "M");
        QVERIFY(d.BitBtn1Click());
        // Character 96, the backtick, separates colour, size and quantity within one entry; commas
        // separate the entries.
        const QChar g(96);
        QCOMPARE(line.GetCell("QT", 1), QString("红色") + g + "XL" + g + "2," + "红色" + g + "M" + g + "1,2");
        // 2 from the first row plus 1 for the blank quantity of the second.
        QCOMPARE(line.GetCell("SL", 1), QString("3"));
        // Drops the serial refusal collected earlier, so the comparison below sees only the new
        // tip.
        tips.clear();
        d.EditLineAttributes(2, 5, 1, "", 1, &line);
        d.QorExGrid2->SetCell("YS", 1, "白色");
        QVERIFY(!d.BitBtn1Click());
        QCOMPARE(tips, QStringList{"颜色尺码必须同时选择!"});
        QCOMPARE(TInputXLHDengForm::SizesOfType(3).value(1), QString("10.5cm"));
        QCOMPARE(TInputXLHDengForm::SizesOfType(7).size(), 42);
        QCOMPARE(AttrKindOf("B1`2024-01-05`2026-01-05`3,3"), 3);
        d.close();
        // d refers to the shared instance, so its last use has to come before this call.
        TInputXLHDengForm::Destroy();
        PubVar::Flags().LineAttrColumn = 0;
    }

    // What the clerk is shown for each reply: nothing for a new number, the server's own words
    // without the reply's seal for a refusal, the submit error for a reply without a good seal.
    void replyTest_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("shown");
        const QString good = "XS2014080800001";
        // A well-formed reply is the checksum of the text in hex, followed by the text itself.
        const auto sealed = [](const QString &t) { return WebCrcHexUtf8(t) + t; };
        QTest::newRow("accepted") << sealed(good) << int(Reply::Accepted) << QString();
        // The seal is good, but the number starts with XS20140807 and not with the stem
        // XS20140808, so it is treated as a refusal and shown as it stands.
        QTest::newRow("other day") << sealed("XS2014080700003") << int(Reply::Refused) << "XS2014080700003";
        QTest::newRow("server text") << sealed("库存不足") << int(Reply::Refused) << "库存不足";
        QTest::newRow("cash quantity") << sealed("错误:项目【洗车】的收现数量错误") << int(Reply::Refused)
                                       << "错误:项目【洗车】的收现数量错误";
        QTest::newRow("card balance") << sealed("错误:项目【储值】的卡内余额不足") << int(Reply::Refused)
                                      << "错误:项目【储值】的卡内余额不足";
        QTest::newRow("bad seal") << ("00000000" + good) << int(Reply::BadSeal) << "数据提交错误！";
        QTest::newRow("empty") << QString() << int(Reply::BadSeal) << "数据提交错误！";
        QTest::newRow("short") << QString("1234") << int(Reply::BadSeal) << "数据提交错误！";
    }
    void replyTest()
    {
        QFETCH(QString, reply);
        QFETCH(int, expected);
        QFETCH(QString, shown);
        QString number;
        QCOMPARE(int(CheckReply(reply, "XS20140808", number)), expected);
        // The number is compared for accepted replies only; for the others the test expects
        // nothing of it.
        if (expected == int(Reply::Accepted))
            QCOMPARE(number, QString("XS2014080800001"));
        DialogScript dialogs;
        // Answers the message box with OK, so that ReplyAccepted can return without a user.
        dialogs.always("", Dialogs::IdOk);
        QCOMPARE(ReplyAccepted(reply, "XS20140808", number), expected == int(Reply::Accepted));
        // Compares the whole list: an accepted reply must open no dialog, any other exactly one,
        // recorded as caption, bar and text.
        QCOMPARE(dialogs.seen(), shown.isEmpty() ? QStringList() : QStringList{"消息|" + shown});
    }
};

// The Q_OBJECT class is declared in a .cpp, so the moc output has to be included after it.
QUELBO_TEST_MAIN(TestDocPacket)
#include "test_docpacket.moc"
