// Card document posts (LX=85) against the in-process demo shop: top-up and use rows, the part of a
// use bought for cash, balance never below 0, the same PGUID twice, refused packets leaving nothing,
// reversal through the data module's batch and the item guards of the master table.
#include "dataunit.h"
#include "httpcomm.h"
#include "myxml.h"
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

namespace {
// One item row of a card document: item id, quantity, amount, and the part of the quantity bought
// for cash. Tests fill it by position, so {m_wash, 12, 20, 2} means twelve washes for 20, two of
// them paid in cash. packet writes czsl only for a use.
struct CardLine {
    qint64 item;
    double sl, je, czsl;
};

} // namespace

// Posts card documents over HTTP as the client does and then reads the tables straight from the
// shop's engine, so the stored rows are checked apart from the server's answer. The tests share
// one database in which rows pile up, so refusedPacketsStoreNothing compares with counts taken
// just before.
class TestCardPost : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<Standin::Servers> m_servers;
    std::unique_ptr<TDataForm> m_data;
    int m_port = 0;
    QString m_token;
    // Ids of the card holder and of the wash item, both inserted by initTestCase.
    qint64 m_holder = 0, m_wash = 0;

    // Runs a statement in the shop's engine without HTTP or token and returns each row as its
    // values joined by "|", such as "10|100|1|1". A failed statement adds a line that begins with
    // "ERROR: ", so a test can check for a refusal in the same way as for a value.
    QStringList rows(const QString &sql)
    {
        QStringList out;
        m_servers->shop().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.exec(sql);
            if (!r.ok)
                out << QStringLiteral("ERROR: ") + r.error;
            for (const tsql::ResultSet &s : r.sets)
                for (const QVariantList &row : s.rows) {
                    QStringList f;
                    for (const QVariant &v : row)
                        f << v.toString();
                    out << f.join(u'|');
                }
        });
        return out;
    }
    // The first row, or an empty text when the statement returns none.
    QString one(const QString &sql) { return rows(sql).value(0); }
    // What the holder has left of an item: quantities added with their direction FX, and rows with
    // Enabled 0 left out. A top-up of 10 gives 10; a use of 12 with 2 bought for cash adds -12 and
    // +2, which leaves 0. Without rows the sum is NULL, whose empty text reads as 0.
    double balance(qint64 item)
    {
        return one(QStringLiteral("SELECT SUM(FX*SL*Enabled) FROM FCXM_SF WHERE ML_ID=%1 AND DJID IN (SELECT DJID "
                                  "FROM DANJU WHERE RYAID=%2)")
                       .arg(item)
                       .arg(m_holder))
            .toDouble();
    }

    // Builds the document as XML: first a record for the head, then one for each line. The amounts
    // of the lines are added up for the head, where YSYFJE and JEF both get the total.
    QString packet(const QString &prefix, const QList<CardLine> &lines)
    {
        double total = 0;
        for (const CardLine &l : lines)
            total += l.je;
        const bool use = prefix == QLatin1String("KX");
        // DJID holds only the prefix and the day; the server's answer adds the running number, as
        // in CK, the day and 00001.
        QString p =
            QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC>") +
            XmlField(QStringLiteral("EDITFS"), QStringLiteral("E")) +
            XmlField(QStringLiteral("DJID"), prefix + today()) +
            XmlField(QStringLiteral("MC"), use ? QStringLiteral("持卡消费单") : QStringLiteral("持卡充值单")) +
            XmlField(QStringLiteral("RYA"), QStringLiteral("王五")) + XmlFieldInt(QStringLiteral("RYAID"), m_holder) +
            XmlField(QStringLiteral("RYB"), QStringLiteral("系统管理员")) + XmlFieldInt(QStringLiteral("RYBID"), 1) +
            XmlField(QStringLiteral("ZY"), QStringLiteral("测试")) +
            XmlFieldInt(QStringLiteral("RQA"), today().toLongLong()) +
            XmlField(QStringLiteral("ZDR"), QStringLiteral("系统管理员")) + XmlFieldInt(QStringLiteral("ZDRID"), 1) +
            XmlFieldFloat(QStringLiteral("YSYFJE"), total) + XmlFieldFloat(QStringLiteral("JEF"), total) +
            XmlFieldInt(QStringLiteral("FX"), 1) + QStringLiteral("</REC>");
        for (const CardLine &l : lines) {
            p += QStringLiteral("<REC><EDITFS>E</EDITFS>") + XmlField(QStringLiteral("MC"), QStringLiteral("洗车")) +
                 XmlField(QStringLiteral("DW"), QStringLiteral("次")) +
                 XmlField(QStringLiteral("SL"), QString::number(l.sl)) +
                 XmlField(QStringLiteral("JE"), QString::number(l.je)) +
                 XmlField(QStringLiteral("ML_ID"), QString::number(l.item));
            if (use)
                p += XmlField(QStringLiteral("CZSL"), QString::number(l.czsl));
            p += QStringLiteral("</REC>");
        }
        return p + QStringLiteral("</root>");
    }

    // The direction goes into the address and the prefix into the packet, independently of each
    // other, so a test can post a pair that does not match. The text is encoded to GBK first,
    // because the seal has to cover the bytes that are sent.
    Reply postRaw(int fx, const QString &text, const QString &pguid)
    {
        return post(m_port, QStringLiteral("SQLForm.aspx?LX=85&FX=%1&PGUID=%2").arg(fx).arg(pguid),
                    AddCrcPrefix(Gbk::encode(text)), m_token, true);
    }
    // Posts with the direction that fits the prefix, -1 for KX and 1 otherwise. Each call gets a
    // new PGUID unless one is passed in, so repeating an attempt means passing the same one. An
    // HTTP failure or a broken seal comes back as "HTTP" and the status, which matches no expected
    // text.
    QString reply(const QString &prefix, const QList<CardLine> &lines, const QString &pguid = newGuid())
    {
        const Reply r = postRaw(prefix == QLatin1String("KX") ? -1 : 1, packet(prefix, lines), pguid);
        return r.status == 200 && r.sealOk ? r.text : QStringLiteral("HTTP %1").arg(r.status);
    }

private slots:
    void initTestCase()
    {
        m_root = std::make_unique<TempRoot>();
        Standin::Options o;
        o.demo = true;
        m_servers = std::make_unique<Standin::Servers>(o);
        QString error;
        QVERIFY2(m_servers->start(&error), qPrintable(error));
        m_port = m_servers->shopPort();
        const Standin::DemoLogin admin = m_servers->demoLogins().first();
        m_token = shopLogin(m_port, admin.staffId, admin.serverPassword).value(1);
        QVERIFY(!m_token.isEmpty());
        // These globals point the client code at the in-process shop and give it the session,
        // before the data module that uses them is made.
        ShopAccessToken = m_token;
        ShopServerIP = QStringLiteral("127.0.0.1");
        ShopServerPort = m_port;
        ShopBaseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
        m_data = std::make_unique<TDataForm>();
        // The INSERT returns no rows, so the first row of the batch is the new id. An error text
        // would turn into 0 and fail the check below.
        m_holder = rows(QStringLiteral("INSERT RY_GYS(PID,XM,DWMC,Phone,HYKH,CPH,IsMJ,IsHY) VALUES(0,'王五','王五',"
                                       "'13700001111','C001','C001',1,1);SELECT @@IDENTITY"))
                       .value(0)
                       .toLongLong();
        m_wash = rows(QStringLiteral("INSERT ML_FCXM(MC,DW,DJ) VALUES('洗车','次',10);SELECT @@IDENTITY"))
                     .value(0)
                     .toLongLong();
        QVERIFY(m_holder > 0 && m_wash > 0);
        // The insert does not set PY; the shop fills it from the name, so 洗车 gives XC.
        QCOMPARE(one(QStringLiteral("SELECT PY FROM ML_FCXM WHERE ID=%1").arg(m_wash)), QStringLiteral("XC"));
    }

    // Follows one balance through its life: 10 after the top-up, still 10 after a refused use, 0
    // after a use, and 10 again after the reversal.
    void topUpUseAndReversal()
    {
        const QString guid = newGuid();
        const QString ck = reply(QStringLiteral("CK"), {{m_wash, 10, 100, 0}}, guid);
        QCOMPARE(ck, QStringLiteral("CK") + today() + QStringLiteral("00001"));
        // the same attempt again answers the same number and stores nothing twice
        QCOMPARE(reply(QStringLiteral("CK"), {{m_wash, 10, 100, 0}}, guid), ck);
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM FCXM_SF WHERE DJID LIKE 'CK%'")), QStringLiteral("1"));
        QCOMPARE(rows(QStringLiteral("SELECT SL,JE,FX,FXF FROM FCXM_SF WHERE DJID='%1'").arg(ck)),
                 QStringList{QStringLiteral("10|100|1|1")});
        QCOMPARE(balance(m_wash), 10.0);

        // a card part above the balance is refused and nothing stays
        const QString over = reply(QStringLiteral("KX"), {{m_wash, 12, 0, 0}});
        QVERIFY2(over.startsWith(QStringLiteral("错误:")), qPrintable(over));
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE DJID LIKE 'KX%'")), QStringLiteral("0"));

        // With two bought for cash the card gives 12 - 2 = 10, exactly the balance. The number is
        // 00001, so the refused attempt above has used none up.
        const QString kx = reply(QStringLiteral("KX"), {{m_wash, 12, 20, 2}});
        QCOMPARE(kx, QStringLiteral("KX") + today() + QStringLiteral("00001"));
        // The use is stored as two rows: all twelve going out, and the two bought for cash coming
        // in with amount 0. Ordering by FX puts the outgoing row first.
        QCOMPARE(rows(QStringLiteral("SELECT SL,JE,CZSL,FX,FXF FROM FCXM_SF WHERE DJID='%1' ORDER BY FX").arg(kx)),
                 (QStringList{QStringLiteral("12|20|2|-1|-1"), QStringLiteral("2|0|0|1|1")}));
        QCOMPARE(rows(QStringLiteral("SELECT SL,JE FROM FCXM_SF WHERE FXF=-1 AND DJID='%1'").arg(kx)),
                 QStringList{QStringLiteral("12|20")});
        QCOMPARE(one(QStringLiteral("SELECT YSYFJE,JEF,RYAID FROM DANJU WHERE DJID='%1'").arg(kx)),
                 QStringLiteral("20|20|%1").arg(m_holder));
        QCOMPARE(balance(m_wash), 0.0);

        // an item with movements cannot be deleted
        QVERIFY(one(QStringLiteral("DELETE FROM ML_FCXM WHERE ID=%1").arg(m_wash)).startsWith(QStringLiteral("ERROR")));

        // Answers the confirmation that the reversal asks for, so it must exist before
        // ReverseDocument is called.
        DialogScript script;
        script.always(QStringLiteral("确定要红冲单据吗"), Dialogs::IdOk);
        bool authorized = true;
        m_data->ReversalAuthorizerId = 1;
        m_data->ReversalAuthorizerName = QStringLiteral("系统管理员");
        QVERIFY(m_data->ReverseDocument(kx, QStringLiteral("测试"), authorized));
        // Both rows of the use have to be undone: undoing only the outgoing one would give 12,
        // only the cash one -2.
        QCOMPARE(balance(m_wash), 10.0);
    }

    // An item of -1 stands for the wash item; 0 and 999999 are posted as they are.
    void refusedPacketsStoreNothing_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("fx");
        QTest::addColumn<qint64>("item");
        QTest::addColumn<double>("sl");
        QTest::addColumn<double>("czsl");
        QTest::newRow("unknown item") << "CK" << 1 << qint64(999999) << 1.0 << 0.0;
        QTest::newRow("no item") << "CK" << 1 << qint64(0) << 1.0 << 0.0;
        QTest::newRow("zero quantity") << "CK" << 1 << qint64(-1) << 0.0 << 0.0;
        QTest::newRow("negative use") << "KX" << -1 << qint64(-1) << -3.0 << 0.0;
        QTest::newRow("cash part above quantity") << "KX" << -1 << qint64(-1) << 1.0 << 2.0;
        QTest::newRow("top-up posted as a use") << "CK" << -1 << qint64(-1) << 1.0 << 0.0;
        // The cash part equals the quantity, so the card would give nothing and the balance cannot
        // be the reason for the refusal.
        QTest::newRow("use posted as a top-up") << "KX" << 1 << qint64(-1) << 1.0 << 1.0;
    }
    void refusedPacketsStoreNothing()
    {
        QFETCH(QString, prefix);
        QFETCH(int, fx);
        QFETCH(qint64, item);
        QFETCH(double, sl);
        QFETCH(double, czsl);
        // The counts of document heads and item rows are joined in one text, so a head left
        // without its rows is noticed as well.
        const QString before = one(QStringLiteral("SELECT COUNT(*) FROM DANJU")) + u'/' +
                               one(QStringLiteral("SELECT COUNT(*) FROM FCXM_SF"));
        // A new PGUID for each row keeps the packet from being taken for a repeat of an earlier
        // one.
        const Reply r = postRaw(fx, packet(prefix, {{item < 0 ? m_wash : item, sl, sl * 10, czsl}}), newGuid());
        // A refused document is an ordinary answer with an error text, not an HTTP error.
        QCOMPARE(r.status, 200);
        QVERIFY2(r.text.startsWith(QStringLiteral("错误:")), qPrintable(r.text));
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM DANJU")) + u'/' +
                     one(QStringLiteral("SELECT COUNT(*) FROM FCXM_SF")),
                 before);
    }

    void cleanupTestCase()
    {
        // The data module goes first, while the server it talks to is still running.
        m_data.reset();
        m_servers->stop();
    }
};

QUELBO_TEST_MAIN(TestCardPost)
#include "test_cardpost.moc"
