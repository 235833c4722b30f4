// The stored-value card forms driven against the demo shop as a car wash: a new holder topped up
// with ten washes, twelve used with two paid in cash, the refusals that must store nothing, the
// report per holder with its drill-down, and the use reversed from its list; a spent top-up that
// cannot be reversed.
#include "../reports/reportstestutil.h"
#include "alphapanel.h"
#include "banbenmanage.h"
#include "bandreport.h"
#include "cardforms.h"
#include "cardrules.h"
#include "ckczdunit.h"
#include "ckxfdunit.h"
#include "clock.h"
#include "czxfbbunit.h"
#include "docpacket.h"
#include "docviewframe.h"
#include "gridrows.h"
#include "httpcomm.h"
#include "hyglunit.h"
#include "immeedit.h"
#include "jfdhdunit.h"
#include "masterfixture.h"
#include "newckrunit.h"
#include "qorfindedit.h"
#include "sfkfsunit.h"
#include "shopserver.h"
#include "sqlquote.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tsqlengine.h"

#include "findlistcheck.h"
#include "testmain.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>

namespace {
// A cell typed by the user: the focus on it, the text, then the grid's change event.
void focusAndType(TQorExGrid *G, const QString &Col, int Row, const QString &Text)
{
    // The row comes into focus first, as it does when a user edits. The change handler is called
    // last, by hand, so that when it reads the cell it finds the new text.
    G->FocusCell(G->IndexOfColName(Col), Row);
    G->SetCell(Col, Row, Text);
    if (G->CellValueChange)
        G->CellValueChange(G, G->IndexOfColName(Col), Row);
}

// Puts an item into a line as if chosen from the list. SetItem gets no row number, so the focus
// set just before it is what says which line is meant. The price of 10 and the unit match the 洗车
// row that the tests insert into ML_FCXM.
void pickItem(TCardDocForm &F, int Row, int Id)
{
    TCardItemRec rec;
    rec.ID = Id;
    rec.DJ = 10;
    rec.DW = QStringLiteral("次");
    F.QorExGrid1->FocusCell(1, Row);
    F.SetItem(Id, &rec, QStringLiteral("洗车"));
}

// Calls the grid's select handler directly and returns what it left in can. The links in these
// lists (MX opens a document or detail, HC reverses) do their work in the handler and answer
// false, so the tests expect false from a link that worked.
bool clickCell(TQorExGrid *G, const QString &Col, int Row)
{
    bool can = true;
    G->OnSelectCell(G, G->IndexOfColName(Col), Row, can);
    return can;
}

// Text that is empty or not a number gives 0, so a comparison with 0.0 cannot tell a blank cell
// from a zero. Where that difference matters, the cell text itself is checked.
double num(const QString &t)
{
    return t.toDouble();
}
} // namespace

// QTest carries the line lists as a data column, which needs the element type known to the
// meta-type system. The macro has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(CardRules::EntryLine)

class TestMdCardForms : public QObject
{
    Q_OBJECT

private slots:
    // The line checks of both card documents, first refusal wins.
    void lineChecks_data()
    {
        // The use column picks the check: true for CheckUse, false for CheckTopUp. Row 0 with an
        // empty column means that the refusal points at no cell, and an empty tip means that the
        // lines are accepted.
        QTest::addColumn<bool>("use");
        QTest::addColumn<QList<CardRules::EntryLine>>("lines");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("tip");
        using L = CardRules::EntryLine;
        // The values of a line are its grid row, item name, item id, quantity, amount and card
        // balance, in that order. An empty id stands for an item that was typed but not picked.
        const QString wash = QStringLiteral("洗车");
        QTest::newRow("top-up: no line") << false << QList<L>{} << 0 << QString() << QStringLiteral("请输入充值数据");
        QTest::newRow("top-up: item typed") << false << QList<L>{{3, wash, {}, "1", "10", {}}} << 3
                                            << QStringLiteral("MC") << QStringLiteral("请输入充值数据");
        // An amount of one space counts as missing. The tip is the same as for the negative
        // quantity below, but here no cell is named, while the negative quantity leads to SL in
        // its row.
        QTest::newRow("top-up: amount missing") << false << QList<L>{{1, wash, "5", "1", " ", {}}} << 0 << QString()
                                                << QStringLiteral("请将充值数量,充值金额输入完整!");
        QTest::newRow("top-up: negative quantity")
            << false << QList<L>{{2, wash, "5", "-1", "10", {}}} << 2 << QStringLiteral("SL")
            << QStringLiteral("请将充值数量,充值金额输入完整!");
        QTest::newRow("top-up: good") << false << QList<L>{{1, wash, "5", "10", "100", {}}} << 0 << QString()
                                      << QString();
        QTest::newRow("use: no line") << true << QList<L>{} << 0 << QString() << QStringLiteral("请输入消费项目及数据");
        // Both lines lack an id; the answer names row 1, the first of them.
        QTest::newRow("use: two typed items")
            << true << QList<L>{{1, wash, {}, "1", {}, {}}, {2, "打蜡", {}, "1", {}, {}}} << 1 << QStringLiteral("MC")
            << QStringLiteral("请输入消费项目及数据");
        QTest::newRow("use: quantity -3") << true << QList<L>{{1, wash, "5", "-3", {}, "10"}} << 1
                                          << QStringLiteral("SL") << QStringLiteral("请输入消费数量!");
        QTest::newRow("use: quantity blank") << true << QList<L>{{1, wash, "5", "", {}, "10"}} << 1
                                             << QStringLiteral("SL") << QStringLiteral("请输入消费数量!");
        // The list holds one line, yet the refusal names row 4: the row comes from the line
        // itself, not from its place in the list.
        QTest::newRow("use: balance unread") << true << QList<L>{{4, wash, "5", "2", {}, CardRules::BalanceFailed}} << 4
                                             << QStringLiteral("KYSL") << QStringLiteral("通讯错误");
        // The second line with the same item is the one refused, so the row is 2 and the first
        // entry stands.
        QTest::newRow("use: item twice") << true
                                         << QList<L>{{1, wash, "5", "1", {}, "10"}, {2, wash, "5", "1", {}, "10"}} << 2
                                         << QStringLiteral("MC") << QStringLiteral("消费项目不能重复输入!");
        // An empty balance passes, unlike the BalanceFailed text above: a card without movements
        // is a valid case, and the use is then paid in cash.
        QTest::newRow("use: no movements")
            << true << QList<L>{{1, wash, "5", "1", {}, {}}} << 0 << QString() << QString();
    }
    void lineChecks()
    {
        QFETCH(bool, use);
        QFETCH(QList<CardRules::EntryLine>, lines);
        QFETCH(int, row);
        QFETCH(QString, column);
        QFETCH(QString, tip);
        // Both checks answer with the same Refusal type, so one set of comparisons serves both
        // documents. An accepted list has to come back with all three fields at their empty
        // values.
        const CardRules::Refusal r = use ? CardRules::CheckUse(lines) : CardRules::CheckTopUp(lines);
        QCOMPARE(r.Tip, tip);
        QCOMPARE(r.Row, row);
        QCOMPARE(r.Column, column);
    }

    // Qt Test runs this after each test function, also after one that failed. The hook set in the
    // car wash test captures that function's locals by reference and must not be called once they
    // are gone.
    void cleanup() { TBandReport::PrintHook() = nullptr; }

    // One long story on one shop: each stage builds on what the stage before it stored. The
    // balance runs 10 after the top-up, 0 after the use of twelve with two bought in cash, and 10
    // again after the reversal. A change to an early quantity or amount shifts the figures
    // expected by the report and the reversal.
    void carWashTopUpUseReportAndReversal()
    {
        MasterFixture f;
        QVERIFY2(f.shop.ok(), qPrintable(f.shop.error()));
        ShopOptions.SetServiceTrade(0);
        // This global outlives a fixture, so a value left by an earlier test would belong to
        // another shop.
        FirstBizDateCache = 0;
        QVERIFY(RunSqlNoReturn(QStringLiteral("INSERT ML_FCXM(MC,DW,DJ) VALUES('洗车','次',10)")));
        // The shop assigns the id, so it is read back. A missing row would give an empty string
        // and thus 0, which the next check catches.
        const int wash = f.one(QStringLiteral("SELECT ID FROM ML_FCXM WHERE MC='洗车'")).toInt();
        QVERIFY(wash > 0);
        DialogScript dialogs;

        // ---- top-up ----
        TCKCZDForm top;
        top.show();
        QCOMPARE(top.QorLabeledWLDW->EditLabel()->text(), QStringLiteral("持卡人"));
        // The answer is queued before the click because the dialog opens and closes inside
        // click(). Returning the form's own result lets SaveHolder decide how the dialog ends.
        dialogs.expectForm(QStringLiteral("新建持卡人"), [](QDialog *d) {
            auto *n = static_cast<TNewCKRForm *>(d);
            n->LabeledEdit1->setText(QStringLiteral("王五"));
            n->LabeledEdit2->setText(QStringLiteral("13700001111"));
            n->LabeledEdit3->setText(QStringLiteral("C001"));
            n->SaveHolder();
            return n->result();
        });
        top.bsSkinSpeedButton1->click();
        QCOMPARE(top.QorLabeledWLDW->text(), QStringLiteral("王五(C001)"));
        // The edit's Tag carries the id of the picked holder, and 0 means that none is picked. The
        // text alone does not identify anyone.
        const int holder = top.QorLabeledWLDW->Tag();
        QVERIFY(holder > 0);
        // In this setup, with the service trade set to 0, the card number is stored in CPH.
        QCOMPARE(f.one(QStringLiteral("SELECT CPH FROM RY_GYS WHERE ID=%1").arg(holder)), QStringLiteral("C001"));
        TradeEdits::TakeItem(top.QorLabeledYWY, QStringLiteral("王小明"), 3);
        TQorExGrid *g = top.QorExGrid1;

        // a line with an item typed, never picked, credits no item
        focusAndType(g, QStringLiteral("MC"), 1, QStringLiteral("洗车"));
        focusAndType(g, QStringLiteral("SL"), 1, QStringLiteral("10"));
        focusAndType(g, QStringLiteral("JE"), 1, QStringLiteral("100.00"));
        f.tips.clear();
        // The quantity and amount are complete, so the missing item id is the one thing left to
        // refuse. The tip is the same as for an empty document.
        top.SpeedButtonPOST->click();
        QCOMPARE(f.tips, QStringList{QStringLiteral("请输入充值数据")});
        // After a refusal the button stays enabled so that the clerk can correct the line and post
        // again. Once a post succeeds it is disabled.
        QVERIFY(top.SpeedButtonPOST->isEnabled());
        // Picking the item keeps the 10 and 100.00 already typed in the row: the post further down
        // stores them without their being typed again.
        pickItem(top, 1, wash);
        QCOMPARE(g->GetCell(QStringLiteral("DW"), 1), QStringLiteral("次"));

        // a holder typed but not picked is refused
        top.QorLabeledWLDW->SuppressChange = true;
        // With the edit's change handling suppressed, the text is set without starting a look-up.
        // The Tag is then cleared, which leaves a name with no id behind it.
        top.QorLabeledWLDW->setText(QStringLiteral("王五"));
        top.QorLabeledWLDW->SuppressChange = false;
        top.QorLabeledWLDW->SetTag(0);
        f.tips.clear();
        top.SpeedButtonPOST->click();
        QCOMPARE(f.tips, QStringList{QStringLiteral("请输入持卡人")});
        QCOMPARE(f.one(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE DJID LIKE 'CK%'")), QStringLiteral("0"));
        // The form gets the bare name and the id, and shows the card number along with the name.
        top.HolderPicked(QStringLiteral("王五"), holder);
        QCOMPARE(top.QorLabeledWLDW->text(), QStringLiteral("王五(C001)"));

        top.SpeedButtonPOST->click();
        // A document number is the prefix, the day and a five-digit count. It is still 00001 here,
        // so the two refused posts used up no number.
        const QString ck = QStringLiteral("CK") + today() + QStringLiteral("00001");
        QVERIFY2(top.LabelDJH->text() == QStringLiteral("单据编号:") + ck,
                 qPrintable(top.LabelDJH->text() + f.tips.join(',') + dialogs.seen().join(',')));
        // Each row comes back as one string with its columns joined by tabs, so one comparison
        // covers the whole row.
        QCOMPARE(
            f.shop.shopRows(QStringLiteral("SELECT RYA,RYAID,RYB,YSYFJE,JEF,ZY FROM DANJU WHERE DJID='%1'").arg(ck)),
            QStringList{QStringLiteral("王五\t%1\t王小明\t100\t100\t【王五】充值了【洗车】等项目").arg(holder)});
        // FX is 1 for washes put on the card. The use document further down stores its use with
        // -1.
        QCOMPARE(f.shop.shopRows(QStringLiteral("SELECT ML_ID,SL,JE,FX,FXF FROM FCXM_SF WHERE DJID='%1'").arg(ck)),
                 QStringList{QStringLiteral("%1\t10\t100\t1\t1").arg(wash)});
        QVERIFY(!top.SpeedButtonPOST->isEnabled());
        QCOMPARE(top.bsSkinSpeedButtonCancel->text(), QStringLiteral("新增(&C)"));
        int printed = 0;
        TBandReport *report = nullptr;
        // The hook takes the place of the printer, counts the calls and keeps the report so that
        // its text can be read after the click. One click prints twice.
        TBandReport::PrintHook() = [&](TBandReport *r) {
            ++printed;
            report = r;
        };
        top.SpeedButtonPrint->click();
        QCOMPARE(printed, 2);
        // The report is prepared here because the hook did nothing with it but keep the pointer;
        // its text is rendered only after this.
        report->Prepare();
        const QString text = squeezedText(renderedText(*report));
        for (const QString &want : {QStringLiteral("本单合计:100.00元,应收:100.00元,实收:100.00元"),
                                    QStringLiteral("持卡人:王五"), QStringLiteral("持卡充值单")})
            QVERIFY2(text.contains(want), qPrintable(want + QStringLiteral(" in ") + text));
        // a new top-up keeps the salesman
        top.bsSkinSpeedButtonCancel->click();
        QCOMPARE(top.QorLabeledYWY->text(), QStringLiteral("王小明"));
        QCOMPARE(top.QorLabeledYWY->Tag(), 3);
        QVERIFY(top.QorLabeledWLDW->text().isEmpty());

        // ---- use ----
        TCKXFDForm use;
        use.show();
        // Nobody was picked on this new form, so the salesman must have come over from the top-up
        // form.
        QCOMPARE(use.QorLabeledYWY->Tag(), 3);
        use.ScanCard(QStringLiteral("C001"));
        QCOMPARE(use.QorLabeledWLDW->text(), QStringLiteral("王五(C001)"));
        QCOMPARE(use.QorLabeledWLDW->Tag(), holder);
        TQorExGrid *u = use.QorExGrid1;
        pickItem(use, 1, wash);
        // Picking the item reads the card's balance into KYSL. One wash against ten on the card
        // leaves nothing to pay, so the cash amount in JE is 0.
        QCOMPARE(num(u->GetCell(QStringLiteral("KYSL"), 1)), 10.0);
        QCOMPARE(num(u->GetCell(QStringLiteral("JE"), 1)), 0.0);
        // covered by the balance: the cash cell is not edited
        f.tips.clear();
        clickCell(u, QStringLiteral("JE"), 1);
        QCOMPARE(f.tips, QStringList{QStringLiteral("充值余额足够,不必输入收现金额!")});
        QVERIFY(u->ColByName(QStringLiteral("JE"))->EditReadOnly);

        struct Bad {
            QString sl, received, tip;
        };
        // The first case is refused for its quantity although enough money was received. In the
        // second, 12 washes against a balance of 10 leave 2 to pay at 10 each, so 20 is due and 15
        // is too little.
        for (const Bad &b :
             {Bad{QStringLiteral("-3"), QStringLiteral("100"), QStringLiteral("请输入消费数量!")},
              Bad{QStringLiteral("12"), QStringLiteral("15"), QStringLiteral("实收金额低于消费金额!")}}) {
            focusAndType(u, QStringLiteral("SL"), 1, b.sl);
            use.QorLabeledEditSSJE->setText(b.received);
            f.tips.clear();
            use.SpeedButtonPOST->click();
            QCOMPARE(f.tips, QStringList{b.tip});
            QVERIFY(use.SpeedButtonPOST->isEnabled());
        }
        QCOMPARE(num(u->GetCell(QStringLiteral("JE"), 1)), 20.0);
        QCOMPARE(f.one(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE DJID LIKE 'KX%'")), QStringLiteral("0"));

        // a balance gone stale: the server refuses the card part, its text is shown, nothing stored
        u->SetCell(QStringLiteral("KYSL"), 1, QStringLiteral("12"));
        use.RecalcCashAmount(1);
        use.QorLabeledEditSSJE->setText(QStringLiteral("20"));
        dialogs.expect(QStringLiteral("错误"), Dialogs::IdOk);
        use.SpeedButtonPOST->click();
        QVERIFY(dialogs.allUsed());
        QCOMPARE(f.one(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE DJID LIKE 'KX%'")), QStringLiteral("0"));
        // a new holder pick reads the balances again
        use.HolderPicked(QStringLiteral("王五"), holder);
        // The same holder is picked again, yet the false 12 gives way to the stored 10, and the
        // cash due is back at 20 for 2 washes.
        QCOMPARE(num(u->GetCell(QStringLiteral("KYSL"), 1)), 10.0);
        QCOMPARE(num(u->GetCell(QStringLiteral("JE"), 1)), 20.0);

        use.SpeedButtonPOST->click();
        const QString kx = QStringLiteral("KX") + today() + QStringLiteral("00001");
        QVERIFY2(use.LabelDJH->text() == QStringLiteral("单据编号:") + kx,
                 qPrintable(use.LabelDJH->text() + f.tips.join(',') + dialogs.seen().join(',')));
        // One use is stored as two movements: 12 washes taken off with 20 in cash, and the 2
        // washes bought in cash put on. The balance is therefore 10 + 2 - 12 = 0.
        QCOMPARE(
            f.shop.shopRows(QStringLiteral("SELECT FX,SL,JE,CZSL FROM FCXM_SF WHERE DJID='%1' ORDER BY FX").arg(kx)),
            (QStringList{QStringLiteral("-1\t12\t20\t2"), QStringLiteral("1\t2\t0\t0")}));
        QCOMPARE(num(f.one(CardRules::ItemBalanceSql(wash, holder))), 0.0);
        QCOMPARE(u->LineCount, 1);
        QCOMPARE(f.one(QStringLiteral("SELECT ZY FROM DANJU WHERE DJID='%1'").arg(kx)),
                 QStringLiteral("【王五(C001)】消费了【洗车】等项目"));

        // two items typed, never picked: refused at the first
        use.bsSkinSpeedButtonCancel->click();
        // The new document gets its holder again, so that a refusal can only concern the lines.
        use.ScanCard(QStringLiteral("C001"));
        focusAndType(u, QStringLiteral("MC"), 1, QStringLiteral("洗车"));
        focusAndType(u, QStringLiteral("SL"), 1, QStringLiteral("1"));
        focusAndType(u, QStringLiteral("MC"), 2, QStringLiteral("打蜡"));
        focusAndType(u, QStringLiteral("SL"), 2, QStringLiteral("1"));
        f.tips.clear();
        use.SpeedButtonPOST->click();
        QCOMPARE(f.tips, QStringList{QStringLiteral("请输入消费项目及数据")});
        // The count of 1 is the document posted above; the refused one added nothing.
        QCOMPARE(f.one(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE DJID LIKE 'KX%'")), QStringLiteral("1"));

        // ---- report ----
        TCZXFBBForm rep;
        rep.show();
        // The three movements are the top-up, the use of 12 and the 2 washes bought in cash along
        // with it.
        QCOMPARE(rep.QorExGrid1->LineCount, 3);
        rep.Tiles.at(1)->OnClick(rep.Tiles.at(1));
        QCOMPARE(rep.ReportMode, 1);
        QCOMPARE(rep.QorExGrid2->LineCount, 1);
        QCOMPARE(rep.QorExGrid2->GetCell(QStringLiteral("MC"), 1), QStringLiteral("王五"));
        // The amounts are netted by direction: 100 from the top-up less the 20 of the use gives
        // 80. The quantities stay apart: 10 + 2 = 12 put on and 12 used.
        QCOMPARE(num(rep.QorExGrid2->GetCell(QStringLiteral("JE"), 1)), 80.0);
        QCOMPARE(num(rep.QorExGrid2->GetCell(QStringLiteral("CZSL"), 1)), 12.0);
        QCOMPARE(num(rep.QorExGrid2->GetCell(QStringLiteral("XFSL"), 1)), 12.0);
        QVERIFY(!clickCell(rep.QorExGrid2, QStringLiteral("MX"), 1));
        QCOMPARE(rep.RzPageControl1->currentWidget(), rep.DetailPage);
        QCOMPARE(rep.QorExGrid5->LineCount, 3);
        QVERIFY(rep.LabelFindTitleF->text().endsWith(QStringLiteral(":王五")));
        int kxRow = 0;
        // The use document appears twice in the detail, with -12 and with the 2 washes put on, so
        // its number alone does not settle the row. The kind in LB does.
        for (int r = 1; r <= rep.QorExGrid5->LineCount; ++r)
            if (rep.QorExGrid5->GetCell(QStringLiteral("DJID"), r) == kx &&
                rep.QorExGrid5->GetCell(QStringLiteral("LB"), r) == QStringLiteral("使用"))
                kxRow = r;
        QVERIFY(kxRow > 0);
        QCOMPARE(num(rep.QorExGrid5->GetCell(QStringLiteral("SL"), kxRow)), -12.0);
        QVERIFY(!clickCell(rep.QorExGrid5, QStringLiteral("MX"), kxRow));
        QCOMPARE(rep.RzPageControl1->currentWidget(), rep.DocPage);
        // The cast checks that a use document opens in its own kind of frame. The frame shows one
        // line of 12 washes, although two movements are stored for it.
        auto *frame = qobject_cast<TCKXFDKJFrame *>(rep.DocFrame);
        QVERIFY(frame);
        QCOMPARE(frame->QorExGrid1->LineCount, 1);
        QCOMPARE(num(frame->QorExGrid1->GetCell(QStringLiteral("SL"), 1)), 12.0);
        QCOMPARE(num(frame->QorExGrid1->GetCell(QStringLiteral("JE"), 1)), 20.0);
        // Return leads back to the page the document was opened from: the detail page here, page 0
        // when it was opened from the list of all movements.
        frame->ButtonReturn->click();
        QCOMPARE(rep.RzPageControl1->currentWidget(), rep.DetailPage);
        rep.Detail.Return->click();
        QCOMPARE(rep.RzPageControl1->currentIndex(), 0);
        // all movements: a document opened from there returns to page 0
        rep.Tiles.at(0)->OnClick(rep.Tiles.at(0));
        QVERIFY(!rep.QorLabeledWLDW->isEnabled());
        QVERIFY(!clickCell(rep.QorExGrid1, QStringLiteral("MX"), 1));
        QCOMPARE(rep.RzPageControl1->currentWidget(), rep.DocPage);
        rep.DocFrame->ButtonReturn->click();
        QCOMPARE(rep.RzPageControl1->currentIndex(), 0);
        // a typed salesman name filters the sums per salesman
        rep.Tiles.at(2)->OnClick(rep.Tiles.at(2));
        QCOMPARE(rep.QorExGrid2->LineCount, 1);
        QCOMPARE(rep.QorExGrid2->GetCell(QStringLiteral("MC"), 1), QStringLiteral("王小明"));
        // The change handling is suppressed while the text is set, so the query is run by hand. A
        // typed name that nobody has must filter down to no rows, not fall back to all salesmen.
        rep.QorLabeledWLDW->SuppressChange = true;
        rep.QorLabeledWLDW->setText(QStringLiteral("nobody"));
        rep.QorLabeledWLDW->SuppressChange = false;
        rep.RunQuery();
        QCOMPARE(rep.QorExGrid2->LineCount, 0);
        // export asks for its right
        const QString kind = RightsKind;
        // RightsKind is a global that other tests read too, so the old value is kept and put back
        // after the check.
        RightsKind = QStringLiteral("0");
        f.tips.clear();
        rep.bsSkinSpeedButton2->click();
        QCOMPARE(f.tips, QStringList{QStringLiteral("您未获得导出权限")});
        RightsKind = kind;

        // ---- the use reversed from its list: the card has its ten washes again ----
        use.bsSkinSpeedButtonHost->click();
        QCOMPARE(use.RzPageControl1->currentIndex(), 1);
        int row = 0;
        for (int r = 1; r <= use.QorExGrid2->LineCount; ++r)
            if (use.QorExGrid2->GetCell(QStringLiteral("DJID"), r) == kx)
                row = r;
        QVERIFY(row > 0);
        // A reversal asks for a supervisor. This hook grants it without a dialog, so the script
        // below needs answers only for the confirmation and the result.
        DataForm->SupervisorAuthorize = [](const QString &) { return TSupervisorAnswer{true, 1, "系统管理员"}; };
        // A failing check returns from the test at once, so the hook is cleared by a guard. The
        // guard is declared after the fixture and therefore runs before the fixture is destroyed.
        auto restore = qScopeGuard([] {
            if (DataForm)
                DataForm->SupervisorAuthorize = {};
        });
        dialogs.expect(QStringLiteral("确定要红冲单据吗"), Dialogs::IdOk);
        dialogs.expect(QStringLiteral("单据红冲成功"), Dialogs::IdOk);
        QVERIFY(!clickCell(use.QorExGrid2, QStringLiteral("HC"), row));
        QCOMPARE(use.QorExGrid2->GetCell(QStringLiteral("HC"), row), QStringLiteral("已红冲"));
        // Both movements of the use drop out, the 12 taken off and the 2 put on, which leaves the
        // 10 washes of the top-up.
        QCOMPARE(num(f.one(CardRules::ItemBalanceSql(wash, holder))), 10.0);
        // a double click on the list page reads it again
        use.QorExGrid2->ClearRows();
        // With the list emptied first, the row checked below can only come from a new read.
        use.QorExGrid2->SetLineCount(0);
        QTest::mouseDClick(use.TabSheet2, Qt::LeftButton);
        QCOMPARE(use.QorExGrid2->LineCount, 1);
        QCOMPARE(use.QorExGrid2->GetCell(QStringLiteral("HC"), 1), QStringLiteral("已红冲"));
    }

    // A top-up whose money and uses were spent is not reversed: the clerk confirms, the server
    // refuses in words and the card keeps what it has, as the list does. Once the use is reversed
    // (a use goes through as before), so may the top-up be.
    void spentTopUpIsNotReversed()
    {
        MasterFixture f;
        QVERIFY2(f.shop.ok(), qPrintable(f.shop.error()));
        FirstBizDateCache = 0;
        QVERIFY(RunSqlNoReturn(QStringLiteral("INSERT ML_FCXM(MC,DW,DJ) VALUES('储值','元',1),('洗车','次',10)")));
        const int money = f.one(QStringLiteral("SELECT ID FROM ML_FCXM WHERE MC='储值'")).toInt();
        const int wash = f.one(QStringLiteral("SELECT ID FROM ML_FCXM WHERE MC='洗车'")).toInt();
        const int holder = 11;
        // Posts a card document straight to the server, without a form. The direction passed is -1
        // for a use and 1 for a top-up. On success it returns the document number, otherwise the
        // raw reply, so that the check on the prefixes fails and prints the reason.
        auto post = [&](bool use, const QList<CardRules::Line> &lines) {
            CardRules::Header h;
            h.Stem = (use ? QStringLiteral("KX") : QStringLiteral("CK")) + today();
            h.Holder = QStringLiteral("张三");
            h.HolderId = holder;
            h.Salesman = QStringLiteral("王小明");
            h.SalesmanId = 3;
            h.Date = today().toInt();
            h.Maker = QStringLiteral("系统管理员");
            h.MakerId = QStringLiteral("1");
            QString reply, number;
            PostCardDocument(use ? -1 : 1, CardRules::Packet(use, h, lines), TDataForm::NewGuid(), reply);
            return DocPacket::CheckReply(reply, h.Stem, number) == DocPacket::Reply::Accepted ? number : reply;
        };
        // Both items go into one top-up. The use after it spends all 500 of 储值 and 2 of the 10
        // washes, which leaves balances of 0 and 8.
        const QString ck = post(false, {{QStringLiteral("储值"), QStringLiteral("元"), 500, 500, money, 0},
                                        {QStringLiteral("洗车"), QStringLiteral("次"), 10, 100, wash, 0}});
        const QString kx = post(true, {{QStringLiteral("储值"), QStringLiteral("元"), 500, 0, money, 0},
                                       {QStringLiteral("洗车"), QStringLiteral("次"), 2, 0, wash, 0}});
        QVERIFY2(ck.startsWith(QStringLiteral("CK")) && kx.startsWith(QStringLiteral("KX")), qPrintable(ck + kx));
        auto balances = [&] {
            return QList<double>{num(f.one(CardRules::ItemBalanceSql(money, holder))),
                                 num(f.one(CardRules::ItemBalanceSql(wash, holder)))};
        };
        QCOMPARE(balances(), (QList<double>{0, 8}));

        DataForm->SupervisorAuthorize = [](const QString &) { return TSupervisorAnswer{true, 1, "系统管理员"}; };
        auto restore = qScopeGuard([] {
            if (DataForm)
                DataForm->SupervisorAuthorize = {};
        });
        DialogScript dialogs;
        // reverses the document from its form's list; whether the list says it was reversed
        auto reverse = [&](TCardDocForm &form, const QString &no) {
            form.show();
            form.bsSkinSpeedButtonHost->click();
            int row = 0;
            for (int r = 1; r <= form.QorExGrid2->LineCount; ++r)
                if (form.QorExGrid2->GetCell(QStringLiteral("DJID"), r) == no)
                    row = r;
            if (row == 0)
                return QStringLiteral("not listed");
            clickCell(form.QorExGrid2, QStringLiteral("HC"), row);
            return form.QorExGrid2->GetCell(QStringLiteral("HC"), row);
        };
        TCKCZDForm top;
        TCKXFDForm use;
        // The clerk confirms first and the server refuses after that, so both answers are queued
        // in this order before the click.
        dialogs.expect(QStringLiteral("确定要红冲单据吗"), Dialogs::IdOk);
        dialogs.expect(QStringLiteral("卡内余额已被消费,红冲后将小于0,不能红冲"), Dialogs::IdOk);
        QCOMPARE(reverse(top, ck), QStringLiteral("红冲"));
        QVERIFY2(dialogs.allUsed(), qPrintable(dialogs.seen().join(u'\n')));
        QVERIFY(!dialogs.seen().join(u'|').contains(QStringLiteral("单据红冲成功")));
        QCOMPARE(balances(), (QList<double>{0, 8}));
        QCOMPARE(f.one(QStringLiteral("SELECT Enabled,FX FROM DANJU WHERE DJID='%1'").arg(ck)), QStringLiteral("1\t1"));
        // The sum of 2 means that both lines of the top-up are still enabled; a partly done
        // reversal would give less.
        QCOMPARE(f.one(QStringLiteral("SELECT SUM(Enabled) FROM FCXM_SF WHERE DJID='%1'").arg(ck)),
                 QStringLiteral("2"));

        // The order matters: reversing the use restores 500 and 10, and only then is there enough
        // on the card to take the top-up back, down to 0 and 0. The casts give both tuples the
        // same type, which the braced list needs.
        for (const auto &[form, no, left] : {std::tuple{static_cast<TCardDocForm *>(&use), kx, QList<double>{500, 10}},
                                             std::tuple{static_cast<TCardDocForm *>(&top), ck, QList<double>{0, 0}}}) {
            dialogs.expect(QStringLiteral("确定要红冲单据吗"), Dialogs::IdOk);
            dialogs.expect(QStringLiteral("单据红冲成功"), Dialogs::IdOk);
            QCOMPARE(reverse(*form, no), QStringLiteral("已红冲"));
            QVERIFY(dialogs.allUsed());
            QCOMPARE(balances(), left);
        }
    }

    // A balance that cannot be read is not "nothing on the card": the save waits for it.
    void unreadBalanceBlocksTheSave()
    {
        MasterFixture f;
        QVERIFY2(f.shop.ok(), qPrintable(f.shop.error()));
        QVERIFY(RunSqlNoReturn(QStringLiteral("INSERT ML_FCXM(MC,DW,DJ) VALUES('洗车','次',10)")));
        const int wash = f.one(QStringLiteral("SELECT ID FROM ML_FCXM WHERE MC='洗车'")).toInt();
        TCKXFDForm use;
        use.show();
        TradeEdits::TakeItem(use.QorLabeledYWY, QStringLiteral("王小明"), 3);
        use.SetHolder(QStringLiteral("张三"), QStringLiteral("VIP0001"), 11);
        // Renaming the movement table in the shop's database makes a balance query fail, while the
        // rest of the shop keeps working. A QVERIFY that fails in here leaves only the lambda,
        // though the test still counts as failed.
        auto moveTable = [&](const char *From, const char *To) {
            f.shop.servers().shop().withEngine([&](tsql::Engine &e) {
                QVERIFY(e.execNative(QStringLiteral("ALTER TABLE %1 RENAME TO %2")
                                         .arg(QString::fromLatin1(From), QString::fromLatin1(To)))
                            .ok);
            });
        };
        moveTable("FCXM_SF", "FCXM_SF_away");
        pickItem(use, 1, wash);
        // The table goes back right after the pick, so only that one balance read fails. The post
        // and the count below find the shop whole again.
        moveTable("FCXM_SF_away", "FCXM_SF");
        QCOMPARE(use.QorExGrid1->GetCell(QStringLiteral("KYSL"), 1), CardRules::BalanceFailed);
        // The 10 received covers one wash at full price, so too little money cannot be the reason
        // for the refusal.
        use.QorLabeledEditSSJE->setText(QStringLiteral("10"));
        f.tips.clear();
        use.SpeedButtonPOST->click();
        QCOMPARE(f.tips, QStringList{CardRules::BalanceFailed});
        QCOMPARE(f.one(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE DJID LIKE 'KX%'")), QStringLiteral("0"));
        // read again with the next holder pick: nothing on the card, all in cash
        use.HolderPicked(QStringLiteral("张三"), 11);
        // The cell text is checked, not its number: the failure text would also convert to 0. A
        // blank cell means that the card has no movements for this item, so the one wash costs 10
        // in cash.
        QVERIFY(use.QorExGrid1->GetCell(QStringLiteral("KYSL"), 1).isEmpty());
        QCOMPARE(num(use.QorExGrid1->GetCell(QStringLiteral("JE"), 1)), 10.0);
    }

    // A card shared by two holders is not given to the first: both are offered.
    void scannedCardOfTwoHolders()
    {
        MasterFixture f;
        QVERIFY2(f.shop.ok(), qPrintable(f.shop.error()));
        // The second name has a quote in it, which must survive both the escaped insert here and
        // the look-up that fills the list below.
        for (const char *n : {"赵一", "O'Neil"})
            QVERIFY(RunSqlNoReturn(
                QStringLiteral("INSERT RY_GYS(PID,XM,DWMC,HYKH,IsMJ,IsHY) VALUES(0,'%1','%1','C777',1,1)")
                    .arg(Sql::esc(QString::fromUtf8(n)))));
        TCKXFDForm use;
        use.show();
        use.ScanCard(QStringLiteral("C777"));
        // A Tag of 0 shows that neither holder was taken; the clerk has to choose between the two
        // entries.
        QCOMPARE(use.QorLabeledWLDW->Tag(), 0);
        QCOMPARE(use.QorLabeledWLDW->Count(), 2);
        QVERIFY(use.QorLabeledWLDW->ListBoxItems().contains(QStringLiteral("O'Neil(C777)")));
        DialogScript dialogs;
        dialogs.expect(QStringLiteral("扫描的卡号不存在"), Dialogs::IdOk);
        use.ScanCard(QStringLiteral("NONE"));
        QVERIFY(dialogs.allUsed());
    }

    // The find edits of the card forms, the points exchange, the new member's partner edit and the
    // card report: typed into until the drop-down shows, Esc closes it (where the form takes Esc)
    // and so does a click elsewhere in the form.
    void findListsCloseOnEscAndClickOut()
    {
        MasterFixture f;
        QVERIFY2(f.shop.ok(), qPrintable(f.shop.error()));
        DialogScript dialogs;
        // Time on this clock moves only through advance(), so the typing pace does not depend on
        // how fast the machine runs the test.
        FakeClock clock(Clock::now());
        // The forms are declared after the fixture and the clock, so they are destroyed before
        // them.
        TCKCZDForm top;
        TCKXFDForm use;
        TJFDHDForm points;
        THYGLForm members;
        TCZXFBBForm report;
        struct Case {
            QWidget *form;
            TQorFindEdit *edit;
            const char *typed;
            QWidget *elsewhere;
            bool esc; // the form closes the drop-down on Esc
        };
        const Case cases[] = {
            {&top, top.QorLabeledWLDW, "ZS", top.LabelDJH, true},
            {&top, top.QorLabeledYWY, "LL", top.LabelDJH, true},
            {&use, use.QorLabeledWLDW, "ZS", use.LabelDJH, true},
            {&use, use.QorLabeledYWY, "LL", use.LabelDJH, true},
            {&points, points.QorLabeledWLDW, "CGCS", points.LabelDJH, true},
            {&points, points.QorLabeledYWY, "LL", points.LabelDJH, true},
            {&members, members.QorFindEditDWMC, "CGCS", members.Edits.value(QStringLiteral("JFTZ")), false},
            {&report, report.QorLabeledWLDW, "CGCS", report.TitleLabel, true},
        };
        for (const Case &c : cases) {
            // Names the form and the typed text in each failure message, since all cases run
            // through the same loop.
            const QByteArray what = c.form->metaObject()->className() + QByteArray(" ") + c.typed;
            c.form->resize(1280, 760);
            c.form->show();
            QVERIFY(QTest::qWaitForWindowExposed(c.form));
            // Two forms need a step before their edit can be used: the member form has to show the
            // page that holds it, and the report has to leave the list of all movements, where the
            // partner edit is disabled.
            if (c.form == &members) {
                members.RzPageControl1->setCurrentIndex(2);
                members.LoadMemberDetail(0);
            } else if (c.form == &report) {
                QTest::mouseClick(report.Tiles.at(1), Qt::LeftButton, {}, report.Tiles.at(1)->rect().center());
            }
            // Handed to the check as a callable, so that the check itself decides when the list is
            // brought up. selectAll makes the keys replace whatever text the edit still holds.
            auto typeUntilShown = [&] {
                QTest::mouseClick(c.edit, Qt::LeftButton);
                c.edit->selectAll();
                // a clerk's pace on the clock (faster keys are a scan); the queued look-ups run on it
                for (const char *k = c.typed; *k; ++k) {
                    QTest::keyClick(c.edit, *k);
                    // The events are processed after each step so that work which has come due on
                    // the clock runs before the next key. Two keys make 300 ms, and the loop below
                    // adds three steps of 60 for a look-up still waiting after the last key.
                    clock.advance(150);
                    QCoreApplication::processEvents();
                }
                for (int i = 0; i < 3; ++i) {
                    clock.advance(60);
                    QCoreApplication::processEvents();
                }
                QVERIFY2(c.edit->ListVisible(), what.constData());
            };
            CheckListCloses(c.edit, c.elsewhere, typeUntilShown, c.esc, what.constData());
            // Hidden so that this form does not lie over the next one or keep the focus from it.
            c.form->hide();
        }
    }
};

QUELBO_TEST_MAIN(TestMdCardForms)
#include "test_md_cardforms.moc"
