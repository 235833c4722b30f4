/*
 * Checks the chat's emoticons from the GIF files on disk, through the picker built from those
 * files and the token text that goes in and out of a QTextEdit, to the animator that plays them in
 * an editor. The cases run on one object and so share one TempRoot: what a case leaves on disk is
 * there for the next. The picker case empties the emoticon directory for itself, and the round
 * trip and animation cases call EnsureEmoticonFiles first to fill it again.
 */
#include "chatbody.h"
#include "facialunit.h"
#include "programdir.h"
#include "testmain.h"
#include "testsupport.h"
#include "urichedit.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QScrollBar>
#include <QTextEdit>

class TestEmoticons : public QObject
{
    Q_OBJECT
    TempRoot m_root;

private slots:
    void ownGifsAreReadable()
    {
        EnsureEmoticonFiles();
        for (int n : {0, 7, 99}) {
            QImageReader r(EmoticonPath(n));
            const QImage img = r.read();
            QVERIFY2(!img.isNull(), qPrintable(r.errorString()));
            QCOMPARE(img.size(), QSize(24, 24));
        }
        // Existing files are kept.
        QFile f(EmoticonPath(3));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("x");
        f.close();
        EnsureEmoticonFiles();
        // One byte is no GIF, so a size of 1 proves that the second call left the file alone.
        QCOMPARE(QFileInfo(EmoticonPath(3)).size(), 1);
    }

    void pickerLaysOutPresentFilesOnly()
    {
        const QString dir = ProgramDir::path(QStringLiteral("ZkFacial"));
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        // The gap between 1 and 5 matters: the third cell has to close up to the second one and
        // still carry number 5.
        for (int n : {0, 1, 5}) {
            QFile f(EmoticonPath(n));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(MakeEmoticonGif(n));
        }
        TFacialForm form;
        QCOMPARE(form.size(), QSize(313, 313));
        QCOMPARE(form.windowTitle(), QStringLiteral("选择表情"));
        QCOMPARE(form.Cells.size(), 3);
        // Cells stand 31 pixels apart, starting at 1: 1, 32, 63.
        QCOMPARE(form.Cells[0]->pos(), QPoint(1, 1));
        QCOMPARE(form.Cells[1]->pos(), QPoint(32, 1));
        QCOMPARE(form.Cells[2]->pos(), QPoint(63, 1));
        QCOMPARE(form.Cells[2]->Number, 5);
        QCOMPARE(form.Cells[2]->toolTip(), QStringLiteral("痛哭"));
        QCOMPARE(EmoticonName(95), QStringLiteral("帅哥"));
        QVERIFY(EmoticonName(96).isEmpty());

        int picked = -1;
        form.OnPick = [&picked](int n) { picked = n; };
        form.ShowAt(QPoint(10, 400), QRect(0, 0, 1000, 800));
        // The form sits above the given point, 400 - 313 = 87, and stays 2 pixels inside the left
        // edge.
        QCOMPARE(form.pos(), QPoint(2, 400 - 313));
        form.ShowAt(QPoint(990, 100), QRect(0, 0, 1000, 800));
        // Above y = 100 there is no room (100 - 313 is negative), so the top goes to the point
        // itself; x stops at 1000 - 313 - 2 = 685.
        QCOMPARE(form.pos(), QPoint(1000 - 313 - 2, 100));
        QTest::mouseClick(form.Cells[2], Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(picked, 5);
        QVERIFY(!form.isVisible());
        // A second pick without a new target does nothing.
        picked = -1;
        form.Pick(1);
        QCOMPARE(picked, -1);
    }

    void richTextRoundTrip()
    {
        EnsureEmoticonFiles();
        QTextEdit edit;
        TextToRichEdit(&edit, QStringLiteral("a|~b|13|10[|2712]"));
        QCOMPARE(edit.toPlainText(), QStringLiteral("a|b\n") + QChar::ObjectReplacementCharacter);
        // Each pair is number and position: a, |, b and the line break fill 0 to 3, so emoticon 12
        // stands at 4.
        QCOMPARE(ListRichObjects(&edit), (QList<QPair<int, int>>{{12, 4}}));
        QCOMPARE(RichEditToText(&edit), QStringLiteral("a|~b|13|10[|2712]"));

        // Unknown tokens stay text; typed "[|275]" is escaped and never an emoticon.
        TextToRichEdit(&edit, QStringLiteral("[|27100]x"));
        QVERIFY(ListRichObjects(&edit).isEmpty());
        edit.setPlainText(QStringLiteral("[|275]"));
        QCOMPARE(RichEditToText(&edit), QStringLiteral("[|~275]"));
        TextToRichEdit(&edit, RichEditToText(&edit));
        QCOMPARE(edit.toPlainText(), QStringLiteral("[|275]"));
        // Positions count from 1, which leaves 0 to mean not found.
        QCOMPARE(LastPosRev(QStringLiteral("ab"), QStringLiteral("abxab")), 4);
        QCOMPARE(LastPosRev(QStringLiteral("q"), QStringLiteral("abxab")), 0);
    }

    void editorAnimatesOnlyWhatIsInSight()
    {
        EnsureEmoticonFiles();
        QTextEdit edit;
        edit.resize(200, 80);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        for (int n = 0; n < 40; ++n) {
            InsertGifObject(&edit, EmoticonPath(n), n);
            edit.textCursor().insertBlock();
        }
        auto *animator = edit.findChild<TEmoticonAnimator *>();
        QVERIFY(animator);
        animator->Sync();
        const int atEnd = animator->AnimatedCount();
        // Forty emoticons stand one to a line in a view 80 pixels high, so a count below 10 shows
        // that the rest are at rest.
        QVERIFY2(atEnd > 0 && atEnd < 10, qPrintable(QString::number(atEnd)));
        edit.verticalScrollBar()->setValue(0);
        animator->Sync();
        QVERIFY(animator->AnimatedCount() > 0 && animator->AnimatedCount() < 10);
        edit.hide();
        animator->Sync();
        QCOMPARE(animator->AnimatedCount(), 0);
    }

    void objectLines()
    {
        QTextEdit edit;
        edit.resize(400, 200);
        // An editor without objects counts as 0 lines, not 1.
        QCOMPARE(CountObjectLines(&edit), 0);
        TextToRichEdit(&edit, QStringLiteral("[|271][|272]|13|10[|273]|13|10[|274]"));
        edit.show();
        QCOMPARE(ListRichObjects(&edit).size(), 4);
        // Lines 1, 1, 2, 3: the line changes three times.
        QCOMPARE(CountObjectLines(&edit), 3);
    }
};

QUELBO_TEST_MAIN(TestEmoticons)
#include "test_emoticons.moc"
