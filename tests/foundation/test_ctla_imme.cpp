/*
 * Drives two edit controls with synthetic keys, clicks and property changes, then checks their
 * text, icons, callbacks and painted pixels. The control tests hook lambdas into callback members,
 * act on the control or its inner editor, and compare what the lambdas recorded. Where icons,
 * popup list or focus matter, a host window is shown and made active first; the other tests work
 * on a control that is never shown. The PNG loaders are tested on their own, with in-memory
 * buffers and named resources.
 */
#include "controltestutil.h"
#include "immeedit.h"
#include "testsupport.h"
#include "thinkedit.h"

#include "testmain.h"
#include <QBuffer>
#include <QTest>

class TestCtlaImme : public QObject
{
    Q_OBJECT
private slots:
    void iconsFollowTheText()
    {
        QWidget host;
        host.resize(300, 80);
        TImmeEdit box(&host);
        box.setGeometry(10, 10, 200, 28);
        int deletes = 0, enters = 0;
        QStringList changes;
        // QCOMPARE returns only from the lambda, so after a wrong sender the counter stays at 0
        // and the later count check fails too.
        box.OnDeleteClick = [&](QObject *s) {
            QCOMPARE(s, &box);
            ++deletes;
        };
        box.OnEnterClick = [&](QObject *) { ++enters; };
        box.OnChenge = [&](QObject *) { changes << box.Text(); };
        host.show();
        host.activateWindow();
        // isVisible() is true only when the whole parent chain is shown, so the icon checks below
        // depend on the host being up.
        QVERIFY(QTest::qWaitForWindowActive(&host));
        box.SetFocusInner();
        QVERIFY(box.SearchImage->isVisible() && !box.ClearImage->isVisible());
        // Both icons occupy the same spot, so exactly one may be visible at a time.
        QCOMPARE(box.ClearImage->pos(), box.SearchImage->pos());
        QTest::keyClicks(box.InnerEdit, "ab");
        QVERIFY(!box.SearchImage->isVisible() && box.ClearImage->isVisible());
        QCOMPARE(changes, (QStringList{"a", "ab"}));
        QVERIFY(savedNotBlank(&box, "immeedit_text"));

        // Return reaches the Enter callback but leaves no character in the text.
        QTest::keyClick(box.InnerEdit, Qt::Key_Return);
        QCOMPARE(enters, 1);
        QCOMPARE(box.Text(), QStringLiteral("ab"));
        QTest::keyClick(box.InnerEdit, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(box.InnerEdit->selectedText(), QStringLiteral("ab"));

        // Clearing by icon empties the text, reports once and brings the search icon back; a click
        // on that icon then counts as Enter, taking enters from 1 to 2.
        QTest::mouseClick(box.ClearImage, Qt::LeftButton);
        QCOMPARE(box.Text(), QString());
        QCOMPARE(deletes, 1);
        QVERIFY(box.SearchImage->isVisible() && !box.ClearImage->isVisible());
        QTest::mouseClick(box.SearchImage, Qt::LeftButton);
        QCOMPARE(enters, 2);

        // With the delete button switched off, text no longer swaps the icons: "x" is present and
        // the search icon stays.
        box.SetIsHaveDelButton(false);
        box.SetText("x");
        QVERIFY(box.SearchImage->isVisible() && !box.ClearImage->isVisible());
    }

    void lineBreaksAreRemovedOnePairPerChange()
    {
        TImmeEdit box;
        int changes = 0;
        box.OnChenge = [&](QObject *) { ++changes; };
        // The first change is the raw text with two line breaks; removing each pair changes the
        // text again, so the callback runs 1 + 2 = 3 times.
        box.SetText(QStringLiteral("69\r\n01\r\n23"));
        QCOMPARE(box.Text(), QStringLiteral("690123"));
        QCOMPARE(changes, 3);
    }

    void keysPassedOn()
    {
        TImmeEdit box;
        QString pressed;
        QList<int> downs;
        box.OnKeyPress = [&](QObject *, QChar c) { pressed += c; };
        box.OnKeyDown = [&](QObject *, int &k, Qt::KeyboardModifiers) { downs << k; };
        QTest::keyClicks(box.InnerEdit, "q1");
        QTest::keyClick(box.InnerEdit, Qt::Key_Return);
        // Return arrives here as '\r', while the key-down callback gets key codes, so both lists
        // have three entries although the text holds two characters.
        QCOMPARE(pressed, QStringLiteral("q1\r"));
        QCOMPARE(downs, (QList<int>{Qt::Key_Q, Qt::Key_1, Qt::Key_Return}));
        QCOMPARE(box.Text(), QStringLiteral("q1"));
        // The case setting also converts text already present; together with the length limit,
        // "abcdef" is then cut and raised to "ABC".
        box.SetCharCase(ecUpperCase);
        QCOMPARE(box.Text(), QStringLiteral("Q1"));
        box.SetMaxLength(3);
        box.SetText("abcdef");
        QCOMPARE(box.Text(), QStringLiteral("ABC"));
    }

    void hintAndTint()
    {
        QWidget host;
        host.setAutoFillBackground(true);
        host.setPalette(QPalette(QColor(30, 60, 90)));
        host.resize(260, 60);
        TImmeEdit box(&host);
        box.setGeometry(10, 10, 220, 30);
        box.SetBorderColor(0x808080);
        // Taken while both text and hint are empty, this picture is the baseline that shows the
        // hint is really painted.
        const QImage empty = box.grab().toImage();
        box.SetHint(QStringLiteral("输入键字查找"));
        QVERIFY(savedNotBlank(&host, "immeedit_hint"));
        QVERIFY(box.grab().toImage() != empty);

        const QPoint mid(box.width() / 2, 3);
        // The blend value acts as a percentage of full alpha: 80 gives 255 * 80 / 100 = 204.
        box.SetBlendValue(0);
        QCOMPARE(qAlpha(box.BackImage.pixel(mid)), 0);
        box.SetBlendValue(100);
        QCOMPARE(qAlpha(box.BackImage.pixel(mid)), 255);
        box.SetBlendValue(80);
        QCOMPARE(qAlpha(box.BackImage.pixel(mid)), 204);
        box.SetFDJOrBJ(false);
        QVERIFY(savedNotBlank(&host, "immeedit_bj"));
    }

    void pngBitmaps()
    {
        // RGB32 carries no alpha, yet the loader must deliver ARGB32 with every pixel opaque.
        QImage opaque(4, 3, QImage::Format_RGB32);
        opaque.fill(QColor(10, 20, 30));
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadWrite);
        opaque.save(&buf, "PNG");
        QImage out;
        LoadPngResourceBitmap(&buf, out); // read from the start whatever the position
        QCOMPARE(out.size(), QSize(4, 3));
        QCOMPARE(out.format(), QImage::Format_ARGB32);
        QCOMPARE(out.pixel(2, 1), qRgba(10, 20, 30, 255));

        QByteArray junk("not a picture");
        QBuffer bad(&junk);
        bad.open(QIODevice::ReadOnly);
        LoadPngResourceBitmap(&bad, out);
        QCOMPARE(out.size(), QSize(4, 3)); // unchanged

        QImage cc;
        QVERIFY(LoadPngResource("CC", cc));
        QVERIFY(qAlpha(cc.pixel(0, 0)) == 0 && qAlpha(cc.pixel(7, 7)) == 255);
        QImage none;
        // An unknown name is reported by the return value, and the image stays null.
        QVERIFY(!LoadPngResource("NOPE", none));
        QVERIFY(none.isNull());
    }

    void thinkEditList()
    {
        QWidget host;
        host.resize(320, 240);
        TThinkEdit box(&host);
        box.setGeometry(20, 10, 200, 28);
        box.SetPubParent(&host);
        QStringList events;
        box.TextChange = [&](QObject *, const QString &t, qint32 v) {
            events << QStringLiteral("change:%1:%2").arg(t).arg(v);
            // The list is emptied on each change because adding appends; a second keystroke would
            // otherwise double the entries. The number given with each item comes back in the
            // selection event.
            box.ClearItems();
            box.AddItemData(QStringLiteral("会员卡"), 3);
            box.AddItemData(QStringLiteral("会员价"), 4);
            box.ShowList(false);
        };
        box.SeleItemEvent = [&](QObject *s, const QString &t, qint32 v) {
            QCOMPARE(s, &box);
            events << QStringLiteral("sele:%1:%2").arg(t).arg(v);
        };
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        box.SetFocusInner();
        QTest::keyClicks(box.InnerEdit, QStringLiteral("h"));
        QCOMPARE(events, QStringList{"change:h:0"});
        QVERIFY(box.ListVisible());
        // In host coordinates the list starts at the box's lower edge, 10 + 28 = 38, is one pixel
        // narrower than the box, and is 2 rows of 18 plus 4 = 40 high.
        QCOMPARE(box.ListBox()->geometry(), QRect(20, 38, 199, 2 * 18 + 4));
        QVERIFY(savedNotBlank(&host, "thinkedit_open"));
        const QRect second = box.ListBox()->visualItemRect(box.ListBox()->item(1));
        // visualItemRect() is relative to the viewport, so the click has to go there and not to
        // the list widget.
        QTest::mouseClick(box.ListBox()->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(events.last(), QStringLiteral("sele:会员价:4"));
        QVERIFY(box.ListVisible()); // a mouse choice leaves the list open
        QVERIFY(box.InnerEdit->hasFocus());
        // Focus stays in the editor, so arrow keys sent to it move the list's row, here from 1 to
        // 0. Return then selects that row, giving the first item with value 3.
        QTest::keyClick(box.InnerEdit, Qt::Key_Up);
        QTRY_COMPARE(box.ListBox()->currentRow(), 0);
        QTest::keyClick(box.InnerEdit, Qt::Key_Return);
        QTRY_COMPARE(events.last(), QStringLiteral("sele:会员卡:3"));
    }
};

QUELBO_TEST_MAIN(TestCtlaImme)
#include "test_ctla_imme.moc"
