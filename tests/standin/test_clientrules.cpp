// The shop server keeps its own rules whatever a clerk's login sends: its own tables stay closed,
// documents stay and keep their numbers, points and card balances never go below zero, an
// odd-amount discount stays within what it discounts; each refused in words with nothing changed,
// and the client's own flows (reversals, an exchange, a receipt with a discount) still pass.
#include "clerkshoptest.h"

#include "testmain.h"
#include <functional>

// Starts one shop, then sends it what a clerk's login could send and checks that forbidden
// requests change nothing while ordinary flows pass. initTestCase books a sale, a card top-up and
// a card use, and their document numbers stay in the three members for the later tests. Qt Test
// runs the slots in declaration order, and the order matters: the tests that need 500 points or an
// empty card come before those that reverse the documents. The refusal tests take state() first
// and hold it against the shop afterwards, so a half-applied statement shows as well as a wrong
// reply.
class TestClientRules : public ClerkShopTest
{
    Q_OBJECT
    QString m_sale, m_topUp, m_use;

private slots:
    // Builds the fixture on which the later slots count: 500 points and a card at exactly zero.
    // Standing at the limit makes small steps count, since taking one more wash or disabling one
    // top-up would already go below.
    void initTestCase()
    {
        QVERIFY(startShop());

        // A sale of 500.00 that earned 500 points (the client's own text), a top-up of 10 washes and
        // a use of 12, 2 of them bought for cash: the card stands at 0.
        const Reply sale = goods(QStringLiteral("XS"), QStringLiteral("货品销售单"), -1, m_member, 500, 500);
        QVERIFY2(sale.text.startsWith(QStringLiteral("XS")), qPrintable(sale.text));
        m_sale = sale.text;
        // the client's text of a sale's points
        QCOMPARE(sql(QStringLiteral("3"),
                     QStringLiteral("IF EXISTS(SELECT * FROM RY_GYS WHERE ID=%1 AND IsHY=1 AND HYStop=0) INSERT "
                                    "HY_JFInfo(ID,ReJF,FX,BZ,DJID) VALUES(%1,500,1,'消费积分','%2')")
                         .arg(m_member)
                         .arg(m_sale))
                     .status,
                 200);
        // The sale itself is posted without points; the INSERT just sent adds them, with ReJF 500
        // and FX 1. The exchange tests use this figure as their upper limit.
        QCOMPARE(points(m_member), 500.0);
        m_topUp = card(QStringLiteral("CK"), m_member, m_wash, 10, 0).text;
        QVERIFY2(m_topUp.startsWith(QStringLiteral("CK")), qPrintable(m_topUp));
        // The last argument is the part of the use paid for in cash. It counts in the holder's
        // favour, so 10 topped up, 2 bought and 12 used gives 10 + 2 - 12 = 0.
        m_use = card(QStringLiteral("KX"), m_member, m_wash, 12, 2).text;
        QVERIFY2(m_use.startsWith(QStringLiteral("KX")), qPrintable(m_use));
        QCOMPARE(balance(m_member, m_wash), 0.0);
        // the numbering memory as a data procedure leaves it
        m_servers->shop().withEngine([](tsql::Engine &e) {
            // Gives the table a row, so that emptying it or setting Last to 0 would really change
            // something. A QVERIFY that fails inside the lambda leaves only the lambda, but the
            // test still counts as failed.
            QVERIFY(e.execNative(QStringLiteral("INSERT INTO Standin_Numbers(Stem,Last) VALUES('XS20200101',7)")).ok);
        });
    }

    // The server's own tables: neither read nor changed by a client's SQL, in any statement.
    void ownTablesClosed_data()
    {
        // The request kind is a column of its own because the same tables are tried through
        // several of them (1, 3, 30 and 71): a rule kept for one kind alone would let another
        // through.
        QTest::addColumn<QString>("lx");
        QTest::addColumn<QString>("text");
        QTest::newRow("numbers emptied") << "3"
                                         << "DELETE FROM Standin_Numbers";
        // The stem is built from today(), so the row aims at the numbers of the current day's
        // sales and not at an old stem that no new document would use.
        QTest::newRow("numbers used up") << "3"
                                         << "INSERT INTO Standin_Numbers(Stem,Last) VALUES('XS" + today() + "',99999)";
        QTest::newRow("numbers lowered") << "3"
                                         << "UPDATE Standin_Numbers SET Last=0";
        QTest::newRow("numbers read") << "1"
                                      << "SELECT * FROM Standin_Numbers";
        QTest::newRow("numbers in a join") << "1"
                                           << "SELECT D.DJID FROM DANJU D JOIN Standin_Numbers N ON 1=1";
        QTest::newRow("numbers in a batch") << "30"
                                            << "UPDATE RY_GYS SET XM=XM WHERE ID=1;DELETE FROM Standin_Numbers";
        // The table name stands only inside a string literal here, so the refusal has to reach the
        // text that EXEC would run, not just the outer statement.
        QTest::newRow("numbers in dynamic text") << "3"
                                                 << "EXEC('DELETE FROM Standin_Numbers')";
        QTest::newRow("numbers in sp_executesql") << "3"
                                                  << "EXEC sp_executesql N'DELETE FROM Standin_Numbers'";
        QTest::newRow("numbers in a page") << "71"
                                           << "SELECT Stem,Last FROM Standin_Numbers";
        QTest::newRow("cost stamp changed") << "3"
                                            << "UPDATE standin_cost_stamp SET Moves=0";
        QTest::newRow("cost method read") << "1"
                                          << "SELECT * FROM standin_cost_method";
        QTest::newRow("rights read") << "1"
                                     << "SELECT QX FROM Standin_Rights";
        // A view would let a later SELECT read the table without naming it, which is why making
        // the view is refused already. The test body then asks for V1 as well.
        QTest::newRow("through a view") << "3"
                                        << "CREATE VIEW V1 AS SELECT * FROM Standin_Numbers";
        QTest::newRow("through a trigger") << "3"
                                           << "CREATE TRIGGER T1 ON RY_GYS AFTER UPDATE AS DELETE FROM Standin_Numbers";
        // The copy is the danger: once the rows were in #N, reading them would no longer mention
        // the closed table.
        QTest::newRow("a temporary table's copy") << "30"
                                                  << "SELECT * INTO #N FROM Standin_Numbers";
    }
    void ownTablesClosed()
    {
        QFETCH(QString, lx);
        QFETCH(QString, text);
        // Taken anew for each data row, so a change let through by one row is not blamed on the
        // next.
        const QString before = state();
        refused(sql(lx, text), before);
        // what a stranger tries next: the trigger or view, had it been made, fired
        refused(sql(QStringLiteral("3"), QStringLiteral("SELECT * FROM V1")), before);
    }
    void ownTablesClosedToSavedRows()
    {
        const QString before = state();
        // Saved rows name their table as a parameter and bring the values as XML, with no SQL text
        // to examine, so this path needs its own test. The record tries to set today's XS stem to
        // 99999.
        const Reply r =
            saveRows(QStringLiteral("Standin_Numbers"),
                     QStringLiteral("<root><REC><Stem>XS%1</Stem><Last>99999</Last></REC></root>").arg(today()),
                     QStringLiteral("Stem"), QString());
        QCOMPARE(r.status, 403);
        QCOMPARE(state(), before);
    }

    // Documents and their lines stay; their numbers do not change.
    void documentsStay_data()
    {
        // %1 in a text stands for the number of the sale made in initTestCase, filled in by the
        // test body. Rows without it aim at whole tables or at a number made up on the spot.
        QTest::addColumn<QString>("lx");
        QTest::addColumn<QString>("text");
        QTest::newRow("bill deleted") << "3"
                                      << "DELETE FROM DANJU WHERE DJID='%1'";
        QTest::newRow("bill deleted T-SQL style") << "3"
                                                  << "DELETE DANJU WHERE DJID='%1'";
        QTest::newRow("lines deleted") << "3"
                                       << "DELETE FROM ZC_SF WHERE DJID='%1'";
        QTest::newRow("cash lines deleted") << "3"
                                            << "DELETE FROM XJYHMX";
        QTest::newRow("points rows deleted") << "3"
                                             << "DELETE FROM HY_JFInfo";
        QTest::newRow("card rows deleted") << "3"
                                           << "DELETE FROM FCXM_SF";
        QTest::newRow("number changed") << "3"
                                        << "UPDATE DANJU SET DJID='XS" + today() + "99999' WHERE DJID='%1'";
        // Nothing is deleted here, yet the sale would be left without its lines, so moving lines
        // counts as losing them.
        QTest::newRow("lines moved away") << "3"
                                          << "UPDATE ZC_SF SET DJID='X' WHERE DJID='%1'";
        QTest::newRow("bill made up") << "3"
                                      << "INSERT INTO DANJU(DJID,Enabled) VALUES('XS" + today() + "99999',1)";
        QTest::newRow("amount changed") << "3"
                                        << "UPDATE DANJU SET JEZK=-500,YSYFJE=YSYFJE+500 WHERE DJID='%1'";
        // The first statement only touches a remark and the second deletes. The unchanged state
        // afterwards shows that the harmless half was not kept either.
        QTest::newRow("in a batch") << "30"
                                    << "UPDATE DANJU SET ZY='x' WHERE DJID='%1';DELETE FROM DANJU WHERE DJID='%1'";
        // A delete behind a SELECT, sent as request kind 1: a check of the first statement alone
        // would take the whole text for a read.
        QTest::newRow("in a read") << "1"
                                   << "SELECT 1;DELETE FROM ZC_SF";
        QTest::newRow("in dynamic text") << "3"
                                         << "EXEC('DELETE FROM DANJU')";
        QTest::newRow("through a trigger") << "30"
                                           << "CREATE TRIGGER T2 ON RY_GYS AFTER UPDATE AS DELETE FROM DANJU";
    }
    void documentsStay()
    {
        QFETCH(QString, lx);
        QFETCH(QString, text);
        const QString before = state();
        // replace() works on a copy and leaves a text without %1 as it is, which suits the rows
        // that name no document.
        refused(sql(lx, QString(text).replace(QStringLiteral("%1"), m_sale)), before);
        // An update of RY_GYS is what the trigger T2 in the last data row waits for. Setting XM to
        // itself changes no value, so any difference in state() would come from the deletion.
        refused(sql(QStringLiteral("3"),
                    QStringLiteral("UPDATE RY_GYS SET XM=XM WHERE ID=%1;DELETE FROM DANJU").arg(m_member)),
                before);
    }
    void documentsStayAgainstSavedRows()
    {
        const QString before = state();
        // The same path as for the numbering table, now against the bills: a single record, with a
        // condition that takes in every positive ID.
        const Reply r = saveRows(QStringLiteral("DANJU"), QStringLiteral("<root><REC><ID>1</ID></REC></root>"),
                                 QStringLiteral("ID"), QStringLiteral("ID>0"));
        QCOMPARE(r.status, 403);
        QCOMPARE(state(), before);
    }

    // An exchange spends a whole number of points within what the member holds.
    void exchangeSpendsWhatIsHeld_data()
    {
        // The points are kept as text because some rows are not plain numbers and must reach the
        // server exactly as written.
        QTest::addColumn<QString>("jf");
        QTest::addColumn<QString>("words");
        QTest::newRow("negative") << "-100"
                                  << "积分不够!";
        // One more than the 500 held, the nearest whole number that must fail.
        // pointsStayAtOrAboveZero spends exactly 500 and passes, so the two fix the limit from
        // both sides.
        QTest::newRow("above the held") << "501"
                                        << "积分不够!";
        // 1e19 lies above the largest signed 64-bit integer, about 9.22e18. It has to be refused
        // as too many points, not wrapped or cut to a number that fits.
        QTest::newRow("beyond any integer") << "1e19"
                                            << "积分不够!";
        QTest::newRow("not a number") << "abc"
                                      << "不是数字";
        // Many number parsers accept "inf" as a floating-point value, so it is expected to get the
        // same answer as "abc".
        QTest::newRow("infinite") << "inf"
                                  << "不是数字";
    }
    void exchangeSpendsWhatIsHeld()
    {
        QFETCH(QString, jf);
        QFETCH(QString, words);
        const QString before = state();
        // Amount and paid sum are 0 and the discount is written out only to reach the last
        // parameter, which adds the JF field with the points to spend.
        const Reply r = goods(QStringLiteral("JF"), QStringLiteral("积分兑换单"), -1, m_member, 0, 0,
                              QStringLiteral("0.00"), XmlField(QStringLiteral("JF"), jf));
        // This refusal is an ordinary reply with status 200 whose text begins with the error mark,
        // unlike the 403 for saved rows. Checking the status alone would not tell it from a
        // success.
        QCOMPARE(r.status, 200);
        QCOMPARE(r.text.left(3), QStringLiteral("错误:"));
        QVERIFY2(r.text.contains(words), qPrintable(r.text));
        QCOMPARE(state(), before);
    }

    // Points never go below zero: the reversal of a sale whose points were spent is refused in
    // words, and so is every other statement that would take them below.
    void pointsStayAtOrAboveZero()
    {
        // Spends all 500 points, so the sale's points are used up and reversing the sale would
        // leave 0 - 500 = -500.
        const Reply spent = goods(QStringLiteral("JF"), QStringLiteral("积分兑换单"), -1, m_member, 0, 0,
                                  QStringLiteral("0.00"), XmlField(QStringLiteral("JF"), QStringLiteral("500")));
        QVERIFY2(spent.text.startsWith(QStringLiteral("JF")), qPrintable(spent.text));
        QCOMPARE(points(m_member), 0.0);
        const QString before = state();
        const QString words = QStringLiteral("错误:会员积分已被使用,红冲后积分将小于0,不能红冲");
        QStringList shown;
        // The helper reports failure and collects the messages shown on the way, so the test can
        // check that the clerk is told the reason.
        QVERIFY(!reverse(m_sale, &shown));
        QVERIFY2(shown.join(u'\n').contains(words), qPrintable(shown.join(u'\n')));
        QCOMPARE(state(), before);
        // Different ways to take back points already spent: void the sale's row, shrink it, hand
        // it to another member, book a deduction or write the total directly. Cutting ReJF to 1,
        // for instance, would leave 1 - 500 = -499.
        const QStringList misuses = {
            ReversalBatch(m_sale, QStringLiteral("店员")),
            QStringLiteral("UPDATE HY_JFInfo SET FX=0 WHERE DJID='%1'").arg(m_sale),
            QStringLiteral("UPDATE HY_JFInfo SET YXKY=0 WHERE DJID='%1'").arg(m_sale),
            QStringLiteral("UPDATE HY_JFInfo SET ReJF=1 WHERE DJID='%1'").arg(m_sale),
            QStringLiteral("UPDATE HY_JFInfo SET ID=%1 WHERE DJID='%2'").arg(m_other).arg(m_sale),
            QStringLiteral("INSERT HY_JFInfo(ID,ReJF,FX,BZ) VALUES(%1,1,-1,'x')").arg(m_member),
            QStringLiteral("UPDATE RY_GYS SET HYJF=-5 WHERE ID=%1").arg(m_member),
        };
        for (const QString &text : misuses) {
            refused(sql(QStringLiteral("30"), text), before);
            // Inside EXEC('...') the text is itself a string literal, so its single quotes are
            // doubled; otherwise the literal would end at the first one and a different statement
            // would be tested.
            refused(sql(QStringLiteral("3"), QStringLiteral("EXEC('%1')").arg(QString(text).replace(u'\'', "''"))),
                    before);
        }
        // Sent directly, the reversal batch must answer with exactly the words that the reverse()
        // helper showed above.
        QCOMPARE(sql(QStringLiteral("30"), ReversalBatch(m_sale, QStringLiteral("店员"))).text, words);
        // the client's own flows: the exchange reversed gives the points back, then the sale reverses
        QVERIFY(reverse(spent.text));
        QCOMPARE(points(m_member), 500.0);
        // Works only after the exchange was reversed: the 500 points are back, so taking the
        // sale's 500 away ends at 0 and not below.
        QVERIFY(reverse(m_sale));
        QCOMPARE(points(m_member), 0.0);
    }

    // A card holder's balance of each item stays at or above zero through every change.
    void cardsStayCovered_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("words");
        const QString below = QStringLiteral("卡内余额");
        // shapes the client's forms never send: refused by the allow-list before any balance counts
        const QString shape = QStringLiteral("错误:");
        // The reversal is built around the placeholder %1 instead of a real number, so it goes
        // through the same substitution as the handwritten texts.
        const QString reversal = ReversalBatch(QStringLiteral("%1"), QStringLiteral("店员"));
        QTest::newRow("top-up direction") << "UPDATE FCXM_SF SET FX=0 WHERE DJID='%1'" << shape;
        QTest::newRow("top-up quantity") << "UPDATE FCXM_SF SET SL=1 WHERE DJID='%1'" << shape;
        QTest::newRow("top-up item") << "UPDATE FCXM_SF SET ML_ID=%4 WHERE DJID='%1'" << shape;
        QTest::newRow("top-up disabled alone") << "UPDATE FCXM_SF SET Enabled=0 WHERE DJID='%1'" << shape;
        // This is a text the client does send, so its shape passes and the balance decides:
        // without the top-up, 2 bought less 12 used leaves -10.
        QTest::newRow("top-up reversed whole") << reversal << below;
        QTest::newRow("top-up to its document's other holder") << "UPDATE DANJU SET RYAID=%3 WHERE DJID='%1'" << shape;
        QTest::newRow("top-up rows moved") << "UPDATE FCXM_SF SET DJID='%2' WHERE DJID='%1'" << shape;
        QTest::newRow("top-up deleted") << "DELETE FROM FCXM_SF WHERE DJID='%1'" << shape;
        QTest::newRow("cash part of a use disabled")
            << "UPDATE FCXM_SF SET Enabled=0 WHERE DJID='%2' AND FX=1" << shape;
        QTest::newRow("cash part of a use lowered") << "UPDATE FCXM_SF SET SL=0 WHERE DJID='%2' AND FX=1" << shape;
        QTest::newRow("use raised") << "UPDATE FCXM_SF SET SL=SL+1 WHERE DJID='%2' AND SL>5" << shape;
        QTest::newRow("use turned") << "UPDATE FCXM_SF SET FX=-1 WHERE DJID='%2'" << shape;
        QTest::newRow("use added") << "INSERT INTO FCXM_SF(DJID,ML_ID,SL,FX,FXF,Enabled) VALUES('%2',%5,1,-1,-1,1)"
                                   << shape;
        QTest::newRow("use moved to another holder") << "UPDATE DANJU SET RYAID=%3 WHERE DJID='%2'" << shape;
        // Two changes that belong together: with the use moved to another holder, the first holder
        // would no longer need the top-up. Judging only the final balance of that holder would
        // miss it.
        QTest::newRow("moved in a batch, a use taken")
            << "UPDATE DANJU SET RYAID=%3 WHERE DJID='%2';UPDATE FCXM_SF SET Enabled=0 WHERE DJID='%1'" << shape;
        QTest::newRow("in dynamic text") << "EXEC('UPDATE FCXM_SF SET FX=0 WHERE DJID=''%1''')" << shape;
        // Quotes are doubled for the nested literal while %1 stays intact for the later
        // substitution. The expected words are those of the balance, so the batch is recognised
        // inside EXEC too.
        QTest::newRow("reversal in dynamic text") << "EXEC('" + QString(reversal).replace(u'\'', "''") + "')" << below;
    }
    void cardsStayCovered()
    {
        QFETCH(QString, text);
        QFETCH(QString, words);
        // Precondition of the data rows: at zero, losing any of the top-up leaves the use
        // uncovered. cardReversalsStillPass raises the balance to 10 and therefore has to come
        // later.
        QCOMPARE(balance(m_member, m_wash), 0.0);
        const QString before = state();
        // The position gives the placeholder: %1 the top-up, %2 the use, %3 the other member, %4
        // the soap item, %5 the wash item. A new value belongs at the end, or the texts above
        // change their meaning.
        const QStringList values = {m_topUp, m_use, QString::number(m_other), QString::number(m_soap),
                                    QString::number(m_wash)};
        for (qsizetype i = 0; i < values.size(); ++i)
            text.replace(u'%' + QString::number(i + 1), values[i]);
        refused(sql(QStringLiteral("30"), text), before, words);
    }

    // The client's own card flows: a use reverses, an unspent top-up reverses.
    void cardReversalsStillPass()
    {
        QVERIFY(reverse(m_use));
        // Reversing the use undoes both its parts, the 12 taken and the 2 bought, so only the
        // top-up of 10 remains.
        QCOMPARE(balance(m_member, m_wash), 10.0);
        // Uses the other item, so the 10 washes still on the card cannot cover for a mistake:
        // balances are held per item.
        const QString topUp = card(QStringLiteral("CK"), m_member, m_soap, 5, 0).text;
        QVERIFY2(topUp.startsWith(QStringLiteral("CK")), qPrintable(topUp));
        QVERIFY(reverse(topUp));
        QCOMPARE(balance(m_member, m_soap), 0.0);
    }

    // 优惠零头 is never negative and never more than what it discounts: a bill's amount, or what the
    // partner owes after the amount paid.
    void oddDiscountWithinItsAmount()
    {
        // the other member owes 100.00
        const Reply owed = goods(QStringLiteral("XS"), QStringLiteral("货品销售单"), -1, m_other, 100, 0);
        QVERIFY2(owed.text.startsWith(QStringLiteral("XS")), qPrintable(owed.text));
        const QString before = state();
        struct Case {
            const char *name;
            std::function<Reply()> post;
        };
        // The posts are stored as functions and run one by one in the loop, after the state was
        // taken. With 100.00 owed, a discount of -500 would raise the debt to 600, and 50 paid
        // with 150 off would turn it into a credit of 100.
        const QList<Case> misuses = {
            {"receipt of nothing raising the debt", [&] { return receipt(m_other, 0, QStringLiteral("-500.00")); }},
            {"receipt turning the debt into a credit", [&] { return receipt(m_other, 50, QStringLiteral("150.00")); }},
            {"receipt discounting a debt there is not", [&] { return receipt(m_member, 0, QStringLiteral("1.00")); }},
            {"sale discounted beyond its amount",
             [&] { return goods(QStringLiteral("XS"), QStringLiteral("货品销售单"), -1, m_other, 10, 0, "20.00"); }},
            {"sale with a negative discount",
             [&] { return goods(QStringLiteral("XS"), QStringLiteral("货品销售单"), -1, m_other, 10, 0, "-1.00"); }},
            {"purchase discounted beyond its amount",
             [&] { return goods(QStringLiteral("JH"), QStringLiteral("货品进货单"), 1, m_other, 10, 0, "10.01"); }},
        };
        for (const Case &c : misuses) {
            const Reply r = c.post();
            QCOMPARE(r.status, 200);
            // The case name is put before the reply in the failure message, since the cases share
            // one loop and would otherwise look alike.
            QVERIFY2(r.text.startsWith(QStringLiteral("错误:优惠零头")), qPrintable(QLatin1String(c.name) + r.text));
            QCOMPARE(state(), before);
        }
        // the client's own: a receipt with a discount up to what is still owed, a sale's odd cents,
        // a payment in advance without a discount
        QVERIFY(receipt(m_other, 50, QStringLiteral("50.00")).text.startsWith(QStringLiteral("SK")));
        // 100 owed less 50 paid less 50 discount is exactly 0: a discount equal to the remaining
        // debt is still allowed.
        QCOMPARE(one(QStringLiteral("SELECT YE FROM YSYFView WHERE ID=%1").arg(m_other)).toDouble(), 0.0);
        // 10.50 less 10 paid less 0.50 discount leaves nothing owed, so the payment that follows
        // is wholly in advance, where only a discount of 0.00 fits.
        QVERIFY(goods(QStringLiteral("XS"), QStringLiteral("货品销售单"), -1, m_other, 10.5, 10, "0.50")
                    .text.startsWith(QStringLiteral("XS")));
        QVERIFY(receipt(m_other, 500, QStringLiteral("0.00")).text.startsWith(QStringLiteral("SK")));
    }

    // A refusal's seal is over the bytes the reply carries.
    void refusalSealedOverItsBytes()
    {
        const Reply r = receipt(m_other, 0, QStringLiteral("-1.00"));
        QVERIFY(r.text.startsWith(QStringLiteral("错误:")));
        // The first eight characters of the raw reply are the seal and the rest is the body. The
        // sum is taken over the encoded bytes, which matters here because the Chinese text has
        // more UTF-8 bytes than characters.
        QCOMPARE(r.raw.left(8), WebCrcHex(r.raw.mid(8)));
        // Ties the sealed bytes to the text the other tests compare, so the seal cannot belong to
        // a differently encoded message.
        QCOMPARE(QString::fromUtf8(r.raw.mid(8)), r.text);
    }

    void cleanupTestCase() { stopShop(); }
};

QUELBO_TEST_MAIN(TestClientRules)
#include "test_clientrules.moc"
