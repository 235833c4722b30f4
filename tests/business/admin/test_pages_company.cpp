// Company information, password change and couriers against the demo shop.
#include "centralserver.h"
#include "companyinfo.h"
#include "dataunit.h"
#include "debugmsgunit.h"
#include "demoshopsession.h"
#include "httpcomm.h"
#include "idhashcrc.h"
#include "pageregistry.h"
#include "pubfunutil.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "repasswordunit.h"
#include "rights.h"
#include "shellpages.h"
#include "shopserver.h"
#include "testsupport.h"
#include "tsqlengine.h"
#include "userinfounit.h"
#include "wlkdunit.h"
#include "zknetconst.h"

#include "testmain.h"
#include <QFile>
#include <QPushButton>
#include <QTest>

namespace {
// Finds a system page by its caption and returns its form. An unknown caption and a form of
// another class both give null, so callers verify the pointer before use. The forms are not the
// caller's to delete; cleanup destroys them through the registry.
template <class F> F *page(const char *caption)
{
    const PageEntry *e = PageRegistry::Find(PageTable::System, QString::fromUtf8(caption));
    return e ? qobject_cast<F *>(e->Form()) : nullptr;
}

// Kept in a function-local static so that the message handler, which has no object to work with,
// and the test reach the same list. It survives between tests, hence the clear() before recording
// starts.
QStringList &messages()
{
    static QStringList m;
    return m;
}
// A plain function because qInstallMessageHandler takes a function pointer and cannot accept a
// lambda with captures. Messages are kept and not printed while it is installed.
void keepMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    messages() << text;
}
} // namespace

// Each test opens its own root and shop session and fetches the page under test from the registry.
// Results are checked twice over, in what the page shows and in the rows of the shop or central
// database.
class TestPagesCompany : public QObject
{
    Q_OBJECT
private slots:
    // Starts every test with an empty registry and freshly registered pages. RightsKind is set
    // each time because the courier test leaves it at 1.
    void init()
    {
        PageRegistry::Clear();
        ClearRightRegistry();
        RegisterShellPages();
        RightsKind = QStringLiteral("2");
    }
    // The caption hook captures a counter that lives in the test's frame, and the scrambler is a
    // static member; both would otherwise carry over into the next test.
    void cleanup()
    {
        PageRegistry::DestroyForms();
        ShellHooks::RefreshCompanyCaption = {};
        TRePassWordForm::CredentialScrambler = {};
    }

    void companySavedAndReadBack()
    {
        TempRoot root;
        DemoShopSession s;
        QVERIFY2(s.ok(), qPrintable(s.error()));
        TUserInfoForm::LoadCompanyInfo();
        QCOMPARE(CompanyFullName, QStringLiteral("演示商贸有限公司"));
        QCOMPARE(CompanyPhone, QStringLiteral("010-88886666"));

        // Counts the caption refreshes so that the test can tell a completed save from a refused
        // one.
        int refreshed = 0;
        ShellHooks::RefreshCompanyCaption = [&] { ++refreshed; };
        auto *f = page<TUserInfoForm>("单位信息");
        QVERIFY(f);
        QCOMPARE(f->ShopId, CurrentShopId);
        f->show();
        QCOMPARE(f->QorLabeledEditDWJC->text(), QStringLiteral("演示商贸"));
        QVERIFY(!f->bsSkinSpeedButtonSave->isEnabled());

        TipWatch tips;
        // Blanks alone still count as a change and enable the button, but the save treats them as
        // a missing short name.
        f->QorLabeledEditDWJC->setText(QStringLiteral("  "));
        QVERIFY(f->bsSkinSpeedButtonSave->isEnabled());
        f->bsSkinSpeedButtonSave->click();
        QCOMPARE(tips.tips, QStringList{QStringLiteral("请输入单位简称,这将用于单据的抬头名称!")});

        DialogScript dialogs;
        dialogs.expect(QStringLiteral("保存成功!"), Dialogs::IdOk);
        // The apostrophe has to survive the quoting in the SQL for both databases, so it is used
        // in the full and in the short name.
        f->QorLabeledWLDW->setText(QStringLiteral("O'Brien贸易有限公司"));
        f->QorLabeledEditDWJC->setText(QStringLiteral("O'Brien"));
        f->QorLabeledEditSJHM->setText(QStringLiteral("13911112222"));
        f->QorLabeledEditZJHM->setText(QString());
        f->bsSkinSpeedButtonSave->click();
        QVERIFY(dialogs.allUsed());
        // One refresh after two clicks: the refused save did not trigger it.
        QCOMPARE(refreshed, 1);
        // Columns are joined by tabs, so the cleared landline leaves a trailing tab with nothing
        // behind it.
        QCOMPARE(s.shopRows(QStringLiteral("SELECT DWMC,LeiBie,SJHM,Phone FROM GS_Info WHERE ID=1")).value(0),
                 QStringLiteral("O'Brien贸易有限公司\tO'Brien\t13911112222\t"));
        // The central contact number is the mobile alone without a landline.
        QCOMPARE(s.centralRows(QStringLiteral("SELECT QbDWMC,QbLXDH FROM ZkQbServer WHERE QbID=1")).value(0),
                 QStringLiteral("O'Brien贸易有限公司\t13911112222"));

        dialogs.expect(QStringLiteral("保存成功!"), Dialogs::IdOk);
        f->QorLabeledEditZJHM->setText(QStringLiteral("010-1234"));
        f->bsSkinSpeedButtonSave->click();
        // The mobile is still in its field from the first save, so adding the landline gives both
        // numbers, mobile first, joined by a comma.
        QCOMPARE(s.centralRows(QStringLiteral("SELECT QbLXDH FROM ZkQbServer WHERE QbID=1")).value(0),
                 QStringLiteral("13911112222,010-1234"));

        // Emptied first, so that the values compared below can only come from the database and not
        // from what the save left in memory.
        CompanyFullName.clear();
        CompanyShortName.clear();
        TUserInfoForm::LoadCompanyInfo();
        QCOMPARE(CompanyFullName, QStringLiteral("O'Brien贸易有限公司"));
        QCOMPARE(CompanyShortName, QStringLiteral("O'Brien"));

        // A shop without its record.
        s.shopRows(QStringLiteral("DELETE FROM GS_Info"));
        // With no row to read, the full name falls back to the default text, and the short name
        // and phone are emptied rather than keeping O'Brien's values.
        TUserInfoForm::LoadCompanyInfo();
        QCOMPARE(CompanyFullName, QStringLiteral("默认单位(请修改)"));
        QVERIFY(CompanyShortName.isEmpty() && CompanyPhone.isEmpty());
    }

    // Goes through three refusals, an accepted change, the locking of the form afterwards and a
    // second change without a scrambler. At the end it searches the log, the Qt messages and the
    // ini file for any trace of the passwords.
    void passwordChange()
    {
        TempRoot root;
        DemoShopSession s;
        QVERIFY2(s.ok(), qPrintable(s.error()));
        DataForm->UserPassword = s.login().password;
        const QString section = QStringLiteral("本地") + LoginAccount;
        // Remembering is switched on for this account, so the change also has to deal with the
        // saved copy in the ini file.
        DataForm->IniFile->WriteBool(section, QStringLiteral("IsSavePassword"), true);
        // Returns nothing of the input but its length, which makes the stored result predictable:
        // the six characters of the new password give SCRAMBLED6.
        TRePassWordForm::CredentialScrambler = [](const QString &t) {
            return QStringLiteral("SCRAMBLED%1").arg(t.size());
        };
        messages().clear();
        const QtMessageHandler old = qInstallMessageHandler(keepMessage);

        auto *f = page<TRePassWordForm>("修改密码");
        QVERIFY(f);
        f->show();
        // Exactly six characters, the shortest length that is accepted, with an apostrophe to
        // exercise the quoting.
        const QString newPassword = QStringLiteral("n'ew6x");
        struct Case {
            QString old, fresh, again, tip;
        };
        // Each case breaks one rule only: a wrong old password, a repetition that differs, and a
        // new password of five characters. This way the tip shows which check has fired.
        const Case refused[] = {
            {QStringLiteral("654321"), newPassword, newPassword, QStringLiteral("Miravo旧密码错误!")},
            {s.login().password, newPassword, QStringLiteral("other1"), QStringLiteral("再次新密码不相同!")},
            {s.login().password, QStringLiteral("abcde"), QStringLiteral("abcde"), QStringLiteral("新密码低于6位!")},
        };
        // The stored value is compared again after each refusal, to show that a tip is not
        // followed by a write.
        const QString before =
            s.centralRows(QStringLiteral("SELECT MM FROM ZkUsers WHERE ID=%1").arg(LoginAccountNo)).value(0);
        for (const Case &c : refused) {
            // Created anew for each case, so that the list holds just the one tip of this click.
            TipWatch tips;
            f->QorLabeledYHMM->setText(c.old);
            f->QorLabeledEdit1->setText(c.fresh);
            f->QorLabeledEdit2->setText(c.again);
            f->bsSkinSpeedButton11->click();
            QCOMPARE(tips.tips, QStringList{c.tip});
            QCOMPARE(s.centralRows(QStringLiteral("SELECT MM FROM ZkUsers WHERE ID=%1").arg(LoginAccountNo)).value(0),
                     before);
        }

        DialogScript dialogs;
        dialogs.expect(QStringLiteral("密码修改完成!"), Dialogs::IdOk);
        f->QorLabeledYHMM->setText(s.login().password);
        f->QorLabeledEdit1->setText(newPassword);
        f->QorLabeledEdit2->setText(newPassword);
        f->bsSkinSpeedButton11->click();
        QVERIFY(dialogs.allUsed());
        // The server keeps a seal of the new digest: the new password is the account's now.
        const QString digest = MD5Hex(newPassword.toUtf8());
        CentralServer &central = s.servers().central();
        QVERIFY(central.digestMatches(*central.account(LoginAccountNo), digest));
        // Both copies in memory have to follow the change along with the server's.
        QCOMPARE(DataForm->UserPassword, newPassword);
        QCOMPARE(LoginPassword, newPassword);
        QCOMPARE(DataForm->IniFile->ReadString(section, QStringLiteral("SavePassword"), {}),
                 QStringLiteral("SCRAMBLED6"));
        // A completed change locks the form and empties its fields; only a requested show step
        // opens it again.
        QVERIFY(!f->bsSkinSpeedButton11->isEnabled() && !f->QorLabeledYHMM->isEnabled());
        QVERIFY(f->QorLabeledEdit1->text().isEmpty());
        // shown again in its tab: unchanged; docked again by its caption: open for a change
        f->hide();
        f->show();
        QVERIFY(!f->bsSkinSpeedButton11->isEnabled());
        f->hide();
        f->RequestShowStep();
        f->show();
        QVERIFY(f->bsSkinSpeedButton11->isEnabled());

        // Without the scrambler a remembered password is forgotten, never kept in the clear.
        TRePassWordForm::CredentialScrambler = {};
        DataForm->UserPassword = newPassword;
        dialogs.expect(QStringLiteral("密码修改完成!"), Dialogs::IdOk);
        f->QorLabeledYHMM->setText(newPassword);
        f->QorLabeledEdit1->setText(QStringLiteral("third3"));
        f->QorLabeledEdit2->setText(QStringLiteral("third3"));
        f->bsSkinSpeedButton11->click();
        // The default x tells an entry that was emptied from one that is missing: the check passes
        // only if an empty value is read back.
        QVERIFY(DataForm->IniFile->ReadString(section, QStringLiteral("SavePassword"), QStringLiteral("x")).isEmpty());

        // Puts the previous handler back before the evidence is gathered, so the recorded list no
        // longer grows.
        qInstallMessageHandler(old);
        QStringList traces = GlobalLog()->Lines() + messages();
        QFile ini(DataForm->IniFile->FileName());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        traces << QString::fromUtf8(ini.readAll());
        // The digest is searched for as well as the two passwords, because it must not turn up in
        // the logs or the ini file either.
        for (const QString &secret : {newPassword, digest, QStringLiteral("third3")})
            QVERIFY2(!traces.join(QLatin1Char('\n')).contains(secret), qPrintable(secret));
    }

    // Deletes a courier, adds one and saves, then checks that the IDs in the table run without
    // gaps in the order of the grid.
    void couriersRenumbered()
    {
        TempRoot root;
        DemoShopSession s;
        QVERIFY2(s.ok(), qPrintable(s.error()));
        s.servers().shop().withEngine([](tsql::Engine &e) {
            // The IDs jump from 3 to 7 on purpose, so that the renumbering shows on a row that
            // nobody edits.
            QVERIFY(e
                        .execNative(QStringLiteral(
                            "INSERT INTO ML_HYGS(ID,DWMC,XM,Phone,ZJPhone) VALUES(1,'顺丰','甲','13900000001',NULL),"
                            "(2,'圆通','乙','13900000002',NULL),(3,'中通','丙',NULL,'010-1'),(7,'旧的','丁','1',NULL)"))
                        .ok);
        });
        auto *f = page<TWLKDForm>("物流快递");
        QVERIFY(f);
        f->show();
        TQorExGrid *g = f->QorExGrid1;
        QCOMPARE(g->GetCell(QStringLiteral("DWMC"), 3), QStringLiteral("中通"));
        QCOMPARE(g->GetCell(QStringLiteral("SC"), 1), QStringLiteral("删除"));
        QVERIFY(g->RowCount() >= 50);

        DialogScript dialogs;
        dialogs.expect(QStringLiteral("确定要删除当前行吗?"), Dialogs::IdOk);
        // The argument is a grid row, counted from 1. Row 2 is 圆通, and 中通 moves up from row 3 into
        // its place.
        f->DeleteRowClick(2);
        QCOMPARE(g->GetCell(QStringLiteral("DWMC"), 2), QStringLiteral("中通"));

        // A new row with a landline only; then one without any number is refused.
        const int r = 5;
        // Three couriers remain after the deletion, so row 5 leaves row 4 blank. The save has to
        // pass over that gap.
        g->SetCell(QStringLiteral("DWMC"), r, QStringLiteral("A&B快运"));
        g->SetCell(QStringLiteral("ZJPhone"), r, QStringLiteral("020-2"));
        // Called by hand after the cells are filled. It gives the new row the ID 0, which sets it
        // apart from rows that came from the table.
        f->QorExGrid1CellValueChange(1, r);
        QCOMPARE(g->GetCell(QStringLiteral("ID"), r), QStringLiteral("0"));
        g->SetCell(QStringLiteral("DWMC"), r + 1, QStringLiteral("无电话"));
        f->QorExGrid1CellValueChange(1, r + 1);
        {
            // Lives in its own block, so that the list watched for the next save starts empty.
            TipWatch tips;
            f->bsSkinSpeedButtonSaveClick();
            QCOMPARE(tips.tips, QStringList{QStringLiteral("单位名称及联系电话号码必须填写!")});
        }
        // Takes the refused row out again; while it is there, the save goes no further than the
        // tip.
        g->RemoveRow(r + 1);
        TipWatch tips;
        f->bsSkinSpeedButtonSaveClick();
        QCOMPARE(tips.tips, QStringList{QStringLiteral("保存成功!")});
        // 顺丰 keeps 1, 中通 goes from 3 to 2, 旧的 from 7 to 3, and the new row gets 4. The blank grid
        // row has used up no number.
        QCOMPARE(s.shopRows(QStringLiteral("SELECT ID,DWMC,ZJPhone FROM ML_HYGS ORDER BY ID")),
                 (QStringList{QStringLiteral("1\t顺丰\t"), QStringLiteral("2\t中通\t010-1"),
                              QStringLiteral("3\t旧的\t"), QStringLiteral("4\tA&B快运\t020-2")}));

        // Without the save right.
        RightsKind = QStringLiteral("1");
        // Under kind 1 the rights table decides, and a table of zeros grants nothing.
        UserRights = TByte(257, '\0');
        // The same watcher still holds the success tip from the save before.
        tips.tips.clear();
        f->bsSkinSpeedButtonSaveClick();
        QCOMPARE(tips.tips, QStringList{QStringLiteral("您未获得保存权限")});
    }
};

QUELBO_TEST_MAIN(TestPagesCompany)
#include "test_pages_company.moc"
