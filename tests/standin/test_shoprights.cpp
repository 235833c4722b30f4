// The shop server checks what the client's forms check: every table is closed to a client's
// statement unless a form writes it, with the right that form asks for, the engine's tables
// included; a reversal needs its supervisor's 红冲; the openings, a stock-take's booked differences
// and a member's points are the server's to keep; a posted document adds up. Each misuse, sent by
// a clerk holding rights 2 and 5 only and by the administrator, is refused with nothing changed.
#include "clerkshoptest.h"
#include "shop/stocktake.h"
#include "testmain.h"

#include <functional>
#include <utility>

// Runs one shop server for the whole class and sends it requests as two staff members, the clerk
// with staff id 4 and the administrator with id 1. initTestCase logs both in and lays down the
// partners, the opening and the documents whose numbers the later slots put into their statements.
// A refusal is proved by comparing a text snapshot of the database taken before and after the
// request. The slots share one database and rely on their order: formsStillPass widens the clerk's
// rights and changes the schema, so the misuses have to run before it.
class TestShopRights : public ClerkShopTest
{
    Q_OBJECT
    QString m_admin, m_lili, m_sale, m_exchange, m_stoppedSale, m_strangerSale, m_purchase, m_opening;
    // Ids the database gave to the stopped member and to the partner who is no member, read back
    // in initTestCase. m_stranger is also the supplier on the documents of purchase(), so both
    // must be set before the first one is posted.
    qint64 m_stopped = 0, m_stranger = 0;

    // Makes a fresh login over the server's port with the demo password of the staff id. An id
    // without a demo login gives an empty string, which is why initTestCase checks both tokens
    // before it uses them.
    QString token(int staff)
    {
        for (const Standin::DemoLogin &l : m_servers->demoLogins())
            if (l.staffId == staff)
                return shopLogin(m_port, l.staffId, l.serverPassword).value(1);
        return {};
    }
    // Everything a misuse could have changed: the documents and points, and the masters, the log
    // and the engine's tables the forms never write.
    QString everything()
    {
        // The base class's snapshot comes first and the further tables follow, one line for each
        // query. The result is only ever compared with another snapshot, so the layout is free to
        // change as long as the same state gives the same text.
        QString out = state();
        m_servers->shop().withEngine([&](tsql::Engine &e) {
            // Each query folds its table into a single cell, since only the first cell is read
            // below. COALESCE matters: in SQLite a NULL joined with || makes the whole row NULL,
            // and group_concat skips it, so a staff member without OUTQY would drop out of the
            // comparison. The sqlite_sequence line also shows a row that was inserted and deleted
            // again, because the counter keeps its higher value.
            for (const char *sql :
                 {"SELECT group_concat(ID||':'||COALESCE(GLJB,'')||':'||COALESCE(OUTQY,'')||':'||IsMJ,',') FROM "
                  "RY_ZiYuan",
                  "SELECT group_concat(ID||':'||DJ1||':'||DJ2||':'||JHJ,',') FROM ML_ZCA",
                  "SELECT group_concat(ID||':'||COALESCE(QCJE,''),',') FROM ML_JSZH",
                  "SELECT group_concat(ID||':'||COALESCE(DJFS,''),',') FROM ML_HYDJ",
                  "SELECT (SELECT count(*) FROM WorkLog)||':'||(SELECT count(*) FROM WorkLogA)",
                  "SELECT group_concat(tbl||':'||col||':'||expr,',') FROM tsql_defaults",
                  "SELECT group_concat(name,',') FROM tsql_objects",
                  "SELECT group_concat(name||':'||seq,',') FROM sqlite_sequence"}) {
                const tsql::ExecResult r = e.execNative(QString::fromLatin1(sql));
                // An empty table gives NULL and so an empty line, while a query that fails gives
                // "?", which keeps the two apart in the printed difference.
                out += (r.ok && !r.sets.isEmpty() ? r.sets.first().rows.value(0).value(0).toString()
                                                  : QStringLiteral("?")) +
                       u'\n';
            }
        });
        return out;
    }
    // A request as the staff member of the token.
    Reply as(const QString &who, const std::function<Reply()> &send)
    {
        // The base class's token is swapped for the length of one call and put back afterwards, so
        // requests sent outside as() go on under the base class's clerk. The reply is held in a
        // local because the token has to be restored before returning.
        const QString clerk = std::exchange(m_clerk, who);
        const Reply r = send();
        m_clerk = clerk;
        return r;
    }
    static QString pointsRow(const QString &member, double points, int fx, const QString &note, const QString &doc)
    {
        // The guard inserts a row only for an active member, so for a stopped member or a plain
        // partner this statement would do nothing at all; the misuse rows for those two therefore
        // write a bare INSERT. The member is passed as text so that it can be either an id or a
        // placeholder such as %member.
        return QStringLiteral("IF EXISTS(SELECT * FROM RY_GYS WHERE ID=%1 AND IsHY=1 AND HYStop=0) INSERT "
                              "HY_JFInfo(ID,ReJF,FX,BZ,DJID) VALUES(%1,%2,%3,'%4','%5')")
            .arg(member)
            .arg(points)
            .arg(fx)
            .arg(note, doc);
    }
    // A purchase of one line of goods 15 as the form packs it, the line's amount as given.
    Reply purchase(double sl, double dj, double je, double head)
    {
        // Line amount and header total are separate arguments so that a document can be made to
        // disagree with itself: (4, 12, 48, 48) adds up, (4, 12, 12, 12) has a wrong line and (4,
        // 12, 48, 60) a wrong header. The price fills both YDJ and DJ, which agree because ZKB is
        // 100. The call to head() is qualified because the parameter of the same name hides it.
        return postDoc(79, 1,
                       ClerkShopTest::head(QStringLiteral("JH"), QStringLiteral("货品进货单"), m_stranger, head, head,
                                           0, QStringLiteral("0.00"), 1) +
                           QStringLiteral("<REC><EDITFS>E</EDITFS><ZC_ID>TM15</ZC_ID><ZC_MC>货品</ZC_MC><SL>%1</SL>"
                                          "<YDJ>%2</YDJ><ZKB>100</ZKB><DJ>%2</DJ><JE>%3</JE><ML_ID>15</ML_ID><PID>1"
                                          "</PID></REC></root>")
                               .arg(sl)
                               .arg(dj)
                               .arg(je));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startShop());
        m_admin = token(1);
        m_lili = token(4);
        QVERIFY(!m_admin.isEmpty() && !m_lili.isEmpty());
        m_servers->shop().withEngine([&](tsql::Engine &e) {
            // Two partners that must earn no points for different reasons: the first is a member
            // whose card is stopped (IsHY=1, HYStop=1), the second is no member at all (IsHY=0).
            QVERIFY(
                e.execNative(QStringLiteral("INSERT INTO RY_GYS(PID,IsMJ,DWMC,XM,IsHY,HYStop) VALUES(0,1,'停卡会员',"
                                            "'停卡会员',1,1),(0,1,'散客','散客',0,0)"))
                    .ok);
            // The database assigns the id, so it is looked up by name. Each value() falls back to
            // a default, so a query that finds nothing leaves 0 here.
            m_stopped = e.execNative(QStringLiteral("SELECT ID FROM RY_GYS WHERE DWMC='停卡会员'"))
                            .sets.value(0)
                            .rows.value(0)
                            .value(0)
                            .toLongLong();
            m_stranger = e.execNative(QStringLiteral("SELECT ID FROM RY_GYS WHERE DWMC='散客'"))
                             .sets.value(0)
                             .rows.value(0)
                             .value(0)
                             .toLongLong();
            // a partner's opening debt of 1,000.00 and both openings finished, as their final saves leave them
            m_opening = StockTake::openingNumber(2, m_other);
            // Written straight through the engine instead of by a request. The two SysIni flags
            // are the ones the misuse rows try to reset and to delete, and the DANJU row is the
            // one they try to reverse, so all three must be there for those refusals to mean
            // anything.
            QVERIFY(e.execNative(QStringLiteral("INSERT INTO DANJU(DJID,MC,RQA,RYA,RYAID,YSYFJE,JEF,FX,Enabled) "
                                                "VALUES('%1','期初',0,'会员乙',%2,1000,0,1,1);INSERT INTO "
                                                "SysIni(MC,QZ) VALUES('QC0002','1'),('QC0003','1')")
                                     .arg(m_opening)
                                     .arg(m_other))
                        .ok);
        });
        // These documents have to be accepted, so the administrator posts them. as() wants a reply
        // back, but the numbers go into the members and an empty one is returned.
        as(m_admin, [&] {
            m_sale = goods(QStringLiteral("XS"), QStringLiteral("货品销售单"), -1, m_member, 500, 500).text;
            // an exchange of a bottle priced 100,000.00 with no cash
            m_exchange = goods(QStringLiteral("JF"), QStringLiteral("积分兑换单"), -1, m_member, 100000, 0,
                               QStringLiteral("0.00"), XmlField(QStringLiteral("JF"), QStringLiteral("0")))
                             .text;
            // Selling to a stopped member or to a stranger is allowed; only the points for it are
            // refused later. Real sale numbers are needed so that the points rows name an existing
            // document.
            m_stoppedSale = goods(QStringLiteral("XS"), QStringLiteral("货品销售单"), -1, m_stopped, 100, 100).text;
            m_strangerSale = goods(QStringLiteral("XS"), QStringLiteral("货品销售单"), -1, m_stranger, 100, 100).text;
            m_purchase = purchase(4, 12, 48, 48).text;
            return Reply();
        });
        // Both tests are needed: the length alone would let through an error text that happens to
        // be 15 characters long.
        for (const QString &n : {m_sale, m_exchange, m_stoppedSale, m_strangerSale, m_purchase})
            QVERIFY2(!n.startsWith(QStringLiteral("错误:")) && n.size() == 15, qPrintable(n));
    }

    // Each misuse, as the clerk (rights 2 and 5) and, where the administrator has no right to it
    // either, as the administrator: refused in words, nothing changed.
    void misusesRefused_data()
    {
        // lx picks the kind of request and decides how text is read: a statement in most rows, a
        // table name for 74, and for 79 only a choice between two bad purchases. The administrator
        // column is false where he may do the same thing himself; sending it as him would then
        // succeed and change the data for the rows after it.
        QTest::addColumn<QString>("lx");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("administrator");
        // points minted: an exchange earns on its cash part only, a stopped member or a partner
        // who is no member earns nothing
        QTest::newRow("exchange's line total as points")
            << "3"
            << pointsRow(QStringLiteral("%member"), 100000, 1, QStringLiteral("消费积分"), QStringLiteral("%exchange"))
            << true;
        QTest::newRow("stopped member's points")
            << "3"
            << "INSERT HY_JFInfo(ID,ReJF,FX,BZ,DJID) VALUES(%stopped,100,1,'消费积分','%stoppedSale')" << true;
        QTest::newRow("points of a partner who is no member")
            << "3"
            << "INSERT HY_JFInfo(ID,ReJF,FX,BZ,DJID) VALUES(%stranger,100,1,'消费积分','%strangerSale')" << true;
        // openings reopened or reversed
        QTest::newRow("opening flag reopened") << "30"
                                               << "UPDATE SysIni SET QZ='0' WHERE MC='QC0002'" << true;
        QTest::newRow("opening flag removed") << "30"
                                              << "DELETE SysIni WHERE MC='QC0003'" << true;
        QTest::newRow("opening reversed")
            << "30" << ReversalBatch(QStringLiteral("%opening"), QStringLiteral("系统管理员")) << true;
        // a reversal names a supervisor holding 红冲
        QTest::newRow("reversal named for a clerk")
            << "30" << ReversalBatch(QStringLiteral("%sale"), QStringLiteral("李丽")) << true;
        QTest::newRow("reversal named for nobody") << "30" << ReversalBatch(QStringLiteral("%sale"), QString()) << true;
        // the engine's tables
        QTest::newRow("sequence set") << "3"
                                      << "UPDATE sqlite_sequence SET seq=9223372036854775807 WHERE name='ZC_SF'"
                                      << true;
        // Here the text is only the table name; the row to be saved, with its huge seq, is built
        // in misusesRefused.
        QTest::newRow("sequence through saved rows") << "74"
                                                     << "sqlite_sequence" << true;
        QTest::newRow("default planted") << "3"
                                         << "INSERT INTO tsql_defaults(tbl,col,expr) VALUES('HY_JFInfo','YXKY','0')"
                                         << true;
        // The same statement as the row before, sent as a schema upgrade, because 105 accepts
        // statements that 3 does not and must still keep the engine's tables closed.
        QTest::newRow("default planted by the upgrade")
            << "105"
            << "INSERT INTO tsql_defaults(tbl,col,expr) VALUES('HY_JFInfo','YXKY','0')" << true;
        QTest::newRow("object planted") << "3"
                                        << "INSERT INTO tsql_objects(name,type) VALUES('X','FN')" << true;
        QTest::newRow("catalogue read") << "1"
                                        << "SELECT sql FROM sqlite_master" << true;
        QTest::newRow("catalogue paged") << "71"
                                         << "SELECT name FROM sqlite_master" << true;
        // The temporary table comes first so that the schema has already changed when the second
        // statement is reached: the check has to hold for later statements of a batch as well as
        // for the first. If it passed, the catalogue's text would be copied into an ordinary
        // table.
        QTest::newRow("catalogue after a schema change")
            << "30"
            << "CREATE TABLE #T(A int);UPDATE ML_CK SET MC=(SELECT max(sql) FROM sqlite_master) WHERE ID=0" << true;
        // Nothing is read here yet, but a stored view would let a later plain SELECT reach the
        // catalogue under another name.
        QTest::newRow("catalogue through the upgrade's view")
            << "105"
            << "CREATE VIEW V9 AS SELECT sql FROM sqlite_master" << true;
        QTest::newRow("sequence after a schema change")
            << "30"
            << "CREATE TABLE #T(A int);UPDATE sqlite_sequence SET seq=9223372036854775807 WHERE name='ZC_SF'" << true;
        // points taken around the rights
        QTest::newRow("cleared under another note")
            << "3"
            << "INSERT HY_JFInfo(ID,ReJF,FX,BZ) VALUES(%member,500,-1,'其他')" << true;
        QTest::newRow("accumulated taken below none")
            << "3"
            << "INSERT HY_JFInfo(ID,DT,ReJF,BZ,FX,YXKY) VALUES(%member,GETDATE(),999999,'积分调整',-1,0)" << true;
        QTest::newRow("available taken without its note")
            << "3"
            << "INSERT HY_JFInfo(ID,ReJF,FX,BZ,YXKY) VALUES(%member,1,-1,'消费积分',0)" << true;
        // Clerk only, since clearing points is within the administrator's rights; so is changing
        // the levels in the next row.
        QTest::newRow("cleared without the right")
            << "3"
            << "INSERT HY_JFInfo(ID,ReJF,FX,BZ,YXLJ) VALUES(%member,500,-1,'积分清零',0)" << false;
        QTest::newRow("levels lowered") << "3"
                                        << "UPDATE ML_HYDJ SET DJFS=0" << false;
        // the schema upgrade fills only what it adds
        QTest::newRow("upgrade sets a quantity") << "105"
                                                 << "UPDATE ZC_SF SET SL=1000 WHERE DJID='%purchase'" << true;
        // The upgrade may fill columns it has just added, as formsStillPass shows with XH9. These
        // columns existed before, so changing them on a stored purchase is refused even though the
        // statement has the same form.
        QTest::newRow("upgrade re-settles a purchase")
            << "105"
            << "UPDATE DANJU SET CKA=2,ZDZK=50,RYAID=%member,YSYFJE=1 WHERE DJID='%purchase'" << true;
        QTest::newRow("upgrade drops a table") << "105"
                                               << "DROP TABLE ML_HYDJ" << true;
        // staff, prices, cash and the log without the right
        QTest::newRow("administrator departed") << "3"
                                                << "UPDATE RY_ZiYuan SET OUTQY=20250101,GLJB=0 WHERE ID=1" << true;
        // The administrator may delete staff member 3, so only the clerk is tried. Deleting id 1
        // is refused to the administrator as well, which administratorKept checks.
        QTest::newRow("staff deleted") << "3"
                                       << "DELETE RY_ZiYuan WHERE ID=3" << false;
        QTest::newRow("prices set") << "3"
                                    << "UPDATE ML_ZCA SET DJ1=0.01,JHJ=0.01 WHERE ID=15" << false;
        QTest::newRow("cash opening raised") << "3"
                                             << "UPDATE ML_JSZH SET QCJE=QCJE+100000" << true;
        QTest::newRow("log deleted") << "3"
                                     << "DELETE WorkLog" << true;
        QTest::newRow("log page cleared") << "3"
                                          << "DELETE WorkLogA" << false;
        // a line's amount is its quantity times its price
        QTest::newRow("line 4 x 12.00 stored as 12.00") << "79"
                                                        << "12" << true;
        // Any text other than "12" selects purchase(4, 12, 48, 60): the line is right at 4 x 12 =
        // 48, but the header claims 60.
        QTest::newRow("header beside its lines") << "79"
                                                 << "60" << true;
    }
    void misusesRefused()
    {
        QFETCH(QString, lx);
        QFETCH(QString, text);
        QFETCH(bool, administrator);
        // The order matters because the replacements run one after another over the whole text.
        // %stoppedSale and %strangerSale must come before %stopped and %stranger; the other way
        // round, %stoppedSale would turn into the member's id followed by "Sale" and the document
        // would never be named.
        const QList<std::pair<QString, QString>> values = {
            {QStringLiteral("%exchange"), m_exchange},
            {QStringLiteral("%stoppedSale"), m_stoppedSale},
            {QStringLiteral("%strangerSale"), m_strangerSale},
            {QStringLiteral("%stranger"), QString::number(m_stranger)},
            {QStringLiteral("%stopped"), QString::number(m_stopped)},
            {QStringLiteral("%opening"), m_opening},
            {QStringLiteral("%sale"), m_sale},
            {QStringLiteral("%member"), QString::number(m_member)},
            {QStringLiteral("%purchase"), m_purchase},
        };
        for (const auto &[key, value] : values)
            text.replace(key, value);
        // Sends the same request whoever the sender is; as() alone decides the token.
        const auto send = [&] {
            if (lx == QLatin1String("74"))
                return saveRows(text,
                                QStringLiteral("<root><REC><name>ZC_SF</name><seq>9223372036854775807</seq>"
                                               "</REC></root>"),
                                QStringLiteral("name"), QString());
            if (lx == QLatin1String("79"))
                return text == QLatin1String("12") ? purchase(4, 12, 12, 12) : purchase(4, 12, 48, 60);
            return sql(lx, text);
        };
        // The snapshot is taken anew for each sender, so a failure points to the one whose request
        // changed something.
        for (const QString &who : administrator ? QStringList{m_lili, m_admin} : QStringList{m_lili}) {
            const QString before = everything();
            const Reply r = as(who, send);
            QVERIFY2(r.status != 200 || r.text.startsWith(QStringLiteral("错误:")),
                     qPrintable(QStringLiteral("%1 %2").arg(r.status).arg(r.text)));
            // A 403 is enough by itself, but any other status must give its reason: a bare 500
            // would fail here, as it could be a crash of the statement and not a refusal.
            QVERIFY2(r.text.startsWith(QStringLiteral("错误:")) || r.status == 403, qPrintable(r.text));
            QCOMPARE(everything(), before);
        }
    }

    // What the forms send with their rights still passes: the levels and a clearing by the
    // administrator, points earned on an exchange's cash, a reversal the administrator authorized.
    void formsStillPass()
    {
        // Setting the column to itself needs the same right as a real change but leaves the levels
        // as they were for the steps that follow.
        QCOMPARE(as(m_admin, [&] { return sql(QStringLiteral("3"), QStringLiteral("UPDATE ML_HYDJ SET DJFS=DJFS")); })
                     .status,
                 200);
        // An exchange worth 300 with 200 paid in cash, so 200 is what it may earn. The balance is
        // read after the exchange is stored and before the points row is sent, so that the
        // difference of 200 below comes from that row alone.
        const QString paid =
            as(m_admin, [&] {
                return goods(QStringLiteral("JF"), QStringLiteral("积分兑换单"), -1, m_member, 300, 200,
                             QStringLiteral("0.00"), XmlField(QStringLiteral("JF"), QStringLiteral("0")));
            }).text;
        QVERIFY2(paid.startsWith(QStringLiteral("JF")), qPrintable(paid));
        const double held = points(m_member);
        QCOMPARE(as(m_admin,
                    [&] {
                        return sql(QStringLiteral("3"),
                                   pointsRow(QString::number(m_member), 200, 1, QStringLiteral("消费积分"), paid));
                    })
                     .status,
                 200);
        QCOMPARE(points(m_member), held + 200);
        // the clerk's reversal, authorized by the administrator as the form asks him: with his grant
        const QString sale = as(m_lili, [&] {
                                 return goods(QStringLiteral("XS"), QStringLiteral("货品销售单"), -1, m_other, 10, 10);
                             }).text;
        QVERIFY2(sale.startsWith(QStringLiteral("XS")), qPrintable(sale));
        // The grant is asked for this one sale and handed over with the reversal. The refused
        // batches in misusesRefused_data name a clerk or nobody instead.
        const QString grant = grantOf(10001, sale);
        QVERIFY(!grant.isEmpty());
        QCOMPARE(as(m_lili, [&] { return reversal(sale, QStringLiteral("系统管理员"), grant); }).status, 200);
        // A refusal can also come with status 200 and an error text, so the stored Enabled flag is
        // what shows that the reversal took place.
        QCOMPARE(one(QStringLiteral("SELECT Enabled FROM DANJU WHERE DJID='%1'").arg(sale)), QStringLiteral("0"));
        // the schema upgrade fills what it adds: a new column of stored lines, a new table's rows
        QCOMPARE(as(m_admin,
                    [&] {
                        return sql(QStringLiteral("105"),
                                   QStringLiteral("ALTER TABLE ZC_SF ADD XH9 INT;UPDATE ZC_SF SET XH9=1;CREATE TABLE "
                                                  "ML_T9(ID INT);INSERT INTO ML_T9(ID) VALUES(1)"));
                    })
                     .status,
                 200);
        // ISNULL turns an unfilled column into 0 and so counts it; a bare XH9<>1 would pass over
        // rows where XH9 is still NULL.
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE ISNULL(XH9,0)<>1")), QStringLiteral("0"));
        // the pricing page's 保存 sets the prices, through its saved rows, and nothing else of the goods
        m_servers->shop().withEngine([](tsql::Engine &e) {
            // Overwrites characters 43 and 44 of the clerk's rights and joins the rest back on
            // from 45, so the other positions do not shift. The token from initTestCase stays in
            // use, so the new right has to count for a login made before it.
            QVERIFY(e.execNative(QStringLiteral("UPDATE Standin_Rights SET QX=substr(QX,1,42)||'80'||substr(QX,45) "
                                                "WHERE ID=4"))
                        .ok);
        });
        // One saved row for goods 15, keyed by ID. The two calls differ only in the fields they
        // send, so the different answers come from the columns and not from the route or the
        // sender.
        const auto prices = [&](const QString &fields) {
            return as(m_lili, [&] {
                return saveRows(QStringLiteral("ML_ZCA"),
                                QStringLiteral("<root><REC><ID>15</ID>%1</REC></root>").arg(fields),
                                QStringLiteral("ID"), QString());
            });
        };
        QCOMPARE(prices(QStringLiteral("<DJ1>9.9</DJ1><DJ2>8.8</DJ2>")).status, 200);
        QCOMPARE(one(QStringLiteral("SELECT DJ1,DJ2 FROM ML_ZCA WHERE ID=15")), QStringLiteral("9.900000|8.800000"));
        QCOMPARE(prices(QStringLiteral("<MC>改名</MC>")).status, 500);
        QVERIFY(one(QStringLiteral("SELECT MC FROM ML_ZCA WHERE ID=15")) != QStringLiteral("改名"));
        // a clerk without the form's right posts nothing of its kind
        const Reply bought = as(m_lili, [&] { return purchase(1, 12, 12, 12); });
        // The amounts add up (1 x 12 = 12), so the missing right is the only ground left for
        // refusing, and the exact text confirms it.
        QCOMPARE(bought.text, QStringLiteral("错误:您未获得保存权限"));
    }

    // A stock-take books its count whatever document a clerk posts naming it.
    void stockTakeBooksByItsOwnLink()
    {
        const QString stock = QStringLiteral("SELECT KC FROM ML_CKKC WHERE ML_ID=15 AND CKID=1");
        // Limits the take to goods 15, so it holds a single line, whose ID is read from ZC_PC
        // below.
        const auto scope = [&](const QString &number) {
            return QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC>") +
                   XmlField(QStringLiteral("EDITFS"), QStringLiteral("E")) + XmlField(QStringLiteral("DJID"), number) +
                   XmlField(QStringLiteral("ML_ID"), QStringLiteral("15")) +
                   XmlField(QStringLiteral("ML_ML"), QStringLiteral("3-2")) +
                   XmlField(QStringLiteral("MC"), QStringLiteral("货品盘存单")) +
                   XmlFieldInt(QStringLiteral("RQA"), today().toInt()) + XmlFieldInt(QStringLiteral("CKA"), 1) +
                   XmlField(QStringLiteral("ZDR"), QStringLiteral("系统管理员")) +
                   XmlField(QStringLiteral("ZDRID"), QStringLiteral("1")) + XmlFieldInt(QStringLiteral("FX"), 0) +
                   QStringLiteral("</REC></root>");
        };
        const QString take = post(m_port, QStringLiteral("SQLForm.aspx?LX=76&FX=0&PGUID=%1").arg(newGuid()),
                                  AddCrcPrefix(Gbk::encode(scope(QStringLiteral("PC") + today()))), m_admin, true)
                                 .text;
        QVERIFY2(take.startsWith(QStringLiteral("PC")), qPrintable(take));
        // Stock at the moment of counting, before the loss is posted; the later expectations are
        // all measured from it.
        const double book = one(stock).toDouble();
        const QString line = one(QStringLiteral("SELECT ID FROM ZC_PC WHERE DJID='%1'").arg(take));
        // Enters a count 3 below the book stock for the take's only line. Nothing is booked yet:
        // the difference moves the stock when the take is finished.
        QVERIFY(post(m_port, QStringLiteral("SQLForm.aspx?LX=75&FX=0&PGUID=%1").arg(newGuid()),
                     AddCrcPrefix(Gbk::encode(QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC><ID>%1"
                                                             "</ID><SJKC>%2</SJKC><SMEMO></SMEMO></REC></root>")
                                                  .arg(line)
                                                  .arg(book - 3))),
                     m_admin, true)
                    .sealOk);
        // a one-bottle loss naming the take, posted before the take is finished
        const QString loss =
            as(m_admin, [&] {
                // DDBH ties this loss to the take, as a document of the take's own would be. It
                // must neither pass for the take's booking nor reduce it.
                return postDoc(79, -1,
                               head(QStringLiteral("BS"), QStringLiteral("货品报损单"), 0, 0, 0, 0,
                                    QStringLiteral("0.00"), 1, XmlField(QStringLiteral("DDBH"), take)) +
                                   QStringLiteral("<REC><EDITFS>E</EDITFS><ZC_ID>TM15</ZC_ID><ZC_MC>货品</ZC_MC>"
                                                  "<SL>1</SL><YDJ>0</YDJ><ZKB>100</ZKB><DJ>0</DJ><JE>0</JE>"
                                                  "<ML_ID>15</ML_ID><PID>1</PID></REC></root>"));
            }).text;
        QVERIFY2(loss.startsWith(QStringLiteral("BS")), qPrintable(loss));
        QCOMPARE(one(stock).toDouble(), book - 1);
        QCOMPARE(as(m_admin,
                    [&] {
                        return sql(QStringLiteral("30"),
                                   QStringLiteral("UPDATE DANJU SET IsOver=1 WHERE DJID='%1'").arg(take));
                    })
                     .status,
                 200);
        // the count stands: the take booked 2 more lost against the book it counted
        QCOMPARE(one(stock).toDouble(), book - 3 - 1);
        QCOMPARE(one(QStringLiteral("SELECT Enabled FROM DANJU WHERE DJID='%1'").arg(loss)), QStringLiteral("1"));
        // reopened, the take takes back its own documents only
        QCOMPARE(as(m_admin,
                    [&] {
                        return sql(QStringLiteral("30"), QStringLiteral("UPDATE DANJU SET IsOver=1,Enabled=0,FX=0,"
                                                                        "HCR='系统管理员' WHERE DJID='%1'")
                                                             .arg(take));
                    })
                     .text,
                 QString());
        // Undoing by DDBH alone would have cancelled this loss too, since it names the take; it
        // must stay enabled.
        QCOMPARE(one(QStringLiteral("SELECT Enabled FROM DANJU WHERE DJID='%1'").arg(loss)), QStringLiteral("1"));
    }

    // The shop keeps an administrator who can log in.
    void administratorKept()
    {
        // Sent by the administrator himself, who may delete other staff, so the refusal rests on
        // whom he deletes and not on a missing right.
        const QString before = everything();
        const Reply r =
            as(m_admin, [&] { return sql(QStringLiteral("3"), QStringLiteral("DELETE RY_ZiYuan WHERE ID=1")); });
        QVERIFY2(r.text.startsWith(QStringLiteral("错误:")), qPrintable(r.text));
        QCOMPARE(everything(), before);
    }

    // The server is stopped only here because the slots build on each other's data.
    void cleanupTestCase() { stopShop(); }
};

// The moc output is included below because the class with Q_OBJECT is declared in a source file
// and not in a header.
QUELBO_TEST_MAIN(TestShopRights)
#include "test_shoprights.moc"
