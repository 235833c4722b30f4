// Document packet: the sales bill byte for byte against a hand-written text, the other header
// layouts, and the reply test.
#include "docpacket.h"
#include "pubfununit.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "tradegrid.h"

#include <QFile>
#include <QtTest>

using namespace DocPacket;

namespace {
DocPacket::Header salesHeader()
{
    Header h;
    h.Stem = "XS20140808";
    h.MC = "货品销售单";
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
    h.Discount = AmountOr("", 100);
    h.OddAmount = AmountOr("5", 0);
    h.Sign = 1;
    return h;
}
} // namespace

class TestDocPacket : public QObject
{
    Q_OBJECT
private slots:
    void salesBillGolden()
    {
        PubVar::Flags().LineAttrColumn = 0;
        TQorExGrid g;
        TradeGrid::SetupDocLines(g, true, false, {"ML_ID", "PID", "InFJ", "IsDJXS"});
        auto line = [&](int r, QStringList v) {
            const QStringList cols{"ZC_ID", "ZC_MC", "GG",    "QT",  "DW",    "SL",  "YDJ",  "ZKB",
                                   "DJ",    "JE",    "SMEMO", "CKJ", "ML_ID", "PID", "InFJ", "IsDJXS"};
            for (int i = 0; i < cols.size(); ++i)
                g.SetCell(cols[i], r, v.value(i));
        };
        line(1, {"6901", "铅笔", "HB", "", "支", "2", "", "100", "25", "50", "x<y", "9.9", "3", "1", "1", ""});
        // blank check column: not a line, though other cells are filled
        line(2, {"6902", "橡皮", "  ", "", "块", "1", "3", "100", "3", "3", "", "", "5", "1", "0", ""});
        line(3, {"", "纸", "A4", "", "包", "1", "50", "100", "50", "50", "plain", "", "4", "1", "0", "1"});
        const QString packet = Build(Layout::SalesBill, salesHeader(), g, "CKJ,InFJ");

        QFile f(QFINDTESTDATA("golden/xsd_packet.xml"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(packet, QString::fromUtf8(f.readAll()).trimmed());
    }

    void otherLayouts()
    {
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
        QVERIFY(!order.contains("RYC") && !order.contains("YSYFJE"));

        h.OrderNo = "XD2014080800001";
        h.Delivery = "老王";
        h.DeliveryId = 4;
        const QString fromOrder = HeaderRecord(Layout::SalesFromOrder, h);
        QVERIFY(fromOrder.contains("<RYBID>2</RYBID><RYC>老王</RYC><RYCID>4</RYCID><JSZH>"));
        QVERIFY(fromOrder.endsWith("<FX>1</FX><DDBH>XD2014080800001</DDBH></REC>"));

        h.Sign = -1;
        const QString purchase = HeaderRecord(Layout::PurchaseBill, h);
        QVERIFY(purchase.contains("<RYBID>2</RYBID><JSZH>1</JSZH>"));
        QVERIFY(purchase.endsWith("<JEZK>0.00</JEZK><FX>-1</FX></REC>"));
    }

    void replyTest_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("expected");
        const QString good = "XS2014080800001";
        QTest::newRow("accepted") << (WebCrcHex(good) + good) << int(Reply::Accepted);
        QTest::newRow("other day") << (WebCrcHex(QString("XS2014080700003")) + "XS2014080700003")
                                   << int(Reply::Refused);
        QTest::newRow("server text") << (WebCrcHex(QString("库存不足")) + "库存不足") << int(Reply::Refused);
        QTest::newRow("bad seal") << ("00000000" + good) << int(Reply::BadSeal);
        QTest::newRow("empty") << QString() << int(Reply::BadSeal);
        QTest::newRow("short") << QString("1234") << int(Reply::BadSeal);
    }
    void replyTest()
    {
        QFETCH(QString, reply);
        QFETCH(int, expected);
        QString number;
        QCOMPARE(int(CheckReply(reply, "XS20140808", number)), expected);
        if (expected == int(Reply::Accepted))
            QCOMPARE(number, QString("XS2014080800001"));
    }
};

QTEST_MAIN(TestDocPacket)
#include "test_docpacket.moc"
