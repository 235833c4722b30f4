// The business client started the way a clerk starts it (login dialog, then the main window)
// against the demo stand-ins: what the start-up loads reaches the pages and the printed bill.
#include "shelltestutil.h"

#include "../reports/reportstestutil.h"
#include "adminpages.h"
#include "companyinfo.h"
#include "docframe.h"
#include "inplaceedit.h"
#include "jszhunit.h"
#include "pageregistry.h"
#include "pubvarunit.h"
#include "qorctrls.h"
#include "shareddialogs.h"
#include "shellpages.h"
#include "stockcashpages.h"
#include "tradeedits.h"
#include "tradepages.h"
#include "tradetestutil.h"
#include "userinfounit.h"

#include "testmain.h"
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

class TestTradeStartup : public QObject
{
    Q_OBJECT

    // Registers the pages as the program does and shows the main window, whose first show runs
    // the start-up; the login dialog is answered with the demo master account.
    static bool startUp(ShellWorld &world, TMainForm &w, DialogScript &script)
    {
        if (!world.ok())
            return false;
        PageRegistry::Clear();
        RegisterShellPages();
        RegisterAdminPages();
        RegisterStockCashPages();
        RegisterTradePages();
        CreateSharedDialogs(&w, world.data.get());
        answerLogin(script, QStringLiteral("10001"), QStringLiteral("123456"));
        w.AutoStartUp = true;
        w.setGeometry(100, 100, 890, 610);
        w.show();
        if (!QTest::qWaitFor([&w] { return !w.Starting || !w.isVisible(); }, 30000))
            return false;
        return w.isVisible() && w.Online && script.allUsed();
    }

    // The clerk's way to a page: the top button of its fixed page, then the page's own button.
    static QWidget *openByButton(TMainForm &w, int Tag, const QString &Caption)
    {
        w.TopButtonClick(Tag, nullptr);
        TNavButton *b = w.PageButtons.value(Caption);
        if (!b || !b->isVisible())
            return nullptr;
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
        return w.DockedForm(Caption);
    }

private slots:
    void init()
    {
        // Nothing left over from an earlier session: the start-up alone must fill these.
        CompanyFullName.clear();
        CompanyShortName.clear();
        CompanyPhone.clear();
        PubVar::UnitNames().clear();
        PubVar::AccountList().clear();
    }
    void cleanup()
    {
        TBandReport::PrintHook() = nullptr;
        PageRegistry::DestroyForms();
        PageRegistry::Clear();
    }

    void printedBillCarriesTheShopAndItsUnits()
    {
        ShellWorld world;
        DialogScript script;
        TMainForm w;
        QVERIFY2(startUp(world, w, script), qPrintable(world.error));

        auto *xs = qobject_cast<TXSDForm *>(openByButton(w, 0, QStringLiteral("销售单")));
        QVERIFY(xs);
        QVERIFY(xs->isVisible());
        xs->AttrKind = 0;
        TradeEdits::TakeItem(xs->QorLabeledWLDW, QStringLiteral("晨光超市"), 10);
        TradeEdits::TakeItem(xs->QorLabeledYWY, QStringLiteral("王小明"), 3);
        TQorExGrid *g = xs->QorExGrid1;
        g->FocusCell(1, 1);
        xs->AddGoodsLine(testGoods(15, "6903000000024", "矿泉水", "550ml", "瓶", 0));

        // The unit cell's drop-down offers the demo shop's units.
        ClickGridCell(g, QStringLiteral("DW"), false);
        TInplaceEdit *editor = g->InplaceEditor();
        QVERIFY(editor && editor->isVisible());
        editor->DropDown();
        QVERIFY(editor->PickList());
        QStringList units;
        for (int i = 0; i < editor->PickList()->count(); ++i)
            units << editor->PickList()->item(i)->text();
        for (const char *unit : {"台", "副", "件", "双", "罐", "瓶"})
            QVERIFY2(units.contains(QString::fromUtf8(unit)), qPrintable(units.join(',')));
        editor->CloseUp(false);

        g->SetCell("SL", 1, "4");
        g->SetCell("YDJ", 1, "2.5");
        g->FocusCell(g->IndexOfColName("YDJ"), 1);
        g->CalcLine(g->Col(), false);
        xs->Totals();
        xs->QorLabeledSSJE->setText("10");
        xs->SpeedButtonPOST->click();
        QVERIFY(xs->LabelDJH->text().startsWith("单据编号:XS"));

        // Printed where there is no printer: the shop's name and phone stand under the lines.
        QTemporaryDir dir;
        const QString pdf = dir.filePath("bill.pdf");
        TBandReport::PrintHook() = [&](TBandReport *r) { QVERIFY(r->PrintToPdf(pdf)); };
        xs->SpeedButtonPrint->click();
        const QString text = squeezedText(pdfText(pdf));
        for (const QString &want : {QString("商品销售单"), QString("矿泉水"), QString("本单合计:10.00元"),
                                    QString("演示商贸"), QString("电话:010-88886666")})
            QVERIFY2(text.contains(want), qPrintable(want + " in " + text));
        QVERIFY(!text.contains("电话:业务"));
    }

    void settingsPagesShowTheShopsRecords()
    {
        ShellWorld world;
        DialogScript script;
        TMainForm w;
        QVERIFY2(startUp(world, w, script), qPrintable(world.error));

        auto *info = qobject_cast<TUserInfoForm *>(openByButton(w, 2, QStringLiteral("单位信息")));
        QVERIFY(info);
        QVERIFY(info->isVisible());
        QCOMPARE(info->QorLabeledWLDW->text(), QStringLiteral("演示商贸有限公司"));
        QCOMPARE(info->QorLabeledEditDWJC->text(), QStringLiteral("演示商贸"));
        QCOMPARE(info->QorLabeledEditSJHM->text(), QStringLiteral("13800000000"));
        QCOMPARE(info->QorLabeledEditFZR->text(), QStringLiteral("张经理"));
        QCOMPARE(info->QorLabeledEditZJHM->text(), QStringLiteral("010-88886666"));
        QCOMPARE(info->QorLabeledEditDWDZ->text(), QStringLiteral("北京市海淀区演示路1号"));
        QVERIFY(!info->bsSkinSpeedButtonSave->isEnabled());

        auto *accounts = qobject_cast<TJSZHForm *>(openByButton(w, 2, QStringLiteral("结算帐户")));
        QVERIFY(accounts);
        QVERIFY(accounts->isVisible());
        TQorExGrid *g = accounts->QorExGrid1;
        QVERIFY(g->isVisible());
        QVERIFY(g->width() > 300 && g->height() > 100);
        // Every visible column is wide enough to be seen, under its caption.
        const QStringList captions = {"", "帐户名称", "帐号", "户名", "开户行", "删除"};
        for (int c = 0; c < captions.size(); ++c) {
            QVERIFY(g->Column(c));
            QCOMPARE(g->Column(c)->Caption(), captions[c]);
            QVERIFY2(g->ColWidths(c) > 20, qPrintable(captions[c]));
            QVERIFY2(!g->CellRect(c, 1).isEmpty(), qPrintable(captions[c]));
        }
        QCOMPARE(g->GetCell(QStringLiteral("MC"), 1), QStringLiteral("现金"));
        QCOMPARE(g->GetCell(QStringLiteral("MC"), 2), QStringLiteral("建设银行"));
        QCOMPARE(g->GetCell(QStringLiteral("MC"), 3), QStringLiteral("工商银行"));
        QVERIFY(g->GetCell(QStringLiteral("MC"), 4).isEmpty());
        QCOMPARE(PubVar::AccountName(2), QStringLiteral("建设银行"));
    }
};

QUELBO_TEST_MAIN(TestTradeStartup)
#include "test_tradestartup.moc"
