// A barcode scanned into a bill and the clerk's keys straight after it, at any gap: each key lands
// in the cell it would reach typed slowly, in order, and the bill stores what was typed. A save
// refused for a line's missing field points at that line.
#include "clock.h"
#include "demoshopsession.h"
#include "dialogs.h"
#include "docframe.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "testsupport.h"
#include "textfmt.h"
#include "tmscanmsg.h"
#include "tradeedits.h"
#include "tradetestutil.h"

#include "testmain.h"
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>

namespace {
const QStringList kCodes{QStringLiteral("6901234567890"), QStringLiteral("6901234567891"),
                         QStringLiteral("6902000000011"), QStringLiteral("6902000000028"),
                         QStringLiteral("6903000000017"), QStringLiteral("6903000000024")};

// A clerk's pause to look at the screen before the next code: every held key is out by then.
constexpr int kLook = 300;

void step(int Ms)
{
    Clock::advance(Ms);
    QCoreApplication::processEvents();
}

void press(int Key, int After)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(Key));
    step(After);
}

void press(QChar Char, int After)
{
    QTest::keyClick(QApplication::focusWidget(), Char.toLatin1());
    step(After);
}

// The scanner's keys 8 ms apart, its Enter last; nothing of the clock passes after the Enter.
void scan(const QString &Code)
{
    for (const QChar c : Code)
        press(c, 8);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
}
// A 进货单 shown and active, its supplier and salesman taken.
bool openPurchaseBill(TJHDForm &f)
{
    f.SetupLineColumns();
    f.resize(1280, 760);
    f.show();
    f.activateWindow();
    if (!QTest::qWaitForWindowActive(&f))
        return false;
    f.AttrKind = 0;
    TradeEdits::TakeItem(f.QorLabeledWLDW, QStringLiteral("深圳数码批发"), 20);
    TradeEdits::TakeItem(f.QorLabeledYWY, QStringLiteral("王小明"), 3);
    return true;
}
} // namespace

class TestScanTyping : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;

private slots:
    void initTestCase()
    {
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        useTypingSettings();
    }

    void cleanupTestCase() { s.reset(); }

    // 30 codes scanned into a 进货单, each followed by ← to the quantity, the quantity, Tab and the
    // price: the first key First ms after the scan's Enter, the others Next ms apart.
    void keysAfterAScanLandWhereTyped_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("next");
        for (int gap : {0, 20, 50, 100, 200}) {
            QTest::addRow("%d ms after, at that pace", gap) << gap << gap;
            QTest::addRow("%d ms after, then a person's pace", gap) << gap << kPersonKeyGap;
        }
        const quint32 seed = QRandomGenerator::global()->generate();
        const int gap = int(seed % 240);
        QTest::addRow("random %d ms after (seed %u)", gap, seed) << gap << int((seed >> 8) % 150);
    }
    void keysAfterAScanLandWhereTyped()
    {
        QFETCH(int, first);
        QFETCH(int, next);
        constexpr int kLines = 30;
        DialogScript dialogs;
        dialogs.always(QStringLiteral("本单有欠款"), Dialogs::IdOk);
        QStringList tips;
        SetTipObserver([&tips](const QString &text, const QString &) { tips << text; });
        auto unhookTips = qScopeGuard([] { SetTipObserver({}); });
        FakeClock clock(Clock::now());
        FormScanner scanner;
        TJHDForm f;
        QVERIFY(openPurchaseBill(f));
        TQorExGrid *g = f.QorExGrid1;
        clickGridCell(g, QStringLiteral("ZC_ID"), 1);
        if (QTest::currentTestFailed())
            return;
        step(kLook);

        const auto lineQty = [](int Line) { return QString::number(2 + (Line - 1) % 15); };
        const auto linePrice = [](int Line) { return QString::number(3 + Line / 100.0, 'f', 2); };
        QStringList typed;
        for (int line = 1; line <= kLines; ++line) {
            const QString code = kCodes[(line - 1) % kCodes.size()];
            scan(code);
            step(first);
            press(Qt::Key_Left, next);
            for (const QChar c : lineQty(line))
                press(c, next);
            press(Qt::Key_Tab, next);
            for (const QChar c : linePrice(line))
                press(c, next);
            step(kLook);
            step(kLook);
            // the line as it stands, for a failure
            QString at = QStringLiteral("line %1: ").arg(line);
            for (const char *c : {"ZC_ID", "ZC_MC", "GG", "DW", "SL", "YDJ"})
                at += QString::fromLatin1(c) + u'=' + g->GetCell(QString::fromLatin1(c), line) + u' ';
            at += QStringLiteral("at %1,%2").arg(g->Col()).arg(g->Row());
            QVERIFY2(g->Row() == line, qPrintable(at));
            QVERIFY2(g->GetCell(QStringLiteral("ZC_ID"), line) == code, qPrintable(at));
            QVERIFY2(g->GetCell(QStringLiteral("SL"), line) == lineQty(line), qPrintable(at));
            QVERIFY2(g->GetCell(QStringLiteral("YDJ"), line) == linePrice(line), qPrintable(at));
            typed << QStringLiteral("%1 %2 %3").arg(code, lineQty(line), linePrice(line));
        }
        QCOMPARE(scanner.Scanner.hasHeldKeys(), false);
        QVERIFY(g->IsRowBlank(kLines + 1));

        QTest::mouseClick(f.SpeedButtonPOST, Qt::LeftButton);
        step(kLook);
        QVERIFY2(f.LabelDJH->text().startsWith(QStringLiteral("单据编号:")),
                 qPrintable(tips.join(u'|') + QStringLiteral(" / ") + dialogs.seen().join(u'|')));
        QStringList stored;
        for (const QString &row :
             s->shopRows(QStringLiteral("SELECT ZC_ID,SL,DJ FROM ZC_SF WHERE DJID='%1' ORDER BY ID")
                             .arg(f.LabelDJH->text().mid(5)))) {
            const QStringList fields = row.split(u'\t');
            stored << QStringLiteral("%1 %2 %3")
                          .arg(fields.value(0), QString::number(fields.value(1).toDouble()),
                               TextFmt::moneyText(fields.value(2).toDouble()));
        }
        QCOMPARE(stored, typed);
    }

    // A code typed into a 销售单's code cell at a clerk's pace, its Enter still held by the scanner
    // test when the clerk clicks elsewhere 60 ms later: the Enter goes first, where it was typed,
    // and takes the goods into line 1 (from the open list, or as the typed code's look-up with the
    // list closed); a click into the lines then lands where it was aimed. A click on a header field
    // moves the focus before the Enter is given back, so the goods' price is asked while the
    // typed code's own look-up is queued: that look-up clears the list the pick was taken from.
    void enterHeldThenClick_data()
    {
        QTest::addColumn<bool>("listOpen");
        QTest::addColumn<QString>("target");
        for (bool open : {true, false})
            for (const char *t : {"SL 1", "ZC_ID 2", "ZC_MC 3", "WLDW", "POST"})
                QTest::addRow("%s, click %s", open ? "list open" : "list closed", t) << open << QString::fromLatin1(t);
    }
    void enterHeldThenClick()
    {
        QFETCH(bool, listOpen);
        QFETCH(QString, target);
        const QString code = QStringLiteral("6901234567891");
        DialogScript dialogs;
        dialogs.always(QStringLiteral("本单有欠款"), Dialogs::IdOk);
        FakeClock clock(Clock::now());
        FormScanner scanner;
        TXSDForm f;
        f.SetupLineColumns();
        f.resize(1280, 760);
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        f.AttrKind = 0;
        TQorExGrid *g = f.QorExGrid1;
        clickGridCell(g, QStringLiteral("ZC_ID"), 1);
        if (QTest::currentTestFailed())
            return;
        step(kLook);
        typeKeysAt(code, 150);
        QVERIFY2(g->ListCount() > 0 && g->ListBox()->isVisible(), "the typed code's list is open");
        if (!listOpen) {
            press(Qt::Key_Escape, 150);
            QVERIFY(!g->ListBox()->isVisible());
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY2(scanner.Scanner.hasHeldKeys(), "the Enter waits for the scanner test");
        step(60);
        if (target == QLatin1String("WLDW")) {
            QTest::mouseClick(f.QorLabeledWLDW, Qt::LeftButton);
        } else if (target == QLatin1String("POST")) {
            QTest::mouseClick(f.SpeedButtonPOST, Qt::LeftButton);
        } else {
            const QStringList cell = target.split(u' ');
            clickGridCell(g, cell[0], cell[1].toInt());
        }
        step(kLook);
        step(kLook);
        QCOMPARE(scanner.Scanner.hasHeldKeys(), false);
        QCOMPARE(g->GetCell(QStringLiteral("ZC_ID"), 1), code);
        QCOMPARE(g->GetCell(QStringLiteral("ZC_MC"), 1), QStringLiteral("蓝牙耳机"));
        QCOMPARE(g->GetCellInt(QStringLiteral("ML_ID"), 1), 11);
        QVERIFY(g->RowCount() < 100);
        if (target != QLatin1String("WLDW") && target != QLatin1String("POST")) {
            const QStringList cell = target.split(u' ');
            QCOMPARE(g->Row(), cell[1].toInt());
            QCOMPARE(g->Col(), g->IndexOfColName(cell[0]));
        }
    }

    // A bill whose second line was typed without its unit, saved while the clerk is on line 8: the
    // tip is at line 2's unit, and that cell is the one selected.
    void failedSaveSelectsTheLineThatFails()
    {
        DialogScript dialogs;
        dialogs.always(QStringLiteral("本单有欠款"), Dialogs::IdOk);
        QStringList tips;
        SetTipObserver([&tips](const QString &text, const QString &) { tips << text; });
        auto unhookTips = qScopeGuard([] { SetTipObserver({}); });
        FakeClock clock(Clock::now());
        TJHDForm f;
        QVERIFY(openPurchaseBill(f));
        TQorExGrid *g = f.QorExGrid1;
        for (int line = 1; line <= 8; ++line) {
            g->FocusCell(g->IndexOfColName(QStringLiteral("ZC_ID")), line);
            f.AddGoodsLine(earphones());
        }
        // line 2: goods of the clerk's own, named and sized but with no unit
        for (const char *col : {"PID", "ML_ID", "ZC_ID", "DW"})
            g->SetCell(QString::fromLatin1(col), 2, QString());
        g->SetCell(QStringLiteral("ZC_MC"), 2, QStringLiteral("69012345678902"));
        g->SetCell(QStringLiteral("GG"), 2, QStringLiteral("3.02"));
        clickGridCell(g, QStringLiteral("SL"), 8);
        QCOMPARE(g->Row(), 8);
        step(kLook);
        QTest::mouseClick(f.SpeedButtonPOST, Qt::LeftButton);
        step(kLook);
        QCOMPARE(tips.filter(QStringLiteral("请输入")), QStringList{QStringLiteral("请输入【单位】")});
        QVERIFY(!f.LabelDJH->text().startsWith(QStringLiteral("单据编号:")));
        QCOMPARE(g->Row(), 2);
        QCOMPARE(g->Col(), g->IndexOfColName(QStringLiteral("DW")));
    }
};

QUELBO_TEST_MAIN(TestScanTyping)
#include "test_scantyping.moc"
