// The own head opens the social library's avatar editor, one per account; its result is sent
// on the session, stored and shown.
#include "mainfixture.h"
#include "talkwindow.h"
#include "testmain.h"
#include "tppanel.h"

#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

// Drives one avatar change from start to end: a click on the head opens the editor, a scripted
// file dialog hands it a picture, and confirming closes it, updates the panel and leaves a row in
// ZkHeadPic.
class TestZkMainAvatar : public QObject
{
    Q_OBJECT
private slots:
    void ownHeadOpensTheEditor()
    {
        MainFixture f;
        QVERIFY(f.startA());
        f.main->TPPanel1Click();
        // A QPointer turns null once the form is destroyed; the wait after confirming relies on
        // that.
        QPointer<TMyForm> editor = FindFormOf(QStringLiteral("TJIETouXiangForm"), 20001, 0);
        QVERIFY(editor);
        QVERIFY(editor->isVisible());
        f.main->TPPanel1Click();
        int editors = 0;
        // Matched by class name, so the test needs no declaration of the form's type.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (QLatin1String(w->metaObject()->className()) == QLatin1String("TJIETouXiangForm"))
                ++editors;
        QCOMPARE(editors, 1);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("me.jpg"));
        QImage img(300, 200, QImage::Format_RGB32);
        img.fill(qRgb(0, 120, 240));
        QVERIFY(img.save(path, "JPEG"));
        // Queued before the click, so the answer is ready when loading asks for a file.
        f.script.expect(QStringLiteral("打开"), Dialogs::IdOk, path);
        QPushButton *load = nullptr, *ok = nullptr;
        for (QPushButton *b : editor->findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("本地照片"))
                load = b;
            if (b->text() == QStringLiteral("确定"))
                ok = b;
        }
        QVERIFY(load && ok);
        load->click();
        QVERIFY(ok->isEnabled());
        const QImage result = AvatarEditorOf(editor)->Result();
        // The 300x200 source comes out square, so the result does not keep its 3:2 shape.
        QCOMPARE(result.size(), QSize(100, 100));
        ok->click();
        QTRY_VERIFY(editor.isNull());
        QCOMPARE(f.main->TPPanel1->IconBmp().size(), QSize(60, 60));
        // Polled, since the row may arrive after the editor is gone.
        QVERIFY(MainFixture::pump([&f] {
            return !f.value(QStringLiteral("SELECT UID FROM ZkHeadPic WHERE UID=20001 AND GR='G'")).isNull();
        }));
    }
};

QUELBO_TEST_MAIN(TestZkMainAvatar)
#include "test_zkmainavatar.moc"
