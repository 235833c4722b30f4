// The comment popup: made hidden and on top at its design size; typing lines grows the edit and
// the window by 16 pixels a line and names the line count and the caret line in the caption.
#include "talkcommentform.h"

#include "testmain.h"
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QTest>

namespace {
// Typed as a keyboard with an input method does it: one key event per character.
void typeText(QWidget *W, const QString &Text)
{
    for (const QChar c : Text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(W, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(W, &release);
    }
}
} // namespace

class TestTalkCommentForm : public QObject
{
    Q_OBJECT
private slots:
    void createdHidden();
    void growsWithLines();
    void showClearsKeepingIndent();
};

void TestTalkCommentForm::createdHidden()
{
    TTalkCommentForm f;
    QVERIFY(!f.isVisible());
    QCOMPARE(f.windowTitle(), QStringLiteral("发表评论"));
    QCOMPARE(f.size(), QSize(248, 32));
    QVERIFY(f.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(f.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(f.bsSkinSpeedButton1->text(), QStringLiteral("发表"));
    QCOMPARE(f.bsSkinRichEdit1->document()->begin().blockFormat().textIndent(), 3.0);
}

void TestTalkCommentForm::growsWithLines()
{
    TTalkCommentForm f;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QTextEdit *e = f.bsSkinRichEdit1;
    e->setFocus();
    typeText(e, QStringLiteral("一"));
    QCOMPARE(f.bsSkinPanel1->height(), 18);
    QCOMPARE(f.height(), 9 + 18 + 6);
    QCOMPARE(f.windowTitle(), QStringLiteral("1-0"));

    QTest::keyClick(e, Qt::Key_Return);
    typeText(e, QStringLiteral("二"));
    QTest::keyClick(e, Qt::Key_Return);
    typeText(e, QStringLiteral("三"));
    QCOMPARE(f.bsSkinPanel1->height(), 3 * 16 + 2);
    QCOMPARE(f.bsSkinRichEdit1->height(), f.bsSkinPanel1->contentsRect().height());
    QCOMPARE(f.height(), 9 + 50 + 6);
    QCOMPARE(f.windowTitle(), QStringLiteral("3-2"));

    // Back on the first line: still three lines tall, the caption follows the caret at the next change.
    e->moveCursor(QTextCursor::Start);
    QTest::keyClicks(e, QStringLiteral("x"));
    QCOMPARE(f.height(), 9 + 50 + 6);
    QCOMPARE(f.windowTitle(), QStringLiteral("3-0"));
}

void TestTalkCommentForm::showClearsKeepingIndent()
{
    TTalkCommentForm f;
    f.bsSkinRichEdit1->textCursor().insertText(QStringLiteral("旧的评论\n第二行"));
    QCOMPARE(f.height(), 9 + 34 + 6);
    f.show();
    QVERIFY(f.bsSkinRichEdit1->document()->isEmpty());
    QCOMPARE(f.bsSkinRichEdit1->document()->begin().blockFormat().textIndent(), 3.0);
    QCOMPARE(f.height(), 9 + 18 + 6);
    // The button has no action: pressing it changes nothing.
    typeText(f.bsSkinRichEdit1, QStringLiteral("好"));
    QTest::mouseClick(f.bsSkinSpeedButton1, Qt::LeftButton);
    QCOMPARE(f.bsSkinRichEdit1->toPlainText(), QStringLiteral("好"));
    QVERIFY(f.isVisible());
}

QUELBO_TEST_MAIN(TestTalkCommentForm)
#include "test_talkcommentform.moc"
