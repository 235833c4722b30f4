// Data management against the demo shop: backup, clear, restore with the MD5 checked, the
// password prompt and the parts a restore is sent in.
#include "adminfixture.h"
#include "clock.h"
#include "inputmmunit.h"
#include "qorexgrid.h"
#include "sjglunit.h"
#include "xtrzunit.h"

#include "testmain.h"
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

namespace {
// Answers the password prompt with a text.
void answerPassword(DialogScript &d, const QString &password)
{
    // Queues the answer to one prompt, so every action that asks for the password needs its own
    // call first. The text is captured by value because the lambda runs later, when the prompt
    // opens.
    d.expectForm(QStringLiteral("输入密码"), [password](QDialog *dlg) {
        auto *f = static_cast<TInputMMForm *>(dlg);
        f->LabeledEdit2->setText(password);
        f->SpeedButton1Click();
        return f->result();
    });
}
} // namespace

// The tests that touch shop data build their own AdminFixture, so the counts they expect, such as
// 9 goods or 2 documents, are the demo shop's starting data and not what another test left.
class TestAdminData : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function, so rights registered by the pages of one test
    // do not carry over into the next.
    void init() { ClearRightRegistry(); }

    // The first flag digit marks the first part and the second digit the last. A full part holds
    // 1048576 bytes, so 1048577 bytes give "10" with a full part and "01" with the one byte left.
    // An exact fit is a single "11" with no empty part after it.
    void restoreParts_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QList<qint64>>("lengths");
        QTest::newRow("exactly one part") << qint64(1048576) << QStringList{"11"} << QList<qint64>{1048576};
        QTest::newRow("one byte over") << qint64(1048577) << QStringList{"10", "01"} << QList<qint64>{1048576, 1};
        QTest::newRow("three parts") << qint64(2 * 1048576 + 5) << QStringList{"10", "00", "01"}
                                     << QList<qint64>{1048576, 1048576, 5};
    }
    void restoreParts()
    {
        QFETCH(qint64, size);
        QFETCH(QStringList, flags);
        QFETCH(QList<qint64>, lengths);
        const QList<TRestorePart> parts = RestoreParts(size);
        // Stops the test on a different count, which keeps the indexing below within both lists.
        QCOMPARE(parts.size(), flags.size());
        for (int i = 0; i < parts.size(); ++i) {
            QCOMPARE(parts.at(i).Flags, flags.at(i));
            QCOMPARE(parts.at(i).Length, lengths.at(i));
        }
    }

    void backupNamesStayInTheFolder()
    {
        // Dots, slashes and the colon each become an underscore, so "../" turns into "___" and the
        // name cannot lead out of the chosen folder.
        const QString name = DefaultBackupName(QStringLiteral("../a/b:c"), QDate(2015, 3, 8));
        QCOMPARE(name, QStringLiteral("___a_b_c-Quelbo数据备份2015年03月08日.QBK"));
        // The extension is replaced and not appended, and the folder is kept.
        QCOMPARE(WithQbkExtension(QStringLiteral("/tmp/x/备份.bak")), QStringLiteral("/tmp/x/备份.QBK"));
    }

    void passwordPromptThirdMissCancels()
    {
        TInputMMForm f;
        DialogScript d;
        // The text for a single miss may come more than once, so it is scripted with always; the
        // closing one is expected once.
        d.always(QStringLiteral("密码输入错误!"), Dialogs::IdOk);
        d.expect(QStringLiteral("密码多次错误!"), Dialogs::IdOk);
        d.expectForm(QStringLiteral("输入密码"), [](QDialog *dlg) {
            auto *p = static_cast<TInputMMForm *>(dlg);
            // Tries at most three times and stops sooner once the dialog has set a nonzero result.
            for (int i = 0; i < 3 && p->result() == 0; ++i) {
                p->LabeledEdit2->setText(QStringLiteral("bad"));
                p->SpeedButton1Click();
            }
            return p->result();
        });
        QVERIFY(f.Execute(QStringLiteral("good"), QString()));
        QCOMPARE(f.FailCount, 3);
    }

    // Follows the goods table from 9 rows to 0 and back to 9, with a marked log line to show that
    // the restore neither loses nor doubles rows.
    void backupClearRestore()
    {
        AdminFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        FakeClock clock;
        // The prompts compare with this password, so the scripted answers below give the same
        // text.
        DataForm->UserPassword = QStringLiteral("pw");
        TSJGLForm page;
        page.show();
        // The name is entered with .bak on purpose; the backup is written as shop.QBK.
        const QString file = fx.root.file(QStringLiteral("备份/shop.bak"));
        page.QorLabeledWLDW->setText(file);
        // a log line in the backup comes back once
        QVERIFY(DataForm->WriteWorkLog(1, QStringLiteral("备份前的事件"), QStringLiteral("系统日志")));
        // Count and time are read together, so the restored line must be there once and with its
        // old time. Filtering on the text keeps other log lines out.
        const QString logged = QStringLiteral("SELECT COUNT(*),MIN(DT) FROM WorkLogA WHERE TXT='备份前的事件'");
        const QStringList before = fx.shop.shopRows(logged);
        QCOMPARE(before.value(0).section(u'\t', 0, 0), QStringLiteral("1"));

        DialogScript d;
        answerPassword(d, QStringLiteral("pw"));
        d.expect(QStringLiteral("数据备份完成"), Dialogs::IdOk);
        page.bsSkinSpeedButton1Click();
        QVERIFY(d.allUsed());
        const QString saved = fx.root.file(QStringLiteral("备份/shop.QBK"));
        QVERIFY(QFile::exists(saved));
        // The backup puts its path into the restore field, which is why the restore below needs no
        // file chosen.
        QCOMPARE(page.QorLabeledEdit1->text(), saved);
        QCOMPARE(DataForm->IniFile->ReadString(QStringLiteral("Local"), QStringLiteral("最近备份"), {}), saved);

        // Clear: the procedure runs with the guard and empties the goods.
        answerPassword(d, QStringLiteral("pw"));
        d.expect(QStringLiteral("数据清空将会删除所有数据"), Dialogs::IdOk);
        d.expect(QStringLiteral("数据清空成功"), Dialogs::IdOk);
        page.bsSkinSpeedButton4Click();
        QVERIFY(d.allUsed());
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT COUNT(*) FROM ML_ZCA")), QStringList{QStringLiteral("0")});

        // Restore brings them back.
        answerPassword(d, QStringLiteral("pw"));
        d.expect(QStringLiteral("恢复数据将会覆盖现有数据"), Dialogs::IdOk);
        d.expect(QStringLiteral("数据还原完成,程序要求重启!"), Dialogs::IdOk);
        page.bsSkinSpeedButton2Click();
        QVERIFY2(d.allUsed(), qPrintable(d.seen().join(u'\n')));
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT COUNT(*) FROM ML_ZCA")), QStringList{QStringLiteral("9")});
        // Compares count and time with the values read before the backup.
        QCOMPARE(fx.shop.shopRows(logged), before);
    }

    // 数据结转 through the page: the documents go, the stock report and the partners' balances
    // read as before.
    void carryForwardKeepsBalances()
    {
        AdminFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        FakeClock clock;
        DataForm->UserPassword = QStringLiteral("pw");
        TSJGLForm page;
        page.show();
        // Joins two runs of the stock report, which differ in their fifth argument, with the
        // partners' balances. Rounding to two decimals keeps tiny floating-point differences from
        // counting as a change.
        const auto balances = [&fx] {
            return fx.shop.shopRows(QStringLiteral("EXEC HPKC_MX 1,45,0,99991231,1,1")) +
                   fx.shop.shopRows(QStringLiteral("EXEC HPKC_MX 1,45,0,99991231,2,1")) +
                   fx.shop.shopRows(QStringLiteral("SELECT ID,ROUND(YE,2) FROM YSYFView WHERE YE<>0"));
        };
        const QStringList before = balances();
        // Two empty lists would compare equal and prove nothing.
        QVERIFY(!before.isEmpty());
        DialogScript d;
        answerPassword(d, QStringLiteral("pw"));
        d.expect(QStringLiteral("数据结转将会删除各种单据,仅保留余额部份"), Dialogs::IdOk);
        d.expect(QStringLiteral("数据结转成功"), Dialogs::IdOk);
        page.bsSkinSpeedButton5Click();
        QVERIFY2(d.allUsed(), qPrintable(d.seen().join(u'\n')));
        QCOMPARE(balances(), before);
        // Documents whose number begins with QC may remain after the carry-forward; no other kind
        // may.
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE DJID NOT LIKE 'QC%'")),
                 QStringList{QStringLiteral("0")});
    }

    // The network backup exists only around the callback, so its rights and content are recorded
    // there and judged after the click returns.
    void networkBackupPrivateAndRemoved()
    {
        AdminFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        FakeClock clock;
        DataForm->UserPassword = QStringLiteral("pw");
        TSJGLForm page;
        page.show();
        // The climbing path must come down to the bare name net.QBK inside the private folder.
        page.QorLabeledEdit2->setText(QStringLiteral("../../net"));
        QString handed;
        QFile::Permissions fileMode, folderMode, privateMode;
        QByteArray content;
        // Runs while the file still exists. A failed check in here leaves only the lambda, so the
        // results are checked again outside.
        page.OnBackupDone = [&](bool ok, const QString &path) {
            QVERIFY(ok);
            handed = path;
            fileMode = QFileInfo(path).permissions();
            folderMode = QFileInfo(QFileInfo(path).absolutePath()).permissions();
            // The parent of the backup's own folder, which must be closed to others as well.
            privateMode = QFileInfo(QFileInfo(path).absolutePath() + QStringLiteral("/..")).permissions();
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            content = f.readAll();
        };
        DialogScript d;
        answerPassword(d, QStringLiteral("pw"));
        d.expect(QStringLiteral("数据网络备份完成!"), Dialogs::IdOk);
        page.bsSkinSpeedButton3Click();
        QVERIFY2(d.allUsed(), qPrintable(d.seen().join(u'\n')));
        // Also fails if the callback never ran, since the content then stays empty.
        QVERIFY(!content.isEmpty());
        QCOMPARE(QFileInfo(handed).fileName(), QStringLiteral("net.QBK"));
        QVERIFY(handed.startsWith(fx.root.path() + QStringLiteral("/private/backup-")));
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::WriteOther | QFile::ExeOther;
        // The file may not be executable even for its owner. The folders are spared that check,
        // because a folder needs the owner's execute right to be entered.
        QCOMPARE(fileMode & (others | QFile::ExeOwner), QFile::Permissions());
        QCOMPARE(folderMode & others, QFile::Permissions());
        QCOMPARE(privateMode & others, QFile::Permissions());
        // Handed over, then gone with its folder.
        QVERIFY(!QFile::exists(handed));
        // The folder made for this one backup has to go too, not just the file in it.
        QVERIFY(!QFileInfo::exists(QFileInfo(handed).absolutePath()));
    }

    // Three refusals that must leave the data alone: a file that is no backup, a wrong guard value
    // and a user who is not an administrator.
    void damagedFileRefusedAndGuardChecked()
    {
        AdminFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        DataForm->UserPassword = QStringLiteral("pw");
        TSJGLForm page;
        page.show();
        // A file that is no backup: the server refuses the last part and nothing changes.
        const QString file = fx.root.file(QStringLiteral("broken.QBK"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // At 1500000 bytes the file takes two parts, 1048576 and 451424 bytes, so the refusal
        // comes after a first part has already been sent.
        f.write(QByteArray(1500000, 'x'));
        // Closing writes out what is still buffered before the page reads the file.
        f.close();
        page.QorLabeledEdit1->setText(file);
        DialogScript d;
        answerPassword(d, QStringLiteral("pw"));
        d.expect(QStringLiteral("恢复数据将会覆盖现有数据"), Dialogs::IdOk);
        d.expect(QStringLiteral("数据恢复数失败"), Dialogs::IdOk);
        page.bsSkinSpeedButton2Click();
        QVERIFY(d.allUsed());
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT COUNT(*) FROM ML_ZCA")), QStringList{QStringLiteral("9")});

        // A wrong guard: the procedure answers 失败 and keeps the data.
        DataForm->IniFile->WriteString(QStringLiteral("Setup"), QStringLiteral("BackupGuard"), QStringLiteral("0"));
        answerPassword(d, QStringLiteral("pw"));
        d.expect(QStringLiteral("数据清理将会删除重要数据"), Dialogs::IdOk);
        d.expect(QStringLiteral("数据清理失败"), Dialogs::IdOk);
        page.bsSkinSpeedButton6Click();
        QVERIFY(d.allUsed());
        // Both demo documents are still there after the failed clean-up.
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT COUNT(*) FROM DANJU")), QStringList{QStringLiteral("2")});

        // Not an administrator: no clear, whatever the sub-rights.
        RightsKind = QStringLiteral("1");
        // No password answer is queued, because the rights check refuses with a tip before any
        // prompt opens.
        page.bsSkinSpeedButton4Click();
        QVERIFY(fx.tips.contains(QStringLiteral("您不是管理员,没有使用数据清空的权限")));
    }

    void systemLogPagesAndDeletion()
    {
        AdminFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        // 65 entries written the client's way, one of them 40 days old and one exactly 30.
        for (int i = 0; i < 65; ++i)
            QVERIFY(DataForm->WriteWorkLog(1, QStringLiteral("事件%1").arg(i), QStringLiteral("系统日志")));
        // The newest entry must be zero minutes old by the shop server's clock, as the ages set
        // below are counted in that time.
        const QStringList today = fx.shop.shopRows(QStringLiteral("SELECT DATEDIFF(MINUTE,DT,GETDATE()) FROM WorkLogA "
                                                                  "WHERE TXT='事件64'"));
        QCOMPARE(today, QStringList{QStringLiteral("0")});
        fx.shop.shopRows(QStringLiteral("UPDATE WorkLogA SET DT=DATEADD(DAY,-40,DT) WHERE TXT='事件0'"));
        fx.shop.shopRows(QStringLiteral("UPDATE WorkLogA SET DT=DATEADD(DAY,-30,DT) WHERE TXT='事件1'"));
        TXTRZForm page;
        page.show();
        QCOMPARE(page.QorExGrid1->LineCount, 65);
        QCOMPARE(page.QorExGrid1->GetCell(QStringLiteral("XM"), 1), QStringLiteral("系统管理员"));
        // All 65 rows are already in the grid, but the page does not yet count the log as
        // finished. Scrolling to the bottom settles that without adding a row twice.
        QVERIFY(!page.AllLoaded);
        page.QorExGrid1ScrollToBottom();
        QVERIFY(page.AllLoaded);
        QCOMPARE(page.QorExGrid1->LineCount, 65);

        DialogScript d;
        d.expect(QStringLiteral("确定删除并保留最近一个月的日志吗"), Dialogs::IdOk);
        page.bsSkinSpeedButton4Click();
        // Only the entry 40 days old goes, 65 down to 64; the one exactly 30 days old falls inside
        // the month that is kept.
        QCOMPARE(page.QorExGrid1->LineCount, 64);
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT TXT FROM WorkLogA WHERE TXT IN ('事件0','事件1')")),
                 QStringList{QStringLiteral("事件1")});
        d.expect(QStringLiteral("确定要清空日志吗"), Dialogs::IdOk);
        page.bsSkinSpeedButton1Click();
        QCOMPARE(page.QorExGrid1->LineCount, 0);
        // The table must be truly empty, so clearing may not leave a log entry about itself.
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT COUNT(*) FROM WorkLogA")), QStringList{QStringLiteral("0")});
    }
};

QUELBO_TEST_MAIN(TestAdminData)
#include "test_admin_data.moc"
