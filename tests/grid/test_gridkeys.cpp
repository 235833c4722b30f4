// Keyboard flows of the grid: Tab wrapping, Enter, money entry, column key filter, date cells,
// pick lists and check boxes.
#include "inplaceedit.h"
#include "stringexgrid.h"
#include "testsupport.h"

#include "testmain.h"
#include <QScreen>
#include <QTest>

namespace {
// A grid shown in a real window with the focus on it, because the key tests depend on where the
// focus is. The default 4 by 4 grid has one fixed row and one fixed column, so the data cells run
// from (1, 1) to (3, 3), and the tests start at (1, 1).
struct Fixture {
    TStringExGrid grid;
    explicit Fixture(int cols = 4, int rows = 4)
    {
        grid.SetColCount(cols);
        grid.SetRowCount(rows);
        grid.resize(500, 300);
        grid.show();
        grid.activateWindow();
        grid.setFocus();
        // A window that does not become active gives a warning and not a failure; the test goes
        // on.
        if (!QTest::qWaitForWindowActive(&grid))
            qWarning("grid window not active");
    }
    // Looked up again for every key, because the focus passes between the grid and its in-place
    // editor. With no focused widget the keys go to the grid.
    QWidget *target() { return QApplication::focusWidget() ? QApplication::focusWidget() : &grid; }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(target(), k, m); }
    void type(const QString &s)
    {
        // Sent one character at a time: the first may open the editor and take the focus there,
        // and the rest must then go to the editor and not to the grid.
        for (QChar ch : s)
            QTest::keyClicks(target(), QString(ch));
    }
};
} // namespace

// Each slot builds its own Fixture, so options, columns and focus start afresh. Cell arguments are
// column first, then row, as in Cells(1, 2) for column 1 of row 2.
class TestGridKeys : public QObject
{
    Q_OBJECT
private slots:
    void tabWrapsToNextRow()
    {
        Fixture f;
        f.grid.SetOptions(f.grid.Options() | goTabs);
        QCOMPARE(f.grid.Col(), 1);
        // Two Tabs go from column 1 to 3, the last one; the third wraps to column 1 of row 2.
        f.key(Qt::Key_Tab);
        f.key(Qt::Key_Tab);
        QCOMPARE(f.grid.Col(), 3);
        f.key(Qt::Key_Tab);
        QCOMPARE(f.grid.Col(), 1);
        QCOMPARE(f.grid.Row(), 2);
        // Shift+Tab goes back to the last column of the previous row.
        f.key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(f.grid.Col(), 3);
        QCOMPARE(f.grid.Row(), 1);
        // From the last cell back to the first data cell.
        f.grid.FocusCell(3, 3);
        f.key(Qt::Key_Tab);
        QCOMPARE(f.grid.Col(), 1);
        QCOMPARE(f.grid.Row(), 1);
        // A hidden column ends the row.
        f.grid.Column(3)->ColName = QStringLiteral("C3");
        // The column is found by its ColName, so the name has to be set first. With column 3
        // hidden, column 2 is the last in the row and Tab from it goes to row 2.
        f.grid.HideColumnByName(QStringLiteral("C3"));
        f.grid.FocusCell(2, 1);
        f.key(Qt::Key_Tab);
        QCOMPARE(f.grid.Col(), 1);
        QCOMPARE(f.grid.Row(), 2);
    }

    void tabFromEditorWritesAndMoves()
    {
        Fixture f;
        f.grid.SetOptions(f.grid.Options() | goTabs);
        // Typing opens the editor without Enter. The focus is then in the editor, so the Tab that
        // follows arrives there and must both store the text and move the grid on.
        f.type(QStringLiteral("ab"));
        QVERIFY(f.grid.InplaceEditor() && f.grid.InplaceEditor()->isVisible());
        f.key(Qt::Key_Tab);
        QCOMPARE(f.grid.Cells(1, 1), QStringLiteral("ab"));
        QCOMPARE(f.grid.Col(), 2);
    }

    void enterTogglesEditorWithoutAutoNext()
    {
        Fixture f;
        // With AutoNext left alone, Enter opens the editor and the next Enter closes it, and the
        // current cell does not change.
        f.key(Qt::Key_Return);
        QVERIFY(f.grid.EditorMode());
        QVERIFY(f.grid.InplaceEditor()->isVisible());
        f.type(QStringLiteral("xy"));
        QCOMPARE(f.grid.Cells(1, 1), QStringLiteral("xy")); // the cell follows the editor at once
        f.key(Qt::Key_Return);
        QVERIFY(!f.grid.EditorMode());
        QCOMPARE(f.grid.Col(), 1);
        QCOMPARE(f.grid.Row(), 1);
        QCOMPARE(f.grid.Cells(1, 1), QStringLiteral("xy"));
    }

    void enterWithAutoNext()
    {
        // Five columns and three rows give data columns 1 to 4 and data rows 1 and 2. With column
        // 2 read-only, Enter goes from 1 to 3, to 4, and then to column 1 of row 2.
        Fixture f(5, 3);
        f.grid.AutoNext = true;
        f.grid.Column(2)->SetReadOnly(true);
        f.key(Qt::Key_Return);
        QCOMPARE(f.grid.Col(), 3); // the read-only column is passed over
        f.key(Qt::Key_Return);
        QCOMPARE(f.grid.Col(), 4);
        f.key(Qt::Key_Return);
        QCOMPARE(f.grid.Col(), 1); // next row, first editable column
        QCOMPARE(f.grid.Row(), 2);
        // Last editable column of the last row: no move, the Enter toggles the editor.
        f.grid.FocusCell(4, 2);
        f.key(Qt::Key_Return);
        QCOMPARE(f.grid.Col(), 4);
        QCOMPARE(f.grid.Row(), 2);
        QVERIFY(f.grid.EditorMode());
    }

    void moneyEntry()
    {
        Fixture f;
        // The control type puts the editor into money mode, which keeps two decimals in the cell
        // after each key.
        f.grid.Column(1)->SetControlType(ctCurrency);
        f.key(Qt::Key_Return);
        QVERIFY(f.grid.InplaceEditor()->DrawCurrency());
        f.type(QStringLiteral("123"));
        QCOMPARE(f.grid.Cells(1, 1), QStringLiteral("123.00"));
        // The point moves the entry into the cents, where 4 and 5 replace the two zeros.
        f.type(QStringLiteral(".45"));
        QCOMPARE(f.grid.Cells(1, 1), QStringLiteral("123.45"));
        QCOMPARE(f.grid.InplaceEditor()->Money().caret(), 1);
        // Backspace takes out the 4, the 5 moves up and a 0 fills the end: 123.45 becomes 123.50,
        // and the caret goes from 1 to 2.
        f.key(Qt::Key_Backspace);
        QCOMPARE(f.grid.Cells(1, 1), QStringLiteral("123.50"));
        QCOMPARE(f.grid.InplaceEditor()->Money().caret(), 2);
        // Delete takes the 5 after the caret and the cents fill up with zeros again, giving
        // 123.00.
        f.key(Qt::Key_Delete);
        QCOMPARE(f.grid.Cells(1, 1), QStringLiteral("123.00"));
    }

    // A click on the cell the editor is in keeps the value whole (typing replaces it), the second
    // click too; F2 or a double click edit inside the value, and then a click moves the caret.
    // Text and money cells. Steps: "click" (the cell's middle), "click@start" (its left end),
    // "double", "F2", "type:<keys>".
    void clickOnTheEditedCell_data()
    {
        QTest::addColumn<bool>("money");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("cell");
        // The cell starts as 89 in every row. "80" as the result means the typed keys replaced the
        // value, while "890" means the 0 was added after it.
        QTest::newRow("text click") << false << QStringList{"click", "type:80"} << "80";
        QTest::newRow("text two clicks") << false << QStringList{"click", "click", "type:80"} << "80";
        QTest::newRow("text F2") << false << QStringList{"F2", "type:0"} << "890";
        // After F2 a click places the caret, so the 1 goes in front of 89.
        QTest::newRow("text F2, click at the start") << false << QStringList{"F2", "click@start", "type:1"} << "189";
        QTest::newRow("text double click") << false << QStringList{"double", "type:0"} << "890";
        QTest::newRow("text double click, click at the start")
            << false << QStringList{"double", "click@start", "type:1"} << "189";
        QTest::newRow("money click") << true << QStringList{"click", "type:80"} << "80.00";
        QTest::newRow("money two clicks") << true << QStringList{"click", "click", "type:80"} << "80.00";
        // In a money cell the 0 is added to the whole part, before the point: 89.00 becomes
        // 890.00.
        QTest::newRow("money F2") << true << QStringList{"F2", "type:0"} << "890.00";
        QTest::newRow("money double click") << true << QStringList{"double", "type:0"} << "890.00";
    }
    void clickOnTheEditedCell()
    {
        QFETCH(bool, money);
        QFETCH(QStringList, steps);
        QFETCH(QString, cell);
        Fixture f;
        // goAlwaysShowEditor keeps the editor on the current cell, so the first click already
        // lands in it; goTabs is needed for the Shift+Tab below.
        f.grid.SetOptions(f.grid.Options() | goAlwaysShowEditor | goEditing | goTabs);
        if (money)
            f.grid.Column(1)->SetControlType(ctCurrency);
        f.grid.SetCells(1, 1, money ? QStringLiteral("89.00") : QStringLiteral("89"));
        // The cell is left and entered again by key, so the editor loads the value just set and no
        // earlier click has played a part.
        f.grid.FocusCell(2, 1);
        f.key(Qt::Key_Backtab, Qt::ShiftModifier); // the cell reached from the keyboard
        TInplaceEdit *e = f.grid.InplaceEditor();
        QVERIFY(e && e->isVisible());
        QCOMPARE(f.grid.Col(), 1);
        // CellRect is in viewport coordinates, while the clicks are sent to the editor, so the
        // centre is mapped before use.
        const QRect rc = f.grid.CellRect(1, 1);
        // The steps run in order. Whatever matches none of the named steps is taken as "type:",
        // whose five characters are cut off to leave the keys.
        for (const QString &step : steps) {
            if (step == QLatin1String("click"))
                QTest::mouseClick(e, Qt::LeftButton, {}, e->mapFrom(f.grid.viewport(), rc.center()));
            else if (step == QLatin1String("click@start"))
                QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(1, e->height() / 2));
            else if (step == QLatin1String("double"))
                QTest::mouseDClick(e, Qt::LeftButton, {}, e->mapFrom(f.grid.viewport(), rc.center()));
            else if (step == QLatin1String("F2"))
                f.key(Qt::Key_F2);
            else
                f.type(step.mid(5));
        }
        QCOMPARE(f.grid.Cells(1, 1), cell);
    }

    void keyFilter_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // A refused key is dropped and the entry goes on: the second point is lost but the 3 after
        // it is kept, giving 1.23.
        QTest::newRow("price second point refused") << int(dpPrice) << 4 << "1.2.3"
                                                    << "1.23";
        // With no decimals the point itself is refused, so 1.5 is entered as 15.
        QTest::newRow("no decimals") << int(dpQuantity) << 0 << "1.5"
                                     << "15";
        QTest::newRow("second minus refused") << int(dpInteger) << 0 << "-1-2"
                                              << "-12";
        // Letters are raised to capitals and the # is refused.
        QTest::newRow("code upper-cased") << int(dpCode) << 0 << "abc#"
                                          << "ABC";
        QTest::newRow("comma refused") << int(dpDecimal) << 2 << "1,5"
                                       << "15";
    }
    void keyFilter()
    {
        QFETCH(int, type);
        QFETCH(int, decimals);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        Fixture f;
        TGridCol *c = f.grid.Column(1);
        // The order matters: the data type brings its own decimals, and the number of decimals is
        // checked against the width. So the type comes first, then the width, then the decimals of
        // the row.
        c->SetDataTypePro(TDataTypePro(type));
        c->SetDataWidth(15);
        c->SetDataDec(decimals);
        f.type(typed);
        QCOMPARE(f.grid.Cells(1, 1), expected);
    }

    void escRestoresLoadedText()
    {
        Fixture f;
        f.grid.SetCells(1, 1, QStringLiteral("old"));
        f.key(Qt::Key_Return);
        // The cell follows the editor with every key, so by the time of Escape "old" is gone from
        // the grid. Escape has to put back the text the editor loaded, and it leaves the editor
        // open.
        f.type(QStringLiteral("new"));
        QCOMPARE(f.grid.Cells(1, 1), QStringLiteral("new"));
        f.key(Qt::Key_Escape);
        QCOMPARE(f.grid.Cells(1, 1), QStringLiteral("old"));
        QVERIFY(f.grid.InplaceEditor()->isVisible());
    }

    void dateCellNormalisedOnLeave()
    {
        Fixture f;
        f.grid.Column(1)->SetDataTypePro(dpDate);
        f.grid.SetCells(1, 1, QStringLiteral("2024-1-5"));
        f.grid.SetCells(1, 2, QStringLiteral("abc"));
        // Down moves off row 1, which rewrites its date with two-digit month and day. The second
        // Down leaves row 2, where "abc" is no date and is cleared.
        f.key(Qt::Key_Down);
        QCOMPARE(f.grid.Cells(1, 1), QStringLiteral("2024-01-05"));
        f.key(Qt::Key_Down);
        QCOMPARE(f.grid.Cells(1, 2), QString());
    }

    void pickListSteps()
    {
        Fixture f;
        TGridCol *c = f.grid.Column(1);
        c->SetControlType(ctCombo);
        c->SetComboItems({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
        f.grid.SetCells(1, 1, QStringLiteral("丙"));
        f.key(Qt::Key_Return);
        TInplaceEdit *ed = f.grid.InplaceEditor();
        // Tells which kind of popup the cell has; the list itself is dropped later by DropDown().
        QCOMPARE(ed->ActivePopup(), TInplaceEdit::Popup::List);
        // With the list closed the arrows step through the items in the cell. The two ends differ:
        // Down on the last item wraps round, Up on the first does not.
        f.key(Qt::Key_Down); // last item: back to the first
        QCOMPARE(f.grid.Cells(1, 1), QStringLiteral("甲"));
        f.key(Qt::Key_Up); // first item stays
        QCOMPARE(f.grid.Cells(1, 1), QStringLiteral("甲"));
        ed->DropDown();
        QVERIFY(ed->PopupVisible());
        // List rows count from 0, so 1 is the second item. It reaches the cell when Enter takes it
        // and closes the list.
        ed->PickList()->setCurrentRow(1);
        f.key(Qt::Key_Return);
        QVERIFY(!ed->PopupVisible());
        QCOMPARE(f.grid.Cells(1, 1), QStringLiteral("乙"));
    }

    // A pick list or a calendar dropped from a cell near the foot of the screen (the cell's own
    // button, clicked) opens above the cell, whole on the screen.
    void dropDownNearTheFootStaysOnTheScreen_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("pick list") << int(ctCombo);
        QTest::newRow("calendar") << int(ctDate);
    }
    void dropDownNearTheFootStaysOnTheScreen()
    {
        QFETCH(int, type);
        Fixture f;
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        TGridCol *c = f.grid.Column(1);
        c->SetControlType(TControlType(type));
        // Twelve items make the list far taller than the ten pixels left below the cell.
        if (type == ctCombo) {
            QStringList items;
            for (int i = 0; i < 12; ++i)
                items << QStringLiteral("项目%1").arg(i);
            c->SetComboItems(items);
        } else {
            c->SetDataTypePro(dpDate);
        }
        f.grid.FocusCell(1, 3);
        // the window down so that the cell ends ten pixels above the foot of the screen
        const int cellFoot = f.grid.viewport()->mapTo(&f.grid, f.grid.CellRect(1, 3).bottomLeft()).y();
        // The window's top is set so that top plus cellFoot is the screen bottom less 10. With the
        // screen ending at 1079 and cellFoot at 100, the window goes to 969 and the cell ends at
        // 1069.
        f.grid.move(screen.left() + 40, screen.bottom() - 10 - cellFoot);
        QCoreApplication::processEvents(); // the window system's word on the move
        f.key(Qt::Key_Return);
        TInplaceEdit *ed = f.grid.InplaceEditor();
        QVERIFY(ed->isVisible() && ed->ButtonVisible());
        QTest::mouseClick(ed->Button(), Qt::LeftButton);
        QVERIFY(ed->PopupVisible());
        // The list and the calendar are different classes, so one side is cast to give the
        // conditional a common type.
        QWidget *popup = type == ctCombo ? static_cast<QWidget *>(ed->PickList()) : ed->Calendar();
        // The editor's corner is mapped to global coordinates to match the popup, whose frame
        // geometry is on the screen.
        const QRect cell(ed->mapToGlobal(QPoint(0, 0)), ed->size());
        const QRect at = popup->frameGeometry();
        QVERIFY2(screen.contains(at), qPrintable(QStringLiteral("at y %1, height %2; screen ends at %3")
                                                     .arg(at.y())
                                                     .arg(at.height())
                                                     .arg(screen.bottom())));
        // Being whole on the screen is not enough: the popup's last pixel row must lie above the
        // cell, so that it does not cover it.
        QVERIFY2(at.bottom() < cell.top(), qPrintable(QStringLiteral("popup %1..%2, cell %3..%4, window y %5")
                                                          .arg(at.top())
                                                          .arg(at.bottom())
                                                          .arg(cell.top())
                                                          .arg(cell.bottom())
                                                          .arg(f.grid.y())));
        // Escape goes straight to the editor, whatever has the focus, so that the popup does not
        // outlast the test.
        QTest::keyClick(ed, Qt::Key_Escape);
    }

    void checkBoxToggles()
    {
        Fixture f;
        TGridCol *c = f.grid.Column(1);
        c->SetControlType(ctCheck);
        // CheckValue is the text of a ticked box. With "True" the unticked box is stored as
        // "False".
        c->CheckValue = QStringLiteral("True");
        f.grid.SetCells(1, 1, QStringLiteral("True"));
        f.key(Qt::Key_Return);
        QVERIFY(f.grid.InplaceEditor()->CheckMode());
        f.key(Qt::Key_Space);
        QCOMPARE(f.grid.Cells(1, 1), QStringLiteral("False"));
        f.key(Qt::Key_Space);
        QCOMPARE(f.grid.Cells(1, 1), QStringLiteral("True"));
    }

    void fixedRowsChecks()
    {
        TStringExGrid g;
        try {
            // The calls must throw: if one returns, QFAIL ends the test. Here the refusal comes
            // from the limit of 0 or 1 fixed rows, and the old count of 1 is kept.
            g.SetFixedRows(2);
            QFAIL("no error");
        } catch (const EInvalidGridOperation &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("固定行数暂时只支持 0 或 1 ！"));
        }
        QCOMPARE(g.FixedRows(), 1);
        // Two rows in all make the other check speak first: 2 fixed rows are not fewer than 2
        // rows, so the message differs for the same call.
        g.SetRowCount(2);
        try {
            g.SetFixedRows(2);
            QFAIL("no error");
        } catch (const EInvalidGridOperation &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Fixed row count must be less than row count"));
        }
        // Shrinking to one row does not throw. The fixed rows drop to 0, which keeps their count
        // below the row count.
        g.SetRowCount(1);
        QCOMPARE(g.FixedRows(), 0);
    }
};

QUELBO_TEST_MAIN(TestGridKeys)
#include "test_gridkeys.moc"
