// The administrator's data procedures against the in-process demo shop over the wire: each needs
// its right whatever request carries it, each is all or nothing, and the carry-forward keeps every
// balance the reports show (stock per branch, receivables and payables, cash and bank, points and
// card balances) to the cent, with later documents moving them from there. A document beyond the
// line cap is refused with nothing stored.
#include "doclimits.h"
#include "docpacketxml.h"
#include "fulldisk.h"
#include "httpcomm.h"
#include "idhashcrc.h"
#include "myxml.h"
#include "pubfununit.h"
#include "pubvarunit.h"
#include "qornode.h"
#include "shopserver.h"
#include "standin.h"
#include "standintestutil.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QTest>
#include <cmath>

using namespace StandinTest;

class TestDataManage : public QObject
{
    Q_OBJECT
    // the client's guard text of the data procedures
    const QString m_guard = QStringLiteral("7C3E9A1F5B2D4E6A8C0B1D3F5A7E9C2B");
    std::unique_ptr<Standin::Servers> m_servers;
    int m_port = 0;
    QString m_admin, m_clerk; // tokens of staff 1 (level 2) and staff 3 (level 1)

    struct Line {
        qint64 goods;
        double qty, price;
    };

    QStringList rows(const QString &sql)
    {
        QStringList out;
        m_servers->shop().withEngine([&](tsql::Engine &e) { out = resultRows(e.exec(sql), u'|'); });
        return out;
    }
    QString one(const QString &sql) { return rows(sql).value(0); }

    // What the client sends: a scalar query (LX=3) or a batch (LX=30).
    Reply scalar(const QString &token, const QString &sql)
    {
        TQORNode n;
        n.AddValue(QStringLiteral("SQL"), sql);
        n.AddValue(QStringLiteral("IsReturn"), QStringLiteral("YES"));
        return post(m_port, QStringLiteral("SQLForm.aspx?LX=3"), AddCrcPrefix(Gbk::encode(n.Text)), token);
    }
    Reply batch(const QString &token, const QString &sql)
    {
        return post(m_port, QStringLiteral("SQLForm.aspx?LX=30"), AddCrcPrefix(Gbk::encode(sql)), token);
    }

    // A goods document as the client's forms write it; paid: the amount paid from account 1. Its
    // records are elements of the name given (the parser takes REC in any spelling).
    Reply postGoods(const QString &prefix, const QString &kind, int urlFx, int headFx, int cka, int ckb, qint64 partner,
                    const QList<Line> &lines, double paid, int day = 20250601,
                    const QString &recName = QStringLiteral("REC"), const QString &beforeRoot = QString())
    {
        double total = 0;
        for (const Line &l : lines)
            total += std::round(l.qty * l.price * 100) / 100;
        QString p =
            QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC>") +
            PubVar::XmlField(QStringLiteral("EDITFS"), QStringLiteral("E")) +
            PubVar::XmlField(QStringLiteral("DJID"), prefix + QString::number(day)) +
            PubVar::XmlField(QStringLiteral("MC"), kind) + PubVar::XmlFieldInt(QStringLiteral("RQA"), day) +
            PubVar::XmlFieldInt(QStringLiteral("CKA"), cka) + PubVar::XmlFieldInt(QStringLiteral("CKB"), ckb) +
            PubVar::XmlField(QStringLiteral("ZDR"), QStringLiteral("系统管理员")) +
            PubVar::XmlFieldInt(QStringLiteral("ZDRID"), 1) +
            PubVar::XmlField(QStringLiteral("RYA"), QStringLiteral("往来")) +
            PubVar::XmlFieldInt(QStringLiteral("RYAID"), partner) + PubVar::XmlFieldInt(QStringLiteral("JSZH"), 1) +
            PubVar::XmlFieldFloat(QStringLiteral("JE"), total) +
            PubVar::XmlFieldFloat(QStringLiteral("YSYFJE"), total) +
            PubVar::XmlFieldFloat(QStringLiteral("JEF"), paid) + PubVar::XmlFieldFloat(QStringLiteral("ZDZK"), 100) +
            PubVar::XmlFieldInt(QStringLiteral("FX"), headFx) + QStringLiteral("</REC>");
        for (const Line &l : lines)
            p += QStringLiteral("<REC><EDITFS>E</EDITFS>") +
                 PubVar::XmlField(QStringLiteral("ZC_ID"), QStringLiteral("TM%1").arg(l.goods)) +
                 PubVar::XmlField(QStringLiteral("ZC_MC"), QStringLiteral("货品")) +
                 PubVar::XmlField(QStringLiteral("SL"), QString::number(l.qty)) +
                 PubVar::XmlField(QStringLiteral("YDJ"), QString::number(l.price)) +
                 PubVar::XmlField(QStringLiteral("ZKB"), QStringLiteral("100")) +
                 PubVar::XmlField(QStringLiteral("DJ"), QString::number(l.price)) +
                 PubVar::XmlField(QStringLiteral("JE"), QString::number(std::round(l.qty * l.price * 100) / 100)) +
                 PubVar::XmlField(QStringLiteral("ML_ID"), QString::number(l.goods)) +
                 PubVar::XmlField(QStringLiteral("PID"), QStringLiteral("1")) + QStringLiteral("</REC>");
        p += QStringLiteral("</root>");
        p.replace(QStringLiteral("<REC>"), u'<' + recName + u'>')
            .replace(QStringLiteral("</REC>"), "</" + recName + u'>')
            .replace(QStringLiteral("<root>"), beforeRoot + QStringLiteral("<root>"));
        return post(m_port, QStringLiteral("SQLForm.aspx?LX=79&FX=%1&PGUID=%2").arg(urlFx).arg(newGuid()),
                    AddCrcPrefix(Gbk::encode(p)), m_admin, true);
    }
    bool goods(const QString &prefix, const QString &kind, int urlFx, int headFx, int cka, int ckb, qint64 partner,
               const QList<Line> &lines, double paid, int day = 20250601)
    {
        const Reply r = postGoods(prefix, kind, urlFx, headFx, cka, ckb, partner, lines, paid, day);
        return r.status == 200 && r.text.startsWith(prefix);
    }
    // A receipt (SK, into RZFS) or a payment (FK, out of CZFS) of a partner's account.
    bool cash(const QString &prefix, qint64 partner, int account, double amount, int day = 20250601)
    {
        const bool in = prefix == QLatin1String("SK");
        const QString text =
            QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC><EDITFS>E</EDITFS><DJID>%1%2</DJID>"
                           "<MC>%3</MC><RYA>往来</RYA><RYAID>%4</RYAID><RQA>%2</RQA><ZDR>系统管理员</ZDR><ZDRID>1"
                           "</ZDRID><JEF>%5</JEF><JEZK>0.00</JEZK><FX>%6</FX></REC><REC><EDITFS>E</EDITFS>"
                           "<LBMC>%3</LBMC><JE>%5</JE><LBID>1</LBID><%7>%8</%7></REC></root>")
                .arg(prefix)
                .arg(day)
                .arg(in ? QStringLiteral("收款单") : QStringLiteral("付款单"))
                .arg(partner)
                .arg(amount, 0, 'f', 2)
                .arg(in ? 1 : -1)
                .arg(in ? QStringLiteral("RZFS") : QStringLiteral("CZFS"))
                .arg(account);
        const Reply r =
            post(m_port, QStringLiteral("SQLForm.aspx?LX=78&FX=%1&PGUID=%2").arg(in ? 1 : -1).arg(newGuid()),
                 AddCrcPrefix(Gbk::encode(text)), m_admin, true);
        return r.status == 200 && r.text.startsWith(prefix);
    }

    // Every balance a shop reads, in cents: the stock report's closing quantity and value per goods
    // item in each branch and all together with its totals, partners' balances, cash and bank
    // balances (as the cash report reads them), members' points, card balances.
    QMap<QString, QString> balances()
    {
        QMap<QString, QString> out;
        const auto cents = [](const QString &v) { return QString::number(std::llround(v.toDouble() * 100)); };
        for (int branch : {0, 1, 2}) {
            for (const QString &r : rows(QStringLiteral("EXEC HPKC_MX 1,45,0,99991231,%1,1").arg(branch))) {
                const QStringList f = r.split(u'|');
                out.insert(QStringLiteral("stock %1/%2").arg(branch).arg(f.value(0)),
                           cents(f.value(11)) + u'/' + cents(f.value(12)));
            }
            const QStringList sum = one(QStringLiteral("EXEC HPKC_MX_SUM 0,99991231,%1").arg(branch)).split(u'|');
            out.insert(QStringLiteral("stock total %1").arg(branch), cents(sum.value(6)) + u'/' + cents(sum.value(7)));
        }
        for (const QString &r : rows(QStringLiteral("SELECT ID,YE FROM YSYFView")))
            out.insert(QStringLiteral("partner ") + r.section(u'|', 0, 0), cents(r.section(u'|', 1, 1)));
        for (const QString &r : rows(QStringLiteral(
                 "SELECT ID,(SELECT ISNULL(SUM(FX*JE),0) FROM XJYHView WHERE JSFS=A.ID AND RQ<=99991231) "
                 "FROM ML_JSZH A")))
            out.insert(QStringLiteral("account ") + r.section(u'|', 0, 0), cents(r.section(u'|', 1, 1)));
        for (const QString &r : rows(QStringLiteral("SELECT ID,LJJF,HYJF FROM RY_GYS WHERE IsMJ=1")))
            out.insert(QStringLiteral("points ") + r.section(u'|', 0, 0), r.section(u'|', 1));
        for (const QString &r :
             rows(QStringLiteral("SELECT D.RYAID,F.ML_ID,SUM(F.FX*F.SL*F.Enabled) FROM FCXM_SF F JOIN "
                                 "DANJU D ON D.DJID=F.DJID GROUP BY D.RYAID,F.ML_ID")))
            out.insert(QStringLiteral("card ") + r.section(u'|', 0, 1), r.section(u'|', 2));
        for (const QString &r :
             rows(QStringLiteral("SELECT C.CKID,X.XLH,SUM(X.SL*X.FX*X.Enabled) FROM ZC_SF_XLH X JOIN "
                                 "ZC_SF C ON C.ID=X.SFID GROUP BY C.CKID,X.XLH")))
            out.insert(QStringLiteral("serial ") + r.section(u'|', 0, 1), r.section(u'|', 2));
        return out;
    }

    QString counts()
    {
        return one(QStringLiteral("SELECT (SELECT COUNT(*) FROM DANJU),(SELECT COUNT(*) FROM ML_ZCA),(SELECT COUNT(*) "
                                  "FROM RY_ZiYuan),(SELECT COUNT(*) FROM RY_GYS),(SELECT COUNT(*) FROM ZC_SF),"
                                  "(SELECT COUNT(*) FROM XJYHMX)"));
    }

    QString procedure(const QString &name) const
    {
        return name == QLatin1String("DATAJIEZUAN")
                   ? QStringLiteral("EXEC DATAJIEZUAN '%1','系统管理员',1").arg(m_guard)
                   : QStringLiteral("EXEC %1 '%2'").arg(name, m_guard);
    }

    // The spellings of the record element the server's parser takes alike.
    static void recSpellings()
    {
        QTest::addColumn<QString>("recName");
        QTest::newRow("REC") << "REC";
        QTest::newRow("rec") << "rec";
        QTest::newRow("Rec") << "Rec";
    }

private slots:
    void initTestCase()
    {
        QString error;
        m_servers = demoServers(&error);
        QVERIFY2(m_servers, qPrintable(error));
        m_port = m_servers->shopPort();
        for (const Standin::DemoLogin &l : m_servers->demoLogins()) {
            const QString token = shopLogin(m_port, l.staffId, l.serverPassword).value(1);
            if (l.staffId == 1)
                m_admin = token;
            if (l.staffId == 3)
                m_clerk = token;
        }
        QVERIFY(!m_admin.isEmpty() && !m_clerk.isEmpty());
        QCOMPARE(one(QStringLiteral("SELECT GLJB FROM RY_ZiYuan WHERE ID=3")), QStringLiteral("1"));
    }

    // A clerk without the right gets the refusal words and nothing changes, whatever carries the
    // procedure; with the sub-right 结转 granted he may carry forward but still not clear.
    void proceduresNeedTheirRights_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("words");
        QTest::newRow("clear") << "DATACLEAR"
                               << "您不是管理员,没有使用数据清空的权限";
        QTest::newRow("tidy") << "DATAQINLI"
                              << "您不是管理员,没有使用数据清理的权限";
        QTest::newRow("carry") << "DATAJIEZUAN"
                               << "您未获得数据结转权限";
    }
    void proceduresNeedTheirRights()
    {
        QFETCH(QString, name);
        QFETCH(QString, words);
        const QString before = counts();
        const Reply asked = scalar(m_clerk, procedure(name));
        QCOMPARE(asked.status, 200);
        QCOMPARE(asked.text, QStringLiteral("失败:") + words);
        QCOMPARE(batch(m_clerk, procedure(name)).status, 200);
        // inside a batch of other statements, as a procedure of a procedure's text
        batch(m_clerk, QStringLiteral("UPDATE ML_ZCA SET BZ=BZ WHERE ID=10;") + procedure(name));
        batch(m_clerk, QStringLiteral("EXEC('%1')").arg(procedure(name).replace(u'\'', QStringLiteral("''"))));
        QCOMPARE(counts(), before);
    }

    void carryForwardNeedsOnlyItsSubRight()
    {
        // right 42 ("备份,恢复,结转"): 结转 alone
        QByteArray bits(256, '\0');
        bits[41] = char(0x20);
        QCOMPARE(post(m_port, QStringLiteral("SQLForm.aspx?LX=6&ID=3"), bits, m_admin).text, QStringLiteral("1"));
        const QString before = counts();
        QCOMPARE(scalar(m_clerk, procedure(QStringLiteral("DATACLEAR"))).text,
                 QStringLiteral("失败:您不是管理员,没有使用数据清空的权限"));
        QCOMPARE(counts(), before);
        QCOMPARE(scalar(m_clerk, procedure(QStringLiteral("DATAJIEZUAN"))).text, QStringLiteral("成功"));
        // the opening rows are his, whoever the text names
        QCOMPARE(rows(QStringLiteral("SELECT DISTINCT ZDRID,ZDR FROM DANJU")), QStringList{QStringLiteral("3|王小明")});
        QCOMPARE(post(m_port, QStringLiteral("SQLForm.aspx?LX=6&ID=3"), QByteArray(256, '\0'), m_admin).text,
                 QStringLiteral("1"));
        QCOMPARE(scalar(m_clerk, procedure(QStringLiteral("DATAJIEZUAN"))).text,
                 QStringLiteral("失败:您未获得数据结转权限"));
    }

    // A step that fails undoes the whole procedure and says why.
    void failedStepUndoesAll_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("clear") << "DATACLEAR";
        QTest::newRow("tidy") << "DATAQINLI";
        QTest::newRow("carry") << "DATAJIEZUAN";
    }
    void failedStepUndoesAll()
    {
        QFETCH(QString, name);
        QVERIFY(goods(QStringLiteral("XS"), QStringLiteral("货品销售单"), -1, 1, 1, 1, 10, {{11, 1, 189}}, 189));
        m_servers->shop().withEngine([](tsql::Engine &e) {
            e.execNative(QStringLiteral("CREATE TRIGGER test_refuse BEFORE DELETE ON XJYHMX BEGIN "
                                        "SELECT RAISE(ABORT,'磁盘已满'); END"));
        });
        const QString before = counts();
        const QMap<QString, QString> held = balances();
        const QString answer = scalar(m_admin, procedure(name)).text;
        m_servers->shop().withEngine([](tsql::Engine &e) { e.execNative(QStringLiteral("DROP TRIGGER test_refuse")); });
        // the refusing table named, its own words after it
        QCOMPARE(answer, QStringLiteral("失败:数据表XJYHMX拒绝了修改(磁盘已满)"));
        QCOMPARE(counts(), before);
        QCOMPARE(balances(), held);
    }

    // A full disk fails the procedure in words, whether the writes fail midway (a small page
    // cache spills to the log) or at its commit: nothing changes, and the server goes on answering
    // and storing once there is room.
    void fullDiskChangesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("cachePages");
        for (const char *name : {"DATACLEAR", "DATAQINLI", "DATAJIEZUAN"}) {
            QTest::addRow("%s midway", name) << name << 10;
            QTest::addRow("%s at its commit", name) << name << -65536;
        }
    }
    void fullDiskChangesNothing()
    {
        QFETCH(QString, name);
        QFETCH(int, cachePages);
        QVERIFY(goods(QStringLiteral("XS"), QStringLiteral("货品销售单"), -1, 1, 1, 1, 10, {{11, 1, 189}}, 189));
        const QString before = counts();
        const QMap<QString, QString> held = balances();
        m_servers->shop().withEngine(
            [cachePages](tsql::Engine &e) { e.execNative(QStringLiteral("PRAGMA cache_size=%1").arg(cachePages)); });
        Reply answer;
        {
            const NoRoom full;
            answer = scalar(m_admin, procedure(name));
        }
        m_servers->shop().withEngine([](tsql::Engine &e) { e.execNative(QStringLiteral("PRAGMA cache_size=-65536")); });
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.text, QStringLiteral("失败:") + tsql::diskFullText());
        QCOMPARE(counts(), before);
        QCOMPARE(balances(), held);
        const Reply sale =
            postGoods(QStringLiteral("XS"), QStringLiteral("货品销售单"), -1, 1, 1, 1, 10, {{11, 1, 189}}, 189);
        QVERIFY2(sale.text.startsWith(QStringLiteral("XS")), qPrintable(sale.text));
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE DJID='%1'").arg(sale.text)), QStringLiteral("1"));
    }

    // A number once given on a day is not given again that day: not after the carry-forward let
    // the day's bills go, nor after a restore of a backup made before the last of them.
    void numbersNotGivenAgain()
    {
        const auto sale = [this] {
            return postGoods(QStringLiteral("XS"), QStringLiteral("货品销售单"), -1, 1, 1, 1, 10, {{15, 1, 1.5}}, 1.5,
                             20250610)
                .text;
        };
        const auto serial = [](const QString &number) { return number.mid(10).toInt(); };
        sale();
        const QString second = sale();
        QVERIFY2(second.startsWith(QStringLiteral("XS20250610")), qPrintable(second));
        QCOMPARE(scalar(m_admin, procedure(QStringLiteral("DATAJIEZUAN"))).text, QStringLiteral("成功"));
        const QString carried = sale();
        QCOMPARE(serial(carried), serial(second) + 1);

        const QString backup = post(m_port, QStringLiteral("SQLForm.aspx?LX=100"), {}, m_admin).text;
        QVERIFY2(backup.startsWith(QStringLiteral("已成功备份,")), qPrintable(backup));
        const QByteArray snapshot = post(m_port, QStringLiteral("SQLForm.aspx?LX=101"), {}, m_admin).raw;
        const QString later = sale();
        QCOMPARE(serial(later), serial(carried) + 1);
        QCOMPARE(post(m_port, QStringLiteral("SQLForm.aspx?LX=102&JTM=11&MD5M=%1").arg(backup.section(u',', 1)),
                      snapshot, m_admin)
                     .text,
                 QStringLiteral("数据还原成功"));
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE DJID='%1'").arg(later)), QStringLiteral("0"));
        QCOMPARE(serial(sale()), serial(later) + 1);
    }

    // A busy day with stock owed, then the carry-forward: every balance stays to the cent, the
    // documents go, and the next documents move the balances from there.
    void carryForwardKeepsEveryBalance()
    {
        const QString serialGoods = one(QStringLiteral("SELECT ID FROM ML_ZCA WHERE SRXLH=1 LIMIT 1"));
        QVERIFY(goods(QStringLiteral("JH"), QStringLiteral("货品进货单"), 1, -1, 1, 1, 20,
                      {{11, 7, 118.37}, {13, 3, 219.99}, {15, 40, 0.83}}, 500));
        QVERIFY(goods(QStringLiteral("JH"), QStringLiteral("货品进货单"), 1, -1, 2, 2, 20, {{11, 2, 121.5}}, 0));
        QVERIFY(goods(QStringLiteral("XS"), QStringLiteral("货品销售单"), -1, 1, 1, 1, 10,
                      {{11, 12, 189}, {13, 2, 299}, {15, 17, 1.5}}, 1000));
        // more than branch 2 holds: stock owed
        QVERIFY(goods(QStringLiteral("XS"), QStringLiteral("货品销售单"), -1, 1, 2, 2, 11, {{11, 5, 179}, {14, 1, 250}},
                      0));
        QVERIFY(goods(QStringLiteral("TH"), QStringLiteral("销售退货单"), 1, -1, 1, 1, 10, {{11, 1, 189}}, 0));
        QVERIFY(goods(QStringLiteral("DB"), QStringLiteral("货品调拨单"), 0, 0, 1, 2, 0, {{13, 4, 0}, {15, 33, 0}}, 0));
        QVERIFY(goods(QStringLiteral("FH"), QStringLiteral("进货退货单"), -1, 1, 1, 1, 20, {{13, 1, 219.99}}, 0));
        QVERIFY(cash(QStringLiteral("SK"), 10, 2, 333.33));
        QVERIFY(cash(QStringLiteral("FK"), 20, 1, 123.45));
        // a member's card balance, written as the card post writes it
        rows(QStringLiteral("INSERT DANJU(DJID,MC,RQA,RYA,RYAID,FX,Enabled) VALUES('CZ2025060100001','持卡充值单',"
                            "20250601,'张三',11,1,1);INSERT FCXM_SF(DJID,RQA,ML_ID,MC,DW,SL,JE,FX,FXF,Enabled) VALUES("
                            "'CZ2025060100001',20250601,1,'洗车','次',7,70,1,1,1)"));
        const QMap<QString, QString> before = balances();
        QVERIFY(before.value(QStringLiteral("stock 2/11")).startsWith(u'-'));

        QCOMPARE(scalar(m_admin, procedure(QStringLiteral("DATAJIEZUAN"))).text, QStringLiteral("成功"));
        const QMap<QString, QString> after = balances();
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY2(
                after.value(it.key()) == it.value() ||
                    (it.key().startsWith(QStringLiteral("stock")) && it.value() == QStringLiteral("0/0")),
                qPrintable(QStringLiteral("%1: %2 before, %3 after").arg(it.key(), it.value(), after.value(it.key()))));
        for (const QString &key : after.keys())
            QVERIFY2(before.contains(key), qPrintable(key));
        // only opening documents are left
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE DJID NOT LIKE 'QC%'")), QStringLiteral("0"));
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE RQ<>0")), QStringLiteral("0"));
        if (!serialGoods.isEmpty())
            QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM ZC_SF_XLH X LEFT JOIN ZC_SF C ON C.ID=X.SFID WHERE C.ID "
                                        "IS NULL")),
                     QStringLiteral("0"));

        // the next day moves the balances from where they were carried
        const QStringList stock1 = after.value(QStringLiteral("stock 1/11")).split(u'/');
        QVERIFY(
            goods(QStringLiteral("XS"), QStringLiteral("货品销售单"), -1, 1, 1, 1, 10, {{11, 2, 189}}, 0, 20250602));
        const QMap<QString, QString> next = balances();
        const QStringList moved = next.value(QStringLiteral("stock 1/11")).split(u'/');
        QCOMPARE(moved.value(0).toLongLong(), stock1.value(0).toLongLong() - 200);
        QVERIFY(moved.value(1).toLongLong() < stock1.value(1).toLongLong());
        QCOMPARE(next.value(QStringLiteral("partner 10")).toLongLong(),
                 after.value(QStringLiteral("partner 10")).toLongLong() + 37800);
        QCOMPARE(next.value(QStringLiteral("account 1")), after.value(QStringLiteral("account 1")));
        QCOMPARE(next.value(QStringLiteral("card 11|1")).toDouble(), 7.0);
    }

    // The lines a packet holds as the parser stores them, whatever the spelling of the record
    // element; what only looks like a record is not one.
    void lineCountIsTheParsers_data()
    {
        QTest::addColumn<QString>("packet");
        QTest::addColumn<int>("lines");
        const QString head =
            QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC><DJID>XS1</DJID></REC>");
        QTest::newRow("upper case") << head + "<REC><SL>1</SL></REC><REC><SL>2</SL></REC></root>" << 2;
        QTest::newRow("lower case") << head + "<rec><SL>1</SL></rec><rec/><rec ></rec></root>" << 3;
        QTest::newRow("mixed case") << "<root><Rec/><rEC>1</rEC><ReC a='1'/></root>" << 2;
        QTest::newRow("lower-case header") << "<root><rec><djid>XS1</djid></rec><rec><sl>1</sl></rec></root>" << 1;
        QTest::newRow("field named REC") << head + "<REC><REC>1</REC><rec/></REC></root>" << 1;
        QTest::newRow("field named RECX") << head + "<REC><RECX>1</RECX></REC></root>" << 1;
        QTest::newRow("other element") << head + "<RECORD/><REC/></root>" << -1;
        QTest::newRow("in a comment") << head + "<!-- <REC></REC> --><REC/></root>" << 1;
        QTest::newRow("in CDATA") << head + "<REC><BZ><![CDATA[<REC></REC><rec>]]></BZ></REC></root>" << 1;
        QTest::newRow("> in an attribute") << head + "<REC a='>' b=\"/>\"><SL>1</SL></REC><rec a=\"x>y\"/></root>" << 2;
        QTest::newRow("instruction inside") << head + "<?pi <REC>?><rec/></root>" << 1;
        QTest::newRow("doctype") << "<!DOCTYPE root [<!ELEMENT root ANY>]><root><rec/><rec/></root>" << -1;
        QTest::newRow("entity with a bracket")
            << "<!DOCTYPE root [ <!ENTITY a \"[\"> ]><root><REC/><REC/></root>" << -1;
        QTest::newRow("comment with a bracket") << "<!DOCTYPE root [ <!-- [ --> ]><root><REC/><REC/></root>" << -1;
        QTest::newRow("header alone") << head + "</root>" << 0;
        QTest::newRow("nothing") << QString() << -1;
        QTest::newRow("not a packet") << "<root><REC></root>" << -1;
    }
    void lineCountIsTheParsers()
    {
        QFETCH(QString, packet);
        QFETCH(int, lines);
        QCOMPARE(DocPacketXml::lines(packet), qsizetype(lines));
    }

    // A document beyond the line cap is refused before it is stored, in words, in any spelling of
    // its record element; one at the cap posts.
    void documentLinesCapped_data() { recSpellings(); }
    void documentLinesCapped()
    {
        QFETCH(QString, recName);
        const QString before = counts();
        QList<Line> lines(DocLimits::kMaxLines + 1, Line{15, 1, 1.5});
        const Reply refused =
            postGoods(QStringLiteral("XS"), QStringLiteral("货品销售单"), -1, 1, 1, 1, 10, lines, 0, 20250603, recName);
        QCOMPARE(refused.status, 200);
        QCOMPARE(refused.text, DocLimits::tooManyLinesText());
        QCOMPARE(counts(), before);
        lines.removeLast();
        const Reply atCap =
            postGoods(QStringLiteral("XS"), QStringLiteral("货品销售单"), -1, 1, 1, 1, 10, lines, 0, 20250603, recName);
        QVERIFY2(atCap.text.startsWith(QStringLiteral("XS")), qPrintable(atCap.text));
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE DJID='%1'").arg(atCap.text)),
                 QString::number(DocLimits::kMaxLines));
    }

    // A declaration before the root hides no lines from the count: a packet with one is refused
    // in words, however few or many lines it carries, and nothing of it is stored.
    void declaredPacketsRefused_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("lines");
        const QStringList shapes = {
            QStringLiteral("<!DOCTYPE root [ <!ENTITY a \"[\"> ]>"), QStringLiteral("<!DOCTYPE root [ <!-- [ --> ]>"),
            QStringLiteral("<!DOCTYPE root [ <!ELEMENT root ANY> ]>"), QStringLiteral("<!DOCTYPE root>")};
        for (const QString &shape : shapes)
            for (int lines : {1, DocLimits::kMaxLines + 1})
                QTest::addRow("%s, %d lines", qPrintable(shape), lines) << shape << lines;
    }
    void declaredPacketsRefused()
    {
        QFETCH(QString, before);
        QFETCH(int, lines);
        const QString was = counts();
        const Reply r = postGoods(QStringLiteral("XS"), QStringLiteral("货品销售单"), -1, 1, 1, 1, 10,
                                  QList<Line>(lines, Line{15, 1, 1.5}), 0, 20250603, QStringLiteral("REC"), before);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.text, QStringLiteral("错误:单据数据格式错误"));
        QCOMPARE(counts(), was);
    }

    // The client does not send what the server would refuse: it answers itself in the same words.
    void clientKeepsToTheCap_data() { recSpellings(); }
    void clientKeepsToTheCap()
    {
        QFETCH(QString, recName);
        QString packet = QStringLiteral("<root><REC><DJID>XS20250603</DJID></REC>");
        for (int i = 0; i <= DocLimits::kMaxLines; ++i)
            packet += QStringLiteral("<%1><ML_ID>15</ML_ID></%1>").arg(recName);
        packet += QStringLiteral("</root>");
        const QString before = counts();
        QString reply;
        PostDocument(-1, packet, newGuid(), 79, reply);
        QCOMPARE(reply, WebCrcHexUtf8(DocLimits::tooManyLinesText()) + DocLimits::tooManyLinesText());
        QCOMPARE(counts(), before);
    }

    // Last, as it empties the shop: after the clear the day's numbering goes on from where it was.
    void numbersOutliveTheClear()
    {
        const QString before = postGoods(QStringLiteral("XS"), QStringLiteral("货品销售单"), -1, 1, 1, 1, 10,
                                         {{15, 1, 1.5}}, 1.5, 20250611)
                                   .text;
        QVERIFY2(before.startsWith(QStringLiteral("XS20250611")), qPrintable(before));
        QCOMPARE(scalar(m_admin, procedure(QStringLiteral("DATACLEAR"))).text, QStringLiteral("成功"));
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM DANJU")), QStringLiteral("0"));
        // a new shop's first goods item
        m_servers->shop().withEngine([](tsql::Engine &e) {
            QVERIFY(
                e.execNative(QStringLiteral("INSERT INTO ML_ZCA(ID,PID,IsMJ,TM,MC,DW) VALUES(15,0,1,'TM15','矿泉水',"
                                            "'瓶')"))
                    .ok);
        });
        const QString after =
            postGoods(QStringLiteral("XS"), QStringLiteral("货品销售单"), -1, 1, 1, 1, 0, {{15, 1, 1.5}}, 0, 20250611)
                .text;
        QCOMPARE(after.left(10), before.left(10));
        QCOMPARE(after.mid(10).toInt(), before.mid(10).toInt() + 1);
    }

    void cleanupTestCase() { m_servers->stop(); }
};

QUELBO_TEST_MAIN(TestDataManage)
#include "test_datamanage.moc"
