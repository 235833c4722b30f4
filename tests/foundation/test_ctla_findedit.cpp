/*
 * Tests the find edit, a text field with a drop-down list of matches, by typing, choosing and
 * clicking in a small window. Picker plays the part of a form: a text change fills the list, a
 * choice writes the text and its id back to the edit, and each callback leaves a record that the
 * tests compare. Some list actions take effect only after the event loop has run, so those results
 * are awaited with QTRY macros. Other tests use a bare edit to check the list's geometry,
 * selection limits and item text.
 */
#include "controltestutil.h"
#include "qorfindedit.h"
#include "testsupport.h"

#include "testmain.h"
#include <QTest>

namespace {
// A list item's data block that counts its living instances, so a test can see when the edit
// releases what it was given. The counter is shared by all instances and must be back at 0 at the
// end of a test.
struct CountedBlock : TListItemBlock {
    static inline int alive = 0;
    explicit CountedBlock(qint32 id)
    {
        Id = id;
        ++alive;
    }
    ~CountedBlock() override { --alive; }
};

// A window with a find edit wired the way the business forms wire it.
struct Picker {
    QWidget host;
    // A child of host, which deletes it.
    TQorFindEdit *edit = nullptr;
    // One text for each callback, as "change:text:value" or "sele:item:value", so a single
    // comparison checks order and content together.
    QStringList events;
    QList<qint32> tags;
    int keyDownEnter = 0;

    Picker()
    {
        host.resize(400, 300);
        edit = new TQorFindEdit(&host);
        edit->setGeometry(60, 20, 150, 22);
        edit->SetPubParent(&host);
        edit->TextChange = [this](QObject *, const QString &text, qint32 val) {
            events << QStringLiteral("change:%1:%2").arg(text).arg(val);
            // SetTag reports even when the value stays the same, so without this test each typed
            // letter would add a 0 to tags.
            if (edit->Tag() != 0)
                edit->SetTag(0);
            // Emptied before the new look-up, or the matches of the previous text would stay in
            // the list. Blank text adds none, and the list stays empty.
            edit->ClearItems();
            if (!text.trimmed().isEmpty()) {
                edit->AddItemData(QStringLiteral("张三"), 11);
                edit->AddItemData(QStringLiteral("张四"), 12);
                edit->AddItemData(QStringLiteral("李五"), 13);
                edit->ShowList(false);
            }
        };
        edit->SeleItemEvent = [this](QObject *, const QString &item, qint32 val) {
            events << QStringLiteral("sele:%1:%2").arg(item).arg(val);
            // Without this, setText would run TextChange, which resets the tag and fills the list
            // again while the choice is being taken over.
            edit->SuppressChange = true;
            edit->setText(item);
            edit->SetTag(val);
            edit->SuppressChange = false;
            edit->setFocus();
            // Puts the cursor behind the text without selecting it, so further typing adds to the
            // name instead of replacing it.
            edit->end(false);
            edit->ClearItems();
        };
        edit->TagChange = [this](QObject *, qint32 t) { tags << t; };
        edit->OnKeyDown = [this](QObject *, int &key, Qt::KeyboardModifiers) {
            if (key == Qt::Key_Return)
                ++keyDownEnter;
        };
    }
    // Shows the window and gives the edit the focus. It returns false when the window does not
    // become active, and the key tests then stop at once.
    bool ready()
    {
        host.show();
        host.activateWindow();
        if (!QTest::qWaitForWindowActive(&host))
            return false;
        edit->setFocus();
        return edit->hasFocus();
    }
};
} // namespace

class TestCtlaFindEdit : public QObject
{
    Q_OBJECT
private slots:
    void keyboardFlow()
    {
        Picker p;
        QVERIFY(p.ready());
        QTest::keyClicks(p.edit, QStringLiteral("zh"));
        // One look-up for each key, with value 0 as nothing has been chosen yet.
        QCOMPARE(p.events, (QStringList{"change:z:0", "change:zh:0"}));
        QVERIFY(p.edit->ListVisible());
        QCOMPARE(p.edit->Count(), 3);
        QCOMPARE(p.edit->ListBox()->currentRow(), 0);
        // The list starts at the edit's bottom, 20 + 22 = 42, with its width. Three rows of 18 and
        // 4 for the frame make it 58 high.
        QCOMPARE(p.edit->ListBox()->geometry(), QRect(60, 42, 150, 3 * 18 + 4));
        QVERIFY(savedNotBlank(&p.host, "findedit_open"));

        QTest::keyClick(p.edit, Qt::Key_Down);
        // The row changes after the key event has returned, so the check is repeated while events
        // are processed.
        QTRY_COMPARE(p.edit->ListBox()->currentRow(), 1);
        QTest::keyClick(p.edit, Qt::Key_Return);
        QCOMPARE(p.keyDownEnter, 1); // the form's handler still sees the Enter
        // Two look-ups came from typing and the third entry is the choice. The setText in the
        // handler must not add a fourth.
        QTRY_COMPARE(p.events.size(), 3);
        QCOMPARE(p.events.last(), QStringLiteral("sele:张四:12"));
        QCOMPARE(p.edit->text(), QStringLiteral("张四"));
        QCOMPARE(p.edit->Tag(), 12);
        QCOMPARE(p.tags, QList<qint32>{12});
        QVERIFY(!p.edit->ListVisible());
        QCOMPARE(p.edit->Count(), 0);

        // Typing again resets the id before the new look-up.
        QTest::keyClick(p.edit, Qt::Key_Backspace);
        QCOMPARE(p.edit->Tag(), 0);
        QCOMPARE(p.tags, (QList<qint32>{12, 0}));

        // A tag other than 0 makes the handler's reset visible. The logs are emptied afterwards,
        // so that only the effects of ClearValue are left in them.
        p.edit->SetTag(7);
        p.events.clear();
        p.tags.clear();
        p.edit->ClearValue();
        QCOMPARE(p.edit->text(), QString());
        QCOMPARE(p.edit->Tag(), 0);
        QCOMPARE(p.events, QStringList{"change::0"});
        QCOMPARE(p.tags, (QList<qint32>{0, 0})); // the handler's reset, then ClearValue's own
        QVERIFY(savedNotBlank(p.edit, "findedit"));
    }

    void enterOnEmptyListOpensPicker()
    {
        Picker p;
        QVERIFY(p.ready());
        int clicks = 0;
        p.edit->ButtonClick = [&](QObject *s) {
            QCOMPARE(s, p.edit);
            ++clicks;
        };
        // With no items there is nothing to choose, so Enter acts as a press of the button, and
        // the form's key handler still gets the key.
        QTest::keyClick(p.edit, Qt::Key_Return);
        QCOMPARE(clicks, 1);
        QCOMPARE(p.keyDownEnter, 1);
    }

    void changeIsQuietWhenSuppressedReadOnlyOrDisabled()
    {
        Picker p;
        int onChange = 0;
        p.edit->OnChange = [&](QObject *) { ++onChange; };
        // Three ways to silence a change, tried in turn: the flag, a read-only edit and a disabled
        // one. In none of them may TextChange or OnChange run.
        p.edit->SuppressChange = true;
        p.edit->setText("a");
        p.edit->SuppressChange = false;
        p.edit->setReadOnly(true);
        p.edit->setText("b");
        p.edit->setReadOnly(false);
        p.edit->setEnabled(false);
        p.edit->setText("c");
        QVERIFY(p.events.isEmpty());
        QCOMPARE(onChange, 0);
        p.edit->setEnabled(true);
        p.edit->setText("d");
        QCOMPARE(p.events, QStringList{"change:d:0"});
        QCOMPARE(onChange, 1);
        // Setting the same tag twice is reported twice. The change to "d" added no entry, because
        // the tag was already 0 then.
        p.edit->SetTag(0);
        p.edit->SetTag(0);
        QCOMPARE(p.tags, (QList<qint32>{0, 0}));
    }

    void listHeightAndClipping_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("editTop");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("top");
        // The host is 100 high, the edit 22, and a list needs 18 a row plus 4. Three rows need 58,
        // start at 20 + 22 = 42 and end exactly at 100.
        QTest::newRow("three items") << 3 << 20 << 58 << 42;
        QTest::newRow("just fits") << 2 << 22 << 40 << 44;
        // no room below the edit: the whole list above it
        QTest::newRow("above, whole") << 3 << 70 << 58 << 12;
        // room for it on neither side: the side with more room, the list cut to the window
        QTest::newRow("above, cut to the window") << 4 << 60 << 60 << 0;
        // There are 40 pixels above the edit and 100 - 62 = 38 below it, so the list goes up and
        // is cut to 40.
        QTest::newRow("cut to the window above") << 10 << 40 << 40 << 0;
        // Moved up by 10, the edit has 30 above and 100 - 52 = 48 below, so the list opens
        // downwards from 52.
        QTest::newRow("cut to the window below") << 10 << 30 << 48 << 52;
        // The -1 marks a list that must not open at all, as it has no items.
        QTest::newRow("none") << 0 << 20 << -1 << -1;
    }
    void listHeightAndClipping()
    {
        QFETCH(int, items);
        QFETCH(int, editTop);
        QFETCH(int, height);
        QFETCH(int, top);
        QWidget host;
        host.resize(300, 100);
        TQorFindEdit edit(&host);
        edit.setGeometry(10, editTop, 120, 22);
        edit.SetPubParent(&host);
        edit.SetIsRightButton(true);
        for (int i = 0; i < items; ++i)
            edit.AddItemData(QStringLiteral("item %1").arg(i), i + 1);
        host.show();
        edit.ShowList(false);
        if (height < 0) {
            QVERIFY(!edit.ListVisible());
            return;
        }
        QVERIFY(edit.ListVisible());
        QCOMPARE(edit.ListBox()->height(), height);
        QCOMPARE(edit.ListBox()->width(), 120 + 22); // the right button's width joins
        QCOMPARE(edit.ListBox()->pos(), QPoint(10, top));
        // never over the edit, never past the window
        QVERIFY(host.rect().contains(edit.ListBox()->geometry()));
        QVERIFY(!edit.ListBox()->geometry().intersects(edit.geometry()));
    }

    void listOpensUnderAnEditInsideAPanel()
    {
        QWidget host;
        host.resize(400, 300);
        auto *panel = new QWidget(&host);
        panel->setGeometry(50, 60, 300, 100);
        TQorFindEdit edit(panel);
        edit.setGeometry(10, 5, 120, 22);
        edit.SetPubParent(&host);
        edit.AddItemData("x", 1);
        host.show();
        edit.ShowList(false);
        QCOMPARE(edit.ListBox()->parentWidget(), &host);
        // The position is in the host's coordinates: 50 + 10 = 60 across, and 60 + 5 + 22 = 87
        // down, just under the edit.
        QCOMPARE(edit.ListBox()->pos(), QPoint(60, 87));
        edit.move(20, 5); // moving the edit moves the list
        QCOMPARE(edit.ListBox()->pos(), QPoint(70, 87));
    }

    void selectionHelpers()
    {
        TQorFindEdit edit;
        // Items are parted by commas, and quotes keep the one with a space together. Reading them
        // back gives the same text, quotes included.
        edit.SetListBoxItems(QStringLiteral("苹果,\"red pear\",Plum"));
        QCOMPARE(edit.Count(), 3);
        QCOMPARE(edit.ListBoxItems(), QStringLiteral("苹果,\"red pear\",Plum"));
        // The search ignores case. A text that is not found selects row 0 and does not leave the
        // old row.
        edit.SelectItemText("PLUM");
        QCOMPARE(edit.ListBox()->currentRow(), 2);
        edit.SelectItemText("cherry");
        QCOMPARE(edit.ListBox()->currentRow(), 0);
        // The two ends are treated differently: an index past the last item changes nothing, while
        // a negative one selects row 0.
        edit.SetItemIndex(2);
        edit.SetItemIndex(9);
        QCOMPARE(edit.ListBox()->currentRow(), 2);
        edit.SetItemIndex(-5);
        QCOMPARE(edit.ListBox()->currentRow(), 0);
        // Both sides out of range give -1. With three items, 3 is the first index past the end.
        QCOMPARE(edit.ItemValue(-1), -1);
        QCOMPARE(edit.ItemValue(3), -1);
        edit.SetListBoxItems(QString());
        QCOMPARE(edit.Count(), 0);
        QVERIFY(!edit.ListVisible());
    }

    void separatorModeAndOwnedBlocks()
    {
        Picker p;
        QVERIFY(p.ready());
        // The items are added by hand here, so the look-up is switched off.
        p.edit->TextChange = nullptr;
        p.edit->HaveFenGeTiao = true;
        // The edit takes ownership with the unique_ptr. In this mode the entries with id -1 are
        // headings that cannot be chosen.
        p.edit->AddOwnedItem(QStringLiteral("—— 客户 ——"), std::make_unique<CountedBlock>(-1));
        p.edit->AddOwnedItem(QStringLiteral("张三"), std::make_unique<CountedBlock>(11));
        p.edit->AddOwnedItem(QStringLiteral("—— 供应商 ——"), std::make_unique<CountedBlock>(-1));
        p.edit->AddOwnedItem(QStringLiteral("李五"), std::make_unique<CountedBlock>(13));
        QCOMPARE(CountedBlock::alive, 4);
        p.edit->ShowList(false);
        QCOMPARE(p.edit->ListBox()->currentRow(), 1); // the first real item
        QTest::keyClick(p.edit, Qt::Key_Down);        // skips the separator
        QTRY_COMPARE(p.edit->ListBox()->currentRow(), 3);
        QTest::keyClick(p.edit, Qt::Key_Up);
        QTRY_COMPARE(p.edit->ListBox()->currentRow(), 1);
        QTest::keyClick(p.edit, Qt::Key_Up); // item 0 is a separator: stays
        // The row is expected to stay, so a QTRY check would pass before the key was handled. The
        // events are run first to give a wrong move the chance to happen.
        QCoreApplication::processEvents();
        QCOMPARE(p.edit->ListBox()->currentRow(), 1);
        QTest::keyClick(p.edit, Qt::Key_Return);
        QTRY_COMPARE(p.events, QStringList{"sele:张三:11"});
        QCOMPARE(CountedBlock::alive, 0); // the handler's ClearItems released them

        // Items without a block of their own can follow in the same list, and clearing them must
        // leave the count at 0.
        p.edit->AddItemData("plain", 5);
        p.edit->ClearItems();
        QCOMPARE(CountedBlock::alive, 0);
    }

    void mouseChoiceAndClicksOutside()
    {
        Picker p;
        QWidget *other = new QWidget(&p.host);
        other->setGeometry(250, 200, 100, 50);
        QVERIFY(p.ready());
        int outs = 0;
        p.edit->OnClickOut = [&](QObject *s) {
            QCOMPARE(s, p.edit);
            ++outs;
        };
        QTest::keyClicks(p.edit, "z");
        QVERIFY(p.edit->ListVisible());
        // A click on the edit itself is not outside, even while the list is open.
        QTest::mouseClick(p.edit, Qt::LeftButton);
        QCOMPARE(outs, 0);
        QTest::mouseClick(other, Qt::LeftButton);
        QCOMPARE(outs, 1);
        QTest::mouseClick(&p.host, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(outs, 2);
        // An item view takes its mouse events on the viewport, and visualItemRect is in the
        // viewport's coordinates.
        QWidget *vp = p.edit->ListBox()->viewport();
        const QRect third = p.edit->ListBox()->visualItemRect(p.edit->ListBox()->item(2));
        // Two clicks outside have not closed the list, as OnClickOut only counts them here, so an
        // item can still be chosen. That click is inside and adds nothing to outs.
        QTest::mouseClick(vp, Qt::LeftButton, {}, third.center());
        QCOMPARE(outs, 2);
        QCOMPARE(p.events.last(), QStringLiteral("sele:李五:13"));
        QVERIFY(!p.edit->ListVisible());
        // The hook goes away with the list.
        QVERIFY(!p.edit->ListBox()->MessageHookInstalled());
    }

    void borderColours()
    {
        TQorListBox list;
        list.resize(80, 60);
        list.AddItemData("a", 1);
        QVERIFY(savedNotBlank(&list, "listbox"));
        QImage img = list.grab().toImage();
        QCOMPARE(QColor(img.pixel(0, 0)), QColor(78, 160, 209));
        // Without the border the corner shows the white background. A grabbed image is a snapshot,
        // so it has to be taken again after the change.
        list.SetBorderIsDraw(false);
        img = list.grab().toImage();
        QCOMPARE(QColor(img.pixel(0, 0)), QColor(Qt::white));
        QCOMPARE(QColor(img.pixel(1, 1)), QColor(Qt::white));
    }
};

// The moc output follows the class it belongs to, because that class has no header of its own.
QUELBO_TEST_MAIN(TestCtlaFindEdit)
#include "test_ctla_findedit.moc"
