// Stock-takes (LX=76/75), opening balances (LX=72) and the stock report's procedures against the
// in-process demo shop: numbering, book quantities, scope changes that keep counts, refusals that
// store nothing (sealed or not as the form needs), and the report's rows, pages, hiding and totals.
#include "gbk.h"
#include "pubvarunit.h"
#include "shopserver.h"
#include "standin.h"
#include "standintestutil.h"
#include "testsupport.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QDate>
#include <QTest>
#include <QUuid>

using namespace StandinTest;
using PubVar::XmlField;
using PubVar::XmlFieldFloat;
using PubVar::XmlFieldInt;

// One demo shop, started in initTestCase, serves every test here, and the database keeps what
// earlier tests wrote. Qt Test runs the slots in declaration order and several rely on that: the
// first stock-take of today must get 00001, goods 11's opening line must be gone before
// openingAttributes looks up branch 7's line, and the accounts page must be closed last. Requests
// go over HTTP through post() or postLx(); the results are then read straight from the engine with
// rows() and one().
class TestStockTake : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempRoot> m_root;
    // Declared after m_root, so it is destroyed first: the servers are gone before the root they
    // were started under.
    std::unique_ptr<Standin::Servers> m_servers;
    int m_port = 0;
    QString m_token;

    // Gives one string per row, fields joined with '|' and NULL written as "null", so an empty
    // string and a NULL stay distinct in the comparisons. The rows of several result sets run
    // together, so the caller cannot tell an empty set from no set.
    QStringList rows(const QString &sql)
    {
        QStringList out;
        m_servers->shop().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.exec(sql);
            // A failed statement becomes a row of its own, so a comparison fails with the engine's
            // message in view and an isEmpty() check fails too.
            if (!r.ok)
                out << QStringLiteral("ERROR: ") + r.error;
            for (const tsql::ResultSet &s : r.sets)
                for (const QVariantList &row : s.rows) {
                    QStringList f;
                    for (const QVariant &v : row)
                        f << (v.isNull() ? QStringLiteral("null") : v.toString());
                    out << f.join(u'|');
                }
        });
        return out;
    }
    QString one(const QString &sql) { return rows(sql).value(0); }
    // Seeding with fixed ids, past the dialect's identity rule.
    void seed(const QString &sqlite)
    {
        // QVERIFY2 returns from the lambda, not from the calling test: a bad seed is recorded as a
        // failure, but the caller runs on.
        m_servers->shop().withEngine([&](tsql::Engine &e) { QVERIFY2(e.execNative(sqlite).ok, qPrintable(sqlite)); });
    }

    // Builds the LX=76 packet. The number decides what it does: "PC" plus a date asks for a new
    // document, a full number changes the scope of that document. EDITFS is "E" in both cases.
    // goods is a comma-separated list of goods IDs, and a date of 0 means today.
    static QString scope(const QString &number, const QString &goods, const QString &tree, int branch = 1, int date = 0)
    {
        return QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC>") +
               XmlField(QStringLiteral("EDITFS"), QStringLiteral("E")) + XmlField(QStringLiteral("DJID"), number) +
               XmlField(QStringLiteral("ML_ID"), goods) + XmlField(QStringLiteral("ML_ML"), tree) +
               XmlField(QStringLiteral("MC"), QStringLiteral("货品盘存单")) +
               XmlField(QStringLiteral("ZY"), QStringLiteral("分店【总店】进行盘存")) +
               XmlFieldInt(QStringLiteral("RQA"), date ? date : today().toInt()) +
               XmlFieldInt(QStringLiteral("CKA"), branch) +
               XmlField(QStringLiteral("ZDR"), QStringLiteral("系统管理员")) +
               XmlField(QStringLiteral("ZDRID"), QStringLiteral("1")) +
               XmlField(QStringLiteral("RYB"), QStringLiteral("王小明")) + XmlFieldInt(QStringLiteral("RYBID"), 3) +
               XmlFieldInt(QStringLiteral("FX"), 0) + QStringLiteral("</REC></root>");
    }
    // The default PGUID is evaluated at each call, so a call without one is a new packet; a test
    // of a repeated packet must pass the same guid itself. The text is turned into GBK first and
    // the CRC prefix added to those bytes.
    Reply postLx(int lx, const QString &text, const QString &pguid = newGuid())
    {
        return post(m_port, QStringLiteral("SQLForm.aspx?LX=%1&FX=0&PGUID=%2").arg(lx).arg(pguid),
                    AddCrcPrefix(Gbk::encode(text)), m_token, lx != 72);
    }
    // Builds the LX=75 packet from tuples of line ID, counted quantity and memo. The ID is that of
    // the ZC_PC row, not of the goods, hence lineId(). The quantity is a double, so an emptied
    // count cannot be expressed here and the test for it writes its XML by hand.
    static QString counts(const QList<std::tuple<QString, double, QString>> &lines)
    {
        QString p = QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root>");
        for (const auto &[id, qty, memo] : lines)
            p += QStringLiteral("<REC>") + XmlField(QStringLiteral("ID"), id) +
                 XmlFieldFloat(QStringLiteral("SJKC"), qty) + XmlField(QStringLiteral("SMEMO"), memo) +
                 QStringLiteral("</REC>");
        return p + QStringLiteral("</root>");
    }
    // Finds the ZC_PC row for one goods item in a document; the result is empty when the item is
    // not in the document's scope.
    QString lineId(const QString &number, int goods)
    {
        return one(QStringLiteral("SELECT ID FROM ZC_PC WHERE DJID='%1' AND ML_ID=%2").arg(number).arg(goods));
    }

private slots:
    void initTestCase()
    {
        // The root has to exist before the servers are created and started.
        m_root = std::make_unique<TempRoot>();
        Standin::Options o;
        o.demo = true;
        m_servers = std::make_unique<Standin::Servers>(o);
        QString error;
        QVERIFY2(m_servers->start(&error), qPrintable(error));
        m_port = m_servers->shopPort();
        const Standin::DemoLogin admin = m_servers->demoLogins().first();
        // The second value of the login reply is the token that the later posts carry.
        m_token = shopLogin(m_port, admin.staffId, admin.serverPassword).value(1);
        QVERIFY(!m_token.isEmpty());
        // Branch 7 gives the opening tests a page of their own, QC0001000000007, whose stock
        // starts from nothing: the first opening line of 10 must give a stock of exactly 10.
        seed(QStringLiteral("INSERT INTO ML_CK(ID,PID,IsMJ,JGBM,MC,PY,Stop) VALUES(7,0,1,'07','七号店','QHD',0)"));
    }

    void stockTakeLifecycle()
    {
        // Kept for the whole test, because the repeated packet has to carry the PGUID of the first
        // one.
        const QString guid = newGuid();
        const Reply made =
            postLx(76, scope(QStringLiteral("PC") + today(), QStringLiteral("14,15"), QStringLiteral("3-2")), guid);
        QVERIFY(made.sealOk);
        // The server adds a five-digit sequence to the prefix it was sent. This holds as long as
        // no earlier test has made a stock-take for today.
        const QString number = QStringLiteral("PC") + today() + QStringLiteral("00001");
        QCOMPARE(made.text, number);
        // the same packet again under its PGUID: the stored number, no second document
        QCOMPARE(postLx(76, scope(QStringLiteral("PC") + today(), QStringLiteral("14,15"), QStringLiteral("3-2")), guid)
                     .text,
                 number);
        // The equal reply alone would not show that no second document was stored, so the
        // documents are counted as well.
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE DJID LIKE 'PC%'")), QStringLiteral("1"));
        QCOMPARE(one(QStringLiteral("SELECT IsOver,Enabled,CKA,RYB,RYBID FROM DANJU WHERE DJID='%1'").arg(number)),
                 QStringLiteral("0|1|1|王小明|3"));
        QCOMPARE(one(QStringLiteral("SELECT ML_ID,ML_ML FROM ZC_PC_ML WHERE DJID='%1'").arg(number)),
                 QStringLiteral("14,15|3-2"));
        // Creating the document also makes a line for each goods item in scope, with the book
        // quantity of that moment in ZMKC.
        QCOMPARE(rows(QStringLiteral("SELECT ML_ID,ZMKC FROM ZC_PC WHERE DJID='%1' ORDER BY ML_ID").arg(number)),
                 QStringList({QStringLiteral("14|20"), QStringLiteral("15|240")}));

        // a draft of the water's count, then a scope change: the water keeps its count
        QVERIFY(postLx(75, counts({{lineId(number, 15), 236, QStringLiteral("破损4瓶")}}), guid).sealOk);
        QVERIFY(postLx(76, scope(number, QStringLiteral("15,11"), QStringLiteral("3-3,1-3"))).sealOk);
        QCOMPARE(
            rows(QStringLiteral("SELECT ML_ID,ZMKC,SJKC,SMEMO FROM ZC_PC WHERE DJID='%1' ORDER BY ML_ID").arg(number)),
            QStringList({QStringLiteral("11|30|null|"), QStringLiteral("15|240|236|破损4瓶")}));
        // an uncounted line is NULL, not a count of 0; a count of 0 is stored, an emptied count is NULL again
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM ZC_PC WHERE DJID='%1' AND SJKC IS NULL").arg(number)),
                 QStringLiteral("1"));
        // The LX=75 posts reuse the guid already used for LX=76 and for the earlier draft, yet
        // each one takes effect: a repeated PGUID does not stop a later draft from being saved.
        QVERIFY(postLx(75, counts({{lineId(number, 11), 0, QString()}}), guid).sealOk);
        QCOMPARE(one(QStringLiteral("SELECT SJKC FROM ZC_PC WHERE ID=%1").arg(lineId(number, 11))),
                 QStringLiteral("0"));
        QVERIFY(postLx(75,
                       QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC><ID>%1</ID><SJKC></SJKC>"
                                      "<SMEMO></SMEMO></REC></root>")
                           .arg(lineId(number, 11)),
                       guid)
                    .sealOk);
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM ZC_PC WHERE ID=%1 AND SJKC IS NULL").arg(lineId(number, 11))),
                 QStringLiteral("1"));
        QCOMPARE(one(QStringLiteral("SELECT ML_ML FROM ZC_PC_ML WHERE DJID='%1'").arg(number)),
                 QStringLiteral("3-3,1-3"));
        QCOMPARE(one(QStringLiteral("SELECT RYB FROM DANJU WHERE DJID='%1'").arg(number)), QStringLiteral("王小明"));
        // a summary changed on the counts page survives a later scope change
        rows(QStringLiteral("UPDATE DANJU SET ZY='复盘' WHERE DJID='%1'").arg(number));
        // scope() sends its own fixed summary in ZY again, so the stored text surviving shows that
        // a scope change leaves ZY alone.
        QVERIFY(postLx(76, scope(number, QStringLiteral("15,11"), QStringLiteral("3-3,1-3"))).sealOk);
        QCOMPARE(one(QStringLiteral("SELECT ZY FROM DANJU WHERE DJID='%1'").arg(number)), QStringLiteral("复盘"));

        // all or none: one unknown line refuses the whole draft, unsealed
        const Reply bad = postLx(75, counts({{lineId(number, 15), 1, QString()}, {QStringLiteral("99999"), 1, {}}}));
        QVERIFY(!bad.sealOk);
        QCOMPARE(one(QStringLiteral("SELECT SJKC FROM ZC_PC WHERE ID=%1").arg(lineId(number, 15))),
                 QStringLiteral("236"));

        // finishing, as the form sends it, sets the stock to the count (the water 4 short; the
        // uncounted line moves nothing); a finished stock-take takes neither counts nor scope changes
        const double stockBefore = one(QStringLiteral("SELECT KC FROM ML_CKKC WHERE ML_ID=15 AND CKID=1")).toDouble();
        // Goods 11, the line whose count was emptied. Its stock must come out unchanged, where a
        // NULL taken as 0 would have cleared it.
        const QString water11 = one(QStringLiteral("SELECT KC FROM ML_CKKC WHERE ML_ID=11 AND CKID=1"));
        // Finishing is a plain UPDATE sent through LX=30; the stock moves as a consequence of
        // IsOver becoming 1. For goods 15 the move is count less book quantity, 236 - 240 = -4.
        QVERIFY(post(m_port, QStringLiteral("SQLForm.aspx?LX=30"),
                     AddCrcPrefix(Gbk::encode(QStringLiteral("UPDATE DANJU SET IsOver=1 WHERE DJID='%1'").arg(number))),
                     m_token)
                    .sealOk);
        QCOMPARE(one(QStringLiteral("SELECT KC FROM ML_CKKC WHERE ML_ID=15 AND CKID=1")).toDouble(), stockBefore - 4);
        QCOMPARE(one(QStringLiteral("SELECT KC FROM ML_CKKC WHERE ML_ID=11 AND CKID=1")), water11);
        const Reply late = postLx(75, counts({{lineId(number, 15), 1, QString()}}));
        QVERIFY(!late.sealOk);
        QCOMPARE(one(QStringLiteral("SELECT SJKC FROM ZC_PC WHERE ID=%1").arg(lineId(number, 15))),
                 QStringLiteral("236"));
        const Reply adjusted = postLx(76, scope(number, QStringLiteral("15"), QStringLiteral("3-3")));
        // Unlike the refused count above, this refusal comes back sealed, with the error as its
        // text. A good seal therefore does not mean success for LX=76; the text has to be checked.
        QVERIFY(adjusted.sealOk);
        QVERIFY(!adjusted.text.startsWith(number));
        QCOMPARE(adjusted.text, QStringLiteral("错误:盘存单已完成,不能增减修改货品!"));
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM ZC_PC WHERE DJID='%1'").arg(number)), QStringLiteral("2"));
    }

    void bookQuantityAtCutOff()
    {
        // the cut-off date counts movements up to it only: the opening rows are dated 0
        const Reply r = postLx(76, scope(QStringLiteral("PC20240101"), QStringLiteral("10"), QString(), 2, 20240101));
        // The reply's text is the new document's number, which the next query uses. The empty tree
        // in the packet is accepted, as the goods list alone gives the scope.
        QVERIFY(r.sealOk);
        QCOMPARE(one(QStringLiteral("SELECT ZMKC FROM ZC_PC WHERE DJID='%1'").arg(r.text)), QStringLiteral("2"));
        QCOMPARE(postLx(76, scope(QStringLiteral("PC") + today(), QStringLiteral("99999"), QString())).text,
                 QStringLiteral("错误:货品【99999】不存在"));
    }

    void openingGoods()
    {
        const QString head = QStringLiteral("1,%1,QC0001000000007,7,系统管理员,1;ML_ID,SL,YDJ,ZKB,DJ,JE");
        QVERIFY(postLx(72, head.arg(0) + QStringLiteral(";11,10.00,100.00,90,90.00,900.00,")).sealOk);
        // branch 2's page is open until finished; its stored page-1 number is the one looked for
        QCOMPARE(one(QStringLiteral("SELECT RQ,CKID,SL,DJ,CKJ,FX,Enabled FROM ZC_SF WHERE DJID='QC0001000000007' "
                                    "AND ML_ID=11")),
                 QStringLiteral("0|7|10|90|90|1|1"));
        // Saving the draft moves the stock at once, without waiting for the page to be finished.
        QCOMPARE(one(QStringLiteral("SELECT KC FROM ML_CKKC WHERE ML_ID=11 AND CKID=7")), QStringLiteral("10"));
        // again: one line, the new quantity; zero removes it
        QVERIFY(postLx(72, head.arg(0) + QStringLiteral(";11,12.00,100.00,90,90.00,1080.00,")).sealOk);
        // Replaced, not added: the sum is 12, where a second line would give a count of 2 and a
        // sum of 22.
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*),SUM(SL) FROM ZC_SF WHERE DJID='QC0001000000007' AND ML_ID=11")),
                 QStringLiteral("1|12"));
        // Also clears the page for openingAttributes, whose subquery finds the line by DJID alone
        // and needs a single one there.
        QVERIFY(postLx(72, head.arg(0) + QStringLiteral(";11,0.00,0.00,100,0.00,0.00,")).sealOk);
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE DJID='QC0001000000007' AND ML_ID=11")),
                 QStringLiteral("0"));
    }

    void openingAttributes()
    {
        // The seventh field holds the serial numbers, split by '^'. Two are sent for a quantity of
        // 2; the closing 1 is not stored as a serial number.
        const QString text = QStringLiteral("1,0,QC0001000000007,7,系统管理员,1;ML_ID,SL,YDJ,ZKB,DJ,JE;"
                                            "10,2.00,4200.00,100,4200.00,8400.00,SN7A^SN7B^1");
        QVERIFY(postLx(72, text).sealOk);
        QCOMPARE(rows(QStringLiteral("SELECT XLH FROM ZC_SF_XLH WHERE SFID=(SELECT ID FROM ZC_SF WHERE "
                                     "DJID='QC0001000000007') ORDER BY XLH")),
                 QStringList({QStringLiteral("SN7A"), QStringLiteral("SN7B")}));
        // the attributes are replaced, not added to
        QVERIFY(postLx(72, QString(text).replace(QStringLiteral("SN7B"), QStringLiteral("SN7C"))).sealOk);
        QCOMPARE(rows(QStringLiteral("SELECT XLH FROM ZC_SF_XLH WHERE SFID=(SELECT ID FROM ZC_SF WHERE "
                                     "DJID='QC0001000000007') ORDER BY XLH")),
                 QStringList({QStringLiteral("SN7A"), QStringLiteral("SN7C")}));
    }

    void openingRefusals_data()
    {
        QTest::addColumn<QString>("text");
        // The header names six columns but the line has five values.
        QTest::newRow("five fields") << QStringLiteral(
            "1,0,QC0001000000007,7,系统管理员,1;ML_ID,SL,YDJ,ZKB,DJ,JE;13,1.00,1.00,100,1.00");
        QTest::newRow("unknown goods") << QStringLiteral(
            "1,0,QC0001000000007,7,系统管理员,1;ML_ID,SL,YDJ,ZKB,DJ,JE;99999,1.00,1.00,100,1.00,1.00,");
        // The page number is the one branch 1 uses in the next row, while the header names branch
        // 2.
        QTest::newRow("another branch") << QStringLiteral(
            "1,0,QC0001000000001,2,系统管理员,1;ML_ID,SL,YDJ,ZKB,DJ,JE;13,1.00,1.00,100,1.00,1.00,");
        QTest::newRow("finished page") << QStringLiteral(
            "1,1,QC0001000000001,1,系统管理员,1;ML_ID,SL,YDJ,ZKB,DJ,JE;13,1.00,1.00,100,1.00,1.00,");
        QTest::newRow("unknown partner") << QStringLiteral("2,0,QC0002,系统管理员,1;RYAID,YSYFJE,FX;9999,1.00,1");
        QTest::newRow("unknown account") << QStringLiteral("3,0,QC0003;ID,JE,FX;9999,1.00,1");
        // Kind 4 lies beyond the three kinds the other tests post.
        QTest::newRow("page") << QStringLiteral("4,0,QC0004;ID,JE,FX;1,1.00,1");
    }

    void openingRefusals()
    {
        QFETCH(QString, text);
        // Count and sum together show both an added line and an overwritten quantity. TOTAL gives
        // 0 rather than NULL when there are no rows.
        const QString before = one(QStringLiteral("SELECT COUNT(*),TOTAL(SL) FROM ZC_SF WHERE DJID LIKE 'QC%'"));
        const Reply r = postLx(72, text);
        QVERIFY(!r.sealOk);
        // LX=72 refuses with an HTTP status and no seal, unlike the sealed error text of a refused
        // LX=76.
        QCOMPARE(r.status, 400);
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*),TOTAL(SL) FROM ZC_SF WHERE DJID LIKE 'QC%'")), before);
    }

    // Opening amounts sent with more decimals are stored in cents, half up from their decimals.
    void openingAmountsInCents()
    {
        // The amount is left as %1, so the same line can be sent with 10.005 here and, at the end,
        // turned into the zero line that removes it.
        const QString goods =
            QStringLiteral("1,0,QC0001000000007,7,系统管理员,1;ML_ID,SL,YDJ,ZKB,DJ,JE;11,3.00,3.335,100,"
                           "3.335,%1,");
        QVERIFY(postLx(72, goods.arg(QStringLiteral("10.005"))).sealOk);
        QCOMPARE(one(QStringLiteral("SELECT JE FROM ZC_SF WHERE DJID='QC0001000000007' AND ML_ID=11")),
                 QStringLiteral("10.01"));
        // 70.125 is exactly representable in binary, so it is a true half: rounding to even would
        // give 70.12.
        QVERIFY(postLx(72, QStringLiteral("2,0,QC0002,系统管理员,1;RYAID,YSYFJE,FX;10,70.125,1")).sealOk);
        QCOMPARE(one(QStringLiteral("SELECT YE FROM YSYFView WHERE ID=10")), QStringLiteral("70.13"));
        // The double nearest to 50.555 lies slightly below it, so rounding the exact binary value
        // would give 50.55. The expected 50.56 needs the decimals as they were sent.
        QVERIFY(postLx(72, QStringLiteral("3,0,QC0003;ID,JE,FX;1,50.555,1")).sealOk);
        QCOMPARE(one(QStringLiteral("SELECT JE FROM XJYHMX WHERE DJID='QC0003000000001'")), QStringLiteral("50.56"));
        // A quantity of zero removes the line, leaving branch 7 without goods 11 again.
        QVERIFY(postLx(72, goods.arg(QStringLiteral("0"))
                               .replace(QStringLiteral(";11,3.00,3.335,100,3.335"),
                                        QStringLiteral(";11,0.00,0.00,100,0.00")))
                    .sealOk);
    }

    void openingPartnersAndAccounts()
    {
        // Partner 10 still has 70.13 from the test before; a balance of 70 shows that the new
        // amount replaces it. FX carries the sign, so 30.00 with -1 is a balance of -30.
        QVERIFY(postLx(72, QStringLiteral("2,0,QC0002,系统管理员,1;RYAID,YSYFJE,FX;10,70.00,1;20,30.00,-1")).sealOk);
        QCOMPARE(one(QStringLiteral("SELECT YE FROM YSYFView WHERE ID=10")), QStringLiteral("70"));
        QCOMPARE(one(QStringLiteral("SELECT YE FROM YSYFView WHERE ID=20")), QStringLiteral("-30"));
        QVERIFY(postLx(72, QStringLiteral("3,0,QC0003;ID,JE,FX;1,50.00,-1")).sealOk);
        QCOMPARE(one(QStringLiteral("SELECT JE*FX FROM XJYHMX WHERE DJID='QC0003000000001'")), QStringLiteral("-50"));
        // The sum over every QC0003 row for the account is also -50, so nothing of the earlier
        // 50.56 is left behind.
        QCOMPARE(one(QStringLiteral("SELECT SUM(JE*FX) FROM XJYHView WHERE JSFS=1 AND DJID LIKE 'QC0003%'")),
                 QStringLiteral("-50"));
        // final: the page is closed for good
        QVERIFY(postLx(72, QStringLiteral("3,1,QC0003;ID,JE,FX;1,50.00,-1")).sealOk);
        // The closed state is kept in SysIni under the page's prefix. From here on the accounts
        // page takes no more postings, so tests that post kind 3 must come before this point.
        QCOMPARE(one(QStringLiteral("SELECT QZ FROM SysIni WHERE MC='QC0003'")), QStringLiteral("1"));
        QVERIFY(!postLx(72, QStringLiteral("3,0,QC0003;ID,JE,FX;1,60.00,1")).sealOk);
        QCOMPARE(one(QStringLiteral("SELECT JE*FX FROM XJYHMX WHERE DJID='QC0003000000001'")), QStringLiteral("-50"));
    }

    // The report procedures over goods items of their own: two receipts and a sale before the period,
    // no movement, movements only after the end.
    void reportProcedures()
    {
        // under the food category, whatever code the server gave it
        for (const char *g : {"500,'99','R500','报表货品','BBHP'", "501,'98','R501','无动货品','WDHP'",
                              "502,'97','R502','未来货品','WLHP'"}) {
            // Splitting on commas leaves the quotes on, so the pieces go into the SQL as ready
            // literals; a value must not contain a comma itself. The SELECT from row 3 puts the
            // parent's code in front of the suffix.
            const QStringList f = QString::fromUtf8(g).split(u',');
            seed(QStringLiteral("INSERT INTO ML_ZCA(ID,PID,IsMJ,JGBM,TM,MC,GG,DW,PY) SELECT %1,3,1,JGBM||%2,%3,%4,'',"
                                "'个',%5 FROM ML_ZCA WHERE ID=3")
                     .arg(f[0], f[1], f[2], f[3], f[4]));
        }
        // Goods 500 ends with no quantity but a remainder in value: 1 x 10 + 2 x 20 = 50 comes in,
        // and 3 x 16.67 = 50.01 goes out. That leaves 1 + 2 - 3 = 0 pieces worth -0.01. Goods 502
        // moves in 2099 only, after the period, and 501 has no rows.
        seed(QStringLiteral(
            "INSERT INTO ZC_SF(DJID,RQ,CKID,ML_ID,SL,DJ,CKJ,FX,Enabled) VALUES('JH2020010100001',20200101,1,500,1,10,"
            "10,1,1),('JH2020010200001',20200102,1,500,2,20,20,1,1),('XS2020010300001',20200103,1,500,3,0,16.67,-1,1),"
            "('JH2099010100001',20990101,1,502,5,1,1,1,1)"));
        // HPKC_MX_TJ is called with a kind, the first and last day, a branch (0 for all), the
        // value to look for and a hide flag. Kind 0 is given a goods ID, kind 1 a text such as the
        // name, and kind 2 the ID of a category.
        auto report = [&](const QString &sql) { return rows(sql); };
        // over all branches, where a value is its rows' sum (a branch's: its quantity at the shop's
        // average)
        const QStringList tj = report(QStringLiteral("EXEC HPKC_MX_TJ 0,20240101,20241231,0,'500',0"));
        QCOMPARE(tj.size(), 1);
        const QStringList f = tj.first().split(u'|');
        QCOMPARE(f.value(0), QStringLiteral("500"));
        QCOMPARE(f.value(5).toDouble(), 0.0);
        // Compared in whole cents, so the floating-point remainder of 50 - 50.01 does not matter.
        QCOMPARE(qRound(f.value(6).toDouble() * 100), -1);
        QCOMPARE(f.value(7), QStringLiteral("null"));
        // kept by the hiding variant: the value is not zero
        QCOMPARE(report(QStringLiteral("EXEC HPKC_MX_TJ 1,20240101,20241231,0,'报表货品',1")).size(), 1);
        // no movement / only after the end: nulls, left out when hiding
        QCOMPARE(report(QStringLiteral("EXEC HPKC_MX_TJ 0,20240101,20241231,1,'501',0")).value(0),
                 QStringLiteral("501|R501|无动货品||个|null|null|null|null|null|null|null|0"));
        // Fields 5 to 11 are the seven figures; a movement after the last day leaves them NULL,
        // just as no movement does.
        QCOMPARE(report(QStringLiteral("EXEC HPKC_MX_TJ 0,20240101,20241231,1,'502',0")).value(0).section(u'|', 5, 11),
                 QStringLiteral("null|null|null|null|null|null|null"));
        QVERIFY(report(QStringLiteral("EXEC HPKC_MX_TJ 0,20240101,20241231,1,'501',1")).isEmpty());
        // The fixed 5 here and the 9 of the page tests count demo goods together with the items
        // seeded above, so a change to either changes them.
        QCOMPARE(report(QStringLiteral("EXEC HPKC_MX_TJ 2,20240101,20241231,0,'3',0")).size(), 5);
        // The doubled quote must reach the procedure as one character. An empty result also rules
        // out an error, since rows() would return the message as a row.
        QVERIFY(report(QStringLiteral("EXEC HPKC_MX_TJ 1,20240101,20241231,0,'O''Neil',0")).isEmpty());
        // another kind: no result set at all
        m_servers->shop().withEngine([](tsql::Engine &e) {
            // Asked of the engine directly, because rows() returns an empty list both for no
            // result set and for an empty one.
            const tsql::ExecResult r = e.exec(QStringLiteral("EXEC HPKC_MX_TJ 3,20240101,20241231,0,'1',0"));
            QVERIFY(r.ok);
            QVERIFY(r.sets.isEmpty());
        });
        // paging: page length 0 is 35; hiding ignores the page number
        QCOMPARE(report(QStringLiteral("EXEC HPKC_MX 1,0,20240101,20241231,0,0")).size(), 9);
        QCOMPARE(report(QStringLiteral("EXEC HPKC_MX 1,4,20240101,20241231,0,0")).size(), 4);
        // Nine rows in pages of four: 4, 4 and 1 on the third.
        QCOMPARE(report(QStringLiteral("EXEC HPKC_MX 3,4,20240101,20241231,0,0")).size(), 1);
        QCOMPARE(report(QStringLiteral("EXEC HPKC_MX 2,4,20240101,20241231,0,1")),
                 report(QStringLiteral("EXEC HPKC_MX 1,4,20240101,20241231,0,1")));
        // the totals are the column sums of the whole list
        const QStringList all = report(QStringLiteral("EXEC HPKC_MX 1,100,20240101,20241231,0,0"));
        // The page length of 100 is more than the nine rows, so the list is complete. Field 5 is
        // the opening quantity; "null" does not parse as a number and adds 0, in line with a SUM
        // that skips NULLs.
        double sl0 = 0;
        for (const QString &row : all)
            sl0 += row.section(u'|', 5, 5).toDouble();
        QCOMPARE(report(QStringLiteral("EXEC HPKC_MX_SUM 20240101,20241231,0")).value(0).section(u'|', 0, 0).toDouble(),
                 sl0);
        QCOMPARE(one(QStringLiteral("SELECT JGBM,PY FROM HPSFMLView WHERE ID=500")),
                 one(QStringLiteral("SELECT JGBM,PY FROM ML_ZCA WHERE ID=500")));
        // The comparison above would also pass if both queries gave the same empty result or
        // error, so one value is pinned here.
        QVERIFY(one(QStringLiteral("SELECT PY FROM HPSFMLView WHERE ID=500")) == QStringLiteral("BBHP"));
        // Goods 501 never had rows in ZC_SF, so the first DELETE leaves it out.
        rows(QStringLiteral("DELETE FROM ZC_SF WHERE ML_ID IN (500,502);DELETE FROM ML_ZCA WHERE ID IN (500,501,502)"));
    }
};

// The class has Q_OBJECT and is defined in a .cpp file, so the moc output has to be included here
// for its slots to be found and linked.
QUELBO_TEST_MAIN(TestStockTake)
#include "test_stocktake.moc"
