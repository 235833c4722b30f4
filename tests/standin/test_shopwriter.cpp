// The shop's one writer under load: a clerk's reversal of an old bill goes through beside another
// counter's posts and leaves the costs the full recompute would, one clerk's endless batches never
// keep another's write waiting, and a write that gets no turn is answered busy with nothing stored.
#include "dataunit.h"
#include "demo/demoseed.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "shop/docpost.h"
#include "shop/stockcost.h"
#include "shopserver.h"
#include "staffrights.h"
#include "standintestutil.h"
#include "testsupport.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QTest>
#include <atomic>
#include <thread>

using namespace StandinTest;

namespace {

constexpr int kAdmin = 1, kClerk = 3, kOtherClerk = 4;

// A one-line bill of goods 11 at branch 1 on date as the bill form writes it: a purchase, or a sale.
QString bill(int date, bool sale, double qty)
{
    return QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC><EDITFS>E</EDITFS><DJID>%1%2</DJID>"
                          "<MC>单</MC><RQA>%2</RQA><CKA>1</CKA><CKB>1</CKB><RYA>客户</RYA><RYAID>10</RYAID>"
                          "<FX>%3</FX></REC><REC><EDITFS>E</EDITFS><ZC_ID>B</ZC_ID><ZC_MC>蓝牙耳机</ZC_MC><SL>%4</SL>"
                          "<YDJ>%5</YDJ><ZKB>100</ZKB><DJ>%5</DJ><JE>%6</JE><ML_ID>11</ML_ID></REC></root>")
        .arg(sale ? QStringLiteral("XS") : QStringLiteral("JH"))
        .arg(date)
        .arg(sale ? 1 : -1)
        .arg(qty)
        .arg(sale ? 199 : 120)
        .arg(qty * (sale ? 199 : 120));
}

QStringList rowsOf(tsql::Engine &e, const QString &sql)
{
    QStringList out;
    const tsql::ExecResult r = e.execNative(sql);
    for (const QVariantList &row : r.sets.value(0).rows) {
        QStringList f;
        for (const QVariant &v : row)
            f << (v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', 6) : v.toString());
        out << f.join(u'\t');
    }
    return r.ok ? out : QStringList{QStringLiteral("ERROR: ") + r.error};
}

// What settling leaves of goods 11.
QStringList costs(tsql::Engine &e)
{
    return rowsOf(e, QStringLiteral("SELECT ID,LunXu,CKJ,LJJE,JSCKJBZ FROM ZC_SF WHERE ML_ID=11 ORDER BY ID")) +
           rowsOf(e, QStringLiteral("SELECT CKID,KC,JE FROM ML_CKKC WHERE ML_ID=11 ORDER BY CKID"));
}

} // namespace

class TestShopWriter : public QObject
{
    Q_OBJECT
    std::unique_ptr<ShopServer> m_shop;
    QMap<int, QString> m_tokens;

    // The demo shop on a server of its own, its staff logged in.
    void startShop(int statementMs, int writeHoldMs)
    {
        ShopServer::Options o;
        o.serverPassword = QStringLiteral("5150");
        o.statementMs = statementMs;
        o.writeHoldMs = writeHoldMs;
        m_shop = std::make_unique<ShopServer>(o);
        QVERIFY(m_shop->start());
        QString error;
        bool seeded = false;
        m_shop->withEngine([&](tsql::Engine &e) {
            // both clerks set prices: 销售定价's 保存
            seeded =
                DemoSeed::seedShop(e, &error) &&
                e.execNative(QStringLiteral("UPDATE Standin_Rights SET QX=substr(QX,1,42)||'80'||substr(QX,45)")).ok;
        });
        QVERIFY2(seeded, qPrintable(error));
        for (const int staff : {kAdmin, kClerk, kOtherClerk}) {
            m_tokens[staff] =
                shopLogin(m_shop->port(), staff, ShopServer::staffPassword(o.serverPassword, staff)).value(1);
            QVERIFY(!m_tokens[staff].isEmpty());
        }
    }
    Reply batch(int staff, const QString &sql)
    {
        return post(m_shop->port(), QStringLiteral("SQLForm.aspx?LX=30"), AddCrcPrefix(Gbk::encode(sql)),
                    m_tokens.value(staff), false, 30);
    }
    QString one(const QString &sql)
    {
        QString out;
        m_shop->withEngine([&](tsql::Engine &e) { out = rowsOf(e, sql).value(0); });
        return out;
    }

private slots:
    void cleanup() { m_shop.reset(); }

    // A clerk reverses the oldest sale of a long history while another counter posts all the time:
    // the settling of the later costs is the server's own work, never stopped for the waiting
    // posts, and what it leaves is what the full recompute leaves.
    void reversalBesideAPosterGoesThrough()
    {
        startShop(20000, 100 * slowBuildFactor());
        QString first;
        m_shop->withEngine([&](tsql::Engine &e) {
            QVERIFY(DocPost::postDocument(e, 79, 1, QString(), bill(20250101, false, 30)).startsWith(u"JH"));
            first = DocPost::postDocument(e, 79, -1, QString(), bill(20250101, true, 2));
            QVERIFY(first.startsWith(u"XS"));
            // a year of purchases and sales after it, every row of it moved by the reversal
            QVERIFY(e.execNative(QStringLiteral("BEGIN")).ok);
            QVERIFY(
                e.execNative(QStringLiteral(
                                 "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<5999) INSERT "
                                 "INTO ZC_SF(DJID,RQ,CKID,ML_ID,SL,YDJ,DJ,JE,FX,FXF,Enabled) SELECT CASE WHEN i%4=0 "
                                 "THEN 'JH' ELSE 'XS' END||(20250102+i/20)||printf('%05d',i),20250102+i/20,1,11,"
                                 "1+i%3,100+i%7,100+i%7,(1+i%3)*(100+i%7),CASE WHEN i%4=0 THEN 1 ELSE -1 END,CASE WHEN "
                                 "i%4=0 THEN 1 ELSE -1 END,1 FROM n"))
                    .ok);
            QString error;
            QVERIFY2(StockCost::settle(e, &error), qPrintable(error));
            QVERIFY(e.execNative(QStringLiteral("COMMIT")).ok);
            // settled in one pass: every line keeps the price it was entered at
            QCOMPARE(rowsOf(e, QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE DJ=0 OR JE=0")), QStringList{"0"});
        });
        // what the lines were entered at, which settling leaves alone
        const QString entered =
            QStringLiteral("SELECT ID,YDJ,ZKB,DJ,JE FROM ZC_SF WHERE ML_ID=11 AND DJID<>'%1' AND ID<=%2 ORDER BY ID")
                .arg(first, one(QStringLiteral("SELECT MAX(ID) FROM ZC_SF")));
        QStringList prices;
        m_shop->withEngine([&](tsql::Engine &e) { prices = rowsOf(e, entered); });
        std::atomic<bool> stop{false};
        std::atomic<int> posted{0}, refused{0};
        std::thread poster([&] {
            while (!stop) {
                const Reply r =
                    post(m_shop->port(), QStringLiteral("SQLForm.aspx?LX=79&FX=1&PGUID=%1").arg(newGuid()),
                         AddCrcPrefix(Gbk::encode(bill(20261231, false, 1))), m_tokens.value(kAdmin), true, 30);
                ++(r.status == 200 ? posted : refused);
            }
        });
        QTRY_VERIFY(posted > 3);
        // the clerk's 红冲, as the sales list makes it, on his own right: no central service here to
        // grant another supervisor's
        m_shop->withEngine([](tsql::Engine &e) { QVERIFY(StaffRights::grant(e, kClerk, {{1, 0x80}})); });
        ShopAccessToken = m_tokens.value(kClerk);
        ShopServerIP = QStringLiteral("127.0.0.1");
        ShopServerPort = m_shop->port();
        ShopBaseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(m_shop->port());
        TDataForm data;
        data.UserIdText = QString::number(kClerk);
        data.ReversalAuthorizerId = kClerk;
        data.ReversalAuthorizerName = QStringLiteral("王小明");
        DialogScript script;
        script.expect(QStringLiteral("确定要红冲单据吗"), Dialogs::IdOk);
        bool authorized = true;
        const bool reversed = data.ReverseDocument(first, QStringLiteral("退货"), authorized);
        const int postedBefore = posted;
        QTRY_VERIFY(posted > postedBefore + 3);
        stop = true;
        poster.join();
        QVERIFY(reversed);
        QCOMPARE(refused.load(), 0);
        QCOMPARE(one(QStringLiteral("SELECT Enabled FROM DANJU WHERE DJID='%1'").arg(first)), QStringLiteral("0"));
        m_shop->withEngine([&](tsql::Engine &e) {
            QCOMPARE(rowsOf(e, entered), prices);
            const QStringList settled = costs(e);
            StockCost::setSettleMode(StockCost::SettleMode::Full);
            const tsql::ExecResult again = StockCost::execSettled(e, QStringLiteral("UPDATE ZC_SF SET RQ=RQ"));
            StockCost::setSettleMode(StockCost::SettleMode::Changed);
            QVERIFY2(again.ok, qPrintable(again.error));
            QCOMPARE(settled, costs(e));
        });
    }

    // Twenty connections of one clerk send batches that write a row and then run until stopped:
    // another clerk's one-row edits are each served after the batch under way, never refused.
    void loopingAccountDoesNotStarveAnother()
    {
        startShop(3000, 200);
        const QString endless = QStringLiteral(
            "UPDATE ML_ZCA SET MC=MC WHERE ID=-1; DECLARE @i INT = 0; WHILE @i < 2000000 SET @i = @i + 1");
        std::atomic<bool> stop{false};
        std::atomic<int> sent{0};
        std::vector<std::thread> loops;
        for (int i = 0; i < 20; ++i)
            loops.emplace_back([&] {
                while (!stop) {
                    batch(kClerk, endless);
                    ++sent;
                }
            });
        QTRY_VERIFY(sent > 0);
        QList<int> statuses;
        for (int i = 0; i < 5; ++i)
            statuses << batch(kOtherClerk, QStringLiteral("UPDATE ML_ZCA SET DJ1=%1 WHERE ID=11").arg(190 + i)).status;
        stop = true;
        for (std::thread &t : loops)
            t.join();
        QCOMPARE(statuses, QList<int>(5, 200));
        QCOMPARE(one(QStringLiteral("SELECT DJ1 FROM ML_ZCA WHERE ID=11")), QStringLiteral("194.000000"));
    }

    // A write that gets no turn within the wait is answered busy, as the client's gateway asks
    // again, and nothing of it is stored.
    void refusedWaitAnswersBusy()
    {
        startShop(300, 500);
        std::atomic<bool> held{false}, release{false};
        std::thread holder([&] {
            m_shop->withEngine([&](tsql::Engine &) {
                held = true;
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            });
        });
        QTRY_VERIFY(held);
        const Reply r = batch(kClerk, QStringLiteral("UPDATE ML_ZCA SET DJ1=1 WHERE ID=11"));
        release = true;
        holder.join();
        QCOMPARE(r.status, 503);
        QVERIFY2(r.text.contains(QStringLiteral("服务器忙")), qPrintable(r.text));
        QCOMPARE(one(QStringLiteral("SELECT DJ1 FROM ML_ZCA WHERE ID=11")), QStringLiteral("199.000000"));
    }
};

QUELBO_TEST_MAIN(TestShopWriter)
#include "test_shopwriter.moc"
