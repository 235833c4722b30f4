#include "talkfixture.h"
#include "testmain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

// The text of a conversation is selected and copied as in any messenger: Ctrl+A and Ctrl+C, or a
// drag with the mouse, put it on the clipboard; a click selects nothing.
class TestChatSelection : public QObject
{
    Q_OBJECT

    // 10001's window to 10002, shown, with two lines sent; null when the login failed.
    static TTalkForm *windowWithTwoLines(TalkFixture &f)
    {
        if (!f.started || !f.login(QStringLiteral("10001")))
            return nullptr;
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        for (const QString &line : {QStringLiteral("第一句话"), QStringLiteral("second line")}) {
            w->WebBrowser2->insertPlainText(line);
            QTest::keyClick(w->WebBrowser2, Qt::Key_Return);
        }
        QGuiApplication::clipboard()->clear();
        return QTest::qWaitForWindowExposed(w) ? w : nullptr;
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
        TTalkForm *w = windowWithTwoLines(f);
        QVERIFY(w);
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
        TTalkForm *w = windowWithTwoLines(f);
        QVERIFY(w);
        ChatPageView *view = w->WebBrowser1;
        QWidget *page = view->viewport();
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
        // A drag that stops on the first line's row takes that line and not the one below it.
        QString part;
        for (int y = 1; y < page->height() && !part.contains(QStringLiteral("第一句话")); y += 2) {
            QTest::mousePress(page, Qt::LeftButton, {}, QPoint(1, 1));
            QTest::mouseMove(page, QPoint(page->width() - 2, y));
            QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(page->width() - 2, y));
            part = view->SelectedText();
        }
        QVERIFY2(part.contains(QStringLiteral("第一句话")) && !part.contains(QStringLiteral("second")),
                 qPrintable(part));
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), part);
    }
};

QUELBO_TEST_MAIN(TestChatSelection)
#include "test_chatselection.moc"
