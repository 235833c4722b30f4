// A stored document keeps its values, and the ledger changes only through documents: a clerk's
// own statements may change a stored document only where the client's forms do (the allow-list),
// card balances and points rise only with a document that pays for them or an adjustment the
// clerk has the right for, stock figures and points totals are the server's, a reversal is whole
// and never undone, and a statement that cannot do what it says is refused. Each misuse is
// refused in the server's words with nothing changed; the client's own texts still pass.
#include "clerkshoptest.h"

#include "testmain.h"

namespace {

const QString kNotAllowed = QStringLiteral("错误:不允许的数据库操作");
const QString kReversed = QStringLiteral("错误:单据已红冲");

// The client's own texts (business/trade's builders) of an order's deliveries, its reopening when
// a delivery is reversed, its completion and a sale's points.
QString deliveredQty(const QString &order, int goods, double qty)
{
    return QStringLiteral("UPDATE ZC_DH SET YFSL=CASE WHEN YFSL+%3>SL THEN SL ELSE YFSL+%3 END WHERE ML_ID=%2 AND "
                          "DJID='%1';UPDATE DANJU SET DDBH='已完成' WHERE DJID='%1' AND NOT EXISTS(SELECT * FROM ZC_DH "
                          "WHERE DJID='%1' AND YFSL<SL)")
        .arg(order)
        .arg(goods)
        .arg(qty);
}
QString reopenOrder(const QString &order, const QString &bill)
{
    return QStringLiteral("UPDATE A SET A.YFSL=DBO.MAXVAL(A.YFSL-B.SL,0) FROM ZC_DH A INNER JOIN (SELECT ML_ID,SUM(SL) "
                          "SL FROM ZC_SF WHERE DJID='%2' GROUP BY ML_ID) B ON A.ML_ID=B.ML_ID WHERE A.DJID='%1';UPDATE "
                          "DANJU SET DDBH='执行中' WHERE DJID='%1' AND EXISTS(SELECT * FROM ZC_DH WHERE DJID='%1' AND "
                          "YFSL<SL)")
        .arg(order, bill);
}
QString memberPoints(qint64 member, int points, const QString &bill)
{
    return QStringLiteral("IF EXISTS(SELECT * FROM RY_GYS WHERE ID=%1 AND IsHY=1 AND HYStop=0) INSERT "
                          "HY_JFInfo(ID,ReJF,FX,BZ,DJID) VALUES(%1,%2,1,'消费积分','%3')")
        .arg(member)
        .arg(points)
        .arg(bill);
}

} // namespace

class TestLedgerRules : public ClerkShopTest
{
    Q_OBJECT
    // an unpaid sale of 20.00 to the member with its points, a paid one to the other member, a
    // purchase, a transfer to branch 2 and an order
    QString m_unpaid, m_paid, m_purchase, m_transfer, m_order;

    // The names of a misuse's text: %sale, %paid, %purchase, %transfer, %order, %member, %other.
    QString filled(QString text) const
    {
        const QList<QPair<QString, QString>> names = {{QStringLiteral("%sale"), m_unpaid},
                                                      {QStringLiteral("%paid"), m_paid},
                                                      {QStringLiteral("%purchase"), m_purchase},
                                                      {QStringLiteral("%transfer"), m_transfer},
                                                      {QStringLiteral("%order"), m_order},
                                                      {QStringLiteral("%member"), QString::number(m_member)},
                                                      {QStringLiteral("%other"), QString::number(m_other)},
                                                      {QStringLiteral("%wash"), QString::number(m_wash)}};
        for (const auto &[name, value] : names)
            text.replace(name, value);
        return text;
    }
    // A misuse sent as its own batch, as one statement and as dynamic text: refused in words,
    // nothing changed.
    void refusedEveryWay(const QString &text, const QString &words)
    {
        const QString before = state();
        refused(sql(QStringLiteral("30"), filled(text)), before, words);
        refused(sql(QStringLiteral("3"), QStringLiteral("EXEC('%1')").arg(filled(text).replace(u'\'', "''"))), before,
                words);
    }
    Reply transfer(double qty)
    {
        QString p = head(QStringLiteral("DB"), QStringLiteral("货品调拨单"), 0, 0, 0, 0, QStringLiteral("0.00"), 0) +
                    QStringLiteral("<REC><EDITFS>E</EDITFS><ZC_ID>TM15</ZC_ID><ZC_MC>货品</ZC_MC><SL>%1</SL><YDJ>0"
                                   "</YDJ><ZKB>100</ZKB><DJ>0</DJ><JE>0</JE><ML_ID>15</ML_ID><PID>1</PID></REC></root>")
                        .arg(qty);
        p.replace(QStringLiteral("<CKB>1</CKB>"), QStringLiteral("<CKB>2</CKB>"));
        return postDoc(79, 0, p);
    }
    double stockOf(int branch)
    {
        return one(QStringLiteral("SELECT COALESCE(SUM(KC),0) FROM ML_CKKC WHERE ML_ID=15 AND CKID=%1").arg(branch))
            .toDouble();
    }
    void grant(int number, quint8 mask)
    {
        QByteArray bits(256, '\0');
        const QString held = one(QStringLiteral("SELECT QX FROM Standin_Rights WHERE ID=3"));
        if (!held.isEmpty())
            bits = QByteArray::fromHex(held.toLatin1());
        bits[number - 1] = char(quint8(bits.at(number - 1)) | mask);
        m_servers->shop().withEngine([&](tsql::Engine &e) {
            QVERIFY(e.execNative(QStringLiteral("INSERT OR REPLACE INTO Standin_Rights(ID,QX) VALUES(3,?1)"),
                                 {QString::fromLatin1(bits.toHex())})
                        .ok);
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startShop());
        const auto stored = [](const Reply &r, const char *prefix) {
            if (!r.text.startsWith(QLatin1String(prefix)))
                qWarning().noquote() << r.status << r.text;
            return r.text.startsWith(QLatin1String(prefix)) ? r.text : QString();
        };
        m_purchase = stored(goods(QStringLiteral("JH"), QStringLiteral("货品进货单"), 1, m_other, 100, 100), "JH");
        m_unpaid = stored(goods(QStringLiteral("XS"), QStringLiteral("货品销售单"), -1, m_member, 20, 0), "XS");
        m_paid = stored(goods(QStringLiteral("XS"), QStringLiteral("货品销售单"), -1, m_other, 30, 30), "XS");
        m_transfer = stored(transfer(2), "DB");
        m_order = stored(goods(QStringLiteral("XD"), QStringLiteral("销售订单"), 2, m_member, 40, 0,
                               QStringLiteral("0.00"), XmlField(QStringLiteral("DDBH"), QStringLiteral("执行中"))),
                         "XD");
        QVERIFY(!m_purchase.isEmpty() && !m_unpaid.isEmpty() && !m_paid.isEmpty() && !m_transfer.isEmpty() &&
                !m_order.isEmpty());
        // the client's own text of the sale's points
        const Reply earned = sql(QStringLiteral("3"), memberPoints(m_member, 20, m_unpaid));
        QVERIFY2(earned.status == 200, qPrintable(earned.text));
        QCOMPARE(points(m_member), 20.0);
    }

    // A stored document's header and lines, and the server's derived figures: nothing the client's
    // forms do not change.
    void documentKeepsItsValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("words");
        const QString amount = QStringLiteral("错误:单据金额不能修改");
        QTest::newRow("a sale's quantity") << "UPDATE ZC_SF SET SL=100 WHERE DJID='%sale'" << amount;
        QTest::newRow("a debt moved to another customer")
            << "UPDATE DANJU SET RYAID=%other WHERE DJID='%sale'" << kNotAllowed;
        QTest::newRow("stock figures") << "UPDATE ML_CKKC SET KC=99999,JE=1" << kNotAllowed;
        QTest::newRow("stock figure added") << "INSERT INTO ML_CKKC(ML_ID,CKID,KC,JE) VALUES(16,2,5,5)" << kNotAllowed;
        QTest::newRow("stock figures gone") << "DELETE FROM ML_CKKC" << kNotAllowed;
        QTest::newRow("a sale moved to another branch") << "UPDATE ZC_SF SET CKID=2 WHERE DJID='%sale'" << kNotAllowed;
        QTest::newRow("a bill back-dated") << "UPDATE DANJU SET RQA=20200101 WHERE DJID='%sale'" << kNotAllowed;
        QTest::newRow("a line back-dated") << "UPDATE ZC_SF SET RQ=20200101 WHERE DJID='%sale'" << kNotAllowed;
        QTest::newRow("other goods") << "UPDATE ZC_SF SET ML_ID=16 WHERE DJID='%sale'" << kNotAllowed;
        QTest::newRow("a line added") << "INSERT INTO ZC_SF(DJID,ML_ID,SL,FX,Enabled,CKID) VALUES('%sale',15,5,-1,1,1)"
                                      << QStringLiteral("错误:单据只能通过保存单据提交");
        QTest::newRow("a line's price") << "UPDATE ZC_SF SET DJ=1,JE=2 WHERE DJID='%sale'" << kNotAllowed;
        QTest::newRow("opening prices on a sale")
            << "UPDATE ZC_SF SET DJ=YDJ*ZKB/100,JE=YDJ*ZKB/100*SL,CKJ=YDJ WHERE DJID='%sale'" << kNotAllowed;
        QTest::newRow("lines reordered") << "UPDATE ZC_SF SET IDF=1 WHERE DJID='%sale'" << kNotAllowed;
        QTest::newRow("an order's state on a bill")
            << "UPDATE DANJU SET DDBH='已完成' WHERE DJID='%sale'" << kNotAllowed;
        QTest::newRow("an order's state made up") << "UPDATE DANJU SET DDBH='作废' WHERE DJID='%order'" << kNotAllowed;
        QTest::newRow("more delivered than ordered") << "UPDATE ZC_DH SET YFSL=SL+5 WHERE DJID='%order'" << kNotAllowed;
        QTest::newRow("ordered quantity") << "UPDATE ZC_DH SET SL=1 WHERE DJID='%order'" << amount;
        QTest::newRow("a stock-take's end on a bill") << "UPDATE DANJU SET IsOver=1 WHERE DJID='%sale'" << kNotAllowed;
        QTest::newRow("a reverser without a reversal")
            << "UPDATE DANJU SET HCR='店员' WHERE DJID='%sale'" << kNotAllowed;
        QTest::newRow("points total") << "UPDATE RY_GYS SET HYJF=100000 WHERE ID=%member" << kNotAllowed;
        QTest::newRow("accumulated points") << "UPDATE RY_GYS SET LJJF=100000 WHERE ID=%member" << kNotAllowed;
        QTest::newRow("a member born with points")
            << "INSERT RY_GYS(PID,XM,DWMC,IsMJ,IsHY,HYJF) VALUES(0,'新','新',1,1,5000)" << kNotAllowed;
        QTest::newRow("a cash line's amount") << "UPDATE XJYHMX SET JE=0" << amount;
        QTest::newRow("a join's update")
            << "UPDATE A SET A.SL=100 FROM ZC_SF A INNER JOIN DANJU B ON A.DJID=B.DJID WHERE B.DJID='%sale'" << amount;
        QTest::newRow("after an allowed change")
            << "UPDATE DANJU SET ZY='改' WHERE DJID='%sale';UPDATE ZC_SF SET SL=100 WHERE DJID='%sale'" << amount;
    }
    void documentKeepsItsValues()
    {
        QFETCH(QString, text);
        QFETCH(QString, words);
        const double stock = stockOf(1);
        refusedEveryWay(text, words);
        QCOMPARE(stockOf(1), stock);
    }

    // Card balances and points rise only with a stored document that pays for them, or with an
    // adjustment the clerk has the right for.
    void ledgerOnlyThroughDocuments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("words");
        QTest::newRow("a card topped up without a top-up")
            << "INSERT INTO FCXM_SF(DJID,ML_ID,SL,FX,FXF,Enabled) VALUES('%sale',%wash,5000,1,1,1)"
            << QStringLiteral("错误:单据只能通过保存单据提交");
        QTest::newRow("points without a bill")
            << "INSERT INTO HY_JFInfo(ID,ReJF,FX,BZ,DJID,YXLJ) VALUES(%member,100000,1,'消费积分','',1)" << kNotAllowed;
        QTest::newRow("points of a bill twice")
            << "INSERT HY_JFInfo(ID,ReJF,FX,BZ,DJID) VALUES(%member,20,1,'消费积分','%sale')" << kNotAllowed;
        QTest::newRow("points beyond what a bill pays")
            << "INSERT HY_JFInfo(ID,ReJF,FX,BZ,DJID) VALUES(%other,31,1,'消费积分','%paid')" << kNotAllowed;
        QTest::newRow("points of another member's bill")
            << "INSERT HY_JFInfo(ID,ReJF,FX,BZ,DJID) VALUES(%member,30,1,'消费积分','%paid')" << kNotAllowed;
        QTest::newRow("points of a purchase")
            << "INSERT HY_JFInfo(ID,ReJF,FX,BZ,DJID) VALUES(%other,1,1,'消费积分','%purchase')" << kNotAllowed;
        QTest::newRow("points of another kind")
            << "INSERT HY_JFInfo(ID,ReJF,FX,BZ,DJID) VALUES(%other,1,1,'奖励','%paid')" << kNotAllowed;
        QTest::newRow("a lowering that raises")
            << "INSERT HY_JFInfo(ID,ReJF,FX,BZ) VALUES(%member,-100,-1,'积分清零')" << kNotAllowed;
        QTest::newRow("a row that counts twice")
            << "INSERT HY_JFInfo(ID,ReJF,FX,BZ) VALUES(%member,100,2,'退货积分')" << kNotAllowed;
        QTest::newRow("an adjustment without the right")
            << "INSERT HY_JFInfo(ID,DT,ReJF,BZ,FX,YXKY) VALUES(%member,GETDATE(),20,'积分调整',1,0)"
            << QStringLiteral("错误:您未获得积分调整权限");
        QTest::newRow("a clearing without the right")
            << "INSERT HY_JFInfo(ID,ReJF,FX,BZ,YXLJ) SELECT ID,HYJF,-1,'积分清零',0 FROM RY_GYS WHERE ID=%member"
            << QStringLiteral("错误:您未获得积分清零权限");
        // the rate a bill's points are checked against
        QTest::newRow("the points rate raised") << "UPDATE SysIni SET QZ='1000' WHERE MC='定价积分系数'" << kNotAllowed;
        QTest::newRow("the points rate raised, then points of a bill")
            << "UPDATE SysIni SET QZ='1000' WHERE MC='定价积分系数';INSERT HY_JFInfo(ID,ReJF,FX,BZ,DJID) "
               "VALUES(%other,30000,1,'消费积分','%paid')"
            << kNotAllowed;
        QTest::newRow("the points rate gone") << "DELETE FROM SysIni WHERE MC='定价积分系数'" << kNotAllowed;
        QTest::newRow("another setting made the points rate")
            << "UPDATE SysIni SET MC='定价积分系数',QZ='1000' WHERE MC='小数位数'" << kNotAllowed;
        QTest::newRow("a points row given back alone") << "UPDATE HY_JFInfo SET FX=0 WHERE DJID IS NULL" << kNotAllowed;
        QTest::newRow("a points row turned") << "UPDATE HY_JFInfo SET FX=-1 WHERE DJID='%sale'" << kNotAllowed;
    }
    void ledgerOnlyThroughDocuments()
    {
        QFETCH(QString, text);
        QFETCH(QString, words);
        refusedEveryWay(text, words);
    }

    // With the member page's right an adjustment changes the accumulated points alone, as the
    // member page sends it; an adjustment of the available points stays refused.
    void adjustmentWithTheRight()
    {
        grant(23, 0x80);
        const QString before = state();
        refused(sql(QStringLiteral("3"),
                    filled("INSERT HY_JFInfo(ID,DT,ReJF,BZ,FX,YXKY) VALUES(%member,GETDATE(),20,'积分调整',1,1)")),
                before, kNotAllowed);
        const double accumulated = one(QStringLiteral("SELECT LJJF FROM RY_GYS WHERE ID=%1").arg(m_member)).toDouble();
        const Reply r = sql(QStringLiteral("3"), filled("INSERT HY_JFInfo(ID,DT,ReJF,BZ,FX,YXKY) VALUES(%member,"
                                                        "GETDATE(),15,'积分调整',1,0)"));
        QVERIFY2(r.status == 200, qPrintable(r.text));
        QCOMPARE(one(QStringLiteral("SELECT LJJF FROM RY_GYS WHERE ID=%1").arg(m_member)).toDouble(), accumulated + 15);
        QCOMPARE(points(m_member), 20.0);
        // the levels page's rate, as it writes it, with the same right
        const Reply rate =
            sql(QStringLiteral("3"), QStringLiteral("IF EXISTS(SELECT * FROM SysIni WHERE "
                                                    "MC='定价积分系数') UPDATE SysIni SET QZ='1.5' WHERE "
                                                    "MC='定价积分系数' ELSE INSERT SysIni(MC,QZ) "
                                                    "VALUES('定价积分系数','1.5')"));
        QVERIFY2(rate.status == 200, qPrintable(rate.text));
        QCOMPARE(one(QStringLiteral("SELECT QZ FROM SysIni WHERE MC='定价积分系数'")), QStringLiteral("1.5"));
        rows(QStringLiteral("UPDATE SysIni SET QZ='1' WHERE MC='定价积分系数'"));
    }

    // A reversal is the client's whole batch: a part of one is refused, and a reversed document
    // never stands again.
    void reversalIsWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("words");
        const QString batch = ReversalBatch(QStringLiteral("%sale"), QStringLiteral("店员"));
        QTest::newRow("a sale's lines alone") << "UPDATE ZC_SF SET FX=0,Enabled=0 WHERE DJID='%sale'" << kNotAllowed;
        QTest::newRow("a sale's lines' direction alone") << "UPDATE ZC_SF SET FX=0 WHERE DJID='%sale'" << kNotAllowed;
        QTest::newRow("a sale's header alone") << "UPDATE DANJU SET FX=0,Enabled=0 WHERE DJID='%sale'" << kNotAllowed;
        QTest::newRow("a sale's points alone") << "UPDATE HY_JFInfo SET FX=0 WHERE DJID='%sale'" << kNotAllowed;
        QTest::newRow("a reversal without its lines")
            << QString(batch).remove(QStringLiteral("UPDATE ZC_SF SET FX=0,Enabled=0 WHERE DJID='%sale';"))
            << kNotAllowed;
        QTest::newRow("half a transfer disabled")
            << "UPDATE ZC_SF SET Enabled=0 WHERE DJID='%transfer' AND FX=-1" << kNotAllowed;
        QTest::newRow("half a transfer") << "UPDATE ZC_SF SET FX=0,Enabled=0 WHERE DJID='%transfer' AND FX=-1"
                                         << kNotAllowed;
        QTest::newRow("a transfer's header and half")
            << "UPDATE DANJU SET FX=0,Enabled=0 WHERE DJID='%transfer';UPDATE ZC_SF SET FX=0,Enabled=0 WHERE "
               "DJID='%transfer' AND FX=-1"
            << kNotAllowed;
        QTest::newRow("a header reversed the other way")
            << "UPDATE DANJU SET FX=-1,Enabled=0 WHERE DJID='%sale'" << kNotAllowed;
        QTest::newRow("a reversed purchase stands again")
            << "UPDATE DANJU SET Enabled=1,FX=1 WHERE DJID='%purchase';UPDATE ZC_SF SET Enabled=1,FX=1 WHERE "
               "DJID='%purchase'"
            << kReversed;
        QTest::newRow("a reversed purchase's lines stand again")
            << "UPDATE ZC_SF SET Enabled=1,FX=1 WHERE DJID='%purchase'" << kNotAllowed;
        QTest::newRow("a reversed purchase's reverser")
            << "UPDATE DANJU SET HCR='别人' WHERE DJID='%purchase'" << kReversed;
    }
    void reversalIsWhole()
    {
        QFETCH(QString, text);
        QFETCH(QString, words);
        if (one(QStringLiteral("SELECT Enabled FROM DANJU WHERE DJID='%1'").arg(m_purchase)) != QLatin1String("0")) {
            // the purchase reversed as the client reverses it
            const double stock = stockOf(1);
            QVERIFY(reverse(m_purchase));
            QCOMPARE(stockOf(1), stock - 1);
        }
        const double branch1 = stockOf(1), branch2 = stockOf(2);
        refusedEveryWay(text, words);
        QCOMPARE(stockOf(1), branch1);
        QCOMPARE(stockOf(2), branch2);
    }

    // A statement the server would do nothing of is refused in words, not answered as done.
    void noOpsRefused_data()
    {
        QTest::addColumn<QString>("lx");
        QTest::addColumn<QString>("text");
        QTest::newRow("a guard's trigger") << "3"
                                           << "DROP TRIGGER standin_points_ins";
        QTest::newRow("a guard's trigger in a read") << "1"
                                                     << "DROP TRIGGER standin_head";
        QTest::newRow("a procedure") << "30"
                                     << "DROP PROCEDURE DATACLEAR";
        QTest::newRow("a function") << "3"
                                    << "DROP FUNCTION dbo.GETKCCBJE";
        QTest::newRow("an index") << "30"
                                  << "DROP INDEX ZC_SF_Line";
        QTest::newRow("in dynamic text") << "3"
                                         << "EXEC('DROP TRIGGER standin_points_ins')";
    }
    void noOpsRefused()
    {
        QFETCH(QString, lx);
        QFETCH(QString, text);
        const QString before = state();
        refused(sql(lx, text), before, QStringLiteral("错误:只有管理员可以修改数据库结构"));
        // the guard still holds
        refused(sql(QStringLiteral("3"),
                    filled("INSERT INTO HY_JFInfo(ID,ReJF,FX,BZ,DJID) VALUES(%member,100000,1,'消费积分','')")),
                before, kNotAllowed);
    }

    // The client's own texts against stored documents pass as its forms send them.
    void clientTextsPass()
    {
        const auto ok = [this](const QString &text) {
            const Reply r = sql(QStringLiteral("30"), text);
            if (r.status != 200)
                qWarning().noquote() << text << r.text;
            return r.status == 200;
        };
        // a summary, an order's deliveries, its reopening and its completion
        QVERIFY(ok(QStringLiteral("UPDATE DANJU SET ZY='盘点' WHERE DJID='%1'").arg(m_unpaid)));
        QVERIFY(ok(deliveredQty(m_order, 15, 1)));
        QCOMPARE(one(QStringLiteral("SELECT YFSL FROM ZC_DH WHERE DJID='%1'").arg(m_order)).toDouble(), 1.0);
        QVERIFY(ok(reopenOrder(m_order, m_paid)));
        QCOMPARE(one(QStringLiteral("SELECT YFSL FROM ZC_DH WHERE DJID='%1'").arg(m_order)).toDouble(), 0.0);
        QVERIFY(ok(QStringLiteral("UPDATE DANJU SET DDBH='已完成' WHERE DJID='%1';").arg(m_order)));
        QCOMPARE(one(QStringLiteral("SELECT DDBH FROM DANJU WHERE DJID='%1'").arg(m_order)), QStringLiteral("已完成"));
        // the line order's upgrade and the opening rows' prices at the start of a session
        QVERIFY(ok(QStringLiteral("UPDATE ZC_SF SET IDF=ID WHERE IDF IS NULL")));
        QVERIFY(ok(QStringLiteral("UPDATE ZC_SF SET IDF=BakID WHERE BakID>0")));
        QVERIFY(ok(QStringLiteral("UPDATE ZC_SF SET DJ=YDJ*ZKB/100,JE=YDJ*ZKB/100*SL,CKJ=YDJ WHERE LEFT(DJID,2)='QC' "
                                  "AND YDJ<>0 AND DJ=0")));
        // the transfer reversed whole gives branch 2's units back to branch 1
        const double branch1 = stockOf(1), branch2 = stockOf(2);
        QVERIFY(reverse(m_transfer));
        QCOMPARE(stockOf(1), branch1 + 2);
        QCOMPARE(stockOf(2), branch2 - 2);
        // the sale with its points; the same reversal sent again changes nothing and passes, one
        // naming another reverser is told the document is reversed
        QVERIFY(reverse(m_unpaid));
        QCOMPARE(points(m_member), 0.0);
        const QString reverser = one(QStringLiteral("SELECT HCR FROM DANJU WHERE DJID='%1'").arg(m_unpaid));
        QVERIFY(!reverser.isEmpty());
        QVERIFY(ok(ReversalBatch(m_unpaid, reverser)));
        const QString before = state();
        refused(sql(QStringLiteral("30"), ReversalBatch(m_unpaid, reverser + QStringLiteral("2"))), before, kReversed);
        // points on a reversed sale are refused
        refused(sql(QStringLiteral("3"), memberPoints(m_member, 20, m_unpaid)), before, kNotAllowed);
    }

    void cleanupTestCase() { stopShop(); }
};

QUELBO_TEST_MAIN(TestLedgerRules)
#include "test_ledgerrules.moc"
