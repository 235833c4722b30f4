// The whole program as a clerk uses it: the stand-in servers with the demo shop and Quelbo on its
// own X display (Xvfb), driven through its remote-control hook with clicks and keys that enter
// Qt's window-system input queue. Login, a two-line sales bill typed and saved, a tab switch and
// back, the reversal through the supervisor dialog; then the stand-in is read over its own
// gateway. Every wait polls with a time limit.
#include "gbk.h"
#include "httpcomm.h"
#include "shopserver.h"

#include "testmain.h"
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr int kWaitMs = 30000;

QString buildDir()
{
    const QString d = qEnvironmentVariable("QUELBO_TEST_BUILD_DIR");
    return d.isEmpty() ? QDir::currentPath() : d;
}
} // namespace

class TestWholeProgram : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_standin, m_client;
    QLocalServer m_server;
    QLocalSocket *m_hook = nullptr;
    QJsonObject m_info;
    QProcessEnvironment m_env;
    QString m_lastReply;

    // One command to the program, its one-line answer ("ok ..." or "err ...").
    QString ask(const QString &command)
    {
        if (!m_hook)
            return QStringLiteral("err no hook");
        m_hook->write(command.toUtf8() + '\n');
        m_hook->flush();
        const QDeadlineTimer limit(kWaitMs);
        while (!m_hook->canReadLine()) {
            if (limit.hasExpired() || !m_hook->waitForReadyRead(int(limit.remainingTime())))
                return QStringLiteral("err no answer to ") + command;
        }
        m_lastReply = QString::fromUtf8(m_hook->readLine()).trimmed();
        return m_lastReply;
    }
    QString value(const QString &command)
    {
        const QString r = ask(command);
        return r.startsWith(QLatin1String("ok")) ? r.mid(3) : QString();
    }
    bool act(const QString &command) { return ask(command).startsWith(QLatin1String("ok")); }

    // Asks again until the answer satisfies the test or the time limit passes.
    bool until(const QString &command, const std::function<bool(const QString &)> &good)
    {
        const QDeadlineTimer limit(kWaitMs);
        while (!limit.hasExpired()) {
            const QString r = ask(command);
            if (r.startsWith(QLatin1String("ok")) && good(r.mid(3)))
                return true;
            if (m_client.state() == QProcess::NotRunning)
                return false;
            QCoreApplication::processEvents();
        }
        return false;
    }
    // Asks again until the answer, "ok ..." or "err ...", satisfies the test.
    bool untilReply(const QString &command, const std::function<bool(const QString &)> &good)
    {
        const QDeadlineTimer limit(kWaitMs);
        while (!limit.hasExpired()) {
            if (good(ask(command)))
                return true;
            if (m_client.state() == QProcess::NotRunning)
                return false;
            QCoreApplication::processEvents();
        }
        return false;
    }
    bool untilFound(const QString &path)
    {
        return until(QStringLiteral("find ") + path, [](const QString &) { return true; });
    }
    bool untilText(const QString &path, const QString &text)
    {
        return until(QStringLiteral("text ") + path, [&](const QString &t) { return t == text; });
    }
    // Clicks into an edit until it keeps the focus: a drop-down's choice just made may still call
    // the focus back to its own edit, and a clerk then clicks again.
    bool clickInto(const QString &path, const QString &name)
    {
        const QDeadlineTimer limit(kWaitMs);
        while (!limit.hasExpired()) {
            if (!act((path.startsWith(QLatin1String("cell ")) ? QStringLiteral("click") : QStringLiteral("click ")) +
                     path))
                return false;
            // The focus must stay there for half a second: a look-up answered late may still call it
            // back. (A second click only after that: two quick ones would make a double click.)
            const QDeadlineTimer settle(500);
            bool held = true;
            while (held && !settle.hasExpired())
                held = ask(QStringLiteral("focus")).startsWith(QStringLiteral("ok ") + name);
            if (held)
                return true;
        }
        return false;
    }

    // The modal window in front shows this text; answered with the named button.
    bool answerDialog(const QString &text, const QString &button)
    {
        if (!until(QStringLiteral("dialog"), [&](const QString &d) { return d.contains(text); }))
            return false;
        return act(QStringLiteral("press ") + button);
    }

    // A query on the shop's data server through its gateway, signed in as the demo administrator.
    QString shopValue(const QString &sql) { return QueryValueDef(sql, QStringLiteral("<failed>")); }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
            QFAIL("xvfb-run is missing (Debian package xvfb; scripts/deps installs it)");
        QVERIFY(m_dir.isValid());
        const QString info = m_dir.filePath(QStringLiteral("standin.json"));
        m_standin.setProgram(buildDir() + QStringLiteral("/standin/standin"));
        const QString db = m_dir.filePath(QStringLiteral("demo.db"));
        m_standin.setArguments({QStringLiteral("--demo"), QStringLiteral("--db"), db, QStringLiteral("--info"), info});
        m_standin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_standin.setStandardOutputFile(m_dir.filePath(QStringLiteral("standin.log")));
        m_standin.start();
        QVERIFY2(m_standin.waitForStarted(kWaitMs), qPrintable(m_standin.errorString()));
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(info).size() > 0; }, kWaitMs));
        QFile f(info);
        QVERIFY(f.open(QIODevice::ReadOnly));
        m_info = QJsonDocument::fromJson(f.readAll()).object();
        QVERIFY(m_info.contains(QStringLiteral("shopPort")));

        // The reading side: the stand-in's gateway, as the administrator's session.
        const QJsonObject admin = m_info.value(QStringLiteral("demo")).toArray().first().toObject();
        ShopServerIP = QStringLiteral("127.0.0.1");
        ShopServerPort = m_info.value(QStringLiteral("shopPort")).toInt();
        ShopBaseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(ShopServerPort);
        THttpClient c;
        c.BasicAuth = true;
        c.BasicUser = QString::number(admin.value(QStringLiteral("staffId")).toInt());
        // The relay hands a staff member's password to its bound account only; the test derives it
        // from the shop's secret, as the owner of its database may.
        c.BasicPassword =
            ShopServer::staffPassword(ShopServer::secretFor(db), admin.value(QStringLiteral("staffId")).toInt());
        const THttpResult r = c.Get(ShopBaseUrl + QStringLiteral("login?ZTH=1&RID=1"));
        const QStringList fields = Gbk::decode(r.Body).split(QChar(31));
        QVERIFY2(r.Ok && fields.value(0) == QLatin1String("1"), "shop login refused");
        ShopAccessToken = fields.value(1);

        const QString name = QStringLiteral("quelbo-e2e-%1").arg(QCoreApplication::applicationPid());
        QLocalServer::removeServer(name);
        QVERIFY(m_server.listen(name));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("QUELBO_LOGIN_ACCOUNT"));
        env.remove(QStringLiteral("QUELBO_LOGIN_PASSWORD"));
        env.insert(QStringLiteral("QUELBO_WEB"),
                   QStringLiteral("127.0.0.1:%1").arg(m_info.value(QStringLiteral("centralPort")).toInt()));
        env.insert(QStringLiteral("QUELBO_RELAY"),
                   QStringLiteral("127.0.0.1:%1").arg(m_info.value(QStringLiteral("relayPort")).toInt()));
        const QString root = m_dir.filePath(QStringLiteral("root"));
        QDir().mkpath(root);
        env.insert(QStringLiteral("QUELBO_ROOT"), root);
        m_env = env;
        env.insert(QStringLiteral("QUELBO_AUTOMATION"), m_server.fullServerName());
        m_client.setProcessEnvironment(env);
        m_client.setProcessChannelMode(QProcess::MergedChannels);
        m_client.setStandardOutputFile(m_dir.filePath(QStringLiteral("quelbo.log")));
        m_client.setProgram(QStringLiteral("xvfb-run"));
        m_client.setArguments({QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24"),
                               buildDir() + QStringLiteral("/apps/Quelbo")});
        m_client.start();
        QVERIFY2(m_client.waitForStarted(kWaitMs), qPrintable(m_client.errorString()));
        QVERIFY2(m_server.waitForNewConnection(kWaitMs), "Quelbo did not connect to the test");
        m_hook = m_server.nextPendingConnection();
    }

    void cleanupTestCase()
    {
        if (m_hook && m_client.state() != QProcess::NotRunning)
            ask(QStringLiteral("quit"));
        if (!m_client.waitForFinished(kWaitMs)) {
            m_client.terminate();
            m_client.waitForFinished(kWaitMs);
        }
        m_standin.terminate();
        if (!m_standin.waitForFinished(kWaitMs))
            m_standin.kill();
        if (QTest::currentTestFailed() || qEnvironmentVariableIsSet("QUELBO_E2E_KEEP"))
            m_dir.setAutoRemove(false);
    }

    void sellSwitchTabsAndReverse()
    {
        const QJsonObject admin = m_info.value(QStringLiteral("demo")).toArray().first().toObject();
        const QString account = admin.value(QStringLiteral("account")).toString();
        const QString password = admin.value(QStringLiteral("password")).toString();

        // Login: account and password typed, OK clicked once the relay is reached.
        QVERIFY2(untilFound(QStringLiteral("TLoginForm/LabeledTXH")), qPrintable(m_lastReply));
        QVERIFY(act(QStringLiteral("click TLoginForm/LabeledTXH")));
        QVERIFY(act(QStringLiteral("type ") + account));
        QVERIFY(act(QStringLiteral("click TLoginForm/LabeledEditMM")));
        QVERIFY(act(QStringLiteral("type ") + password));
        QVERIFY(until(QStringLiteral("enabled TLoginForm/TransPanelOK"), [](const QString &v) { return v == "1"; }));
        QVERIFY(act(QStringLiteral("click TLoginForm/TransPanelOK")));
        // logged in: the dialog gone and no other modal window in front
        QVERIFY2(untilReply(QStringLiteral("find TLoginForm"), [](const QString &r) { return r.startsWith("err"); }),
                 "the login dialog stays");
        QVERIFY2(untilReply(QStringLiteral("dialog"), [](const QString &r) { return r.startsWith("err"); }),
                 qPrintable(m_lastReply));

        // The sales bill page from its navigation button.
        QVERIFY2(until(QStringLiteral("clicktext TQorDHButton 销售单"), [](const QString &) { return true; }),
                 qPrintable(m_lastReply));
        QVERIFY(untilFound(QStringLiteral("XSDForm/QorLabeledWLDW")));
        const QString kc11 = shopValue(QStringLiteral("SELECT KC FROM ML_CKKC WHERE ML_ID=11 AND CKID=1"));
        const QString kc15 = shopValue(QStringLiteral("SELECT KC FROM ML_CKKC WHERE ML_ID=15 AND CKID=1"));
        bool numbers = false;
        kc11.toDouble(&numbers);
        QVERIFY2(numbers && kc15.toDouble() > 0, qPrintable(kc11 + " " + kc15));

        // Customer and salesman by pinyin from their drop-downs.
        for (const auto &[edit, keys, name] :
             {std::tuple{"QorLabeledYWY", "LL", "李丽"}, std::tuple{"QorLabeledWLDW", "CGCS", "晨光超市"}}) {
            const QString path = QStringLiteral("XSDForm/") + QLatin1String(edit);
            QVERIFY2(clickInto(path, QLatin1String(edit)), qPrintable(m_lastReply));
            QVERIFY(act(QStringLiteral("type ") + QLatin1String(keys)));
            QVERIFY2(until(QStringLiteral("count ") + path,
                           [](const QString &n) { return n.section(QLatin1Char(' '), 0, 0).toInt() > 0; }),
                     qPrintable(ask("text " + path) + " " + ask("focus")));
            QVERIFY(act(QStringLiteral("key Return")));
            QVERIFY2(untilText(path, QString::fromUtf8(name)), qPrintable(m_lastReply));
            // the customer's drop-down may open again with the name just taken: Escape closes it
            if (value(QStringLiteral("count ") + path).endsWith(QLatin1String("open")))
                QVERIFY(act(QStringLiteral("key Escape")));
            QVERIFY2(until(QStringLiteral("count ") + path, [](const QString &n) { return n.endsWith("closed"); }),
                     qPrintable(m_lastReply));
        }

        // Two lines: each code typed at a person's pace and taken from the goods drop-down.
        const QString grid = QStringLiteral("XSDForm/QorExGrid1");
        for (const auto &[row, code, goods] :
             {std::tuple{1, "6901234567891", "蓝牙耳机"}, std::tuple{2, "6903000000024", "矿泉水"}}) {
            const char *const wanted = code; // lambdas cannot capture a structured binding on every compiler
            const char *const name = goods;
            QVERIFY2(clickInto(QStringLiteral("cell %1 ZC_ID %2").arg(grid).arg(row), QStringLiteral(" TInplaceEdit")),
                     qPrintable(m_lastReply));
            QVERIFY(act(QStringLiteral("typeslow 150 ") + QLatin1String(code)));
            QVERIFY2(until(QStringLiteral("cell %1 ZC_ID %2").arg(grid).arg(row),
                           [&](const QString &t) { return t == QLatin1String(wanted); }),
                     qPrintable(ask("focus") + ask("text XSDForm/QorExGrid1/TInplaceEdit") +
                                ask("text XSDForm/QorLabeledWLDW") + ask("text XSDForm/QorLabeledYWY") +
                                ask("current XSDForm/QorExGrid1") + ask("window")));
            QVERIFY2(until(QStringLiteral("count ") + grid,
                           [](const QString &n) { return n.section(QLatin1Char(' '), 0, 0).toInt() > 0; }),
                     code);
            QVERIFY(act(QStringLiteral("key Return")));
            QVERIFY2(until(QStringLiteral("cell %1 ZC_MC %2").arg(grid).arg(row),
                           [&](const QString &t) { return t == QString::fromUtf8(name); }),
                     qPrintable(ask("focus")));
        }
        QVERIFY(act(QStringLiteral("clickcell %1 SL 2").arg(grid)));
        QVERIFY(act(QStringLiteral("key Backspace")));
        QVERIFY(act(QStringLiteral("type 20")));
        QVERIFY(act(QStringLiteral("key Return")));
        QVERIFY2(until(QStringLiteral("cell %1 JE 2").arg(grid), [](const QString &t) { return t.toDouble() == 40; }),
                 qPrintable(m_lastReply));
        const QString receivable = value(QStringLiteral("text XSDForm/QorLabeledYSJE"));
        QCOMPARE(receivable.toDouble(), 199.0 + 40.0);
        QVERIFY(act(QStringLiteral("click XSDForm/QorLabeledSSJE")));
        QVERIFY(act(QStringLiteral("type ") + receivable));
        QVERIFY(untilText(QStringLiteral("XSDForm/QorLabeledSSJE"), receivable));

        QVERIFY(act(QStringLiteral("click XSDForm/SpeedButtonPOST")));
        QVERIFY2(until(QStringLiteral("text XSDForm/LabelDJH"),
                       [](const QString &t) { return t.startsWith(QStringLiteral("单据编号:XS")); }),
                 qPrintable(m_lastReply));
        const QString no = value(QStringLiteral("text XSDForm/LabelDJH")).mid(5);
        QCOMPARE(no.size(), 15);

        // Another tab and back: the saved bill is still shown.
        QVERIFY(act(QStringLiteral("clicktext TQorDHButton 业务管理")));
        QVERIFY(until(QStringLiteral("clicktext TQorDHButton 进货单"), [](const QString &) { return true; }));
        QVERIFY(untilFound(QStringLiteral("JHDForm")));
        QVERIFY(act(QStringLiteral("clicktext TSYXFPanel 销售单")));
        QVERIFY(untilText(QStringLiteral("XSDForm/LabelDJH"), QStringLiteral("单据编号:") + no));
        QCOMPARE(value(QStringLiteral("cell %1 ZC_MC 2").arg(grid)), QStringLiteral("矿泉水"));

        // The list, the reversal cell, the supervisor dialog with the demo administrator.
        QVERIFY(act(QStringLiteral("click XSDForm/bsSkinSpeedButtonHost")));
        const QString list = QStringLiteral("XSDForm/QorExGrid2");
        int row = 0;
        QVERIFY(until(QStringLiteral("lines ") + list, [&](const QString &n) {
            for (int r = 1; r <= n.toInt() && !row; ++r)
                if (value(QStringLiteral("cell %1 DJID %2").arg(list).arg(r)) == no)
                    row = r;
            return row > 0;
        }));
        QVERIFY(act(QStringLiteral("clickcell %1 HC %2").arg(list).arg(row)));
        QVERIFY2(until(QStringLiteral("dialog"), [](const QString &d) { return d.startsWith("操作授权登录"); }),
                 qPrintable(m_lastReply));
        QVERIFY(act(QStringLiteral("click TCJGLYSQForm/LabeledEdit1")));
        QVERIFY(act(QStringLiteral("type ") + account));
        QVERIFY(act(QStringLiteral("click TCJGLYSQForm/LabeledEdit2")));
        QVERIFY(act(QStringLiteral("type ") + password));
        QVERIFY(act(QStringLiteral("press 确定")));
        QVERIFY2(answerDialog(QStringLiteral("确定要红冲单据吗【") + no, QStringLiteral("ok")),
                 qPrintable(m_lastReply));
        QVERIFY2(answerDialog(QStringLiteral("单据红冲成功"), QStringLiteral("ok")), qPrintable(m_lastReply));
        QVERIFY(
            until(QStringLiteral("cell %1 HC %2").arg(list).arg(row), [](const QString &t) { return t == "已红冲"; }));

        // What the stand-in holds: one sales bill, reversed, by the administrator; stock back.
        QCOMPARE(shopValue(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE DJID LIKE 'XS%'")), QStringLiteral("1"));
        QCOMPARE(shopValue(QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE DJID='%1'").arg(no)), QStringLiteral("2"));
        QCOMPARE(shopValue(QStringLiteral("SELECT Enabled FROM DANJU WHERE DJID='%1'").arg(no)), QStringLiteral("0"));
        QCOMPARE(shopValue(QStringLiteral("SELECT HCR FROM DANJU WHERE DJID='%1'").arg(no)),
                 QStringLiteral("系统管理员"));
        QCOMPARE(shopValue(QStringLiteral("SELECT KC FROM ML_CKKC WHERE ML_ID=11 AND CKID=1")), kc11);
        QCOMPARE(shopValue(QStringLiteral("SELECT KC FROM ML_CKKC WHERE ML_ID=15 AND CKID=1")), kc15);
        QCOMPARE(shopValue(QStringLiteral("SELECT COUNT(*) FROM WorkLogA WHERE TXT LIKE '%红冲了单据【%1】%'").arg(no)),
                 QStringLiteral("1"));
    }

    // A second start for an account whose client already runs brings that client forward and
    // ends by itself (scripts/run must not hang on it).
    void secondStartHandsOverAndEnds()
    {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = m_env;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // logged in by the environment, as scripts/run and the messenger start it
        env.insert(QStringLiteral("QUELBO_LOGIN_ACCOUNT"), QStringLiteral("10002"));
        env.insert(QStringLiteral("QUELBO_LOGIN_PASSWORD"), QStringLiteral("123456"));
        const auto start = [&](QProcess &p, const QString &log) {
            p.setProcessEnvironment(env);
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.setStandardOutputFile(m_dir.filePath(log));
            p.start(buildDir() + QStringLiteral("/apps/Quelbo"), {});
            return p.waitForStarted(kWaitMs);
        };
        QProcess first, second;
        auto stop = qScopeGuard([&] {
            for (QProcess *p : {&second, &first})
                if (p->state() != QProcess::NotRunning) {
                    p->terminate();
                    if (!p->waitForFinished(kWaitMs))
                        p->kill();
                }
        });
        QVERIFY(start(first, QStringLiteral("first.log")));
        // the first has claimed the account once its channel is there
        const QString claimed = runtime.filePath(QStringLiteral("FAB678BB-9123-8125-7664-QuelboMap-10002"));
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(claimed); }, kWaitMs));
        QTest::qWait(2000);
        QCOMPARE(first.state(), QProcess::Running);

        QVERIFY(start(second, QStringLiteral("second.log")));
        QVERIFY2(second.waitForFinished(kWaitMs), "the second start stays");
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);
    }
};

QUELBO_TEST_MAIN_GUILESS(TestWholeProgram)
#include "test_wholeprogram.moc"
