// The cash documents' steps without a form, against the demo shop: SQL texts as sent, the save's
// checks, account find-or-create, packets posted and read back.
#include "cashkinds.h"
#include "cashsql.h"
#include "cashsteps.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "docpacket.h"
#include "gridrows.h"
#include "httpcomm.h"
#include "pageregistry.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "stockcashpages.h"
#include "testsupport.h"
#include "tradegrid.h"

#include "testmain.h"
#include <QDate>
#include <QUuid>
#include <QTest>

namespace {
// Gives an upper-case GUID without braces. As the default argument of post it is evaluated anew on
// each call, so two posts never share an id unless a caller passes one on purpose.
QString guid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Posts Kind's packet of the lines in Grid; the reply as received (unsealed when sealed well).
QString post(const CashKind &Kind, CashSteps::Header h, TQorExGrid &Grid, const QString &Pguid = guid())
{
    // The stem is the kind's prefix followed by today's date, as in SK20250101 for a receipt. It
    // replaces any stem the test set earlier, and CheckReply gets the same stem to read the reply
    // against.
    h.Stem = Kind.Frame.Prefix + today();
    h.Date = today().toInt();
    QString reply;
    PostCashDocument(Kind.Frame.UrlFX, CashSteps::Packet(Kind, h, Grid), Pguid, reply);
    QString number;
    DocPacket::CheckReply(reply, h.Stem, number);
    return number;
}

// Columns and texts pair up by index. The loop runs over cols, so texts must be at least as long;
// two empty lists leave the grid untouched.
void fill(TQorExGrid &g, int row, const QStringList &cols, const QStringList &texts)
{
    for (int i = 0; i < cols.size(); ++i)
        g.SetCell(cols[i], row, texts[i]);
}
} // namespace

// Qt Test runs the private slots one by one, with init before and cleanup after each, and for
// checks around each data row. A slot ending in _data supplies the rows of the slot it is named
// after.
class TestCashSteps : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        PageRegistry::Clear();
        RegisterStockCashPages();
        // The account list is global, so accounts loaded by one test would otherwise still be
        // there to name accounts in the next.
        PubVar::AccountList().clear();
    }
    void cleanup() { PageRegistry::DestroyForms(); }

    // The texts of one kind as the forms send them, typed values quoted.
    void sqlTexts()
    {
        const CashKind &sk = CashKindOf(QStringLiteral("SK"));
        // One existence test guards all three inserts, so running the text again adds no
        // duplicates, and a single SK category already present is enough to skip the whole
        // seeding.
        QCOMPARE(CashSql::SeedCategories(sk),
                 QStringLiteral("IF NOT EXISTS(SELECT * FROM ML_XJYHLB WHERE LX='SK') BEGIN INSERT ML_XJYHLB(MC,LX) "
                                "VALUES('销售收款','SK') INSERT ML_XJYHLB(MC,LX) VALUES('进货退货收款','SK') INSERT "
                                "ML_XJYHLB(MC,LX) VALUES('售后收款','SK') END"));
        // Typed text must match literally inside LIKE: the quote is doubled and the percent sign
        // is bracketed, so x'% becomes x''[%] between the two real wildcards.
        QCOMPARE(CashSql::CategoryLookup(QStringLiteral("x'%"), QStringLiteral("FY")),
                 QStringLiteral("SELECT TOP 20 ID,MC FROM ML_XJYHLB WHERE (MC LIKE '%x''[%]%' OR PY LIKE '%x''[%]%') "
                                "AND LX='FY'"));
        // Both branches end in a select of one id, so the caller reads a scalar the same way
        // whether the account was found or has just been inserted. The name is compared with =, so
        // only its quote needs escaping.
        QCOMPARE(
            CashSql::FindOrCreateAccount(QStringLiteral("O'Neil银行")),
            QStringLiteral("IF EXISTS(SELECT * FROM ML_JSZH WHERE MC='O''Neil银行') SELECT ID FROM ML_JSZH WHERE "
                           "MC='O''Neil银行' ELSE BEGIN INSERT ML_JSZH(MC) VALUES('O''Neil银行') SELECT @@IDENTITY "
                           "END"));
        // Dates are yyyymmdd integers and BETWEEN includes both ends. The one typed text is
        // searched in three columns, and its quote has to be doubled in each of them.
        QCOMPARE(
            CashSql::List(CashKindOf(QStringLiteral("YH")), 20240101, 20241231, QStringLiteral("a'b")),
            QStringLiteral("SELECT RQA,DJID,RYD,JE,RYB,ZY,Enabled FROM DANJU WHERE DJID LIKE 'YH%' AND RQA BETWEEN "
                           "20240101 AND 20241231 AND (RYB LIKE '%a''b%' OR DJID LIKE '%a''b%' OR RYD LIKE "
                           "'%a''b%') ORDER BY RQA DESC,CreateDT DESC"));
        QCOMPARE(CashSql::Lines(CashKindOf(QStringLiteral("FY")), QStringLiteral("FY2024010100001")),
                 QStringLiteral("SELECT LBMC,CZFS,YSYF,JE,BZ FROM XJYHMX WHERE DJID='FY2024010100001'"));
        QCOMPARE(CashSql::ViewHeader(CashKindOf(QStringLiteral("FK")), QStringLiteral("FK1")),
                 QStringLiteral("SELECT RYA,RYAID,RYB,RQA,ZY,JEZK,Enabled FROM DANJU WHERE DJID='FK1'"));
    }

    // Each refusal of the save's checks, in the order the save tries them.
    void checks_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("cols");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("partner");
        QTest::addColumn<QString>("tip");
        const QString p = QStringLiteral("深圳数码批发");
        // The lines are empty here too, yet the tip is about the partner, which shows that the
        // partner is tested before the lines. The next row gives a partner and so gets as far as
        // the lines.
        QTest::newRow("no partner") << "SK" << QStringList{} << QStringList{} << ""
                                    << "请输入客户名称";
        QTest::newRow("payment no line") << "FK" << QStringList{} << QStringList{} << p << "请输入付款数据";
        QTest::newRow("receipt no category")
            << "SK" << QStringList{"RZMC", "JE"} << QStringList{"现金", "1"} << p << "请将收款类型或金额输入完整!";
        QTest::newRow("receipt complete")
            << "SK" << QStringList{"LBMC", "RZMC", "JE"} << QStringList{"销售收款", "现金", "1"} << p << "";
        // A paid amount (JE) of 30 calls for an account. The next row has the same due amount
        // (YSYF) but nothing paid, and passes without one.
        QTest::newRow("expense paid without account")
            << "FY" << QStringList{"LBMC", "YSYF", "JE"} << QStringList{"运费", "30", "30"} << p
            << "请将类型,金额输入完整,若有实付金额还必须输入对应帐户!";
        QTest::newRow("expense unpaid without account")
            << "FY" << QStringList{"LBMC", "YSYF"} << QStringList{"运费", "30"} << p << "";
        // Account and received amount are both present; the missing due amount alone causes the
        // refusal.
        QTest::newRow("income without due")
            << "SR" << QStringList{"LBMC", "RZMC", "JE"} << QStringList{"利息收入", "现金", "5"} << p
            << "请将类型,金额输入完整,若有实收金额还必须输入对应帐户!";
        QTest::newRow("transfer no department") << "YH" << QStringList{} << QStringList{} << ""
                                                << "请输入单位部门";
        QTest::newRow("transfer no out") << "YH" << QStringList{"RZMC", "JE"} << QStringList{"现金", "5"} << p
                                         << "请将数据输入完整!";
        // ABC and " abc" count as the same account, so the comparison must ignore both case and
        // surrounding blanks.
        QTest::newRow("transfer same, other case") << "YH" << QStringList{"CZMC", "RZMC", "JE"}
                                                   << QStringList{"ABC", " abc", "5"} << p << "出入帐方式不能相同!";
        QTest::newRow("transfer fine") << "YH" << QStringList{"CZMC", "RZMC", "JE"}
                                       << QStringList{"现金", "工商银行", "500"} << p << "";
    }
    void checks()
    {
        QFETCH(QString, prefix);
        QFETCH(QStringList, cols);
        QFETCH(QStringList, texts);
        QFETCH(QString, partner);
        QFETCH(QString, tip);
        const CashKind &k = CashKindOf(prefix);
        TQorExGrid g;
        CashSteps::SetupLineGrid(k, g);
        // Row 3 is used with rows 1 and 2 left blank, so FilledLines has to find entries by
        // content and not stop at the first empty row.
        fill(g, 3, cols, texts);
        const CashSteps::Refusal r =
            CashSteps::CheckEntry(k, partner, QStringLiteral("王小明"), CashSteps::FilledLines(k, g));
        QCOMPARE(r.Tip, tip);
        // A refusal converts to true exactly when it carries a tip, so an empty expected tip
        // stands for an entry that may be saved.
        QCOMPARE(bool(r), !tip.isEmpty());
    }

    // A receipt with a picked and a typed account: the typed one created once (a second line of the
    // same name gets its id), the packet's totals, the lines read back under their names.
    void receiptPostedAndReadBack()
    {
        TempRoot root;
        DemoShopSession s;
        QVERIFY2(s.ok(), qPrintable(s.error()));
        ShellHooks::LoadAccounts();
        const CashKind &k = CashKindOf(QStringLiteral("SK"));
        QVERIFY(DataForm->ExecSql(CashSql::SeedCategories(k)));
        // The category id is read back from the table, as the lines must carry the id this
        // database gave it.
        const QString lb =
            s.shopRows(QStringLiteral("SELECT ID FROM ML_XJYHLB WHERE MC='销售收款' AND LX='SK'")).value(0);
        QVERIFY(!lb.isEmpty());
        TQorExGrid g;
        CashSteps::SetupLineGrid(k, g);
        const QStringList cols{"LBMC", "RZMC", "JE", "LBID", "RZFS"};
        // The three lines differ in RZFS: a picked account with id 1, an empty id and a "0". The
        // last two both count as not yet resolved.
        fill(g, 1, cols, {"销售收款", "现金", "100.00", lb, "1"});
        fill(g, 2, cols, {"销售收款", "O'Neil银行", "50.50", lb, ""});
        fill(g, 3, cols, {"销售收款", "O'Neil银行", "1", lb, "0"});
        QString failed;
        bool created = false;
        int asked = 0;
        QVERIFY(CashSteps::ResolveAccounts(
            k, g,
            [&](const QString &name) {
                ++asked;
                return DataForm->QueryScalar(CashSql::FindOrCreateAccount(name));
            },
            failed, created));
        QCOMPARE(asked, 1);
        QVERIFY(created);
        const QString id = s.shopRows(QStringLiteral("SELECT ID FROM ML_JSZH WHERE MC='O''Neil银行'")).value(0);
        QCOMPARE(g.GetCell(QStringLiteral("RZFS"), 2), id);
        QCOMPARE(g.GetCell(QStringLiteral("RZFS"), 3), id);
        QCOMPARE(g.GetCell(QStringLiteral("RZFS"), 1), QStringLiteral("1"));

        CashSteps::Header h = CashSteps::HeaderFromGrid(k, g);
        // 100.00 + 50.50 + 1 = 151.5, summed from the JE cells.
        QCOMPARE(h.Amount, 151.5);
        h.Partner = QStringLiteral("O'Neil");
        // The id 0 matches the RYAID of the owed document inserted below, whose 152 equals 151.5
        // received plus 0.5 discount.
        h.PartnerId = 0;
        h.Staff = QStringLiteral("王小明");
        h.Discount = 0.5;
        h.Memo = CashSteps::DefaultMemo(k, h.Partner, QString());
        // what is owed, which the receipt and its odd-amount discount settle
        s.shopRows(QStringLiteral("INSERT INTO DANJU(DJID,RYAID,YSYFJE,JEF,FX,Enabled) "
                                  "VALUES('XS2000010100001',0,152,0,1,1)"));
        const QString number = post(k, h, g);
        QVERIFY2(number.startsWith(QStringLiteral("SK") + today()), qPrintable(number));
        // Cells of a row come back joined by tabs. The quote in the partner's name must survive
        // both the packet and the stored memo, and FX is 1 for money coming in.
        QCOMPARE(s.shopRows(QStringLiteral("SELECT RYA,JEF,JEZK,FX,ZY FROM DANJU WHERE DJID='%1'").arg(number)),
                 QStringList{QStringLiteral("O'Neil\t151.5\t0.5\t1\t收到【O'Neil】的款项")});
        QCOMPARE(s.shopRows(QStringLiteral("SELECT count(*) FROM XJYHMX WHERE DJID='%1' AND RZFS=%2").arg(number, id)),
                 QStringList{QStringLiteral("2")});

        // reloaded lines name the new account once the account list is loaded again
        ShellHooks::LoadAccounts();
        // A fresh grid makes sure the names come from the stored ids through NameAccounts, and not
        // from cells filled before the post.
        TQorExGrid back;
        CashSteps::SetupLineGrid(k, back);
        QVERIFY(TradeGrid::LoadRows(back, CashSql::Lines(k, number)));
        CashSteps::NameAccounts(k, back);
        QCOMPARE(back.GetCell(QStringLiteral("RZMC"), 1), QStringLiteral("现金"));
        QCOMPARE(back.GetCell(QStringLiteral("RZMC"), 2), QStringLiteral("O'Neil银行"));
        QCOMPARE(back.GetSumText(QStringLiteral("JE")).toDouble(), 151.5);
    }

    // A name the server cannot resolve stops the save: no line goes without its account.
    void unresolvedAccountStops()
    {
        const CashKind &k = CashKindOf(QStringLiteral("SR"));
        TQorExGrid g;
        CashSteps::SetupLineGrid(k, g);
        fill(g, 1, {"LBMC", "RZMC", "YSYF", "JE"}, {"利息收入", "甲", "5", "5"});
        fill(g, 2, {"LBMC", "RZMC", "YSYF", "JE"}, {"利息收入", "乙", "5", "5"});
        QString failed;
        bool created = true;
        // The resolver knows only the first name and returns an empty string for the second, which
        // counts as failure.
        QVERIFY(!CashSteps::ResolveAccounts(
            k, g, [](const QString &name) { return name == QStringLiteral("甲") ? QStringLiteral("7") : QString(); },
            failed, created));
        QCOMPARE(failed, QStringLiteral("乙"));
        // Ids are written line by line, so the first line keeps its 7 even though the call as a
        // whole fails.
        QCOMPARE(g.GetCell(QStringLiteral("RZFS"), 1), QStringLiteral("7"));
    }

    // An expense, a payment and a transfer as the forms pack them: header fields in each kind's
    // order, the account name columns left out.
    void packetsOfEachKind()
    {
        TempRoot root;
        DemoShopSession s;
        QVERIFY2(s.ok(), qPrintable(s.error()));
        const CashKind &fy = CashKindOf(QStringLiteral("FY"));
        TQorExGrid g;
        CashSteps::SetupLineGrid(fy, g);
        fill(g, 1, {"LBMC", "CZMC", "YSYF", "JE", "LBID", "CZFS"}, {"运费", "现金", "30", "30", "0", "1"});
        CashSteps::Header h = CashSteps::HeaderFromGrid(fy, g);
        h.Stem = QStringLiteral("FY20250101");
        h.Partner = QStringLiteral("深圳数码批发");
        h.Date = 20250101;
        // Header amounts are formatted with two decimals, 30 becoming 30.00, while line cells go
        // out as typed. FX is -1 because an expense pays money out.
        QCOMPARE(CashSteps::HeaderRecord(fy, h).contains(
                     QStringLiteral("<YSYFJE>30.00</YSYFJE><JEF>30.00</JEF><FX>-1</FX>")),
                 true);
        const QString packet = CashSteps::Packet(fy, h, g);
        QVERIFY(!packet.contains(QStringLiteral("CZMC")));
        // An empty cell such as BZ is still sent as an empty element, and the account travels only
        // as its id in CZFS.
        QVERIFY(packet.contains(QStringLiteral("<REC><EDITFS>E</EDITFS><LBMC>运费</LBMC><BZ></BZ><YSYF>30</YSYF>"
                                               "<JE>30</JE><LBID>0</LBID><CZFS>1</CZFS></REC>")));
        const QString number = post(fy, h, g);
        QVERIFY2(number.startsWith(QStringLiteral("FY")), qPrintable(number));
        QCOMPARE(s.shopRows(QStringLiteral("SELECT YSYFJE,JEF,FX FROM DANJU WHERE DJID='%1'").arg(number)),
                 QStringList{QStringLiteral("30\t30\t-1")});

        const CashKind &yh = CashKindOf(QStringLiteral("YH"));
        TQorExGrid t;
        CashSteps::SetupLineGrid(yh, t);
        // A transfer line names two accounts: money leaves account 1 (CZFS) and enters account 3
        // (RZFS).
        fill(t, 1, {"CZMC", "RZMC", "JE", "CZFS", "RZFS"}, {"现金", "工商银行", "500", "1", "3"});
        CashSteps::Header th = CashSteps::HeaderFromGrid(yh, t);
        th.Partner = QStringLiteral("销售部");
        th.PartnerId = 2;
        const QString packetYH = CashSteps::Packet(yh, th, t);
        // For a transfer the header's partner is the department, so it is written as RYD and
        // RYDID.
        QVERIFY(packetYH.contains(QStringLiteral("<MC>现金银行单</MC><RYD>销售部</RYD><RYDID>2</RYDID>")));
        QVERIFY(packetYH.contains(QStringLiteral("<JE>500</JE><BZ></BZ><RZFS>3</RZFS><CZFS>1</CZFS></REC>")));
        const QString yhNumber = post(yh, th, t);
        QVERIFY2(yhNumber.startsWith(QStringLiteral("YH")), qPrintable(yhNumber));
        QCOMPARE(s.shopRows(QStringLiteral("SELECT CZFS,RZFS,JE FROM XJYHMX WHERE DJID='%1'").arg(yhNumber)),
                 QStringList{QStringLiteral("1\t3\t500")});
        QCOMPARE(s.shopRows(QStringLiteral("SELECT RYDID,JE FROM DANJU WHERE DJID='%1'").arg(yhNumber)),
                 QStringList{QStringLiteral("2\t500")});
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in this source
// file and not in a header.
QUELBO_TEST_MAIN(TestCashSteps)
#include "test_cashsteps.moc"
