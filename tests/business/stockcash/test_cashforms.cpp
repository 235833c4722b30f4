// The cash forms on the document frame against the demo shop: a receipt with a typed account,
// listed and reversed; an expense with only the paid amount typed; a transfer with the department
// picked; the refusals that must leave nothing behind.
#include "../reports/reportstestutil.h"
#include "bandreport.h"
#include "cashdocform.h"
#include "cashsql.h"
#include "cashviewframe.h"
#include "clock.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "dialogs.h"
#include "gridrows.h"
#include "httpcomm.h"
#include "immeedit.h"
#include "pageregistry.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qrdjcxb.h"
#include "rights.h"
#include "seletreedwunit.h"
#include "shopserver.h"
#include "sockettask.h"
#include "stockcashpages.h"
#include "testsupport.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

using namespace PubVar;

namespace {
// Calls the list's OnSelectCell handler directly, as a click on that cell would. The handler
// carries out the column's action, such as HC for reversing or MX for the view, and sets the flag
// to false so the cell is not selected.
void clickList(TCashDocForm &F, const QString &Col, int Row)
{
    bool can = true;
    F.QorExGrid2->OnSelectCell(F.QorExGrid2, F.QorExGrid2->IndexOfColName(Col), Row, can);
    QVERIFY(!can);
}
} // namespace

// All tests share one demo shop session and run in the order of the slots, so documents saved by
// one stay in the shop for the next. The receipt test relies on this order: it expects the day's
// first SK number. Tests that count rows therefore compare with a count taken before, or search by
// a name or GUID of their own.
class TestCashForms : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    // Filled by the tip observer from every form. A test clears it just before the action it
    // checks, so that the comparison sees only the tips of that action.
    QStringList tips;

    // The first row only, its columns joined by tabs as in "1\t100"; an empty string when the
    // query finds no row.
    QString one(const QString &sql) { return s->shopRows(sql).value(0); }
    // Looks a category up by name and kind together. A missing one gives an empty id, which
    // toInt() would turn into 0, so most callers check it first.
    QString categoryId(const QString &Name, const QString &Kind)
    {
        return one(QStringLiteral("SELECT ID FROM ML_XJYHLB WHERE MC='%1' AND LX='%2'").arg(Name, Kind));
    }

private slots:
    // The session comes first because loading the accounts already needs the shop. The registry is
    // emptied before the pages are registered, so only the stock and cash pages are found in it.
    void initTestCase()
    {
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        DataForm->UserName = QStringLiteral("系统管理员");
        RightsKind = QStringLiteral("2");
        PageRegistry::Clear();
        RegisterStockCashPages();
        ShellHooks::LoadAccounts();
        // Zero makes the next date check read the first business date from the shop again.
        FirstBizDateCache = 0;
        // The observer captures this object, so cleanupTestCase has to take it out again.
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
    }

    // Takes things down in dependency order: the hooks that point into the tests, the print
    // services, the forms, and the session last, since the forms work on its shop.
    void cleanupTestCase()
    {
        SetTipObserver({});
        // The tests' print hooks capture local variables that are gone by now.
        TBandReport::PrintHook() = nullptr;
        FreePrintServices();
        PageRegistry::DestroyForms();
        PageRegistry::Clear();
        s.reset();
    }

    // Looks each page up under its caption and checks that it creates the form expected there; no
    // document is saved.
    void pagesDockByCaption()
    {
        // The captions are plain UTF-8 literals, hence fromUtf8 at the lookup, while the form
        // names are ASCII.
        for (const auto &[caption, form] :
             {std::pair{"收款单", "SKDForm"}, std::pair{"付款单", "FKDForm"}, std::pair{"费用单", "FYDForm"},
              std::pair{"其它收入单", "QTSRDForm"}, std::pair{"现金银行", "XJYHForm"}}) {
            const PageEntry *e = PageRegistry::Find(PageTable::Business, QString::fromUtf8(caption));
            QVERIFY2(e, caption);
            QCOMPARE(e->Form()->objectName(), QString::fromLatin1(form));
            QVERIFY(e->FirstPage);
        }
        // the frame's table holds the cash rows
        QCOMPARE(DocFrameKindOf(QStringLiteral("YH")).MC, QStringLiteral("现金银行单"));
        QCOMPARE(DocFrameKindOf(QStringLiteral("SK")).RightNo, 16);
    }

    // The receipt: a picked and a typed account, the discount; the typed account created once and
    // named in the reloaded lines; the list reverses it once and sums its footer again.
    void receiptSavedListedAndReversed()
    {
        DialogScript dialogs;
        TSKDForm f;
        f.show();
        const QString lb = categoryId(QStringLiteral("销售收款"), QStringLiteral("SK"));
        QVERIFY(!lb.isEmpty());
        // Sets the text and the record id, here 10, in one step, as choosing from the list would;
        // the id is what ties the document to the customer's balance.
        TradeEdits::TakeItem(f.QorLabeledWLDW, QStringLiteral("晨光超市"), 10);
        TradeEdits::TakeItem(f.QorLabeledYWY, QStringLiteral("王小明"), 3);
        TQorExGrid *g = f.QorExGrid1;
        // PickCategory takes no row and works on the focused one, so the row has to be focused
        // before each pick.
        g->FocusCell(1, 1);
        f.PickCategory(lb.toInt(), QStringLiteral("销售收款"));
        f.PickAccount(QStringLiteral("RZMC"), QStringLiteral("RZFS"), 1, QStringLiteral("现金"));
        typeCell(g, QStringLiteral("JE"), 1, QStringLiteral("100.00"));
        g->FocusCell(1, 2);
        f.PickCategory(lb.toInt(), QStringLiteral("销售收款"));
        // picked, then overtyped: the line posts the typed name's account
        f.PickAccount(QStringLiteral("RZMC"), QStringLiteral("RZFS"), 2, QStringLiteral("建设银行"));
        typeCell(g, QStringLiteral("RZMC"), 2, QStringLiteral("招商银行"));
        // Overtyping drops the picked id 2. Had it stayed, the amount would be booked to the
        // picked bank under another bank's name; with 0 the save looks the name up or creates it.
        QCOMPARE(g->GetCell(QStringLiteral("RZFS"), 2), QStringLiteral("0"));
        typeCell(g, QStringLiteral("JE"), 2, QStringLiteral("50.50"));
        // The discount is kept apart from the amount received: the lines give 100.00 + 50.50 =
        // 150.50 in JEF, and 0.50 goes to JEZK.
        f.QorLabeledEditYHLT->setText(QStringLiteral("0.5"));
        // the customer owes 200.00, of which the receipt and its odd-amount discount settle 151.00
        s->shopRows(QStringLiteral("INSERT INTO DANJU(DJID,RYAID,YSYFJE,JEF,FX,Enabled) "
                                   "VALUES('XS2000010100001',10,200,0,1,1)"));
        // The debt was added after the customer was picked, so the balance checked below can only
        // be right if saving reads it again.
        f.SpeedButtonPOST->click();
        // A document number is the kind, the date and a five-digit count; 00001 holds only while
        // no other receipt was saved today.
        const QString no = QStringLiteral("SK") + today() + QStringLiteral("00001");
        QVERIFY2(f.LabelDJH->text() == QStringLiteral("单据编号:") + no,
                 qPrintable(f.LabelDJH->text() + tips.join(',') + dialogs.seen().join(',')));
        QCOMPARE(one(QStringLiteral("SELECT JEF,JEZK,FX,ZY FROM DANJU WHERE DJID='%1'").arg(no)),
                 QStringLiteral("150.5\t0.5\t1\t收到【晨光超市】的款项"));
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM ML_JSZH WHERE MC='招商银行'")), QStringLiteral("1"));
        const QString bank = one(QStringLiteral("SELECT ID FROM ML_JSZH WHERE MC='招商银行'"));
        // The first line keeps the picked id 1, and the second carries the id of the account
        // created by this save.
        QCOMPARE(s->shopRows(QStringLiteral("SELECT RZFS,JE FROM XJYHMX WHERE DJID='%1' ORDER BY ID").arg(no)),
                 (QStringList{QStringLiteral("1\t100"), bank + QStringLiteral("\t50.5")}));
        QCOMPARE(g->GetCell(QStringLiteral("RZMC"), 2), QStringLiteral("招商银行"));
        QCOMPARE(f.QorLabeledLSQK->EditLabel()->text(), QStringLiteral("历史应收"));
        // the discount settles as much as the amount received
        QCOMPARE(f.QorLabeledLSQK->text(), QStringLiteral("49.00"));
        // the saved lines read in cents, on the screen and in print
        QStringList faults = moneyFaults(*g, {QStringLiteral("JE")});
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // A saved document cannot be posted a second time; printing becomes possible and the
        // cancel button now starts a new entry.
        QVERIFY(!f.SpeedButtonPOST->isEnabled());
        QVERIFY(f.SpeedButtonPView->isEnabled());
        QCOMPARE(f.bsSkinSpeedButtonCancel->text(), QStringLiteral("新增(&C)"));
        TBandReport *printed = nullptr;
        // The hook takes the report instead of a printer and keeps the pointer, so that the test
        // can lay it out and read its text.
        TBandReport::PrintHook() = [&](TBandReport *r) { printed = r; };
        f.SpeedButtonPrint->click();
        QVERIFY(printed);
        printed->Prepare();
        // the capitals are one cell each
        const QString text = squeezedText(renderedText(*printed)).remove(QLatin1Char('|'));
        // 150.50 in capitals reads 1 hundred, 5 tens, 0 yuan, 5 jiao, 0 fen. The leading 壹 is
        // searched for apart from the rest of the amount.
        for (const QString &want : {QStringLiteral("收款单"), QStringLiteral("￥150.50"), QStringLiteral("壹"),
                                    QStringLiteral("佰伍拾零元伍角零分"), QStringLiteral("往来单位:晨光超市")})
            QVERIFY2(text.contains(want), qPrintable(want + QStringLiteral(" in ") + text));
        QCOMPARE(printed->ReportTitle, QStringLiteral("收款单"));
        // Split into cells without squeezing, so "100.00" has to be a whole cell and is not found
        // inside a longer number.
        const QStringList cells = renderedText(*printed).split(QLatin1Char('|'));
        QVERIFY2(cells.contains(QStringLiteral("100.00")) && cells.contains(QStringLiteral("50.50")),
                 qPrintable(cells.join(QLatin1Char(','))));

        // the list
        f.bsSkinSpeedButtonHost->click();
        QCOMPARE(f.RzPageControl1->currentIndex(), 1);
        // Data rows start at 1, so a result above 0 means the document is in the list.
        const int row = listRow(f.QorExGrid2, no);
        QVERIFY(row > 0);
        QCOMPARE(f.QorExGrid2->GetCell(QStringLiteral("HC"), row), QStringLiteral("红冲"));
        QCOMPARE(f.QorExGrid2->GetSumText(QStringLiteral("JEF")).toDouble(), 150.5);
        // Stands in for the supervisor prompt and grants the reversal; without it the click would
        // need someone to answer.
        DataForm->SupervisorAuthorize = [](const QString &) { return TSupervisorAnswer{true, 1, "系统管理员"}; };
        // A failed check returns from the test at once; the guard still removes the hook, so later
        // tests do not inherit the permission.
        auto restore = qScopeGuard([] { DataForm->SupervisorAuthorize = {}; });
        dialogs.expect(QStringLiteral("确定要红冲单据吗"), Dialogs::IdOk);
        dialogs.expect(QStringLiteral("单据红冲成功"), Dialogs::IdOk);
        clickList(f, QStringLiteral("HC"), row);
        // The list is not queried again by the test: the same row has to change its text, and the
        // footer falls from 150.5 to 0 because a reversed document no longer counts.
        QCOMPARE(f.QorExGrid2->GetCell(QStringLiteral("HC"), row), QStringLiteral("已红冲"));
        QCOMPARE(f.QorExGrid2->GetSumText(QStringLiteral("JEF")).toDouble(), 0.0);
        // The reversal keeps the document in the shop and marks it with Enabled 0.
        QCOMPARE(one(QStringLiteral("SELECT Enabled FROM DANJU WHERE DJID='%1'").arg(no)), QStringLiteral("0"));
        // The second click must end in a tip alone; no further dialog is scripted, and the shop is
        // not asked to reverse again.
        tips.clear();
        clickList(f, QStringLiteral("HC"), row);
        QCOMPARE(tips, QStringList{QStringLiteral("单据已红冲")});
        QVERIFY(dialogs.allUsed());

        // its view: red, not printable, accounts named
        clickList(f, QStringLiteral("MX"), row);
        QCOMPARE(f.RzPageControl1->currentIndex(), 2);
        // The cast gives null for any other kind of view, so it also proves that the list opened
        // the receipt's own frame.
        auto *view = qobject_cast<TSKDKJFrame *>(f.ViewFrame);
        QVERIFY(view);
        QVERIFY(view->Reversed);
        QVERIFY(!view->bsSkinSpeedButton11->isEnabled());
        QCOMPARE(view->QorLabeledWLDWF->text(), QStringLiteral("晨光超市"));
        // Compared as numbers, so the check does not depend on how many decimals the view shows.
        QCOMPARE(view->QorLabeledYHLTF->text().toDouble(), 0.5);
        QCOMPARE(view->QorExGrid1->GetCell(QStringLiteral("RZMC"), 2), QStringLiteral("招商银行"));
        QCOMPARE(view->QorExGrid1->GetSumText(QStringLiteral("JE")).toDouble(), 150.5);
        view->ButtonReturn->click();
        QCOMPARE(f.RzPageControl1->currentIndex(), 1);
    }

    // Only the paid amount typed: leaving the cell copies it to the amount due; the memo names the
    // partner and the category; a paid line without account is refused first.
    void expenseCopiesPaidToDue()
    {
        DialogScript dialogs;
        TFYDForm f;
        f.show();
        const QString lb = categoryId(QStringLiteral("运费"), QStringLiteral("FY"));
        QVERIFY(!lb.isEmpty());
        TradeEdits::TakeItem(f.QorLabeledWLDW, QStringLiteral("深圳数码批发"), 20);
        TradeEdits::TakeItem(f.QorLabeledYWY, QStringLiteral("王小明"), 3);
        TQorExGrid *g = f.QorExGrid1;
        g->FocusCell(1, 1);
        f.PickCategory(lb.toInt(), QStringLiteral("运费"));
        typeCell(g, QStringLiteral("JE"), 1, QStringLiteral("30"));
        // The line has a category and a paid amount but no account, which the post must refuse
        // with this single tip.
        tips.clear();
        f.SpeedButtonPOST->click();
        QCOMPARE(tips, QStringList{QStringLiteral("请将类型,金额输入完整,若有实付金额还必须输入对应帐户!")});
        // The button stays usable after a refusal, so the same entry can be completed and posted
        // again.
        QVERIFY(f.SpeedButtonPOST->isEnabled());

        f.PickAccount(QStringLiteral("CZMC"), QStringLiteral("CZFS"), 1, QStringLiteral("现金"));
        // Emptied first, so that the 30 found below must come from the copy on leaving and not
        // from the earlier typing.
        g->SetCell(QStringLiteral("YSYF"), 1, QString());
        typeCell(g, QStringLiteral("JE"), 1, QStringLiteral("30"));
        // Called directly, as leaving the grid would do; this handler copies JE to the empty YSYF.
        g->OnExit(g);
        QCOMPARE(g->GetCell(QStringLiteral("YSYF"), 1), QStringLiteral("30"));
        f.SpeedButtonPOST->click();
        // Cuts off the five characters of "单据编号:" in front of the number. An empty label gives an
        // empty number, which the next check reports together with the tips.
        const QString no = f.LabelDJH->text().mid(5);
        QVERIFY2(no.startsWith(QStringLiteral("FY") + today()), qPrintable(no + tips.join(',')));
        // FX is -1 because money leaves the shop; the receipt above stores 1.
        QCOMPARE(one(QStringLiteral("SELECT YSYFJE,JEF,FX,ZY FROM DANJU WHERE DJID='%1'").arg(no)),
                 QStringLiteral("30\t30\t-1\t对【深圳数码批发】的【运费】进行收费"));
        QCOMPARE(one(QStringLiteral("SELECT LBMC,CZFS,YSYF,JE FROM XJYHMX WHERE DJID='%1'").arg(no)),
                 QStringLiteral("运费\t1\t30\t30"));
        QCOMPARE(g->GetCell(QStringLiteral("CZMC"), 1), QStringLiteral("现金"));
    }

    // The department from the picker, two accounts; names that differ in case only are refused.
    void transferWithPickedDepartment()
    {
        DialogScript dialogs;
        TXJYHForm f;
        f.show();
        // Opens the shared picker form for this field; SeleTreeDWForm() then returns that same
        // form, and ChooseSelected writes the choice back into the field.
        OpenDepartmentPicker(f.QorLabeledWLDW);
        TSeleTreeDWForm *p = SeleTreeDWForm();
        QTreeWidgetItem *root = p->QorTreeView1->topLevelItem(0);
        QVERIFY(root);
        // The root is the company itself and the departments hang below it, so the child is the
        // one to choose.
        QCOMPARE(root->text(0), CompanyName);
        QCOMPARE(root->childCount(), 1);
        p->QorTreeView1->setCurrentItem(root->child(0));
        p->ChooseSelected();
        QCOMPARE(f.QorLabeledWLDW->text(), QStringLiteral("销售部"));
        // The id sits in the Tag and is stored as RYDID with the document, next to the name in
        // RYD.
        QCOMPARE(f.QorLabeledWLDW->Tag(), 2);
        TradeEdits::TakeItem(f.QorLabeledYWY, QStringLiteral("王小明"), 3);
        TQorExGrid *g = f.QorExGrid1;
        g->FocusCell(1, 1);
        // "ABC" and "abc" count as one account, so the transfer would move money from an account
        // to itself.
        typeCell(g, QStringLiteral("CZMC"), 1, QStringLiteral("ABC"));
        typeCell(g, QStringLiteral("RZMC"), 1, QStringLiteral("abc"));
        typeCell(g, QStringLiteral("JE"), 1, QStringLiteral("500"));
        tips.clear();
        f.SpeedButtonPOST->click();
        QCOMPARE(tips, QStringList{QStringLiteral("出入帐方式不能相同!")});
        // The comparison comes before unknown accounts are created, so the refused entry leaves no
        // new account in the shop.
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM ML_JSZH WHERE MC='ABC'")), QStringLiteral("0"));

        // The picks replace the typed names in row 1, and the amount of 500 stays from the first
        // attempt.
        f.PickAccount(QStringLiteral("CZMC"), QStringLiteral("CZFS"), 1, QStringLiteral("现金"));
        f.PickAccount(QStringLiteral("RZMC"), QStringLiteral("RZFS"), 3, QStringLiteral("工商银行"));
        f.SpeedButtonPOST->click();
        const QString no = f.LabelDJH->text().mid(5);
        QVERIFY2(no.startsWith(QStringLiteral("YH") + today()), qPrintable(no + tips.join(',')));
        QCOMPARE(one(QStringLiteral("SELECT RYD,RYDID,JE,ZY FROM DANJU WHERE DJID='%1'").arg(no)),
                 QStringLiteral("销售部\t2\t500\t【销售部】办理了现金银行业务"));
        QCOMPARE(one(QStringLiteral("SELECT CZFS,RZFS,JE FROM XJYHMX WHERE DJID='%1'").arg(no)),
                 QStringLiteral("1\t3\t500"));
        QCOMPARE(g->GetCell(QStringLiteral("CZMC"), 1), QStringLiteral("现金"));
        QCOMPARE(g->GetCell(QStringLiteral("RZMC"), 1), QStringLiteral("工商银行"));
        QStringList faults = moneyFaults(*g, {QStringLiteral("JE")});
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

        // the reports' hosts pick the frame by number; it prints the shop's copies note
        std::unique_ptr<TDocViewFrame> view(NewViewFrame(no, &f));
        // The frame is chosen by the document number alone; YH at its start leads to the
        // transfer's view.
        QVERIFY(qobject_cast<TXJYHKJFrame *>(view.get()));
        view->LoadDocument(no);
        QCOMPARE(view->QorLabeledWLDWF->text(), QStringLiteral("销售部"));
        QCOMPARE(view->QorExGrid1->GetCell(QStringLiteral("CZMC"), 1), QStringLiteral("现金"));
        // This document was not reversed, so its view can be printed, unlike the reversed
        // receipt's.
        QVERIFY(view->bsSkinSpeedButton11->isEnabled());
        TBandReport *printed = nullptr;
        TBandReport::PrintHook() = [&](TBandReport *r) { printed = r; };
        f.SpeedButtonPrint->click();
        QVERIFY(printed);
        printed->Prepare();
        QVERIFY(renderedText(*printed).contains(QStringLiteral("(白存根|红会计|黄出纳)")));
        QVERIFY(squeezedText(renderedText(*printed)).contains(QStringLiteral("单位部门:销售部")));
        QVERIFY(renderedText(*printed).split(QLatin1Char('|')).contains(QStringLiteral("500.00")));
        faults = moneyFaults(*view->QorExGrid1, {QStringLiteral("JE")});
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // A date before the first document stops the save before any account is made; an unsealed
    // reply keeps the entry and its GUID, and the retry stores one document; quotes kept.
    void refusalsLeaveNothingBehind()
    {
        // The date refusal needs a first document: one of its own, dated today, gone at the end.
        s->servers().shop().withEngine([](tsql::Engine &e) {
            // The date is stored as a number in the form yyyymmdd, so today's text is turned into
            // an integer.
            e.execNative(QStringLiteral("INSERT INTO DANJU(DJID,MC,RQA,Enabled) VALUES('QT-FIRST','首张',?1,1)"),
                         {today().toInt()});
        });
        // The cached date may come from before this row was added; zero forces a new read, here
        // and again once the row is gone.
        FirstBizDateCache = 0;
        // Set up right after the insert so the row goes away even when a check ends the test
        // early; otherwise later tests would work with this first date.
        const auto dropFirst = qScopeGuard([this] {
            s->servers().shop().withEngine(
                [](tsql::Engine &e) { e.execNative(QStringLiteral("DELETE FROM DANJU WHERE DJID='QT-FIRST'")); });
            FirstBizDateCache = 0;
        });
        DialogScript dialogs;
        TFKDForm f;
        f.show();
        // The apostrophe checks that names reach the SQL intact; id 0 means a partner that was
        // typed and has no record.
        TradeEdits::TakeItem(f.QorLabeledWLDW, QStringLiteral("O'Neil"), 0);
        TradeEdits::TakeItem(f.QorLabeledYWY, QStringLiteral("王小明"), 3);
        TQorExGrid *g = f.QorExGrid1;
        g->FocusCell(1, 1);
        typeCell(g, QStringLiteral("LBMC"), 1, QStringLiteral("进货付款"));
        typeCell(g, QStringLiteral("CZMC"), 1, QStringLiteral("O'Neil银行"));
        typeCell(g, QStringLiteral("JE"), 1, QStringLiteral("100"));
        // Any date before today will do, since the first document is dated today.
        f.QorDatePicker1->setDate(QDate(2020, 1, 1));
        dialogs.expect(QStringLiteral("发生业务日期不能在首张业务单据日期之前!"), Dialogs::IdOk);
        f.SpeedButtonPOST->click();
        QVERIFY(dialogs.allUsed());
        // The doubled apostrophe is the SQL form of a single one. The count shows that the date is
        // checked before the typed account is created.
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM ML_JSZH WHERE MC='O''Neil银行'")), QStringLiteral("0"));
        QVERIFY(f.SpeedButtonPOST->isEnabled());

        f.QorDatePicker1->setDate(Clock::now().date());
        // The GUID identifies the entry across attempts and has to be the same for the failed post
        // and its retry.
        const QString guid = f.PGUID;
        const QString url = ShopBaseUrl;
        const auto port = ShopServerPort;
        // the account is found or made first; the post then finds nobody
        f.PickAccount(QStringLiteral("CZMC"), QStringLiteral("CZFS"), 2, QStringLiteral("建设银行"));
        // Nothing is expected to listen on port 1, so the connection fails and no reply arrives.
        ShopBaseUrl = QStringLiteral("http://127.0.0.1:1/");
        ShopServerPort = 1;
        dialogs.expect(QStringLiteral("无法连接Quelbo服务器"), Dialogs::IdOk);
        f.SpeedButtonPOST->click();
        // Put back before the checks, because a failed check returns at once and would leave the
        // following tests without a server.
        ShopBaseUrl = url;
        ShopServerPort = port;
        QVERIFY2(dialogs.allUsed(), qPrintable(dialogs.seen().join(" / ")));
        // The failed post keeps the GUID and shows no number, so the entry still counts as
        // unsaved.
        QCOMPARE(f.PGUID, guid);
        QVERIFY(f.LabelDJH->text().isEmpty());
        // Typed again over the account picked for the failed attempt, so that this post has to
        // create it.
        typeCell(g, QStringLiteral("CZMC"), 1, QStringLiteral("O'Neil银行"));
        f.SpeedButtonPOST->click();
        const QString no = f.LabelDJH->text().mid(5);
        QVERIFY2(no.startsWith(QStringLiteral("FK") + today()), qPrintable(no + tips.join(',')));
        // One document for this GUID after two attempts: the retry did not store a second one.
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE PGUID='%1'").arg(guid)), QStringLiteral("1"));
        QCOMPARE(one(QStringLiteral("SELECT RYA FROM DANJU WHERE DJID='%1'").arg(no)), QStringLiteral("O'Neil"));
        QCOMPARE(g->GetCell(QStringLiteral("CZMC"), 1), QStringLiteral("O'Neil银行"));
    }

    // A payment from a bank account refreshes the partner's balance; the other-income form takes a
    // scanned member card as its partner.
    void paymentAndScannedCard()
    {
        DialogScript dialogs;
        TFKDForm f;
        f.show();
        const QString lb = categoryId(QStringLiteral("进货付款"), QStringLiteral("FK"));
        TradeEdits::TakeItem(f.QorLabeledWLDW, QStringLiteral("深圳数码批发"), 20);
        TradeEdits::TakeItem(f.QorLabeledYWY, QStringLiteral("王小明"), 3);
        // Taken after the partner is picked, so it holds the balance without this payment.
        const QString before = f.QorLabeledLSQK->text();
        f.QorExGrid1->FocusCell(1, 1);
        f.PickCategory(lb.toInt(), QStringLiteral("进货付款"));
        f.PickAccount(QStringLiteral("CZMC"), QStringLiteral("CZFS"), 2, QStringLiteral("建设银行"));
        typeCell(f.QorExGrid1, QStringLiteral("JE"), 1, QStringLiteral("100"));
        f.SpeedButtonPOST->click();
        const QString no = f.LabelDJH->text().mid(5);
        QVERIFY2(no.startsWith(QStringLiteral("FK") + today()), qPrintable(no + tips.join(',')));
        QCOMPARE(one(QStringLiteral("SELECT CZFS,JE FROM XJYHMX WHERE DJID='%1'").arg(no)), QStringLiteral("2\t100"));
        QCOMPARE(one(QStringLiteral("SELECT JEF,FX,ZY FROM DANJU WHERE DJID='%1'").arg(no)),
                 QStringLiteral("100\t-1\t付给【深圳数码批发】的款项"));
        QString label, value;
        // Reads the balance of partner 20 afresh; the form must show this value after saving, and
        // it must differ from the one before.
        ShowPartnerBalance(20, label, value);
        QCOMPARE(f.QorLabeledLSQK->text(), value);
        QVERIFY(f.QorLabeledLSQK->text() != before);

        TQTSRDForm sr;
        sr.show();
        sr.OnScanCode(nullptr, QStringLiteral("VIP0001"));
        // The scan only queues the lookup of the card; running the queue here finishes it before
        // the partner field is checked.
        sr.Tasks->Run();
        QCOMPARE(sr.QorLabeledWLDW->text(), QStringLiteral("张三"));
        QCOMPARE(sr.QorLabeledWLDW->Tag(), 11);
    }

    // What a list-backed field shows is what is stored. A category typed rather than picked is the
    // kind's category of that name; a name no category has is refused at its cell and nothing is
    // posted. The transfer's department is kept as typed, in RYD, as its list and view read it.
    void typedTextKeptOrRefused()
    {
        DialogScript dialogs;
        // Starts at the present time so that document numbers still carry today's date, while
        // delayed work waits for the test to move the clock.
        FakeClock clock(Clock::now());
        // Moves the clock by 3 × 60 = 180 ms and handles events after each step, so a timer
        // started by the first one also gets its turn.
        const auto settle = [&clock] {
            for (int i = 0; i < 3; ++i) {
                clock.advance(60);
                QCoreApplication::processEvents();
            }
        };
        // each character as a key carrying its text, as an input method commits it
        const auto typeKeys = [&](const QString &Text) {
            // The focused widget is asked for anew for each character, since the first one may
            // open an editor that takes the focus.
            for (const QChar c : Text)
                QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
            settle();
        };
        // Clicks the middle of the cell through the viewport, because CellRect is measured there;
        // the mouse path also closes the editor of the cell left behind.
        const auto clickCell = [](TQorExGrid *G, const QString &Col, int Row) {
            QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, G->CellRect(G->IndexOfColName(Col), Row).center());
        };

        TQTSRDForm sr;
        sr.resize(1280, 760);
        sr.show();
        sr.activateWindow();
        // Without an active window there is no focus widget, and the typed keys would have no
        // target.
        QVERIFY(QTest::qWaitForWindowActive(&sr));
        TradeEdits::TakeItem(sr.QorLabeledWLDW, QStringLiteral("晨光超市"), 10);
        TradeEdits::TakeItem(sr.QorLabeledYWY, QStringLiteral("王小明"), 3);
        TQorExGrid *g = sr.QorExGrid1;
        clickCell(g, QStringLiteral("LBMC"), 1);
        typeKeys(QStringLiteral("abc"));
        clickCell(g, QStringLiteral("YSYF"), 1);
        typeKeys(QStringLiteral("50"));
        // Leaving the amount cell for the note column brings the typed 50 into the grid before it
        // is checked.
        clickCell(g, QStringLiteral("BZ"), 1);
        QCOMPARE(g->GetCell(QStringLiteral("LBMC"), 1), QStringLiteral("abc"));
        QCOMPARE(g->GetCell(QStringLiteral("YSYF"), 1).toDouble(), 50.0);
        // Counted beforehand because other documents of this kind may exist; an unchanged count
        // shows that nothing was posted.
        const QString stored = one(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE DJID LIKE 'SR%'"));
        tips.clear();
        QTest::mouseClick(sr.SpeedButtonPOST, Qt::LeftButton);
        QCOMPARE(tips, QStringList{QStringLiteral("没有名为【abc】的收入类型,请从列表中选取")});
        QVERIFY(sr.LabelDJH->text().isEmpty());
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE DJID LIKE 'SR%'")), stored);
        // The refused name stays in its cell, so the clerk can correct it instead of typing the
        // line again.
        QCOMPARE(g->GetCell(QStringLiteral("LBMC"), 1), QStringLiteral("abc"));

        // the exact name of a category, typed: its id is stored with it
        clickCell(g, QStringLiteral("LBMC"), 1);
        typeKeys(QStringLiteral("上门服务"));
        // Escape goes to whatever has the focus after typing; the name must survive it, as the
        // check after the next click shows.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        clickCell(g, QStringLiteral("BZ"), 1);
        QCOMPARE(g->GetCell(QStringLiteral("LBMC"), 1), QStringLiteral("上门服务"));
        QTest::mouseClick(sr.SpeedButtonPOST, Qt::LeftButton);
        const QString no = sr.LabelDJH->text().mid(5);
        QVERIFY2(no.startsWith(QStringLiteral("SR") + today()),
                 qPrintable(no + tips.join(',') + dialogs.seen().join(',')));
        // The category was never picked, so its id in LBID was found from the typed name; the 50
        // is still the amount from the refused attempt.
        QCOMPARE(one(QStringLiteral("SELECT LBMC,LBID,YSYF FROM XJYHMX WHERE DJID='%1'").arg(no)),
                 QStringLiteral("上门服务\t%1\t50").arg(categoryId(QStringLiteral("上门服务"), QStringLiteral("SR"))));

        // the transfer: the department typed, not picked
        TXJYHForm yh;
        yh.resize(1280, 760);
        yh.show();
        yh.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&yh));
        QTest::mouseClick(yh.QorLabeledWLDW, Qt::LeftButton);
        typeKeys(QStringLiteral("cgcs"));
        TradeEdits::TakeItem(yh.QorLabeledYWY, QStringLiteral("王小明"), 3);
        yh.QorExGrid1->FocusCell(1, 1);
        yh.PickAccount(QStringLiteral("CZMC"), QStringLiteral("CZFS"), 1, QStringLiteral("现金"));
        yh.PickAccount(QStringLiteral("RZMC"), QStringLiteral("RZFS"), 3, QStringLiteral("工商银行"));
        typeCell(yh.QorExGrid1, QStringLiteral("JE"), 1, QStringLiteral("100"));
        QTest::mouseClick(yh.SpeedButtonPOST, Qt::LeftButton);
        const QString yno = yh.LabelDJH->text().mid(5);
        QVERIFY2(yno.startsWith(QStringLiteral("YH") + today()), qPrintable(yno + tips.join(',')));
        // A typed department is kept as text with id 0, whereas the picked one in the transfer
        // test stores its id 2.
        QCOMPARE(one(QStringLiteral("SELECT RYD,RYDID FROM DANJU WHERE DJID='%1'").arg(yno)),
                 QStringLiteral("cgcs\t0"));
        std::unique_ptr<TDocViewFrame> view(NewViewFrame(yno, &yh));
        view->LoadDocument(yno);
        QCOMPARE(view->QorLabeledWLDWF->text(), QStringLiteral("cgcs"));
    }

    // An empty receipt list is not exported; closing with typed lines asks first.
    void emptyListAndUnsavedLines()
    {
        TSKDForm f;
        f.show();
        f.RzPageControl1->setCurrentIndex(1);
        // A search text no document matches, which makes the list empty whatever the earlier tests
        // have saved.
        f.ImmeEdit1->SetText(QStringLiteral("没有这样的单据"));
        f.QueryDocumentList();
        tips.clear();
        f.bsSkinSpeedButton5->click();
        QCOMPARE(tips, QStringList{QStringLiteral("没有可导出的记录！")});
        tips.clear();
        f.bsSkinSpeedButton7->click();
        QCOMPARE(tips, QStringList{QStringLiteral("没有可预览的记录！")});
        f.RzPageControl1->setCurrentIndex(0);
        // A single typed cell, even just the note, is enough to mark the entry as changed.
        typeCell(f.QorExGrid1, QStringLiteral("BZ"), 1, QStringLiteral("x"));
        QVERIFY(f.Modified);

        // the payment list is exported empty (the file dialog opens), its preview refused
        DialogScript dialogs;
        TFKDForm fk;
        fk.show();
        fk.RzPageControl1->setCurrentIndex(1);
        fk.ImmeEdit1->SetText(QStringLiteral("没有这样的单据"));
        fk.QueryDocumentList();
        tips.clear();
        // The save dialog is answered with Cancel, so the test proves that it opens without
        // writing a file.
        dialogs.expect(QStringLiteral("另存为"), Dialogs::IdCancel);
        fk.bsSkinSpeedButton5->click();
        QVERIFY2(dialogs.allUsed(), qPrintable(dialogs.seen().join(" / ")));
        fk.bsSkinSpeedButton7->click();
        // The only tip since the list was queried: the export gave none, and the preview's wording
        // differs from the receipt's.
        QCOMPARE(tips, QStringList{QStringLiteral("没有可打印的记录！")});
    }
};

QUELBO_TEST_MAIN(TestCashForms)
#include "test_cashforms.moc"
