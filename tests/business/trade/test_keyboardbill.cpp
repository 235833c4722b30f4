// A bill made with the keyboard alone against the demo shop: every key goes to whatever has the
// focus at that moment, as a clerk's keys do. The pickers give the focus back where it was, Tab
// and Enter reach the code cell, and leaving the bill list puts the clerk back in a field.
#include "bandreport.h"
#include "cjglysqunit.h"
#include "clock.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "dialogs.h"
#include "docframe.h"
#include "gridrows.h"
#include "inplaceedit.h"
#include "pickers.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "rights.h"
#include "shareddialogs.h"
#include "stockdocform.h"
#include "testsupport.h"
#include "tradetestutil.h"

#include "testmain.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace PubVar;

// A key with nothing focused fails the test: a clerk's key would go nowhere.
#define KB_PRESS(...)                                                                                                  \
    do {                                                                                                               \
        QVERIFY2(keyTarget(), "no field has the focus");                                                               \
        pressKey(__VA_ARGS__);                                                                                         \
    } while (false)

class TestKeyboardBill : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    std::unique_ptr<QWidget> owner; // of the shared dialogs

    QString one(const QString &sql) { return s->shopRows(sql).value(0); }

    static QWidget *focused() { return QApplication::focusWidget(); }

    // Where the window system sends a key: to an open pop-up picker while one is open (it holds the
    // keyboard), else to the focused widget.
    static QWidget *keyTarget()
    {
        if (QWidget *p = QApplication::activePopupWidget())
            return p->focusWidget() ? p->focusWidget() : p;
        return focused();
    }

    static void pressKey(Qt::Key K, Qt::KeyboardModifiers M = Qt::NoModifier)
    {
        QTest::keyClick(keyTarget(), K, M);
        QCoreApplication::processEvents();
    }

    // Typed at a clerk's pace (the scanner's detector would take faster keys for a scan).
    static void typeText(const QString &Text)
    {
        for (const QChar c : Text) {
            QTest::keyClick(keyTarget(), c.toLatin1());
            Clock::advance(150);
            QCoreApplication::processEvents();
        }
    }

    // The look-up tasks run on the clock seam.
    static void settleTasks()
    {
        for (int i = 0; i < 3; ++i) {
            Clock::advance(60);
            QCoreApplication::processEvents();
        }
    }

    static QString focusName()
    {
        QWidget *f = focused();
        return f ? QString::fromLatin1(f->metaObject()->className()) + QLatin1Char(' ') + f->objectName()
                 : QStringLiteral("nothing");
    }

    static void showForm(TDocFrameForm &F)
    {
        F.SetupLineColumns();
        F.resize(1280, 760);
        F.show();
        F.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&F));
        F.AttrKind = 0;
    }

private slots:
    void initTestCase()
    {
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        useTypingSettings();
        owner = std::make_unique<QWidget>();
        CreateSharedDialogs(owner.get(), DataForm);
    }

    void cleanupTestCase()
    {
        DestroyPickers();
        owner.reset();
        s.reset();
    }

    // 销售单 from its first key to its reversal: the customer by typing and Enter, after an Enter
    // that found none opened the partner picker and Escape closed it again; the salesman the same
    // way, after Down opened the staff picker and Escape closed it; Tab on to the code cell, a code
    // looked up, price and quantity, alt+S, alt+P, the history list reached by shift+Tab, the bill
    // reversed from its 红冲 cell by arrow keys, alt+C back to the field the clerk left.
    void saleByKeyboardAlone()
    {
        DialogScript dialogs;
        dialogs.always("本单有欠款", Dialogs::IdOk);
        FakeClock clock(Clock::now());
        TXSDForm xs;
        showForm(xs);
        TSeleWldwForm &partners = TSeleWldwForm::Instance();
        TSeleYWYForm &staff = TSeleYWYForm::Instance();
        QCOMPARE(focused(), static_cast<QWidget *>(xs.QorLabeledWLDW));

        // Enter in the empty customer edit asks the picker; Escape: back in 客户, where the
        // name typed next goes
        KB_PRESS(Qt::Key_Return);
        QVERIFY(partners.isVisible());
        KB_PRESS(Qt::Key_Escape);
        QVERIFY(!partners.isVisible());
        QVERIFY2(focused() == xs.QorLabeledWLDW, qPrintable(focusName()));
        typeText("CGCS");
        settleTasks();
        QCOMPARE(xs.QorLabeledYWY->text(), QString());
        QVERIFY(xs.QorLabeledWLDW->ListVisible());
        KB_PRESS(Qt::Key_Return);
        settleTasks();
        QCOMPARE(xs.QorLabeledWLDW->Tag(), 10);
        QCOMPARE(xs.QorLabeledWLDW->text(), QString("晨光超市"));
        KB_PRESS(Qt::Key_Return);
        QVERIFY2(focused() == xs.QorLabeledYWY, qPrintable(focusName()));

        // Down in 业务 opens the staff picker; Escape gives 业务 its focus back
        KB_PRESS(Qt::Key_Down);
        QVERIFY(staff.isVisible());
        KB_PRESS(Qt::Key_Escape);
        QVERIFY(!staff.isVisible());
        QVERIFY2(focused() == xs.QorLabeledYWY, qPrintable(focusName()));
        typeText("LL");
        settleTasks();
        KB_PRESS(Qt::Key_Return);
        settleTasks();
        QCOMPARE(xs.QorLabeledYWY->Tag(), 4);

        // Tab past 配送 into the lines: the code cell of line 1, where a code is looked up
        KB_PRESS(Qt::Key_Tab);
        QVERIFY2(focused() == xs.QorLabeledSHR, qPrintable(focusName()));
        KB_PRESS(Qt::Key_Tab);
        TQorExGrid *g = xs.QorExGrid1;
        QVERIFY2(g->InplaceEditor() && focused() == g->InplaceEditor(), qPrintable(focusName()));
        QCOMPARE(g->Col(), g->IndexOfColName("ZC_ID"));
        QCOMPARE(g->Row(), 1);
        typeText("6901234567891");
        settleTasks();
        KB_PRESS(Qt::Key_Return);
        settleTasks();
        QCOMPARE(g->GetCell("ML_ID", 1), QString("11"));
        QCOMPARE(g->GetCell("ZC_MC", 1), QString("蓝牙耳机"));
        QCOMPARE(g->Col(), g->IndexOfColName("YDJ"));
        KB_PRESS(Qt::Key_A, Qt::ControlModifier);
        typeText("190");
        KB_PRESS(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(g->Col(), g->IndexOfColName("SL"));
        typeText("2");
        KB_PRESS(Qt::Key_Return);
        settleTasks();
        QCOMPARE(xs.QorLabeledYSJE->text(), QString("380.00"));

        // saved by its key
        KB_PRESS(Qt::Key_S, Qt::AltModifier);
        QTRY_VERIFY2(xs.LabelDJH->text().startsWith("单据编号:XS" + today()), qPrintable(dialogs.seen().join('|')));
        const QString no = xs.LabelDJH->text().mid(5);
        QCOMPARE(s->shopRows("SELECT ZC_ID,SL,DJ,JE FROM ZC_SF WHERE DJID='" + no + "' ORDER BY ID"),
                 QStringList{"6901234567891\t2\t190\t380"});
        QCOMPARE(one("SELECT RYAID,RYBID,JE,Enabled FROM DANJU WHERE DJID='" + no + "'"), QString("10\t4\t380\t1"));
        QCOMPARE(g->GetCell("ZC_MC", 1), QString("蓝牙耳机"));
        QCOMPARE(xs.bsSkinSpeedButtonCancel->text(), QString("新增(&C)"));
        QVERIFY2(focused() && xs.isAncestorOf(focused()), qPrintable(focusName()));

        // printed by its key
        TBandReport::PrintHook() = [](TBandReport *r) { r->PrintToFile(); };
        auto unhook = qScopeGuard([] { TBandReport::PrintHook() = nullptr; });
        QTemporaryDir folder;
        const QString pdf = folder.filePath("销售单.pdf");
        dialogs.expect("打印到文件", Dialogs::IdOk, pdf);
        QWidget *beforePrint = focused();
        KB_PRESS(Qt::Key_P, Qt::AltModifier);
        QTRY_VERIFY2(QFileInfo(pdf).size() > 0, qPrintable(dialogs.seen().join('|')));
        QCOMPARE(focused(), beforePrint);

        // the history list by Tab and Space from 客户; a field is left last on the entry page
        xs.QorLabeledWLDW->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 5 && focused() != xs.bsSkinSpeedButtonHost; ++i)
            KB_PRESS(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY2(focused() == xs.bsSkinSpeedButtonHost, qPrintable(focusName()));
        KB_PRESS(Qt::Key_Space);
        QCOMPARE(xs.RzPageControl1->currentIndex(), 1);
        TQorExGrid *list = xs.QorExGrid2;
        const int row = listRow(list, no);
        QVERIFY(row > 0);
        if (focused() != list)
            list->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 100 && list->Row() != row; ++i)
            KB_PRESS(list->Row() < row ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(list->Row(), row);

        // reversed from its 红冲 cell, reached by arrow keys; the supervisor answers by keys
        dialogs.expectForm("操作授权登录", [](QDialog *d) {
            auto *f = static_cast<TCJGLYSQForm *>(d);
            f->show();
            f->activateWindow();
            f->LabeledEdit1->setFocus();
            f->LabeledEdit1->clear();
            QTest::keyClicks(f->LabeledEdit1, "10001");
            QTest::keyClick(f->LabeledEdit1, Qt::Key_Return);
            QTest::keyClicks(f->LabeledEdit2, "123456");
            f->setResult(QDialog::Rejected);
            QTest::keyClick(f->LabeledEdit2, Qt::Key_Return);
            const int r = f->result();
            f->hide();
            return r;
        });
        dialogs.expect("确定要红冲单据吗【" + no + "】？", Dialogs::IdOk);
        dialogs.expect("单据红冲成功", Dialogs::IdOk);
        const int hc = list->IndexOfColName("HC");
        for (int i = 0; i < 20 && !dialogs.allUsed() && list->Col() < hc; ++i)
            KB_PRESS(Qt::Key_Right);
        QVERIFY2(dialogs.allUsed(), qPrintable(dialogs.seen().join('\n')));
        QCOMPARE(one("SELECT Enabled FROM DANJU WHERE DJID='" + no + "'"), QString("0"));
        QCOMPARE(list->GetCell("HC", row), QString("已红冲"));

        // alt+C: the entry page again, the focus in the field left last
        KB_PRESS(Qt::Key_C, Qt::AltModifier);
        QTRY_COMPARE(xs.RzPageControl1->currentIndex(), 0);
        QVERIFY2(focused() == xs.QorLabeledWLDW, qPrintable(focusName()));
    }

    // Every picker of the bill, opened by its key: Escape gives the focus back to the control
    // that asked, and a row chosen by keys (Right from the tree to the list, Down, Enter) goes
    // in with the focus back there; Enter then moves on rather than asking the picker again.
    void pickersGiveTheFocusBack_data()
    {
        QTest::addColumn<QString>("edit");
        for (const char *e : {"QorLabeledWLDW", "QorLabeledYWY", "QorLabeledSHR", "ZC_MC"})
            QTest::newRow(e) << QString::fromLatin1(e);
    }

    void pickersGiveTheFocusBack()
    {
        QFETCH(QString, edit);
        FakeClock clock(Clock::now());
        TXSDForm xs;
        showForm(xs);
        TQorExGrid *g = xs.QorExGrid1;
        QWidget *asker = nullptr;
        TPickerForm *picker = nullptr;
        Qt::Key opens = Qt::Key_Down;
        if (edit == "ZC_MC") {
            g->setFocus(Qt::TabFocusReason);
            KB_PRESS(Qt::Key_Tab); // from the code to the name
            QCOMPARE(g->Col(), g->IndexOfColName("ZC_MC"));
            asker = focused();
            QVERIFY(asker == g->InplaceEditor());
            picker = &TSeleSPForm::Instance();
            opens = Qt::Key_F2;
        } else {
            auto *e = xs.findChild<TQorFindEdit *>(edit);
            QVERIFY(e);
            e->setFocus(Qt::TabFocusReason);
            asker = e;
            picker = edit == "QorLabeledWLDW" ? static_cast<TPickerForm *>(&TSeleWldwForm::Instance())
                                              : &TSeleYWYForm::Instance();
        }
        KB_PRESS(opens);
        QVERIFY2(picker->isVisible(), qPrintable(edit));
        KB_PRESS(Qt::Key_Escape);
        QVERIFY(!picker->isVisible());
        QVERIFY2(focused() == asker, qPrintable(focusName()));

        KB_PRESS(opens);
        QVERIFY(picker->isVisible());
        KB_PRESS(Qt::Key_Right);
        QVERIFY2(keyTarget() == picker->QorExGrid1, qPrintable(edit));
        KB_PRESS(Qt::Key_Down);
        const int row = picker->QorExGrid1->Row();
        QVERIFY(row >= 1 && row <= picker->QorExGrid1->LineCount);
        const QString name = picker->QorExGrid1->GetCell(edit == "ZC_MC"            ? "MC"
                                                         : edit == "QorLabeledWLDW" ? "DWMC"
                                                                                    : "XM",
                                                         row);
        KB_PRESS(Qt::Key_Return);
        QVERIFY(!picker->isVisible());
        if (edit == "ZC_MC") {
            // the goods line filled, the clerk in its price
            QCOMPARE(g->GetCell("ZC_MC", 1), name);
            QCOMPARE(g->Col(), g->IndexOfColName("YDJ"));
            QVERIFY2(g->isAncestorOf(focused()) || focused() == g, qPrintable(focusName()));
            KB_PRESS(Qt::Key_A, Qt::ControlModifier);
            typeText("5");
            KB_PRESS(Qt::Key_Return);
            QCOMPARE(g->GetCell("YDJ", 1).toDouble(), 5.0);
            return;
        }
        auto *e = static_cast<TQorFindEdit *>(asker);
        QCOMPARE(e->text(), name);
        QVERIFY(e->Tag() != 0);
        QVERIFY2(focused() == asker, qPrintable(focusName()));
        KB_PRESS(Qt::Key_Return);
        QVERIFY(!picker->isVisible());
        if (edit == "QorLabeledWLDW")
            QVERIFY2(focused() == xs.QorLabeledYWY, qPrintable(focusName()));
        else
            QVERIFY2(focused() == g->InplaceEditor() && g->Col() == g->IndexOfColName("ZC_ID"),
                     qPrintable(focusName()));
    }

    // On every goods bill of the frame, stock documents too, Tab walks the header in the order
    // Enter does and the header's last field hands over to the code cell, by Enter as by Tab; a
    // code typed there and left with Tab is looked up; the history list left with alt+C gives
    // the focus back to the line the clerk was in.
    void everyBillReachesTheCodeCell_data()
    {
        QTest::addColumn<std::function<TDocFrameForm *()>>("make");
        QTest::addColumn<QStringList>("header");
        const QStringList bill{"QorLabeledWLDW", "QorLabeledYWY"};
        QTest::newRow("销售单") << std::function<TDocFrameForm *()>([] { return new TXSDForm; })
                                << (bill + QStringList{"QorLabeledSHR"});
        QTest::newRow("进货单") << std::function<TDocFrameForm *()>([] { return new TJHDForm; }) << bill;
        QTest::newRow("销售退货单") << std::function<TDocFrameForm *()>([] { return new TXSTHDForm; }) << bill;
        QTest::newRow("进货退货单") << std::function<TDocFrameForm *()>([] { return new TJHTHDForm; }) << bill;
        QTest::newRow("调拨单") << std::function<TDocFrameForm *()>([] { return new TDBDForm; })
                                << QStringList{"QorLabeledWLDW", "QorDCCK", "QorLabeledYWY", "QorLabeledSHR"};
        QTest::newRow("报损单") << std::function<TDocFrameForm *()>([] { return new TBSDForm; }) << bill;
    }

    void everyBillReachesTheCodeCell()
    {
        QFETCH(std::function<TDocFrameForm *()>, make);
        QFETCH(QStringList, header);
        FakeClock clock(Clock::now());
        std::unique_ptr<TDocFrameForm> f(make());
        showForm(*f);
        TQorExGrid *g = f->QorExGrid1;
        QStringList walked;
        f->QorLabeledWLDW->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 8 && focused() && !g->isAncestorOf(focused()); ++i) {
            walked << focused()->objectName();
            KB_PRESS(Qt::Key_Tab);
        }
        QCOMPARE(walked, header);
        QVERIFY2(focused() == g->InplaceEditor(), qPrintable(focusName()));
        QCOMPARE(g->Col(), g->IndexOfColName("ZC_ID"));

        auto *last = f->findChild<TQorFindEdit *>(header.last());
        // a person taken (Enter in an empty one asks its picker)
        TradeEdits::TakeItem(last, QStringLiteral("李丽"), 4);
        for (Qt::Key k : {Qt::Key_Tab, Qt::Key_Return}) {
            g->FocusCell(g->IndexOfColName("SL"), 1);
            last->setFocus(Qt::TabFocusReason);
            KB_PRESS(k);
            QVERIFY2(focused() == g->InplaceEditor(), qPrintable(focusName()));
            QCOMPARE(g->Col(), g->IndexOfColName("ZC_ID"));
        }
        typeText("6903000000024");
        settleTasks();
        KB_PRESS(Qt::Key_Tab);
        settleTasks();
        QCOMPARE(g->GetCell("ML_ID", 1), QString("15"));
        QVERIFY(!g->GetCell("ZC_MC", 1).isEmpty());

        // to the list and back with the keys: the clerk is in the lines again
        QVERIFY(g->isAncestorOf(focused()));
        f->bsSkinSpeedButtonHost->click();
        QCOMPARE(f->RzPageControl1->currentIndex(), 1);
        KB_PRESS(Qt::Key_C, Qt::AltModifier);
        QTRY_COMPARE(f->RzPageControl1->currentIndex(), 0);
        QVERIFY2(focused() && (focused() == g || g->isAncestorOf(focused())), qPrintable(focusName()));
    }
};

#undef KB_PRESS

QUELBO_TEST_MAIN(TestKeyboardBill)
#include "test_keyboardbill.moc"
