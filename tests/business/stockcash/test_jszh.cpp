// Settlement accounts and the cash-category picker against the demo shop.
#include "dataunit.h"
#include "demoshopsession.h"
#include "inputunit.h"
#include "jszhunit.h"
#include "pageregistry.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "rights.h"
#include "sfkfsunit.h"
#include "shopserver.h"
#include "stockcashpages.h"
#include "testsupport.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QAction>
#include <QListWidget>
#include <QTest>

namespace {
// Rows with their own ids (the dialect refuses explicit identities).
void seed(DemoShopSession &s, const QString &sql)
{
    // QVERIFY returns only from this lambda, so a failed statement marks the test as failed but
    // the calling test still runs on with whatever rows are there.
    s.servers().shop().withEngine([&](tsql::Engine &e) { QVERIFY(e.execNative(sql).ok); });
}

// Gives null when the page is not registered or its form has another type. The tests use the
// pointer unchecked, so the page registration in init has to come first.
TJSZHForm *accountsPage()
{
    const PageEntry *e = PageRegistry::Find(PageTable::System, QStringLiteral("结算帐户"));
    return e ? qobject_cast<TJSZHForm *>(e->Form()) : nullptr;
}

// The list holds pairs of name and id. They are turned round into "id, tab, name", the shape in
// which shopRows returns SELECT ID,MC, so one expected list serves both the table and the list in
// memory.
QStringList accountTexts()
{
    QStringList out;
    for (const auto &[name, id] : PubVar::AccountList())
        out << QStringLiteral("%1\t%2").arg(id).arg(name);
    return out;
}

// Clicks the "删除" cell of a row.
void clickDelete(TJSZHForm *f, int row)
{
    // The cell handler is called directly, without a real mouse press, so the flag that goes with
    // one is set by hand. can starts as true so that the check below shows that the handler itself
    // refused the selection of column 5.
    f->QorExGrid1->MouseSelecting = true;
    bool can = true;
    f->QorExGrid1SelectCell(5, row, can);
    QVERIFY(!can);
}
} // namespace

class TestJszh : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test. The registry, the rights and the account list are shared by the whole
    // process, so a list left by one test would otherwise show up in the next.
    void init()
    {
        PageRegistry::Clear();
        RegisterStockCashPages();
        RightsKind = QStringLiteral("2");
        PubVar::AccountList().clear();
    }
    // Runs after the test function has returned, when its local session is already gone. The forms
    // belong to the registry and would otherwise outlive the test, with the rows of a finished
    // shop in their grids.
    void cleanup() { PageRegistry::DestroyForms(); }

    void emptyTableSeededInOrder()
    {
        TempRoot root;
        DemoShopSession s;
        QVERIFY2(s.ok(), qPrintable(s.error()));
        s.servers().shop().withEngine([](tsql::Engine &e) {
            // Deleting the rows alone is not enough. SQLite keeps the highest id given out in
            // sqlite_sequence, so new accounts would be numbered after the deleted ones instead of
            // 1 to 4.
            e.execNative(QStringLiteral("DELETE FROM ML_JSZH"));
            e.execNative(QStringLiteral("DELETE FROM sqlite_sequence WHERE name='ML_JSZH'"));
        });
        // Nothing in the test fills this hook, so it must have been set by the page registration
        // in init. Checking it first turns a missing hook into a plain failure instead of a bad
        // call.
        QVERIFY(ShellHooks::LoadAccounts);
        ShellHooks::LoadAccounts();
        const QStringList seeded = {QStringLiteral("1\t现金"), QStringLiteral("2\t建设银行"),
                                    QStringLiteral("3\t工商银行"), QStringLiteral("4\t农业银行")};
        QCOMPARE(s.shopRows(QStringLiteral("SELECT ID,MC FROM ML_JSZH ORDER BY ID")), seeded);
        QCOMPARE(accountTexts(), seeded);
        TJSZHForm *f = accountsPage();
        // Grid rows count from 1 here, so row 4 is the fourth account.
        QCOMPARE(f->QorExGrid1->GetCell(QStringLiteral("MC"), 4), QStringLiteral("农业银行"));
        QCOMPARE(f->QorExGrid1->GetCell(QStringLiteral("SC"), 1), QStringLiteral("删除"));

        // Refilled in ID order, a nameless account under its placeholder name.
        seed(s, QStringLiteral("INSERT INTO ML_JSZH(ID,MC) VALUES(9,NULL),(6,'邮政储蓄')"));
        // The rows were inserted as 9, then 6, so getting 6 first shows that insertion order does
        // not matter. mid(4) skips the four accounts checked above.
        ShellHooks::LoadAccounts();
        QCOMPARE(accountTexts().mid(4), (QStringList{QStringLiteral("6\t邮政储蓄"), QStringLiteral("9\t未命名银行")}));
        QCOMPARE(PubVar::AccountName(6), QStringLiteral("邮政储蓄"));
    }

    void editAndDelete()
    {
        TempRoot root;
        DemoShopSession s;
        QVERIFY2(s.ok(), qPrintable(s.error()));
        TJSZHForm *f = accountsPage();
        f->show();
        f->LoadAccounts();
        TQorExGrid *g = f->QorExGrid1;
        QCOMPARE(g->GetCell(QStringLiteral("MC"), 3), QStringLiteral("工商银行"));

        // Edit an account and add one; a duplicate name refuses the save.
        g->SetCell(QStringLiteral("KHH"), 2, QStringLiteral("O'Hare支行"));
        // SetCell is followed by a direct call of the change handler, with column first and row
        // second. That call stands for the user's edit, and the save button must be enabled after
        // it.
        f->QorExGrid1CellValueChange(4, 2);
        QVERIFY(f->bsSkinSpeedButtonSave->isEnabled());
        // The shop starts with three accounts, so row 4 is the line for a new one. Its name
        // repeats the one in row 3.
        g->SetCell(QStringLiteral("MC"), 4, QStringLiteral("工商银行"));
        f->QorExGrid1CellValueChange(1, 4);
        {
            // The watcher lives only in this block, so its list holds the tips of the refused save
            // alone. The button has to stay enabled, because the edits are still waiting to be
            // saved.
            TipWatch tips;
            f->bsSkinSpeedButtonSaveClick();
            QCOMPARE(tips.tips, QStringList{QStringLiteral("帐户名称不能重复,建议在帐户名称后加一数字以示区别!")});
            QVERIFY(f->bsSkinSpeedButtonSave->isEnabled());
        }
        // No change event is raised for these two cells. Row 4 still counts as changed after the
        // refused save, so the corrected values go out with the next one.
        g->SetCell(QStringLiteral("MC"), 4, QStringLiteral("招商银行"));
        g->SetCell(QStringLiteral("YXZH"), 4, QStringLiteral("6225 0000"));
        f->bsSkinSpeedButtonSaveClick();
        QVERIFY(!f->bsSkinSpeedButtonSave->isEnabled());
        // Empty columns appear as nothing between the tabs. The apostrophe in the second account's
        // branch has to arrive in the table as typed, and ID>1 leaves out the cash account.
        QCOMPARE(s.shopRows(QStringLiteral("SELECT MC,YXZH,KHH FROM ML_JSZH WHERE ID>1 ORDER BY ID")),
                 (QStringList{QStringLiteral("建设银行\t\tO'Hare支行"), QStringLiteral("工商银行\t\t"),
                              QStringLiteral("招商银行\t6225 0000\t")}));
        QCOMPARE(PubVar::AccountList().size(), 4);
        // A successful save also clears the row's change mark, so a later save would not send the
        // line again.
        QCOMPARE(g->GetCell(QStringLiteral("IsChange"), 4), QString());
        // its pinyin reads 行 as in 银行, so typing ZSYH finds it as JSYH finds 建设银行
        QCOMPARE(s.shopRows(QStringLiteral("SELECT MC FROM ML_JSZH WHERE PY LIKE '%YH%' ORDER BY ID")),
                 (QStringList{QStringLiteral("建设银行"), QStringLiteral("工商银行"), QStringLiteral("招商银行")}));
        QCOMPARE(s.shopRows(QStringLiteral("SELECT PY FROM ML_JSZH WHERE MC='招商银行'")), QStringList{"ZSYH"});

        // The cash account stays; one used by a document header stays; an unused one goes.
        TipWatch tips;
        // Row 1 is the cash account. It is refused with a tip and no question, which is why no
        // dialog answer has been queued yet.
        clickDelete(f, 1);
        f->QorExGrid1->SetRow(1);
        f->PopupMenu1Popup();
        QVERIFY(!f->DelRow->isEnabled());
        // JSZH holds the account's id, so this header ties account 2 to a document. The delete
        // click on row 2 must then end in the second tip.
        s.shopRows(QStringLiteral("INSERT INTO DANJU(DJID,MC,JSZH) VALUES('SK202401010001','收款单',2)"));
        clickDelete(f, 2);
        DialogScript dialogs;
        // The answer is queued before the click, since the question opens inside it. allUsed then
        // shows that it really was asked.
        dialogs.expect(QStringLiteral("确定要删除结算帐户【工商银行】吗?"), Dialogs::IdOk);
        clickDelete(f, 3);
        QVERIFY(dialogs.allUsed());
        QCOMPARE(tips.tips, (QStringList{QStringLiteral("【现金】帐户不能删除"),
                                         QStringLiteral("由于结算帐户【建设银行】已有单据使用,不能删除!")}));
        QCOMPARE(s.shopRows(QStringLiteral("SELECT MC FROM ML_JSZH ORDER BY ID")),
                 (QStringList{QStringLiteral("现金"), QStringLiteral("建设银行"), QStringLiteral("招商银行")}));
        // The grid closes the gap after the deletion: the account that was in row 4 is now in row
        // 3.
        QCOMPARE(g->GetCell(QStringLiteral("MC"), 3), QStringLiteral("招商银行"));
    }

    void pickerAddsAndDeletes()
    {
        TempRoot root;
        DemoShopSession s;
        QVERIFY2(s.ok(), qPrintable(s.error()));
        seed(s, QStringLiteral(
                    "INSERT INTO ML_XJYHLB(ID,MC,LX) VALUES(20,'货款','SK'),(21,'押金','SK'),(22,'房租','FY')"));
        // LBID 20 refers to the first category, which makes it a used one for the deletion further
        // down.
        s.shopRows(QStringLiteral("INSERT INTO XJYHMX(DJID,LBID,JE) VALUES('SK1',20,5)"));
        TSFKFSForm picker;
        QString picked;
        // The callback is kept by the picker and runs only when PickSelected is called near the
        // end. It writes to picked by reference, so picked has to live until then. Of the three
        // seeded categories two have the kind SK, hence the count of 2.
        picker.ShowPicker(
            QString(), QStringLiteral("SK"),
            [&](qint32 id, const TCardItemRec *, const QString &name) {
                picked = QStringLiteral("%1 %2").arg(id).arg(name);
            },
            this);
        QCOMPARE(picker.Label2->text(), QStringLiteral("选择收款类型"));
        QCOMPARE(picker.bsSkinListBox1->count(), 2);

        // A name of the same kind already stored is listed with its id, not inserted again.
        seed(s, QStringLiteral("INSERT INTO ML_XJYHLB(ID,MC,LX) VALUES(23,'利息','SK')"));
        DialogScript dialogs;
        // Queues the answer for the next input form: it puts the name into the edit and accepts.
        // It has to be called before AddItem, which opens the form. The name is captured by value
        // because the inner lambda runs after typeName has returned.
        auto typeName = [&](const QString &name) {
            dialogs.expectForm(QStringLiteral("输入"), [name](QDialog *d) {
                static_cast<TInputForm *>(d)->Edit1->setText(name);
                return int(QDialog::Accepted);
            });
        };
        typeName(QStringLiteral("利息"));
        picker.AddItem();
        // Items 0 and 1 were listed when the picker opened. Row 23 was stored behind its back
        // afterwards, so it comes in as item 2 under its stored id.
        QCOMPARE(picker.ItemId(2), 23);
        typeName(QStringLiteral("O'Neil服务费"));
        picker.AddItem();
        QCOMPARE(s.shopRows(QStringLiteral("SELECT COUNT(*) FROM ML_XJYHLB WHERE MC='利息'")).value(0),
                 QStringLiteral("1"));
        // The quote is doubled only for this query; the stored name has a single one. The new id
        // must be above 23, the highest one seeded, and the item goes to the end of the list as
        // number 3.
        const QString newId =
            s.shopRows(QStringLiteral("SELECT ID FROM ML_XJYHLB WHERE MC='O''Neil服务费' AND LX='SK'")).value(0);
        QVERIFY(newId.toInt() > 23);
        QCOMPARE(picker.ItemId(3), newId.toInt());

        // A used category stays; an unused one goes after the question.
        picker.bsSkinListBox1->setCurrentRow(0);
        // Item 0 is category 20, which a cash line uses, so a message comes instead of the
        // question and the list stays as it was. Item 1 is therefore still category 21, the one
        // that goes.
        dialogs.expect(QStringLiteral("该项已被使用,不能删除!"), Dialogs::IdOk);
        picker.DeleteItem();
        picker.bsSkinListBox1->setCurrentRow(1);
        dialogs.expect(QStringLiteral("确定要删除吗?"), Dialogs::IdOk);
        picker.DeleteItem();
        QVERIFY(dialogs.allUsed());
        // mid(0, 2) leaves out the category added above, whose id is not fixed. 20 followed
        // directly by 23 shows that 21 is gone.
        QCOMPARE(s.shopRows(QStringLiteral("SELECT ID FROM ML_XJYHLB WHERE LX='SK' ORDER BY ID")).mid(0, 2),
                 (QStringList{QStringLiteral("20"), QStringLiteral("23")}));

        picker.bsSkinListBox1->setCurrentRow(0);
        picker.PickSelected();
        QCOMPARE(picked, QStringLiteral("20 货款"));

        // Card items are kept with their unit and price elsewhere: their picker offers no "添加",
        // and the other pickers offer it again.
        picker.ShowPicker(QStringLiteral("ML_FCXM"), QStringLiteral("CK"), {}, this);
        QVERIFY(!picker.Label1->isVisible());
        QVERIFY(!picker.N1->isVisible());
        picker.ShowPicker(QString(), QStringLiteral("FY"), {}, this);
        // Qt reports a child as visible only while its parents are shown too, so this also proves
        // that the picker itself is open.
        QVERIFY(picker.Label1->isVisible());
        QVERIFY(picker.N1->isVisible());
    }
};

QUELBO_TEST_MAIN(TestJszh)
#include "test_jszh.moc"
