// A posted document's money is what its lines and its form's own arithmetic give, never what its
// header says: an owed or paid amount, arrears, a whole-order discount, a line's price or
// an exchange's points that do not add up are refused in words with nothing stored, and the points
// a sale brings follow its checked amount. The documents the client's forms send (a whole-order
// discount, a rate to the thousandth, rounding at the half cent, the odd amount, change, credit, a
// return, an order, a price typed or an amount typed, a price protection) still pass.
#include "clerkshoptest.h"

#include "testmain.h"

// Posts whole document packets to the test shop and checks two outcomes: a refusal in exact words
// that leaves the store as it was, or acceptance with the owed amount stored as sent. The builders
// assemble each packet as text from a header, its goods lines and a closing root tag, so a test
// can make one figure disagree while the others still fit. initTestCase must run first, because
// the data tables read the member and the purchase line while they build their rows. The tests
// share one running shop, so stock and points carry over from one to the next, and the points test
// therefore measures from what the member already holds.
class TestDocMoney : public ClerkShopTest
{
    Q_OBJECT
    using Fields = QList<QPair<QString, QString>>;

    // Gives the two-decimal text that bill() puts in a packet, so 9.6 becomes 9.60 and 0 becomes
    // 0.00. The refusal texts expected below quote amounts in this same form.
    static QString money(double v) { return QString::number(v, 'f', 2); }

    // A header in the client's element order: the common part, then the kind's money fields, then FX.
    static QString header(const QString &prefix, const QString &kind, qint64 partner, const Fields &fields, int fx)
    {
        // DJID carries only the prefix and the day. The finished number comes back in the reply,
        // which is why the tests go on with r.text and never with this value.
        QString s = QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC>") +
                    XmlField(QStringLiteral("EDITFS"), QStringLiteral("E")) +
                    XmlField(QStringLiteral("DJID"), prefix + today()) + XmlField(QStringLiteral("MC"), kind) +
                    XmlField(QStringLiteral("ZY"), QStringLiteral("测试")) +
                    XmlFieldInt(QStringLiteral("RQA"), today().toLongLong()) + XmlFieldInt(QStringLiteral("CKA"), 1) +
                    XmlFieldInt(QStringLiteral("CKB"), 1) + XmlField(QStringLiteral("ZDR"), QStringLiteral("店员")) +
                    XmlFieldInt(QStringLiteral("ZDRID"), 3) + XmlField(QStringLiteral("RYA"), QStringLiteral("会员")) +
                    XmlFieldInt(QStringLiteral("RYAID"), partner) + XmlFieldInt(QStringLiteral("JSZH"), 1);
        // The fields go in just as listed, unchecked, so a caller can leave one out or send a
        // false amount. A loss, for example, has no JEF at all.
        for (const auto &[name, value] : fields)
            s += XmlField(name, value);
        // Only REC is closed here and root stays open: the caller has to append its lines and then
        // the closing root tag, or the packet is not well-formed.
        return s + XmlFieldInt(QStringLiteral("FX"), fx) + QStringLiteral("</REC>");
    }

    // A goods line of goods 15 with its texts as the grid holds them.
    static QString line(const QString &sl, const QString &ydj, const QString &zkb, const QString &dj, const QString &je,
                        const QString &more = QString())
    {
        // All values are texts, so a price such as 3.33333333333333 reaches the server unrounded.
        // The single arg() call with six values fills every place in one pass, so a percent sign
        // inside a value is not taken for a place marker. An empty sixth value simply vanishes;
        // otherwise it is inserted as raw XML and must be well-formed itself.
        return QStringLiteral(
                   "<REC><EDITFS>E</EDITFS><ZC_ID>TM15</ZC_ID><ZC_MC>货品</ZC_MC><GG>标准</GG><DW>个</DW>"
                   "<SL>%1</SL><YDJ>%2</YDJ><ZKB>%3</ZKB><DJ>%4</DJ><JE>%5</JE>%6<ML_ID>15</ML_ID><PID>1</PID>"
                   "</REC>")
            .arg(sl, ydj, zkb, dj, je, more);
    }

    // A sales bill's money fields as the form fills them.
    static Fields bill(double je, double owed, double paid, double arrears, double rate = 100, double odd = 0)
    {
        // For figures that add up, owed is je times rate over 100, less odd, and arrears is owed
        // less paid. With je 10.10, rate 95 and odd 0.60 that gives 9.60 - 0.60 = 9.00. Nothing is
        // reckoned or corrected here, which is what lets the refusal rows pass in false sums.
        return {{QStringLiteral("JE"), money(je)},     {QStringLiteral("YSYFJE"), money(owed)},
                {QStringLiteral("JEF"), money(paid)},  {QStringLiteral("BDQK"), money(arrears)},
                {QStringLiteral("ZDZK"), money(rate)}, {QStringLiteral("JEZK"), money(odd)}};
    }

    // The sale: one line of 5 at 2.00.
    static QString fiveAtTwo()
    {
        return line(QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("2"),
                    QStringLiteral("10"));
    }

    // One request ready to post. urlFx is handed to postDoc apart from the packet and is not the
    // header's FX: a sale has -1 here and 1 in its header, a purchase the reverse.
    struct Posted {
        int lx, urlFx;
        QString packet;
    };

    Reply send(const Posted &p) { return postDoc(p.lx, p.urlFx, p.packet); }
    // The client's own text of a sale's points (business/trade's builder).
    Reply earn(qint64 member, qint64 points, const QString &number)
    {
        // The insert happens only for a member whose IsHY is 1 and HYStop is 0. The points are
        // whatever the caller claims, and the number may be any text, so a test can claim too much
        // or name a document that was never stored.
        return sql(QStringLiteral("3"),
                   QStringLiteral("IF EXISTS(SELECT * FROM RY_GYS WHERE ID=%1 AND IsHY=1 AND HYStop=0) INSERT "
                                  "HY_JFInfo(ID,ReJF,FX,BZ,DJID) VALUES(%1,%2,1,'消费积分','%3')")
                       .arg(member)
                       .arg(points)
                       .arg(number));
    }
    Posted sale(const Fields &fields, const QString &lines, qint64 partner = 0, int fx = 1)
    {
        // A partner of 0 stands for the shop's test member, so a sale that names nobody still has
        // someone to earn its points.
        return {79, -1,
                header(QStringLiteral("XS"), QStringLiteral("货品销售单"), partner ? partner : m_member, fields, fx) +
                    lines + QStringLiteral("</root>")};
    }

    // A price protection of one unit of the purchase's line of goods 15 from 2.00 down to 1.50.
    Posted protection(const QString &owed)
    {
        // The packet must point at a stored purchase line through IDF, so this needs the purchase
        // posted in initTestCase and cannot be called before it.
        const QString line = one(QStringLiteral("SELECT ID FROM ZC_SF WHERE DJID LIKE 'JH%' AND ML_ID=15 ORDER BY ID"));
        // The line takes off 1 x (2 - 1.5) = 0.50, so only an owed text of 0.50 agrees with it.
        // The other figures stay the same whether the caller wants the packet accepted or refused.
        return {
            70, 0,
            header(QStringLiteral("JB"), QStringLiteral("货品价保单"), m_other,
                   {{QStringLiteral("YSYFJE"), owed},
                    {QStringLiteral("DHJE"), QStringLiteral("1.00")},
                    {QStringLiteral("JEF"), QStringLiteral("0.00")}},
                   1) +
                QStringLiteral("<REC><EDITFS>E</EDITFS><ZC_ID>TM15</ZC_ID><ZC_MC>货品</ZC_MC><GG>标准</GG><DW>个</DW>"
                               "<SL>1</SL><YDDJ>2</YDDJ><DJ>1.5</DJ><ML_ID>15</ML_ID><IDF>%1</IDF></REC></root>")
                    .arg(line)};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startShop());
        // the clerk keeps the books of losses, returns and price protections too
        bool granted = false;
        // The result is carried out through a captured flag because QVERIFY returns from the
        // function it stands in; inside the lambda it would leave only the lambda and the setup
        // would go on.
        m_servers->shop().withEngine([&](tsql::Engine &e) {
            granted = StaffRights::grant(e, 3, {{9, 0x80}, {13, 0x80}, {53, 0x80}});
        });
        QVERIFY(granted);
        // stock to sell, and points the member holds
        const Reply bought =
            postDoc(79, 1,
                    header(QStringLiteral("JH"), QStringLiteral("货品进货单"), m_other, bill(200, 200, 200, 0), -1) +
                        line(QStringLiteral("100"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("2"),
                             QStringLiteral("200")) +
                        QStringLiteral("</root>"));
        // The 100 units have to cover every sale in this class: 5 in the setup, 5 in the points
        // test and 35 in the accepted rows, 45 in all. A new row that sells more must stay within
        // the rest.
        QVERIFY2(bought.text.startsWith(QLatin1String("JH")), qPrintable(bought.text));
        const Reply sold = send(sale(bill(10, 10, 10, 0), fiveAtTwo()));
        QVERIFY2(sold.text.startsWith(QLatin1String("XS")), qPrintable(sold.text));
        // Ten points for a sale that owes 10.00: this is the claim that fits, and the same pair of
        // numbers returns in the points test.
        QCOMPARE(earn(m_member, 10, sold.text).status, 200);
        // Also proves that the member began with no points, since the total equals this one claim.
        QCOMPARE(points(m_member), 10.0);
    }
    void cleanupTestCase() { stopShop(); }

    // Documents that do not add up: refused in the server's words, nothing stored.
    void moneyThatDoesNotAddUpIsRefused_data()
    {
        QTest::addColumn<int>("lx");
        QTest::addColumn<int>("urlFx");
        QTest::addColumn<QString>("packet");
        QTest::addColumn<QString>("words");
        // The expected words contain Chinese text and so are read as UTF-8. The packets are built
        // here, while the table is filled, not when a row runs.
        const auto row = [](const char *name, const Posted &p, const char *words) {
            QTest::newRow(name) << p.lx << p.urlFx << p.packet << QString::fromUtf8(words);
        };
        // Paid equals owed and arrears are 0, so the header agrees with itself; only the
        // comparison with the line's 5 x 2.00 can catch it.
        row("owed and paid far above the lines, in cash", sale(bill(10, 100000, 100000, 0), fiveAtTwo()),
            "应收应付金额100000.00不等于折后金额10.00减优惠零头0.00");
        // Arrears of 49990 are just what 50000 less 10 leaves, so again nothing but the owed
        // amount is wrong. The expected words stop before the part about the odd amount, since the
        // test compares only the beginning.
        row("owed far above the lines, on credit", sale(bill(10, 50000, 10, 49990), fiveAtTwo()),
            "应收应付金额50000.00不等于折后金额10.00");
        // Owed matches the lines here, so the row reaches the rule that paid may not exceed owed.
        row("paid above what is owed", sale(bill(10, 10, 100000, 0), fiveAtTwo()),
            "实收实付金额100000.00不能大于应收应付金额10.00");
        // Nothing is paid on 10.00, so arrears should read 10.00; the 0.00 sent would make the
        // debt disappear.
        row("arrears other than what paid leaves open", sale(bill(10, 10, 0, 0), fiveAtTwo()),
            "本单欠款0.00不等于应收应付金额10.00减实收实付金额0.00");
        // 10.00 x 10000% really is 1000.00, so the multiplication holds and the refusal has to
        // come from the range of the rate.
        row("a whole-order discount of 10000%", sale(bill(10, 1000, 1000, 0, 10000), fiveAtTwo()),
            "整单折扣10000.00不在0到100之间");
        // Quantity times price fits the amount, 5 x 20 = 100, and the header follows it. The fault
        // is in the price alone: 2 x 100% is 2, not 20.
        row("a line priced above its list price after its discount",
            sale(bill(100, 100, 100, 0), line(QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("100"),
                                              QStringLiteral("20"), QStringLiteral("100"))),
            "第1行单价20不等于原价2乘折扣100%");
        // 20 x 10% is 2, yet the line says 2.5. Amount and header are built on 2.5 (5 x 2.5 =
        // 12.5), so the line's own price rule is the only one broken.
        row("a line's discount that its price does not follow",
            sale(bill(12.5, 12.5, 12.5, 0), line(QStringLiteral("5"), QStringLiteral("20"), QStringLiteral("10"),
                                                 QStringLiteral("2.5"), QStringLiteral("12.5"))),
            "第1行单价2.5不等于原价20乘折扣10%");
        // An order states its amount in DHJE and sends no YSYFJE, so the refusal names the order
        // amount instead of the owed one.
        Posted order{79, 2,
                     header(QStringLiteral("XD"), QStringLiteral("销售订单"), m_member,
                            {{QStringLiteral("JE"), QStringLiteral("10.00")},
                             {QStringLiteral("DHJE"), QStringLiteral("100000.00")},
                             {QStringLiteral("DDBH"), QStringLiteral("执行中")},
                             {QStringLiteral("JEF"), QStringLiteral("0.00")},
                             {QStringLiteral("BDQK"), QStringLiteral("0.00")},
                             {QStringLiteral("ZDZK"), QStringLiteral("100.00")},
                             {QStringLiteral("JEZK"), QStringLiteral("0.00")}},
                            1) +
                         fiveAtTwo() + QStringLiteral("</root>")};
        row("an order amount above its lines", order, "订货金额100000.00不等于折后金额10.00");
        // For a loss the lines do not matter to the owed amount: the expected answer is that it
        // must be 0, even though the goods add up to 10.00.
        Posted loss{79, -1,
                    header(QStringLiteral("BS"), QStringLiteral("货品报损单"), m_member,
                           {{QStringLiteral("JE"), QStringLiteral("10.00")},
                            {QStringLiteral("YSYFJE"), QStringLiteral("100000.00")}},
                           -1) +
                        fiveAtTwo() + QStringLiteral("</root>")};
        row("a loss owed by a member", loss, "该单据的应收应付金额应为0,不能为100000.00");
        // A receipt has no goods lines; its paid amount is held against the sum of the JE of its
        // entries, here one of 10.00.
        Posted receipt{78, 1,
                       header(QStringLiteral("SK"), QStringLiteral("收款单"), m_member,
                              {{QStringLiteral("JEF"), QStringLiteral("100000.00")},
                               {QStringLiteral("JEZK"), QStringLiteral("0.00")}},
                              1) +
                           QStringLiteral("<REC><EDITFS>E</EDITFS><LBMC>收款单</LBMC><JE>10.00</JE><LBID>1</LBID>"
                                          "<RZFS>1</RZFS></REC></root>")};
        row("a receipt above its lines", receipt, "实收实付金额100000.00不等于明细合计10.00");
        // Owed and paid agree with each other at 100000.00, so the row depends on the sum of the
        // lines, 10.00, being checked.
        Posted topUp{85, 1,
                     header(QStringLiteral("CK"), QStringLiteral("持卡充值单"), m_member,
                            {{QStringLiteral("YSYFJE"), QStringLiteral("100000.00")},
                             {QStringLiteral("JEF"), QStringLiteral("100000.00")}},
                            1) +
                         QStringLiteral("<REC><EDITFS>E</EDITFS><MC>洗车</MC><DW>次</DW><SL>1.00</SL><JE>10.00</JE>"
                                        "<ML_ID>%1</ML_ID></REC></root>")
                             .arg(m_wash)};
        row("a card top-up above its lines", topUp, "应收应付金额100000.00不等于明细合计10.00");
        // All money is zero and consistent. The points travel in a JF element added to the line
        // through its last argument, and the header's JF of 0.00 must equal their sum, 4999.
        Posted exchange{79, -1,
                        header(QStringLiteral("JF"), QStringLiteral("积分兑换单"), m_member,
                               {{QStringLiteral("JE"), QStringLiteral("0.00")},
                                {QStringLiteral("YSYFJE"), QStringLiteral("0.00")},
                                {QStringLiteral("JEF"), QStringLiteral("0.00")},
                                {QStringLiteral("BDQK"), QStringLiteral("0")},
                                {QStringLiteral("ZDZK"), QStringLiteral("100")},
                                {QStringLiteral("JEZK"), QStringLiteral("0")},
                                {QStringLiteral("JF"), QStringLiteral("0.00")}},
                               1) +
                            line(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("100"), QStringLiteral("0"),
                                 QStringLiteral("0"), QStringLiteral("<JF>4999</JF>")) +
                            QStringLiteral("</root>")};
        row("an exchange that spends none of its lines' points", exchange, "兑换积分0.00不等于明细积分合计4999");
        row("a price protection owed more than its lines take off", protection(QStringLiteral("100000.00")),
            "价保差额100000.00不等于明细差额合计0.50");
    }
    void moneyThatDoesNotAddUpIsRefused()
    {
        QFETCH(int, lx);
        QFETCH(int, urlFx);
        QFETCH(QString, packet);
        QFETCH(QString, words);
        // Taken before posting, so that comparing it afterwards shows a refused document left no
        // trace in what state() covers.
        const QString before = state();
        const Reply r = postDoc(lx, urlFx, packet);
        // The beginning is enough, so a row may give its words without the tail of the server's
        // sentence.
        QVERIFY2(r.text == QStringLiteral("错误:") + words || r.text.startsWith(QStringLiteral("错误:") + words),
                 qPrintable(r.text));
        QCOMPARE(state(), before);
    }

    // The misuse: the sale's own points row and an exchange after it. The points follow
    // what the sale was checked to owe, so the member never holds points it did not pay for.
    void pointsFollowTheCheckedAmount()
    {
        // Other tests may have added points before this one, so everything below is measured
        // against this figure.
        const double held = points(m_member);
        for (const Fields &f : {bill(10, 100000, 100000, 0), bill(10, 50000, 10, 49990)}) {
            const Reply r = send(sale(f, fiveAtTwo()));
            QVERIFY2(r.text.startsWith(QStringLiteral("错误:")), qPrintable(r.text));
            // The reply's error text goes in as the document number, since no real one exists. The
            // result of the call is left unchecked on purpose: what counts is that the points do
            // not move.
            earn(m_member, 100000, r.text);
            QCOMPARE(points(m_member), held);
        }
        // a sale that adds up brings its own points, no more
        const Reply r = send(sale(bill(10, 10, 10, 0), fiveAtTwo()));
        QVERIFY2(r.text.startsWith(QLatin1String("XS")), qPrintable(r.text));
        // The sale is real this time, so the number is valid and only the claim is too high:
        // 100000 points against 10.00 owed.
        QVERIFY(earn(m_member, 100000, r.text).status != 200);
        QCOMPARE(points(m_member), held);
        // The right claim must still go through after the refused one, which shows that the
        // refusal did not use up the sale's points.
        QCOMPARE(earn(m_member, 10, r.text).status, 200);
        QCOMPARE(points(m_member), held + 10);
    }

    // What the client's forms send passes, stored as sent.
    void clientDocumentsPass_data()
    {
        QTest::addColumn<int>("lx");
        QTest::addColumn<int>("urlFx");
        QTest::addColumn<QString>("packet");
        QTest::addColumn<QString>("owed");
        const auto row = [](const char *name, const Posted &p, const char *owed) {
            QTest::newRow(name) << p.lx << p.urlFx << p.packet << QString::fromLatin1(owed);
        };
        // 2 x 5.05 = 10.10, chosen because 95% of it falls exactly on a half cent. The rows that
        // use it with a rate of 95 all depend on that rounding.
        const QString two = line(QStringLiteral("2"), QStringLiteral("5.05"), QStringLiteral("100"),
                                 QStringLiteral("5.05"), QStringLiteral("10.1"));
        // 10.10 x 95% = 9.595: the half cent rounds up
        row("a whole-order discount rounded at the half cent", sale(bill(10.1, 9.6, 9.6, 0, 95), two), "9.60");
        // 1000 x 95.555% = 955.555 as the form reckons it, the rate sent as 95.56
        row("a rate typed to the thousandth",
            sale(bill(1000, 955.55, 955.55, 0, 95.56),
                 line(QStringLiteral("10"), QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("100"),
                      QStringLiteral("1000"))),
            "955.55");
        // The odd amount comes off after the rounding: 9.595 becomes 9.60, and 9.60 less 0.60 is
        // 9.00.
        row("the odd amount taken off", sale(bill(10.1, 9.00, 9.00, 0, 95, 0.6), two), "9.00");
        // The packet says only what was kept, 10.00 paid with no arrears; none of its fields holds
        // the cash handed over.
        row("change handed back", sale(bill(10, 10, 10, 0), fiveAtTwo()), "10.00");
        // 4.00 paid and 6.00 open make up the 10.00 owed, and the stored amount is the full 10.00,
        // not the part paid.
        row("part on credit", sale(bill(10, 10, 4, 6), fiveAtTwo()), "10.00");
        row("nothing paid", sale(bill(10, 10, 0, 10), fiveAtTwo()), "10.00");
        // a price typed at 90%: the list price back to the cent
        row("a price typed beside a discount",
            sale(bill(30, 30, 30, 0), line(QStringLiteral("3"), QStringLiteral("11.11"), QStringLiteral("90"),
                                           QStringLiteral("10"), QStringLiteral("30"))),
            "30.00");
        // an amount typed: the price is the amount over the quantity
        row("an amount typed",
            sale(bill(10, 10, 10, 0), line(QStringLiteral("3"), QStringLiteral("3.33"), QStringLiteral("100"),
                                           QStringLiteral("3.33333333333333"), QStringLiteral("10"))),
            "10.00");
        // A return uses the sale's arithmetic with positive amounts; its direction lies in the
        // header's FX of -1 and the urlFx of 1.
        row("a sales return",
            {79, 1,
             header(QStringLiteral("TH"), QStringLiteral("销售退货单"), m_member, bill(10.1, 9.6, 9.6, 0, 95), -1) +
                 two + QStringLiteral("</root>")},
            "9.60");
        // 9.60 owed less 5.00 paid leaves the 4.60 of arrears, so the rule for credit holds on the
        // buying side too.
        row("a purchase on credit",
            {79, 1,
             header(QStringLiteral("JH"), QStringLiteral("货品进货单"), m_other, bill(10.1, 9.6, 5, 4.6, 95), -1) +
                 two + QStringLiteral("</root>")},
            "9.60");
        // The deposit of 50.00 is larger than the order's 9.60 and arrears are 0.00, yet it must
        // pass: the sale's limits on paid and arrears do not hold for an order. No YSYFJE is sent,
        // and 0 is expected in the store.
        row("an order with a deposit",
            {79, 2,
             header(QStringLiteral("XD"), QStringLiteral("销售订单"), m_member,
                    {{QStringLiteral("JE"), QStringLiteral("10.10")},
                     {QStringLiteral("DHJE"), QStringLiteral("9.60")},
                     {QStringLiteral("DDBH"), QStringLiteral("执行中")},
                     {QStringLiteral("JEF"), QStringLiteral("50.00")},
                     {QStringLiteral("BDQK"), QStringLiteral("0.00")},
                     {QStringLiteral("ZDZK"), QStringLiteral("95.00")},
                     {QStringLiteral("JEZK"), QStringLiteral("0.00")}},
                    1) +
                 two + QStringLiteral("</root>")},
            "0");
        row("a price protection", protection(QStringLiteral("0.50")), "0.50");
    }
    void clientDocumentsPass()
    {
        QFETCH(int, lx);
        QFETCH(int, urlFx);
        QFETCH(QString, packet);
        QFETCH(QString, owed);
        const Reply r = postDoc(lx, urlFx, packet);
        // An accepted document is answered with its number, 15 characters long; checking the
        // length also catches any other text that lacks the error prefix.
        QVERIFY2(r.text.size() == 15 && !r.text.startsWith(QStringLiteral("错误:")), qPrintable(r.text));
        // The store must hold the form's figure, not one reckoned anew from the rate: 95.56% of
        // 1000 would be 955.60, while the form sent 955.55. Comparing as numbers makes 9.6 and
        // 9.60 equal.
        QCOMPARE(one(QStringLiteral("SELECT YSYFJE FROM DANJU WHERE DJID='%1'").arg(r.text)).toDouble(),
                 owed.toDouble());
    }
};

// A class with Q_OBJECT declared in a .cpp needs its moc file included after it, as below; without
// that the test slots' meta-object would be missing at link time.
QUELBO_TEST_MAIN(TestDocMoney)
#include "test_docmoney.moc"
