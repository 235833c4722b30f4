// The read-only view of each kind of saved document, opened in the docked main window the way a
// clerk opens it (a click on the list's 明细 cell, or on a report's document link): no editor box
// over the lines, every amount with two decimals, codes and document numbers whole, and the frame
// laid out without overlaps or cut texts.
#include "../business/reports/reportstestutil.h"
#include "adminpages.h"
#include "appstestutil.h"
#include "cardkinds.h"
#include "cashdocform.h"
#include "ckczdunit.h"
#include "ckxfdunit.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "docframe.h"
#include "docviewframe.h"
#include "excurrency.h"
#include "gridrows.h"
#include "inplaceedit.h"
#include "jfdhdunit.h"
#include "jgbhdunit.h"
#include "layoutcheck.h"
#include "lineattrs.h"
#include "mainunit.h"
#include "masterdatapages.h"
#include "pageregistry.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "reportpages.h"
#include "rights.h"
#include "sfkfsunit.h"
#include "shellpages.h"
#include "stockcashpages.h"
#include "stockdocform.h"
#include "stockviewframe.h"
#include "testsupport.h"
#include "tradeedits.h"
#include "tradepages.h"
#include "uilocale.h"
#include "xlhbbunit.h"

#include "testmain.h"
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

using namespace PubVar;

namespace {
// ML_ID is derived from the id by nested conditionals that read left to right: 10 and 11 give 1,
// another id below 14 gives 2, the rest give 3. So earphones() (11) and phone() (10) land in 1 and
// water() (15) in 3. Fields not set here keep whatever TGoods starts with, so a test that needs
// one must set it itself.
TGoods goods(int Id, const QString &TM, const QString &MC, const QString &GG, const QString &DW, double DJ)
{
    TGoods g;
    g.ID = Id;
    g.ML_ID = Id == 10 || Id == 11 ? 1 : Id < 14 ? 2 : 3;
    g.TM = TM;
    g.MC = MC;
    g.GG = GG;
    g.DW = DW;
    g.DJ = DJ;
    return g;
}

// The 199 is just the goods' own price. The tests that sell, buy or return earphones type another
// price over it, 150.5 or 120, so the amounts they check do not come from here.
TGoods earphones()
{
    return goods(11, QStringLiteral("6901234567891"), QStringLiteral("蓝牙耳机"), QStringLiteral("标准版"),
                 QStringLiteral("副"), 199);
}

TGoods water()
{
    return goods(15, QStringLiteral("6903000000024"), QStringLiteral("矿泉水"), QStringLiteral("550ml"),
                 QStringLiteral("瓶"), 2);
}

TGoods phone()
{
    return goods(10, QStringLiteral("6901234567890"), QStringLiteral("华为手机P60"), QStringLiteral("8G+256G"),
                 QStringLiteral("台"), 4999);
}

// Amount columns of the document grids: totals, due and paid amounts, balances and differences.
bool moneyColumn(const QString &Name)
{
    // These names do not contain "JE", so they have to be listed, and they match as whole names. A
    // new amount column whose name lacks "JE" goes unchecked until it is added here.
    static const QStringList others = {QStringLiteral("YSYF"), QStringLiteral("CE"), QStringLiteral("YE"),
                                       QStringLiteral("YSYE"), QStringLiteral("YFYE")};
    // "JE" may stand anywhere in the name, so YSJE and SSJE count as well as JE itself. Unit
    // prices such as DJ and YDJ match neither test and may show any number of decimals.
    return Name.contains(QLatin1String("JE")) || others.contains(Name);
}

// What a cell shows, as the grid draws it.
QString shownText(const TQorExGrid *G, int Col, int Row)
{
    return G->ShownText(Col, Row);
}

// Each amount of the grid's lines and of its footer with two decimals.
void checkAmounts(const TQorExGrid *G, const QString &Where, QStringList &Faults)
{
    // Column 0 is passed over, and the next check drops columns of zero width, since nobody can
    // read them. A grid without lines gives no fault for its rows; checkView reports that case
    // separately.
    for (int c = 1; c < G->ColCount(); ++c) {
        const TGridCol *col = G->Column(c);
        if (!col || G->ColWidths(c) <= 0 || !moneyColumn(col->ColName))
            continue;
        for (int r = 1; r <= G->LineCount; ++r)
            if (!twoDecimals(shownText(G, c, r))) {
                Faults << QStringLiteral("%1: %2 shows \"%3\" in row %4")
                              .arg(Where, col->ColName, shownText(G, c, r))
                              .arg(r);
                // One wrong row is enough to name the column. Without the break a badly formatted
                // column of fifty lines would give fifty faults and bury the others.
                break;
            }
        // A currency column drawn with DrawCurrency is excused from the footer check, though its
        // line cells are still held to two decimals above. The footer is tested even when a row of
        // the same column has already failed.
        const bool ledger = col->ControlType() == ctCurrency && G->CurrencyStyle()->DrawCurrency;
        if (col->ColSumFooter && G->DrawFooter() && !ledger && !twoDecimals(G->GetColSumText(c)))
            Faults << QStringLiteral("%1: the footer of %2 shows \"%3\"").arg(Where, col->ColName, G->GetColSumText(c));
    }
}

// No editor box shows over a read-only grid of W (one shown on a page not in front counts too).
void checkNoEditor(const QWidget *W, const QString &Where, QStringList &Faults)
{
    // findChildren looks below W and does not include W itself, so pass the page or frame that
    // holds the grid, not the grid. The editor test uses isHidden because isVisible is false for
    // anything on a tab behind the front one, which would let an open editor there go unnoticed.
    for (const TQorExGrid *g : W->findChildren<TQorExGrid *>())
        if (g->IsReadOnly())
            for (const TInplaceEdit *e : g->findChildren<TInplaceEdit *>())
                if (!e->isHidden())
                    Faults
                        << QStringLiteral("%1: an editor shows \"%2\" over %3").arg(Where, e->text(), WidgetPlace(g));
}

// The view as shown, after a click on its first line as a clerk reads it: laid out, no editor,
// amounts with two decimals in the lines and the header.
void checkView(TDocViewFrame *V, const QString &Name, QStringList &Faults)
{
    // Pending layout and show events have to run first, as what follows compares sizes and
    // positions that are not final until then.
    QCoreApplication::processEvents();
    // Faults are gathered here without the view's name, which is put in front at the end. The
    // click loop below also reads the last entry of this list to know when to stop, so keep the
    // entries in the order they are found.
    QStringList here;
    if (!V->isVisible())
        here << QStringLiteral("not shown");
    // the docked window keeps its size (a wider view would widen it past the screen's 890 pixels)
    if (V->window()->size() != QSize(890, 610))
        here << QStringLiteral("the window grew to %1x%2").arg(V->window()->width()).arg(V->window()->height());
    // Done before any click, so an editor that opens by itself with the view is told apart from
    // one that a click brings up.
    checkNoEditor(V, QStringLiteral("opened"), here);
    TQorExGrid *g = V->QorExGrid1;
    if (g->LineCount < 1)
        here << QStringLiteral("no lines");
    // The callback adds a check of cell texts for widgets that are grids; other widgets get just
    // the layout check. This way a second grid in a view can be covered without being named here.
    CheckLayout(V, V, here, [](const QWidget *w, QStringList &f) {
        if (auto *grid = qobject_cast<const TQorExGrid *>(w))
            CheckGridTexts(grid, f);
    });
    checkAmounts(g, QStringLiteral("lines"), here);
    // every column of the lines within the view, none cut by its right edge
    int right = 0;
    // Hidden columns add nothing, not even a grid line. Widths of 100, 0 and 80 give 101 + 0 + 81
    // = 182. The comparison below allows one pixel for the last grid line, so a viewport 181 wide
    // passes and one 180 wide does not.
    for (int c = 0; c < g->ColCount(); ++c)
        right += g->ColWidths(c) > 0 ? g->ColWidths(c) + 1 : 0; // and its grid line
    if (right > g->viewport()->width() + 1)
        here << QStringLiteral("the lines end at %1 in a grid %2 wide").arg(right).arg(g->viewport()->width());
    // Header fields are chosen by caption, so this works for documents with different fields.
    // isVisibleTo(V) asks whether the field would show within the view, and so leaves out the
    // fields a document kind hides.
    for (const TQorLabeledEdit *e : V->findChildren<TQorLabeledEdit *>()) {
        const QString caption = e->EditLabel()->text();
        if (e->isVisibleTo(V) && (caption.contains(QStringLiteral("金额")) || caption == QStringLiteral("优惠零头")) &&
            !twoDecimals(e->text()))
            here << QStringLiteral("%1 shows \"%2\"").arg(caption, e->text());
    }
    // the summary reads from its beginning, whole when it is not long; the rate's "%" follows it
    const TQorLabeledEdit *summary = V->QorLabeledZYF;
    // A cursor at 0 means the field is scrolled to its beginning. At most the first 16 characters
    // have to fit, with 8 pixels kept for margins: a summary of 20 characters may be cut after the
    // sixteenth, while one of 10 must fit completely.
    if (summary->isVisibleTo(V) &&
        (summary->cursorPosition() != 0 ||
         summary->fontMetrics().horizontalAdvance(summary->text().left(16)) > summary->contentsRect().width() - 8))
        here << QStringLiteral("摘要 \"%1\" in %2 pixels").arg(summary->text()).arg(summary->width());
    for (const QLabel *l : V->findChildren<QLabel *>())
        if (l->text() == QLatin1String("%") && l->isVisibleTo(V)) {
            // The label may start anywhere from the field's right edge to 24 pixels beyond it. For
            // a field at x 100 and 50 wide, right() is 149, so the "%" must start between 149 and
            // 173. Both geometries are relative to the parent, so the comparison holds while label
            // and field share one.
            const QRect rate = V->QorLabeledZDZKF->geometry();
            if (l->x() < rate.right() || l->x() > rate.right() + 24)
                here << QStringLiteral("\"%\" at %1, 整单折扣率 ends at %2").arg(l->x()).arg(rate.right());
        }
    // The picture is taken before the clicks below, so it shows the view as it opened and not with
    // a cell chosen.
    grabNotBlank(V->window(), QStringLiteral("view_%1").arg(Name));
    // the clerk clicks into the lines: a cell is chosen, no editor opens
    for (int c = 1; c < g->ColCount(); ++c)
        if (g->ColWidths(c) > 0 && g->Column(c)->ColName != QLatin1String("QT")) {
            // Columns without a visible rectangle on the first line are skipped, as there is no
            // point in them a mouse could hit.
            const QRect cell = g->CellRect(c, 1);
            if (cell.isEmpty())
                continue;
            // A single and a double click are both sent, since either may be what opens an editor
            // in a grid.
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cell.center());
            QCoreApplication::processEvents();
            checkNoEditor(V, QStringLiteral("after a click on %1").arg(g->Column(c)->ColName), here);
            // checkNoEditor starts its fault with the place passed to it, here "after a click on
            // …", and this test relies on that wording. An editor that stays open would otherwise
            // be reported again for each further column. Faults found before the clicks begin
            // differently and do not stop the loop.
            if (!here.isEmpty() && here.last().startsWith(QStringLiteral("after a click")))
                break;
        }
    for (const QString &f : std::as_const(here))
        Faults << QStringLiteral("%1 view: %2").arg(Name, f);
}

} // namespace

// Each test function gets its own main window from init, fills in documents through their pages
// and saves them, then opens the saved document from the list and hands its view to checkView.
// Layout and amount faults are collected as texts and judged together at the end, while a step
// that later ones depend on stops the test through QVERIFY. Within a function the documents build
// on each other: goods must come in before they can go out, so the order of the blocks matters.
class TestViewFrames : public MainWindowTest
{
    Q_OBJECT

    template <class F> F *page(const QString &Caption, PageTable Table = PageTable::Business)
    {
        // The cast gives null when the page does not open or is of another class, so callers
        // verify the result before using it.
        auto *f = qobject_cast<F *>(w->OpenPage(Table, Caption));
        QCoreApplication::processEvents();
        return f;
    }

    // A goods line as the pick list hands it over, quantity and price typed.
    static void addLine(TDocFrameForm *F, int Row, const TGoods &G, const QString &Qty, const QString &Price)
    {
        // AddGoodsLine is given no row, so the row is focused first. Quantity and price are
        // written after it, so that nothing it fills in can replace them. CalcLine then works from
        // the focused column, which is why the focus moves to YDJ, and Totals comes last because
        // it needs the line calculated.
        TQorExGrid *g = F->QorExGrid1;
        g->FocusCell(1, Row);
        F->AddGoodsLine(G);
        g->SetCell(QStringLiteral("SL"), Row, Qty);
        g->SetCell(QStringLiteral("YDJ"), Row, Price);
        g->FocusCell(g->IndexOfColName(QStringLiteral("YDJ")), Row);
        g->CalcLine(g->Col(), false);
        F->Totals();
    }

    // 保存 clicked; the saved document's number.
    static QString save(TDocFrameForm *F)
    {
        QTest::mouseClick(F->SpeedButtonPOST, Qt::LeftButton);
        QCoreApplication::processEvents();
        // Takes everything after the first colon, so "单号:XS01" gives "XS01", and a label without a
        // colon gives an empty text. Nothing here tells whether saving worked; callers do that by
        // checking the number's two-letter prefix and print the dialogs seen when it does not
        // match.
        return F->LabelDJH->text().section(QLatin1Char(':'), 1);
    }

    // The clerk clicks a cell of the list's row of a document, the list scrolled to show it.
    static bool clickListCell(TQorExGrid *G, const QString &No, const QString &Col)
    {
        // Lines count from 1, so 0 can stand for "not found". The loop condition ends the search
        // at the first line with this number.
        int row = 0;
        for (int r = 1; r <= G->LineCount && !row; ++r)
            if (G->GetCell(QStringLiteral("DJID"), r) == No)
                row = r;
        const int c = G->IndexOfColName(Col);
        if (row == 0 || c < 0)
            return false;
        // The right end is tried first, then the left. The rectangle is asked for again after each
        // move, because scrolling changes it and an old one would send the click to another
        // column.
        G->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        QCoreApplication::processEvents();
        QRect cell = G->CellRect(c, row);
        if (cell.isEmpty()) {
            G->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
            QCoreApplication::processEvents();
            cell = G->CellRect(c, row);
        }
        if (cell.isEmpty())
            return false;
        QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, cell.center());
        QCoreApplication::processEvents();
        // True means that the click was sent, not that it opened anything. Callers check the
        // outcome themselves.
        return true;
    }

    // The document's list page, then its view by a click on 明细; the list is checked on the way.
    TDocViewFrame *openView(TDocFrameForm *F, const QString &No, const QString &Name, QStringList &Faults)
    {
        // The list's amounts are checked between the two clicks, while the list page is in front.
        // Null comes back when the document's row or its MX cell cannot be clicked.
        QTest::mouseClick(F->bsSkinSpeedButtonHost, Qt::LeftButton);
        QCoreApplication::processEvents();
        checkAmounts(F->QorExGrid2, Name + QStringLiteral(" list"), Faults);
        if (!clickListCell(F->QorExGrid2, No, QStringLiteral("MX")))
            return nullptr;
        return F->ViewFrame;
    }

    // Reverses the saved document from its list page, as a supervisor would allow it.
    void reverseFromList(TDocFrameForm *F, const QString &No)
    {
        QTest::mouseClick(F->bsSkinSpeedButtonHost, Qt::LeftButton);
        QCoreApplication::processEvents();
        // The hook answers in place of the supervisor's dialog. The guard after it empties the
        // hook on every way out, including a failed QVERIFY, which returns from the function at
        // once; otherwise later reversals in this process would be approved unasked.
        DataForm->SupervisorAuthorize = [](const QString &) { return TSupervisorAnswer{true, 1, "系统管理员"}; };
        auto restore = qScopeGuard([] { DataForm->SupervisorAuthorize = {}; });
        // A separate collector, so the success message looked for below must come from this
        // reversal and not from an earlier dialog of the test.
        OkToAll d;
        // A failed QVERIFY here leaves just this helper, and the calling test runs on. That is why
        // callers also verify Reversed on the view they open next.
        QVERIFY(clickListCell(F->QorExGrid2, No, QStringLiteral("HC")));
        QVERIFY2(d.seen.contains(QStringLiteral("单据红冲成功")), qPrintable(d.seen.join(',')));
    }

private slots:
    void init()
    {
        // The sales and purchase tests choose no warehouse, so a default is needed for their goods
        // to go to and come from. 1 is the id the stock test uses for 总店.
        QString error;
        QVERIFY2(openMainWindow(true, error, [] { DataForm->DefaultWarehouseId = 1; }), qPrintable(error));
    }

    void cleanup()
    {
        // The serial number form is a single shared instance that outlives a test. It is destroyed
        // before the window closes, so the next test does not meet the choices of the last one.
        TInputXLHDengForm::Destroy();
        closeMainWindow();
    }

    // Sales, purchase, both returns (the sales return reversed) and a price protection.
    void goodsDocumentViews()
    {
        // The purchase supplies the stock for the rest. Of its 8 earphones one is sold, one comes
        // back but that return is reversed, and one goes back to the supplier: 8 - 1 + 1 - 1 - 1 =
        // 6, enough for the five in the price protection. Raising a quantity in one block can
        // therefore break a later one.
        OkToAll d;
        QStringList faults;
        QString boughtNo;
        {
            auto *jh = page<TJHDForm>(QStringLiteral("进货单"));
            QVERIFY(jh);
            TradeEdits::TakeItem(jh->QorLabeledWLDW, QStringLiteral("深圳数码批发"), 20);
            TradeEdits::TakeItem(jh->QorLabeledYWY, QStringLiteral("王小明"), 3);
            addLine(jh, 1, earphones(), QStringLiteral("8"), QStringLiteral("120"));
            addLine(jh, 2, water(), QStringLiteral("100"), QStringLiteral("0.8"));
            // The lines come to 8 × 120 + 100 × 0.8 = 1040, so 539.5 stays owing and the view has
            // a paid amount and a balance to show. The single typed decimal matters: a view that
            // repeats the text as entered would fail the two-decimals check.
            jh->QorLabeledSSJE->setText(QStringLiteral("500.5"));
            boughtNo = save(jh);
            QVERIFY2(boughtNo.startsWith(QStringLiteral("JH")), qPrintable(boughtNo + d.seen.join(',')));
            TDocViewFrame *v = openView(jh, boughtNo, QStringLiteral("进货单"), faults);
            QVERIFY(v);
            checkView(v, QStringLiteral("进货单"), faults);
        }
        {
            auto *xs = page<TXSDForm>(QStringLiteral("销售单"));
            QVERIFY(xs);
            TradeEdits::TakeItem(xs->QorLabeledWLDW, QStringLiteral("晨光超市"), 10);
            TradeEdits::TakeItem(xs->QorLabeledYWY, QStringLiteral("李丽"), 4);
            addLine(xs, 1, earphones(), QStringLiteral("1"), QStringLiteral("150.5"));
            addLine(xs, 2, water(), QStringLiteral("10"), QStringLiteral("2"));
            // Paid in full: 150.5 + 10 × 2 = 170.5.
            xs->QorLabeledSSJE->setText(QStringLiteral("170.5"));
            const QString no = save(xs);
            QVERIFY2(no.startsWith(QStringLiteral("XS")), qPrintable(no + d.seen.join(',')));
            TDocViewFrame *v = openView(xs, no, QStringLiteral("销售单"), faults);
            QVERIFY(v);
            checkView(v, QStringLiteral("销售单"), faults);
        }
        {
            auto *th = page<TXSTHDForm>(QStringLiteral("销售退货单"));
            QVERIFY(th);
            TradeEdits::TakeItem(th->QorLabeledWLDW, QStringLiteral("晨光超市"), 10);
            TradeEdits::TakeItem(th->QorLabeledYWY, QStringLiteral("李丽"), 4);
            addLine(th, 1, earphones(), QStringLiteral("1"), QStringLiteral("150.5"));
            th->QorLabeledSSJE->setText(QStringLiteral("150.5"));
            const QString no = save(th);
            QVERIFY2(no.startsWith(QStringLiteral("TH")), qPrintable(no + d.seen.join(',')));
            // Reversed before the view is opened, so the view is loaded from a document already in
            // that state, with its amounts as a reversal shows them.
            reverseFromList(th, no);
            TDocViewFrame *v = openView(th, no, QStringLiteral("销售退货单"), faults);
            QVERIFY(v);
            QVERIFY(v->Reversed);
            checkView(v, QStringLiteral("销售退货单"), faults);
        }
        {
            auto *fh = page<TJHTHDForm>(QStringLiteral("进货退货单"));
            QVERIFY(fh);
            TradeEdits::TakeItem(fh->QorLabeledWLDW, QStringLiteral("深圳数码批发"), 20);
            TradeEdits::TakeItem(fh->QorLabeledYWY, QStringLiteral("王小明"), 3);
            addLine(fh, 1, earphones(), QStringLiteral("1"), QStringLiteral("120"));
            fh->QorLabeledSSJE->setText(QStringLiteral("120"));
            const QString no = save(fh);
            QVERIFY2(no.startsWith(QStringLiteral("FH")), qPrintable(no + d.seen.join(',')));
            TDocViewFrame *v = openView(fh, no, QStringLiteral("进货退货单"), faults);
            QVERIFY(v);
            checkView(v, QStringLiteral("进货退货单"), faults);
        }
        {
            // five of the bought earphones protected from 120 down to 102: a difference of -90
            auto *jb = page<TJGBHDForm>(QStringLiteral("价保单"));
            QVERIFY(jb);
            TradeEdits::TakeItem(jb->QorLabeledYWY, QStringLiteral("王小明"), 3);
            // addLine does not fit here, because this document's new price is typed into DJ and
            // not YDJ.
            jb->QorExGrid1->FocusCell(1, 1);
            jb->AddGoodsLine(earphones());
            jb->QorExGrid1->SetCell(QStringLiteral("SL"), 1, QStringLiteral("5"));
            jb->QorExGrid1->SetCell(QStringLiteral("DJ"), 1, QStringLiteral("102"));
            // The supplier is taken after the goods. Once both are known, the third grid must
            // offer the purchase saved in the first block as its first line, and the check below
            // makes sure the protection is tied to that document before it is saved.
            TradeEdits::TakeItem(jb->QorLabeledWLDW, QStringLiteral("深圳数码批发"), 20);
            QCOMPARE(jb->QorExGrid3->GetCell(QStringLiteral("DJID"), 1), boughtNo);
            const QString no = save(jb);
            QVERIFY2(no.startsWith(QStringLiteral("JB")), qPrintable(no + d.seen.join(',')));
            TDocViewFrame *v = openView(jb, no, QStringLiteral("价保单"), faults);
            QVERIFY(v);
            QCOMPARE(v->QorExGrid1->GetCell(QStringLiteral("DJID"), 1), boughtNo);
            checkView(v, QStringLiteral("价保单"), faults);
            // the difference, what the view is opened for, shows without scrolling
            const TQorExGrid *g = v->QorExGrid1;
            // Adds up the columns from 0 through CE, using the same width rule as checkView. No
            // extra pixel is allowed this time, so CE has to end inside the viewport together with
            // its grid line.
            int right = 0;
            for (int c = 0; c <= g->IndexOfColName(QStringLiteral("CE")); ++c)
                right += g->ColWidths(c) > 0 ? g->ColWidths(c) + 1 : 0; // and its grid line
            if (right > g->viewport()->width())
                faults << QStringLiteral("价保单 view: the difference ends at %1 in a view %2 wide")
                              .arg(right)
                              .arg(g->viewport()->width());
        }
        // Each fault is printed before the one check that fails the test, so a single run shows
        // them all instead of stopping at the first. noquote keeps the texts free of added quotes
        // and escapes.
        for (const QString &f : std::as_const(faults))
            qInfo().noquote() << f;
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults").arg(faults.size())));
    }

    // A receipt of two lines (100 and 50.50), a payment and an expense.
    void cashDocumentViews()
    {
        OkToAll d;
        QStringList faults;
        // A null category means that the kind's first category will do. The number of amounts
        // decides how many lines are entered.
        struct Case {
            const char *caption;
            const char *kind;
            const char *category;
            const char *partner;
            int partnerId;
            QStringList amounts;
        };
        for (const Case &c : {Case{"收款单", "SK", "售后收款", "晨光超市", 10, {"100", "50.5"}},
                              Case{"付款单", "FK", nullptr, "深圳数码批发", 20, {"20"}},
                              Case{"费用单", "FY", "运费", "深圳数码批发", 20, {"30.5"}}}) {
            const QString caption = QString::fromUtf8(c.caption);
            auto *f = page<TCashDocForm>(caption);
            QVERIFY2(f, c.caption);
            // Category ids are looked up in the database, not written down here. A named category
            // is searched together with its kind, so an equal name under another kind is not
            // taken; without a name the lowest id of the kind is used.
            const QString lb = c.category
                                   ? one(QStringLiteral("SELECT ID FROM ML_XJYHLB WHERE MC='%1' AND LX='%2'")
                                             .arg(QString::fromUtf8(c.category), QString::fromLatin1(c.kind)))
                                   : one(QStringLiteral("SELECT TOP 1 ID FROM ML_XJYHLB WHERE LX='%1' ORDER BY ID")
                                             .arg(QString::fromLatin1(c.kind)));
            // The name is read back by id because the payment case does not know it. If no
            // category was found, the empty id turns into 0 here and the check that follows stops
            // the test.
            const QString lbName = one(QStringLiteral("SELECT MC FROM ML_XJYHLB WHERE ID=%1").arg(lb.toInt()));
            QVERIFY2(!lb.isEmpty(), c.caption);
            TradeEdits::TakeItem(f->QorLabeledWLDW, QString::fromUtf8(c.partner), c.partnerId);
            TradeEdits::TakeItem(f->QorLabeledYWY, QStringLiteral("王小明"), 3);
            TQorExGrid *g = f->QorExGrid1;
            for (int r = 1; r <= c.amounts.size(); ++r) {
                g->FocusCell(1, r);
                f->PickCategory(lb.toInt(), lbName);
                f->PickAccount(f->C.AccountName, f->C.AccountId, 1, QStringLiteral("现金"));
                // The amount goes into the kind's own amount column and into JE, as far as the
                // grid has them; the page's C record tells which column that is. Skipping absent
                // columns lets one loop serve the three kinds.
                for (const QString &col : {f->C.AmountColumn, QStringLiteral("JE")}) {
                    if (g->IndexOfColName(col) < 0)
                        continue;
                    // Lines count from 1 and the amounts from 0. The grid's change handler is then
                    // called by hand, if there is one, because the value was written from code and
                    // whatever the page derives from it must be brought up to date before saving.
                    g->SetCell(col, r, c.amounts[r - 1]);
                    if (g->CellValueChange)
                        g->CellValueChange(g, g->IndexOfColName(col), r);
                }
            }
            const QString no = save(f);
            QVERIFY2(no.startsWith(QString::fromLatin1(c.kind)), qPrintable(no + d.seen.join(',')));
            TDocViewFrame *v = openView(f, no, caption, faults);
            QVERIFY2(v, c.caption);
            checkView(v, caption, faults);
            // the account chosen for each line shows in the view
            for (int r = 1; r <= c.amounts.size(); ++r)
                if (v->QorExGrid1->GetCell(f->C.AccountName, r) != QStringLiteral("现金"))
                    faults << QStringLiteral("%1 view: the account of line %2 reads \"%3\"")
                                  .arg(caption)
                                  .arg(r)
                                  .arg(v->QorExGrid1->GetCell(f->C.AccountName, r));
        }
        for (const QString &f : std::as_const(faults))
            qInfo().noquote() << f;
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults").arg(faults.size())));
    }

    // An overflow at 总店, a transfer from there to 西城分店, a loss there (reversed) and an assembly.
    void stockDocumentViews()
    {
        // The quantities follow from each other: the overflow puts 10 earphones into 总店, the
        // transfer moves 4 of them to 西城分店, the loss takes one of those 4, and one of the 6 left
        // in 总店 is taken apart at the end.
        OkToAll d;
        QStringList faults;
        {
            auto *by = page<TBYDForm>(QStringLiteral("报溢单"));
            QVERIFY(by);
            TradeEdits::TakeItem(by->QorLabeledWLDW, QStringLiteral("总店"), 1);
            TradeEdits::TakeItem(by->QorLabeledYWY, QStringLiteral("王小明"), 3);
            by->QorExGrid1->FocusCell(1, 1);
            by->PickGoods(earphones());
            // Unlike the goods documents, these lines are filled through PickGoods and typeCell,
            // with no CalcLine or Totals call from the test before saving.
            typeCell(by->QorExGrid1, QStringLiteral("SL"), 1, QStringLiteral("10"));
            by->QorExGrid1->FocusCell(1, 2);
            by->PickGoods(water());
            typeCell(by->QorExGrid1, QStringLiteral("SL"), 2, QStringLiteral("5"));
            const QString no = save(by);
            QVERIFY2(no.startsWith(QStringLiteral("BY")), qPrintable(no + d.seen.join(',')));
            TDocViewFrame *v = openView(by, no, QStringLiteral("报溢单"), faults);
            QVERIFY(v);
            checkView(v, QStringLiteral("报溢单"), faults);
        }
        {
            auto *db = page<TDBDForm>(QStringLiteral("调拨单"));
            QVERIFY(db);
            // Here QorDCCK holds the warehouse the goods leave and QorLabeledWLDW the one they go
            // to. In the overflow and loss blocks the latter is the document's single warehouse,
            // so the two must not be swapped.
            TradeEdits::TakeItem(db->QorDCCK, QStringLiteral("总店"), 1);
            TradeEdits::TakeItem(db->QorLabeledWLDW, QStringLiteral("西城分店"), 2);
            TradeEdits::TakeItem(db->QorLabeledYWY, QStringLiteral("王小明"), 3);
            db->QorExGrid1->FocusCell(1, 1);
            db->PickGoods(earphones());
            typeCell(db->QorExGrid1, QStringLiteral("SL"), 1, QStringLiteral("4"));
            const QString no = save(db);
            QVERIFY2(no.startsWith(QStringLiteral("DB")), qPrintable(no + d.seen.join(',')));
            TDocViewFrame *v = openView(db, no, QStringLiteral("调拨单"), faults);
            QVERIFY(v);
            checkView(v, QStringLiteral("调拨单"), faults);
        }
        {
            auto *bs = page<TBSDForm>(QStringLiteral("报损单"));
            QVERIFY(bs);
            TradeEdits::TakeItem(bs->QorLabeledWLDW, QStringLiteral("西城分店"), 2);
            TradeEdits::TakeItem(bs->QorLabeledYWY, QStringLiteral("王小明"), 3);
            bs->QorExGrid1->FocusCell(1, 1);
            bs->PickGoods(earphones());
            typeCell(bs->QorExGrid1, QStringLiteral("SL"), 1, QStringLiteral("1"));
            typeCell(bs->QorExGrid1, QStringLiteral("ZRR"), 1, QStringLiteral("李丽"));
            const QString no = save(bs);
            QVERIFY2(no.startsWith(QStringLiteral("BS")), qPrintable(no + d.seen.join(',')));
            // The loss is undone before its view is opened, as with the sales return, to cover a
            // reversed stock document too.
            reverseFromList(bs, no);
            TDocViewFrame *v = openView(bs, no, QStringLiteral("报损单"), faults);
            QVERIFY(v);
            QVERIFY(v->Reversed);
            checkView(v, QStringLiteral("报损单"), faults);
        }
        {
            // an earphone taken apart into sixty bottles of water at the same cost
            auto *cz = page<TCZDForm>(QStringLiteral("拆装单"));
            QVERIFY(cz);
            TradeEdits::TakeItem(cz->QorDCCK, QStringLiteral("总店"), 1);
            TradeEdits::TakeItem(cz->QorLabeledWLDW, QStringLiteral("总店"), 1);
            TradeEdits::TakeItem(cz->QorLabeledYWY, QStringLiteral("王小明"), 3);
            cz->QorExGrid1->FocusCell(1, 1);
            cz->PickGoods(earphones());
            typeCell(cz->QorExGrid1, QStringLiteral("SL"), 1, QStringLiteral("1"));
            // This page has two grids to fill: QorExGrid1 takes what is used up and QorExGrid4
            // what is made, each with its own pick method.
            TQorExGrid *made = cz->QorExGrid4;
            made->FocusCell(1, 1);
            cz->PickGoodsAfter(water());
            typeCell(made, QStringLiteral("SL"), 1, QStringLiteral("60"));
            typeCell(made, QStringLiteral("YDJ"), 1, QStringLiteral("2"));
            // Sixty at 2 make 120. The line is calculated explicitly from the price, so its amount
            // is there when the document is saved.
            made->CalcLineByName(QStringLiteral("YDJ"));
            const QString no = save(cz);
            QVERIFY2(no.startsWith(QStringLiteral("ZC")), qPrintable(no + d.seen.join(',')));
            // This view has a second grid and a difference field that the common view class does
            // not offer, hence the cast. A null from openView stays null and is caught by the next
            // line.
            auto *v = qobject_cast<TCZDKJFrame *>(openView(cz, no, QStringLiteral("拆装单"), faults));
            QVERIFY(v);
            QCOMPARE(v->QorExGrid2->LineCount, 1);
            checkView(v, QStringLiteral("拆装单"), faults);
            // checkView tests the amounts of QorExGrid1 alone and picks header fields by caption,
            // so the second grid and the difference field are checked by name here.
            checkAmounts(v->QorExGrid2, QStringLiteral("拆装单 view: goods made"), faults);
            if (!twoDecimals(v->QorLabeledCE->text()))
                faults << QStringLiteral("拆装单 view: the difference shows \"%1\"").arg(v->QorLabeledCE->text());
        }
        for (const QString &f : std::as_const(faults))
            qInfo().noquote() << f;
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults").arg(faults.size())));
    }

    // A top-up of ten washes and a use of two for 张三, and an exchange of his points for water.
    void cardAndPointsDocumentViews()
    {
        OkToAll d;
        QStringList faults;
        s->shopRows(QStringLiteral("INSERT ML_FCXM(MC,DW,DJ) VALUES('洗车','次',10)"));
        // The database gives the new row its id, so it is read back. The record below repeats the
        // row's price and unit by hand; change them in both places.
        const int wash = one(QStringLiteral("SELECT ID FROM ML_FCXM WHERE MC='洗车'")).toInt();
        QVERIFY(wash > 0);
        TCardItemRec item;
        item.ID = wash;
        item.DJ = 10;
        item.DW = QStringLiteral("次");
        {
            auto *ck = page<TCKCZDForm>(QStringLiteral("持卡充值单"));
            QVERIFY(ck);
            ck->HolderPicked(QStringLiteral("张三"), 11);
            TradeEdits::TakeItem(ck->QorLabeledYWY, QStringLiteral("王小明"), 3);
            ck->QorExGrid1->FocusCell(1, 1);
            ck->SetItem(wash, &item, QStringLiteral("洗车"));
            typeCell(ck->QorExGrid1, QStringLiteral("SL"), 1, QStringLiteral("10"));
            // The typed 100.5 is deliberately not 10 × 10 = 100: it gives the view an amount with
            // one decimal to format, and a typed amount that differs from quantity times price.
            typeCell(ck->QorExGrid1, QStringLiteral("JE"), 1, QStringLiteral("100.5"));
            const QString no = save(ck);
            QVERIFY2(no.startsWith(QStringLiteral("CK")), qPrintable(no + d.seen.join(',')));
            TDocViewFrame *v = openView(ck, no, QStringLiteral("持卡充值单"), faults);
            QVERIFY(v);
            checkView(v, QStringLiteral("持卡充值单"), faults);
        }
        {
            auto *kx = page<TCKXFDForm>(QStringLiteral("消费单"));
            QVERIFY(kx);
            kx->HolderPicked(QStringLiteral("张三"), 11);
            TradeEdits::TakeItem(kx->QorLabeledYWY, QStringLiteral("王小明"), 3);
            kx->QorExGrid1->FocusCell(1, 1);
            kx->SetItem(wash, &item, QStringLiteral("洗车"));
            // Twelve washes set against the ten topped up above leave two over, and 2 × 10 is the
            // 20 entered as paid below. Changing the top-up or the price means changing these
            // figures too.
            typeCell(kx->QorExGrid1, QStringLiteral("SL"), 1, QStringLiteral("12"));
            kx->QorLabeledEditSSJE->setText(QStringLiteral("20"));
            const QString no = save(kx);
            QVERIFY2(no.startsWith(QStringLiteral("KX")), qPrintable(no + d.seen.join(',')));
            TDocViewFrame *v = openView(kx, no, QStringLiteral("消费单"), faults);
            QVERIFY(v);
            checkView(v, QStringLiteral("消费单"), faults);
        }
        {
            auto *jf = page<TJFDHDForm>(QStringLiteral("积分兑换单"));
            QVERIFY(jf);
            TradeEdits::TakeItem(jf->QorLabeledWLDW, QStringLiteral("张三"), 11);
            TradeEdits::TakeItem(jf->QorLabeledYWY, QStringLiteral("王小明"), 3);
            TQorExGrid *g = jf->QorExGrid1;
            g->FocusCell(2, 1);
            jf->AddGoodsLine(water());
            // The cells are filled one after another, with the line recalculated after each, as
            // when a clerk moves along it. The quantity comes last, so its calculation already
            // finds the price: 2 × 5.5 = 11.
            for (const auto &[col, text] : {std::pair{"JF", "100"}, std::pair{"YDJ", "5.5"}, std::pair{"SL", "2"}}) {
                g->FocusCell(g->IndexOfColName(QString::fromLatin1(col)), 1);
                typeCell(g, QString::fromLatin1(col), 1, QString::fromLatin1(text));
                g->CalcLine(g->ColIndexOfName(QString::fromLatin1(col)), true);
            }
            const QString no = save(jf);
            QVERIFY2(no.startsWith(QStringLiteral("JF")), qPrintable(no + d.seen.join(',')));
            TDocViewFrame *v = openView(jf, no, QStringLiteral("积分兑换单"), faults);
            QVERIFY(v);
            checkView(v, QStringLiteral("积分兑换单"), faults);
            // The test picks no way of payment, so 现金 has to come from the document itself.
            QCOMPARE(v->QorLabeledJSZHF->text(), QStringLiteral("现金"));
        }
        for (const QString &f : std::as_const(faults))
            qInfo().noquote() << f;
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults").arg(faults.size())));
    }

    // A phone sold with its serial number: 序列号报表 lists the serial's movements with their
    // document numbers whole, and opens the sale behind a movement.
    void serialReportOpensTheSale()
    {
        OkToAll d;
        // Flags() is shared by the whole program, so the settings are made before the bill's page
        // is opened and must not leak into other tests. The guard switches serial numbers off
        // again even when a check below ends the test early.
        Flags().SerialNumbersOn = true;
        Flags().LineAttrColumn = 1;
        Flags().LineAttrCaption = QStringLiteral("序列号");
        auto restore = qScopeGuard([] {
            Flags().SerialNumbersOn = false;
            Flags().LineAttrColumn = 0;
        });
        QStringList faults;
        auto *xs = page<TXSDForm>(QStringLiteral("销售单"));
        QVERIFY(xs);
        TradeEdits::TakeItem(xs->QorLabeledWLDW, QStringLiteral("晨光超市"), 10);
        TradeEdits::TakeItem(xs->QorLabeledYWY, QStringLiteral("李丽"), 4);
        xs->QorExGrid1->FocusCell(1, 1);
        xs->AddGoodsLine(phone());
        // The serial number is attached to a line that already exists, so this follows
        // AddGoodsLine. The form is then driven through its shared instance, and BitBtn1Click must
        // return true for the choice to count as accepted. Totals runs after that.
        EditLineAttrs(1, 10, xs->QorExGrid1, -1, QString(), 1);
        TInputXLHDengForm &attrs = TInputXLHDengForm::Instance();
        attrs.ChooseItem(1, 1, QStringLiteral("P60SN00002"));
        QVERIFY(attrs.BitBtn1Click());
        xs->Totals();
        // The amount due is copied rather than written out, so the sale is paid in full whatever
        // the phone's price is.
        xs->QorLabeledSSJE->setText(xs->QorLabeledYSJE->text());
        const QString no = save(xs);
        QVERIFY2(no.startsWith(QStringLiteral("XS")), qPrintable(no + d.seen.join(',')));

        auto *r = page<TXLHBBForm>(QStringLiteral("序列号报表"), PageTable::Reports);
        QVERIFY(r);
        // One serial number must give exactly one line, whose MX cell is clicked next to bring up
        // the movements page.
        r->ChooseSerial(QStringLiteral("P60SN00002"));
        QCOMPARE(r->QorExGrid1->LineCount, 1);
        const QRect serial = r->QorExGrid1->CellRect(r->QorExGrid1->IndexOfColName(QStringLiteral("MX")), 1);
        QTest::mouseClick(r->QorExGrid1->viewport(), Qt::LeftButton, {}, serial.center());
        QCoreApplication::processEvents();
        QCOMPARE(r->RzPageControl1->currentWidget(), r->MovesPage);
        // A list of its own, so the faults of the movements page can be given their prefix before
        // they join those of the document view.
        QStringList moves;
        CheckGridTexts(r->QorExGrid2, moves);
        // the chosen goods named above the movements leaves the window its size
        if (w->size() != QSize(890, 610))
            moves << QStringLiteral("the window grew to %1x%2").arg(w->width()).arg(w->height());
        // a click on a movement's number chooses the row, opens no editor
        QVERIFY(clickListCell(r->QorExGrid2, no, QStringLiteral("DJID")));
        // Still on the movements page: a click on the number must not act like one on MX, which
        // opens the document further down.
        QCOMPARE(r->RzPageControl1->currentWidget(), r->MovesPage);
        checkNoEditor(r->MovesPage, QStringLiteral("movements"), moves);
        grabNotBlank(w.get(), QStringLiteral("view_序列号报表_moves"));
        for (const QString &f : std::as_const(moves))
            faults << QStringLiteral("序列号报表 movements: %1").arg(f);
        // The same row as before, now through its MX cell. The report shows the sale in a frame on
        // its own tab, and since that is a document view like the others, checkView can judge it
        // unchanged.
        QVERIFY(clickListCell(r->QorExGrid2, no, QStringLiteral("MX")));
        QCOMPARE(r->RzPageControl1->currentWidget(), r->DocPage);
        QVERIFY(r->DocFrame);
        checkView(r->DocFrame, QStringLiteral("序列号报表_销售单"), faults);
        // the sold serial number whole in its column
        const TQorExGrid *g = r->DocFrame->QorExGrid1;
        const int qt = g->IndexOfColName(QStringLiteral("QT"));
        QVERIFY(g->Cells(qt, 1).startsWith(QStringLiteral("P60SN00002")));
        // The measured width must leave 4 pixels of the column free. The whole cell text is
        // measured, not just the serial number it starts with, so anything that follows the number
        // has to fit as well.
        if (g->fontMetrics().horizontalAdvance(g->Cells(qt, 1)) > g->ColWidths(qt) - 4)
            faults << QStringLiteral("序列号报表_销售单 view: \"%1\" cut in column QT").arg(g->Cells(qt, 1));
        for (const QString &f : std::as_const(faults))
            qInfo().noquote() << f;
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults").arg(faults.size())));
    }
};

// The test class is declared in this .cpp, so the moc output is included at the end, after the
// class it refers to. Without it the Q_OBJECT parts would be undefined and the program would not
// link.
QUELBO_TEST_MAIN(TestViewFrames)
#include "test_viewframes.moc"
