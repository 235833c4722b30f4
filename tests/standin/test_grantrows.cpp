// A grant covers the rows and the columns its forms write, on insert as on update: the member
// page, which saves with no right of its own, writes member rows only and adds members only; an
// insert sets only the columns its form sets; a log line is the session's own. Sent by a clerk
// holding no right of 往来单位, each misuse is refused with nothing changed (the log line is
// written in his own name), and what the forms send still passes.
#include "clerkshoptest.h"
#include "testmain.h"

#include <utility>

class TestGrantRows : public ClerkShopTest
{
    Q_OBJECT
    // a supplier of the demo shop, no member
    static constexpr int kSupplier = 20;

    // Everything a misuse of the masters could have changed.
    QString everything()
    {
        QString out = state();
        m_servers->shop().withEngine([&](tsql::Engine &e) {
            for (const char *sql :
                 {"SELECT group_concat(ID||':'||PID||':'||IsMJ||':'||COALESCE(JGBM,'')||':'||COALESCE(DWMC,'')||':'||"
                  "COALESCE(XM,'')||':'||COALESCE(Phone,'')||':'||COALESCE(Bank,'')||':'||COALESCE(LX,'')||':'||IsHY||"
                  "':'||COALESCE(HYKH,'')||':'||COALESCE(HYDJ,'')||':'||HYStop||':'||Stop,',') FROM (SELECT * FROM "
                  "RY_GYS ORDER BY ID)",
                  "SELECT group_concat(ID||':'||MC||':'||COALESCE(PY,'')||':'||COALESCE(QCJE,''),',') FROM ML_JSZH",
                  "SELECT group_concat(COALESCE(ID,'')||':'||COALESCE(UID,'')||':'||COALESCE(Txt,'')||':'||"
                  "COALESCE(IP,''),',') FROM WorkLog",
                  "SELECT group_concat(COALESCE(UID,'')||':'||COALESCE(TXT,'')||':'||COALESCE(IP,''),',') FROM "
                  "WorkLogA"}) {
                const tsql::ExecResult r = e.execNative(QString::fromLatin1(sql));
                out += (r.ok && !r.sets.isEmpty() ? r.sets.first().rows.value(0).value(0).toString()
                                                  : QStringLiteral("?")) +
                       u'\n';
            }
        });
        return out;
    }
    // The member page's save of an existing row, as the form sends it.
    static QString memberSave(qint64 id, const QString &name, const QString &bank)
    {
        return QStringLiteral(
                   "UPDATE RY_GYS SET DWMC='%1',XM='联系人',HYKH='',HYXB='男',Phone='13800000000',ZJPhone='',"
                   "CSRQGL=0,CSRQNL='',Bank='%2',Email='',ZJHM='',Address='',QQ='',HYDJ=0,IsHY=1 WHERE ID=%3")
            .arg(name, bank)
            .arg(id);
    }
    // The member page's new member, as the form sends it.
    static QString memberAdd(const QString &name, const QString &more = QString(), const QString &values = QString())
    {
        return QStringLiteral(
                   "INSERT RY_GYS(PID,DWMC,XM,HYKH,HYXB,Phone,ZJPhone,CSRQGL,CSRQNL,Bank,Email,ZJHM,Address,"
                   "QQ,HYDJ,IsHY,IsMJ%2) VALUES(0,'%1','','','','13800000001','',0,'','','','','','',0,1,1%3)")
            .arg(name, more, values);
    }
    void grant(std::initializer_list<std::pair<int, int>> rights)
    {
        m_servers->shop().withEngine([&](tsql::Engine &e) { QVERIFY(StaffRights::grant(e, 3, rights)); });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startShop());
        // the clerk holds no right of 往来单位 (form 5)
        m_servers->shop().withEngine([](tsql::Engine &e) {
            QVERIFY(e.execNative(QStringLiteral("UPDATE Standin_Rights SET QX=substr(QX,1,8)||'00'||substr(QX,11) "
                                                "WHERE ID=3"))
                        .ok);
        });
        QCOMPARE(one(QStringLiteral("SELECT IsHY FROM RY_GYS WHERE ID=%1").arg(kSupplier)), QStringLiteral("0"));
    }

    // Each misuse refused in words, nothing changed.
    void misusesRefused_data()
    {
        QTest::addColumn<QString>("text");
        const QString supplier = QString::number(kSupplier);
        // the member page's save over a supplier: renamed, its bank changed, made a member
        QTest::newRow("member page renames a supplier") << memberSave(kSupplier, QStringLiteral("骗子"), QString());
        QTest::newRow("supplier renamed") << "UPDATE RY_GYS SET DWMC='骗子' WHERE ID=" + supplier;
        QTest::newRow("supplier's bank") << "UPDATE RY_GYS SET Bank='6222000011112222' WHERE ID=" + supplier;
        QTest::newRow("supplier made a member") << "UPDATE RY_GYS SET IsHY=1 WHERE ID=" + supplier;
        QTest::newRow("every partner renamed") << "UPDATE RY_GYS SET XM='骗子'";
        QTest::newRow("member page on a category") << "UPDATE RY_GYS SET DWMC='骗子' WHERE ID=2";
        QTest::newRow("member made a supplier's in a batch")
            << "UPDATE RY_GYS SET Phone='1' WHERE IsHY=1;UPDATE RY_GYS SET Phone='1' WHERE ID=" + supplier;
        QTest::newRow("in dynamic text") << "EXEC('UPDATE RY_GYS SET DWMC=''骗子'' WHERE ID=" + supplier + "')";
        // an insert with a column its form never sets
        QTest::newRow("account with an opening balance") << "INSERT ML_JSZH(MC,PY,QCJE) VALUES('小金库','XJK',88888)";
        QTest::newRow("account's balance alone") << "INSERT ML_JSZH(MC,QCJE) VALUES('小金库',88888)";
        QTest::newRow("supplier-kind member under the suppliers")
            << memberAdd(QStringLiteral("假供应商"), QStringLiteral(",LX"), QStringLiteral(",2"));
        QTest::newRow("member planted in the suppliers' code")
            << memberAdd(QStringLiteral("假供应商"), QStringLiteral(",JGBM"), QStringLiteral(",'000002000099'"));
        QTest::newRow("member added stopped")
            << memberAdd(QStringLiteral("假会员"), QStringLiteral(",HYStop"), QStringLiteral(",1"));
        QTest::newRow("supplier without 新增") << "INSERT RY_GYS(DWMC,XM,IsMJ,PID) VALUES('假供应商','周',1,2)";
        QTest::newRow("supplier category without 新增") << "INSERT RY_GYS(PID,DWMC,IsMJ) VALUES(2,'假类别',0)";
        QTest::newRow("log line with a made-up address")
            << "INSERT WorkLog(ID,UID,DT,Txt,LogType,IP) VALUES(1,3,CONVERT(float,GETDATE())+2,'登录','系统日志',"
               "'10.0.0.1')";
        QTest::newRow("goods with its prices")
            << "INSERT ML_ZCA(MC,GG,DW,IsMJ,PID,DJ1) VALUES('假货','1','个',1,3,0.01)";
    }
    void misusesRefused()
    {
        QFETCH(QString, text);
        const QString before = everything();
        const Reply r = sql(QStringLiteral("30"), text);
        QVERIFY2(r.status != 200 || r.text.startsWith(QStringLiteral("错误:")),
                 qPrintable(QStringLiteral("%1 %2").arg(r.status).arg(r.text)));
        QVERIFY2(r.text.startsWith(QStringLiteral("错误:")), qPrintable(r.text));
        QCOMPARE(everything(), before);
    }

    // A log line names the staff member whose session wrote it, whatever the statement says: the
    // client's own line of a reversal its supervisor authorized too.
    void logLineInTheSessionsName()
    {
        const Reply r =
            sql(QStringLiteral("3"), QStringLiteral("INSERT WorkLog(ID,UID,DT,Txt,LogType) VALUES(1,1,"
                                                    "CONVERT(float,GETDATE())+2,'删除了全部单据','系统日志')"));
        QCOMPARE(r.status, 200);
        QCOMPARE(one(QStringLiteral("SELECT UID FROM WorkLog WHERE Txt='删除了全部单据'")), QStringLiteral("3"));
        // the log page's own listing
        QCOMPARE(one(QStringLiteral("SELECT XM FROM WorkLogA A LEFT JOIN RY_ZiYuan B ON A.UID=B.ID WHERE "
                                    "TXT='删除了全部单据'")),
                 one(QStringLiteral("SELECT XM FROM RY_ZiYuan WHERE ID=3")));
        QVERIFY(m_data->WriteWorkLog(1, QStringLiteral("由【系统管理员】红冲了单据"), QStringLiteral("系统日志")));
        QCOMPARE(rows(QStringLiteral("SELECT ID,UID FROM WorkLog WHERE Txt LIKE '%单据' ORDER BY ID")),
                 (QStringList{QStringLiteral("1|3"), QStringLiteral("2|3")}));
        QCOMPARE(rows(QStringLiteral("SELECT UID FROM WorkLogA WHERE TXT LIKE '%单据' ORDER BY ID")),
                 (QStringList{QStringLiteral("3"), QStringLiteral("3")}));
    }

    // What the forms send still passes: the member page on a member and a new member, the card
    // holder's dialog, the accounts page; with 往来单位's rights a supplier, and the member page
    // turning a partner into a member.
    void formsStillPass()
    {
        QCOMPARE(
            sql(QStringLiteral("3"), memberSave(m_member, QStringLiteral("会员甲"), QStringLiteral("6222"))).status,
            200);
        QCOMPARE(one(QStringLiteral("SELECT Bank FROM RY_GYS WHERE ID=%1").arg(m_member)), QStringLiteral("6222"));
        QCOMPARE(sql(QStringLiteral("3"), memberAdd(QStringLiteral("新会员"))).status, 200);
        QCOMPARE(one(QStringLiteral("SELECT IsHY,IsMJ,LX FROM RY_GYS WHERE DWMC='新会员'")), QStringLiteral("1|1|0"));
        QCOMPARE(sql(QStringLiteral("3"), QStringLiteral("INSERT RY_GYS(PID,XM,DWMC,Phone,HYKH,CPH,IsMJ,IsHY) VALUES(0,"
                                                         "'持卡人','持卡人','13800000002','K001','京A1',1,1)"))
                     .status,
                 200);
        QCOMPARE(sql(QStringLiteral("3"),
                     QStringLiteral("INSERT ML_JSZH(MC,YXZH,XM,KHH) VALUES('农业银行','6228','店主','农行')"))
                     .status,
                 200);
        QCOMPARE(one(QStringLiteral("SELECT QCJE FROM ML_JSZH WHERE MC='农业银行'")).toDouble(), 0.0);
        // the member list's stop and removal of a member, with the member page's right
        grant({{23, 0x80}});
        QCOMPARE(sql(QStringLiteral("3"), QStringLiteral("UPDATE RY_GYS SET HYStop=1 WHERE ID=%1").arg(m_other)).status,
                 200);
        QVERIFY(
            sql(QStringLiteral("3"), QStringLiteral("UPDATE RY_GYS SET HYStop=1 WHERE ID=%1").arg(kSupplier)).status !=
            200);
        // 往来单位's 保存: a partner's details, a partner turned into a member; not a new partner
        grant({{5, 0x40}});
        QCOMPARE(sql(QStringLiteral("3"), memberSave(kSupplier, QStringLiteral("深圳数码批发"), QString())).status,
                 200);
        QCOMPARE(one(QStringLiteral("SELECT IsHY FROM RY_GYS WHERE ID=%1").arg(kSupplier)), QStringLiteral("1"));
        const QString supplier = QStringLiteral("INSERT RY_GYS(DWMC,XM,IsMJ,PID) VALUES('新供应商','周',1,2)");
        const QString before = everything();
        QVERIFY(sql(QStringLiteral("3"), supplier).text.startsWith(QStringLiteral("错误:")));
        QCOMPARE(everything(), before);
        // and its 新增
        grant({{5, 0x80}});
        QCOMPARE(sql(QStringLiteral("3"), supplier).status, 200);
        QCOMPARE(sql(QStringLiteral("3"), QStringLiteral("INSERT RY_GYS(PID,DWMC,IsMJ) VALUES(2,'新类别',0)")).status,
                 200);
    }

    // Columns an administrator's schema upgrade adds are closed to the grants that do not name
    // them; a default the upgrade gives one is what the forms' rows keep.
    void upgradesColumnsClosed()
    {
        QString admin;
        for (const Standin::DemoLogin &l : m_servers->demoLogins())
            if (l.staffId == 1)
                admin = shopLogin(m_port, l.staffId, l.serverPassword).value(1);
        QVERIFY(!admin.isEmpty());
        const QString clerk = std::exchange(m_clerk, admin);
        const Reply upgraded =
            sql(QStringLiteral("105"), QStringLiteral("ALTER TABLE ML_JSZH ADD QCYE float DEFAULT '0';"
                                                      "ALTER TABLE ML_JSZH ADD BZ9 varchar(20)"));
        m_clerk = clerk;
        QCOMPARE(upgraded.status, 200);
        for (const char *text :
             {"INSERT ML_JSZH(MC,BZ9) VALUES('小金库','私账')", "INSERT ML_JSZH(MC,QCYE) VALUES('小金库',500)"}) {
            const QString before = everything();
            QVERIFY2(sql(QStringLiteral("3"), QString::fromUtf8(text)).text.startsWith(QStringLiteral("错误:")), text);
            QCOMPARE(everything(), before);
        }
        QCOMPARE(sql(QStringLiteral("3"),
                     QStringLiteral("INSERT ML_JSZH(MC,YXZH,XM,KHH) VALUES('招商银行','6225','店主','招行')"))
                     .status,
                 200);
        QCOMPARE(one(QStringLiteral("SELECT QCYE FROM ML_JSZH WHERE MC='招商银行'")).toDouble(), 0.0);
    }

    void cleanupTestCase() { stopShop(); }
};

QUELBO_TEST_MAIN(TestGrantRows)
#include "test_grantrows.moc"
