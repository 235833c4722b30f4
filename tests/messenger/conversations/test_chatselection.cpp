#include "talkfixture.h"
#include "testmain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

// The text of a conversation is selected and copied as in any messenger: Ctrl+A and Ctrl+C, or a
// drag with the mouse, put it on the clipboard; a click selects nothing and still opens links.
class TestChatSelection : public QObject
{
    Q_OBJECT

    static TTalkForm *windowWithTwoLines(TalkFixture &f)
    {
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        for (const QString &line : {QStringLiteral("第一句话"), QStringLiteral("second line")}) {
            w->WebBrowser2->insertPlainText(line);
            QTest::keyClick(w->WebBrowser2, Qt::Key_Return);
        }
        return w;
    }

    // Both lines, in order, in what the clipboard holds.
    static bool holdsBoth(const QString &text)
    {
        const qsizetype first = text.indexOf(QStringLiteral("第一句话"));
        return first >= 0 && text.indexOf(QStringLiteral("second line")) > first;
    }

private slots:
    void ctrlAThenCtrlCCopiesTheConversation()
    {
        TalkFixture f;
        QVERIFY(f.started);
        QVERIFY(f.login(QStringLiteral("10001")));
        TTalkForm *w = windowWithTwoLines(f);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QGuiApplication::clipboard()->clear();
        ChatPageView *view = w->WebBrowser1;
        // Nothing selected: Ctrl+C leaves the clipboard as it was.
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY2(holdsBoth(copied), qPrintable(copied));
        // The sender's head line is part of the conversation's text too.
        QVERIFY2(copied.contains(QStringLiteral("店主")), qPrintable(copied));
        QVERIFY(!copied.contains(QChar::ObjectReplacementCharacter));
    }

    void aMouseDragSelectsWhatItCrosses()
    {
        TalkFixture f;
        QVERIFY(f.started);
        QVERIFY(f.login(QStringLiteral("10001")));
        TTalkForm *w = windowWithTwoLines(f);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        ChatPageView *view = w->WebBrowser1;
        QWidget *page = view->viewport();
        QGuiApplication::clipboard()->clear();
        // A click selects nothing.
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
        // A drag from the top left corner to the bottom right one takes every line between.
        QTest::mousePress(page, Qt::LeftButton, {}, QPoint(1, 1));
        QTest::mouseMove(page, QPoint(page->width() / 2, page->height() / 2));
        QTest::mouseMove(page, QPoint(page->width() - 2, page->height() - 2));
        QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(page->width() - 2, page->height() - 2));
        QVERIFY(holdsBoth(view->SelectedText()));
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY2(holdsBoth(copied), qPrintable(copied));
    }
};

QUELBO_TEST_MAIN(TestChatSelection)
#include "test_chatselection.moc"
