/*
 * Drives the skin chooser, the editor and the start-up loading of a skin, then compares the places
 * that must agree: the SpacePhotos row, the local file named by OwnSkinFile and the PicturesName
 * setting. The window tests first set up a TempRoot and a FeedFixture and sign in as 20001,
 * because the own row, file and setting belong to an account. Clicks and hovers go straight to the
 * widgets, and f.settle() runs before results that may need the event loop. System skins are the
 * rows with UID 0; a row with UID 20001 is the account's own skin.
 */
#include "anypageframe.h"
#include "dialogs.h"
#include "editpifuform.h"
#include "feedfixture.h"
#include "inifile.h"
#include "myskin.h"
#include "setpfform.h"
#include "testmain.h"
#include "testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>

// Counts the paints of a window.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so the watched window still paints while it is
        // counted.
        return false;
    }
};

// The skin chooser and editor against the stand-in: pages of nine, the hover highlight, applying
// and storing a system skin, the own skin made in the editor, publishing, start-up.
class TestSkins : public QObject
{
    Q_OBJECT

    static QByteArray jpegBytes(const QColor &c, int w = 400, int h = 200)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(c);
        QByteArray b;
        QBuffer buf(&b);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPG");
        return b;
    }
    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        // A missing or unreadable file gives an empty array, so a comparison with real picture
        // bytes fails.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QString picturesName()
    {
        return TIniFile(ZkNetConst::SettingsPath())
            .ReadString(QStringLiteral("20001"), QStringLiteral("PicturesName"), {});
    }
    static void hover(QLabel *image)
    {
        // The event is sent directly and handled before the call returns, so no real cursor is
        // needed and the highlight can be checked on the next line.
        QMouseEvent e(QEvent::MouseMove, QPointF(10, 10), image->mapToGlobal(QPointF(10, 10)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(image, &e);
    }

private slots:
    void frameRules_data()
    {
        QTest::addColumn<QRect>("picture");
        QTest::addColumn<QRect>("frame");
        // The centred 2 : 1 frame follows from the picture: in the wide one 44 + (400 - 300) / 2
        // gives x = 94, in the square one 66 + (300 - 150) / 2 gives y = 141.
        QTest::addColumn<QRect>("fitted");
        // Shown 400 x 150 and 300 x 300: both give 300 x 150.
        QTest::newRow("wide") << QRect(44, 141, 400, 150) << QRect(94, 141, 300, 150) << QRect(94, 141, 300, 150);
        QTest::newRow("square") << QRect(94, 66, 300, 300) << QRect(94, 141, 300, 150) << QRect(94, 141, 300, 150);
        // A square left by a corner drag near the bottom: 2 : 1 again, inside the picture.
        QTest::newRow("after a drag") << QRect(94, 66, 300, 300) << QRect(94, 200, 166, 166) << QRect(94, 200, 166, 83);
        // The picture ends at y = 141 + 150 = 291, so the height is cut to 150 and the width
        // follows as 300. The left edge moves from 40 to 44 and the top from 250 up to 141, the
        // only place where that height fits.
        QTest::newRow("too wide") << QRect(44, 141, 400, 150) << QRect(40, 250, 420, 420) << QRect(44, 141, 300, 150);
    }
    void frameRules()
    {
        QFETCH(QRect, picture);
        QFETCH(QRect, frame);
        QFETCH(QRect, fitted);
        QCOMPARE(PlaceSkinFrameRect(picture).size(), QSize(300, 150));
        QVERIFY(picture.contains(PlaceSkinFrameRect(picture)));
        const QRect r = FitSkinFrame(frame, picture);
        QCOMPARE(r, fitted);
        QVERIFY(picture.contains(r));
        // Eighteen skins fill two pages exactly and must not open an empty third; the nineteenth
        // does.
        QCOMPARE(SkinPageCount(18), 2);
        QCOMPARE(SkinPageCount(19), 3);
    }

    void chooseSystemSkin()
    {
        // Declared before the fixture, so it is destroyed after it.
        TempRoot root;
        FeedFixture f;
        QVERIFY(f.as(20001));
        // Nineteen system skins: the demo's ten and nine more.
        for (int xh = 11; xh <= 19; ++xh)
            f.sql(QStringLiteral("INSERT INTO SpacePhotos(UID,FLX,XH,Pic) VALUES(0,'GRPIFU',?1,?2)"),
                  {xh, jpegBytes(QColor::fromHsv(xh * 15, 200, 200))});
        auto *w = new TSetPFForm;
        w->show();
        QCOMPARE(w->SkinItems.size(), 19);
        QCOMPARE(w->PageCount, 3);
        QCOMPARE(w->AnyPageFrame1->Captions().size(), 3);
        // The list runs from the highest XH down, so here item i has XH 19 - i. The index
        // arithmetic below relies on this.
        QCOMPARE(w->SkinItems.first()->XH, 19);
        QCOMPARE(w->LabelBT->text(), QStringLiteral("更改皮肤"));
        QCOMPARE(w->windowTitle(), QStringLiteral("小王的皮肤设置"));
        // Page 3: one skin, eight empty images without a highlight.
        w->AnyPageFrame1->SpeedPhoto[2]->click();
        // Tag holds the index in the whole list, not the place on the page: two pages of nine come
        // before, so the first image has 18.
        QCOMPARE(w->Images[0]->property("Tag").toInt(), 18);
        QVERIFY(!w->Images[0]->pixmap().isNull());
        // An image without a skin carries Tag -1. These are hovered before image 0, while the
        // highlight has not been shown yet.
        for (int i = 1; i < 9; ++i) {
            QCOMPARE(w->Images[i]->property("Tag").toInt(), -1);
            hover(w->Images[i]);
            QVERIFY(w->PaintBox1->isHidden());
        }
        hover(w->Images[0]);
        QVERIFY(w->PaintBox1->isVisible());
        // The highlight lies exactly over the image, which is why the clicks below go to PaintBox1
        // and not to the label.
        QCOMPARE(w->PaintBox1->geometry(), w->Images[0]->geometry());

        // XH 7 is item 12: page 2, fourth image.
        w->AnyPageFrame1->SpeedPhoto[1]->click();
        hover(w->Images[3]);
        QCOMPARE(w->SkinItems[w->PaintBox1->Tag]->XH, 7);
        auto *other = new TMyForm; // an open skinned window
        other->show();
        // The first settle lets the new window finish its opening paints, the second proves that
        // it is quiet. Only then can a paint after the click be put down to the new skin.
        f.settle();
        PaintCounter counter;
        other->installEventFilter(&counter);
        f.settle();
        QCOMPARE(counter.paints, 0);
        QTest::mouseClick(w->PaintBox1, Qt::LeftButton);
        f.settle();
        QVERIFY(counter.paints > 0);
        other->removeEventFilter(&counter);
        const QByteArray seventh =
            f.value(QStringLiteral("SELECT Pic FROM SpacePhotos WHERE UID=0 AND XH=7")).toByteArray();
        const QString own = OwnSkinFile(20001);
        // Compared byte for byte: the system picture is stored as the server holds it, not encoded
        // again.
        QCOMPARE(fileBytes(own), seventh);
        QCOMPARE(picturesName(), own);
        // The own row keeps the XH of the chosen system skin.
        QCOMPARE(f.value(QStringLiteral("SELECT XH FROM SpacePhotos WHERE UID=20001")).toInt(), 7);
        QCOMPARE(Skin().SkinColor, SkinEdgeAverage(QImage::fromData(seventh)).toRgb());
        QVERIFY(f.tips.isEmpty());

        // A skin whose picture does not come (no JPEG on the server) changes nothing.
        f.sql(QStringLiteral("INSERT INTO SpacePhotos(UID,FLX,XH,Pic) VALUES(0,'GRPIFU',20,?1)"),
              {QByteArray("\x89PNG\r\n\x1a\n-not-a-jpeg")});
        // The list was read before the insert, so it must be loaded again. XH 20 then comes first
        // and takes image 0 of page 1.
        w->LoadSystemSkins();
        w->AnyPageFrame1->SpeedPhoto[0]->click();
        // Moves the highlight to another image first, so that the Tag read next stems from the
        // hover over image 0.
        hover(w->Images[1]);
        hover(w->Images[0]);
        QCOMPARE(w->SkinItems[w->PaintBox1->Tag]->XH, 20);
        // An item without a picture still has its index, unlike an empty image with Tag -1, so the
        // click below does reach a skin.
        QVERIFY(w->Images[0]->pixmap().isNull());
        QTest::mouseClick(w->PaintBox1, Qt::LeftButton);
        QCOMPARE(fileBytes(own), seventh);
        QCOMPARE(f.value(QStringLiteral("SELECT XH FROM SpacePhotos WHERE UID=20001")).toInt(), 7);
        delete w;
    }

    void thumbnailsGoWithTheWindow()
    {
        TempRoot root;
        FeedFixture f;
        QVERIFY(f.as(20001));
        auto *w = new TSetPFForm;
        w->show();
        w->AnyPageFrame1->SpeedPhoto[0]->click();
        QStringList files;
        for (const TSysPicMsg *item : std::as_const(w->SkinItems))
            if (!item->LocalFile.isEmpty())
                files << item->LocalFile;
        // Without this check the loops below could pass without looking at a single file.
        QVERIFY(!files.isEmpty());
        // In the user's own cache, a folder no one else may read.
        const QString dir = QFileInfo(files.first()).absolutePath();
        QVERIFY2(dir.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)), qPrintable(dir));
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::WriteOther | QFile::ExeOther;
        // The owner's bits are masked out; only rights of the group and of others would make this
        // fail.
        QCOMPARE(QFile::permissions(dir) & others, QFile::Permissions());
        for (const QString &file : std::as_const(files))
            QVERIFY(QFileInfo::exists(file));
        // Closing must already remove the files, since they are checked before the delete. The
        // paths were copied beforehand, so the check does not need the items any more.
        w->close();
        for (const QString &file : std::as_const(files))
            QVERIFY2(!QFileInfo::exists(file), qPrintable(file));
        delete w;
    }

    void ownSkinFromEditor()
    {
        TempRoot root;
        FeedFixture f;
        QVERIFY(f.as(20001));
        auto *w = new TSetPFForm;
        w->show();
        QCOMPARE(w->SkinItems.size(), 10);
        const QString picture = f.jpeg(QStringLiteral("wide.jpg"), 400, 150);
        w->EditPicture(picture);
        // QPointer turns null when the editor is destroyed, so the check after the click accepts a
        // deleted editor as well as a hidden one.
        QPointer<TEDITPiFuForm> e = w->Editor;
        QVERIFY(e && e->SpeedButtonOK->isEnabled() && e->SpeedButtonShare->isEnabled());
        QCOMPARE(e->PaintBox1->size(), QSize(300, 150));
        e->SpeedButtonOK->click();
        QVERIFY(!e || !e->isVisible());
        f.settle();
        const QByteArray row = f.value(QStringLiteral("SELECT Pic FROM SpacePhotos WHERE UID=20001")).toByteArray();
        // The stored crop is two pixels smaller each way than the 300 x 150 frame.
        QCOMPARE(QImage::fromData(row).size(), QSize(298, 148));
        const QString own = OwnSkinFile(20001);
        QCOMPARE(fileBytes(own), row);
        QCOMPARE(picturesName(), own);

        // "公用": a system skin at the next XH; the list reloads.
        w->EditPicture(picture);
        // Each EditPicture call may bring a new editor, so the pointer is fetched again.
        e = w->Editor;
        QVERIFY(e);
        e->SpeedButtonShare->click();
        f.settle();
        QCOMPARE(f.value(QStringLiteral("SELECT MAX(XH) FROM SpacePhotos WHERE UID=0")).toInt(), 11);
        QCOMPARE(w->SkinItems.size(), 11);
        QCOMPARE(w->SkinItems.first()->XH, 11);

        // Restart: the server's own skin comes back over a lost local copy.
        QFile::remove(own);
        // With the local file removed, the bytes compared next can only come from the own row,
        // which the shared skin must have left alone.
        QVERIFY(TSetPFForm::LoadOwnSkin());
        QCOMPARE(fileBytes(own), row);
        delete w;
    }

    void refusedUploads()
    {
        TempRoot root;
        FeedFixture f;
        QVERIFY(f.as(20001));
        auto *w = new TSetPFForm;
        w->show();
        const QString picture = f.jpeg(QStringLiteral("wide.jpg"), 400, 150);
        // The server refuses every picture: "公用" leaves the editor open.
        f.sql(
            QStringLiteral("CREATE TRIGGER no_skins BEFORE INSERT ON SpacePhotos BEGIN SELECT RAISE(FAIL,'满'); END"));
        w->EditPicture(picture);
        QPointer<TEDITPiFuForm> e = w->Editor;
        e->SpeedButtonShare->click();
        f.settle();
        QVERIFY(e && e->isVisible());
        QCOMPARE(w->SkinItems.size(), 10);
        // "确定" applies locally, shows the refusal and keeps the upload for the next start.
        e->SpeedButtonOK->click();
        f.settle();
        QCOMPARE(f.tips.size(), 1);
        QVERIFY(f.tips.first().contains(QStringLiteral("满")));
        const QString own = OwnSkinFile(20001);
        const QByteArray local = fileBytes(own);
        // The crop is in the local file although the server took nothing, as the row count of zero
        // shows.
        QCOMPARE(QImage::fromData(local).size(), QSize(298, 148));
        QVERIFY(f.value(QStringLiteral("SELECT COUNT(*) FROM SpacePhotos WHERE UID=20001")).toInt() == 0);
        // An older skin on the server must not replace the newer local one at the next start.
        f.sql(QStringLiteral("DROP TRIGGER no_skins"));
        f.sql(QStringLiteral("INSERT INTO SpacePhotos(UID,FLX,XH,Pic) VALUES(20001,'GRPIFU',0,?1)"),
              {jpegBytes(Qt::blue)});
        StartupSkin();
        QCOMPARE(fileBytes(own), local);
        // The blue row is replaced by the kept local picture, so the upload wins over the
        // download.
        QCOMPARE(f.value(QStringLiteral("SELECT Pic FROM SpacePhotos WHERE UID=20001")).toByteArray(), local);
        // A temporary file gone before the upload: the box, nothing posted.
        f.script.expect(QStringLiteral("图片临时文件被第三方程序清除,无法提交,请关闭后重做!"), Dialogs::IdOk);
        QVERIFY(!PostSkinPicture(0, 0, root.file(QStringLiteral("gone.jpg"))));
        QVERIFY(f.script.allUsed());
        // Still the ten seeded system skins: neither the refused share nor the missing file added
        // one.
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM SpacePhotos WHERE UID=0")).toInt(), 10);
        delete w;
    }
};

// The .moc include after this line is needed because a Q_OBJECT class declared in a .cpp file must
// have its moc output compiled in the same file.
QUELBO_TEST_MAIN(TestSkins)
#include "test_skins.moc"
