// The shop server's side of the master data through the client's gateway: paging inside the
// query, the row save's conditions and new IDs, hierarchy codes, pinyin and points.
#include "masterfixture.h"
#include "myxml.h"
#include "pubfununit.h"

#include "testmain.h"
#include <QTest>

namespace {
// Calls the client's QueryPaged and SaveTableRows, or runs SQL on the shop, and checks what the
// server answered and what its tables then hold. The helper below wraps records into the XML that
// a row save takes, with ID as the key. It gives back the reply's text, or "refused" when the
// reply is empty or its decoded flag is nonzero. Rows are read back separately, so a refusal is
// also checked for leaving nothing behind.
QString saveRows(const QString &cond, const QString &recs, const QString &table)
{
    QString reply;
    SaveTableRows(cond,
                  QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root>") + recs + QStringLiteral("</root>"),
                  table, QStringLiteral("ID"), reply);
    TCrcDec dec;
    CheckCrcPrefix(reply.toUtf8(), dec);
    // The text is used only when the flag is 0. A caller gets the saved row's ID in it and can
    // append it to a query.
    return reply.isEmpty() || dec.Flag != 0 ? QStringLiteral("refused") : QString::fromUtf8(dec.Text);
}
} // namespace

// The expected totals, IDs and counts come from the rows the shop starts with, so a change to that
// data means new numbers here.
class TestMdServer : public QObject
{
    Q_OBJECT
private slots:
    void pagingInKeyOrderWithTotals()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        const QString sql =
            QStringLiteral("SELECT ID,MC,KC FROM ML_ZCA A LEFT JOIN ML_CKKC B ON A.ID=B.ML_ID AND CKID=0 "
                           "WHERE IsMJ=1");
        // With totals requested, record 0 holds them and the page follows. Page 1 of size 4
        // therefore has 5 records, with IDs 10 to 13 in records 1 to 4, while N counts all 6
        // matches.
        auto p1 = QueryPaged(sql, QStringLiteral("SUM(KC) KC,COUNT(*) N"), 1, 4);
        QVERIFY(!p1->Error);
        QCOMPARE(p1->RecordCount(), 5);
        QCOMPARE(p1->GetFloat(0, QStringLiteral("KC"), -1), 448.0);
        QCOMPARE(p1->GetInt(0, QStringLiteral("N"), -1), 6);
        QCOMPARE(p1->GetInt(1, QStringLiteral("ID"), 0), 10);
        QCOMPARE(p1->GetInt(4, QStringLiteral("ID"), 0), 13);
        // Goods without a stock row count in totals of their own columns only.
        fx.shop.shopRows(QStringLiteral("INSERT ML_ZCA(PID,MC,IsMJ,JHJ) VALUES(1,'无库存',1,1000)"));
        // The new goods have no ML_CKKC row, so the left join gives them a NULL KC, which SUM and
        // MAX skip: 448 and 360 stay as they are.
        auto stock = QueryPaged(sql, QStringLiteral("SUM(KC) KC,MAX(KC) M"), 1, 4);
        QCOMPARE(stock->GetFloat(0, QStringLiteral("KC"), -1), 448.0);
        QCOMPARE(stock->GetFloat(0, QStringLiteral("M"), -1), 360.0);
        auto own = QueryPaged(QStringLiteral("SELECT ID,JHJ,KC FROM ML_ZCA A LEFT JOIN ML_CKKC B ON A.ID=B.ML_ID AND "
                                             "CKID=0 WHERE IsMJ=1"),
                              QStringLiteral("SUM(JHJ) J,SUM(KC) KC"), 1, 4);
        // The purchase price belongs to the goods themselves, so the added 1000 is included:
        // 4770.8 becomes 5770.8.
        QCOMPARE(own->GetFloat(0, QStringLiteral("J"), -1), 5770.8);
        QCOMPARE(own->GetFloat(0, QStringLiteral("KC"), -1), 448.0);
        // Back to six goods, which the page and count checks below depend on.
        fx.shop.shopRows(QStringLiteral("DELETE ML_ZCA WHERE MC='无库存'"));
        // The second page has 6 - 4 = 2 rows. No totals were requested, so there is no totals
        // record and the last goods are at index 1.
        auto rest = QueryPaged(sql, QString(), -2, 4);
        QCOMPARE(rest->RecordCount(), 2);
        QCOMPARE(rest->GetInt(1, QStringLiteral("ID"), 0), 15);
        auto ordered = QueryPaged(sql + QStringLiteral(" ORDER BY MC"), QString(), 1, 1);
        QCOMPARE(ordered->GetStr(0, QStringLiteral("MC"), {}), QStringLiteral("华为手机P60"));
        // X is not a column of the query, so the totals must fail with an error instead of being
        // dropped.
        QVERIFY(QueryPaged(sql, QStringLiteral("SUM(X) X"), 1, 4)->Error);
        QVERIFY(QueryPaged(sql + QStringLiteral(";DELETE FROM ML_ZCA"), QString(), 1, 4)->Error);
        // The count is still 6, so the DELETE behind the semicolon did not run.
        QCOMPARE(fx.one(QStringLiteral("SELECT COUNT(*) FROM ML_ZCA WHERE IsMJ=1")), QStringLiteral("6"));
    }

    void rowSaveConditionsAndNewIds()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        // The record has no ID, so a row is added and the reply carries the new ID.
        const QString id = saveRows(QString(), QStringLiteral("<REC><MC>钻石</MC><DJFS>900</DJFS><TXH>3</TXH></REC>"),
                                    QStringLiteral("ML_HYDJ"));
        QCOMPARE(fx.one(QStringLiteral("SELECT MC FROM ML_HYDJ WHERE ID=") + id), QStringLiteral("钻石"));
        // Refused in turn: a second condition joined by OR, a condition on a column other than ID,
        // and a second statement.
        for (const char *cond : {"ID>0 OR 1=1", "MC>0", "ID>1;DELETE FROM RY_GYS"})
            QCOMPARE(saveRows(QLatin1String(cond), QStringLiteral("<REC><ID>1</ID><MC>x</MC></REC>"),
                              QStringLiteral("ML_HYDJ")),
                     QStringLiteral("refused"));
        QCOMPARE(fx.one(QStringLiteral("SELECT MC FROM ML_HYDJ WHERE ID=1")), QStringLiteral("普通会员"));
        // The condition names the rows that the sent records stand for. Those matching ID>1 but
        // not sent are deleted, including the one added above, while ID 1 is updated although it
        // lies outside the condition.
        QCOMPARE(saveRows(QStringLiteral("ID>1"), QStringLiteral("<REC><ID>1</ID><MC>唯一</MC></REC>"),
                          QStringLiteral("ML_HYDJ")),
                 QStringLiteral("1"));
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT ID,MC FROM ML_HYDJ")), QStringList{QStringLiteral("1\t唯一")});
    }

    void codesPinyinAndPoints()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        // Level-2 characters have their reading too; a rename follows.
        QCOMPARE(fx.one(QStringLiteral("SELECT dbo.hztopy('鑫源A1')")), QStringLiteral("XYA1"));
        // PY is not given here or in the update below; the server fills it from the name.
        fx.shop.shopRows(QStringLiteral("INSERT ML_CK(PID,IsMJ,MC) VALUES(0,1,'鑫源仓')"));
        QCOMPARE(fx.one(QStringLiteral("SELECT PY FROM ML_CK WHERE MC='鑫源仓'")), QStringLiteral("XYC"));
        fx.shop.shopRows(QStringLiteral("UPDATE RY_GYS SET DWMC='新华书店' WHERE ID=10"));
        QCOMPARE(fx.one(QStringLiteral("SELECT PY FROM RY_GYS WHERE ID=10")), QStringLiteral("XHSD"));

        // Codes: never empty, a full category takes no more.
        fx.shop.shopRows(QStringLiteral("INSERT RY_GYS(PID,DWMC,IsMJ) VALUES(0,'新类',0)"));
        const QString cat = fx.one(QStringLiteral("SELECT ID FROM RY_GYS WHERE DWMC='新类'"));
        const QString code = fx.one(QStringLiteral("SELECT JGBM FROM RY_GYS WHERE ID=") + cat);
        // A top category has a code of 6 characters, and an entry below it adds 6 more to its
        // parent's.
        QCOMPARE(code.size(), 6);
        // Takes the highest six-digit ending by hand, so the next insert has no code left without
        // a million rows being needed.
        fx.shop.shopRows(QStringLiteral("INSERT RY_GYS(PID,DWMC,IsMJ,JGBM) VALUES(%1,'末位',1,'%2')")
                             .arg(cat, code + QStringLiteral("999999")));
        QVERIFY(fx.one(QStringLiteral("INSERT RY_GYS(PID,DWMC,IsMJ) VALUES(%1,'溢出',1)").arg(cat))
                    .startsWith(QStringLiteral("ERROR")));
        QCOMPARE(fx.one(QStringLiteral("SELECT COUNT(*) FROM RY_GYS WHERE DWMC='溢出'")), QStringLiteral("0"));

        // Points follow the points rows: accumulated without YXLJ 0, available without YXKY 0.
        fx.shop.shopRows(QStringLiteral("INSERT HY_JFInfo(ID,ReJF,FX,BZ,YXKY) VALUES(11,700,1,'积分调整',0)"));
        // The 700 points count towards the accumulated 320 + 700 = 1020, but YXKY 0 keeps them out
        // of the available 320. The level rises to 2, so it follows the accumulated points.
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT LJJF,HYJF,HYDJ FROM RY_GYS WHERE ID=11")),
                 QStringList{QStringLiteral("1020\t320\t2")});
        fx.shop.shopRows(QStringLiteral("DELETE HY_JFInfo WHERE ID=11 AND ReJF=700"));
        // Deleting the row takes the points back and lowers the level to 1 again.
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT LJJF,HYJF,HYDJ FROM RY_GYS WHERE ID=11")),
                 QStringList{QStringLiteral("320\t320\t1")});
    }
};

QUELBO_TEST_MAIN(TestMdServer)
#include "test_md_server.moc"
