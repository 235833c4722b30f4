// The album upload window against the stand-in: what reaches SendPhotos (fields, the two
// pictures' sizes and region), the caption question, " 相同文字", a failed post, and the queue of
// pictures chosen while it is busy or several at once, with answers only for living openers.
#include "albumfixture.h"
#include "editpicform.h"
#include "testmain.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

class TestAlbumUpload : public QObject
{
    Q_OBJECT

    static QImage stored(AlbumFixture &f, const char *column, qint64 id)
    {
        return QImage::fromData(
            f.value(QStringLiteral("SELECT %1 FROM MSGPhotoPics WHERE ID=?1").arg(QLatin1String(column)), {id})
                .toByteArray(),
            "JPG");
    }
    static qint64 lastPhoto(AlbumFixture &f)
    {
        return f.value(QStringLiteral("SELECT MAX(ID) FROM MSGPhotos")).toLongLong();
    }
    static bool near(QRgb a, const QColor &b)
    {
        return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue()) < 60;
    }

private slots:
    void uploadsLargeAndThumbnail()
    {
        AlbumFixture f;
        QVERIFY(f.started && f.asUser(20001));
        QObject opener;
        int done = 0;
        TEditPicForm *w = EditPicForm();
        w->Enqueue(f.jpeg(QStringLiteral("a.jpg"), 1800, 1200), QStringLiteral("GRPhoto"), 20001, &opener,
                   [&done](TEditPicForm *) { ++done; });
        QVERIFY(w->isVisible() && w->Busy());
        QCOMPARE(w->Caption(), QStringLiteral("上传图片"));
        QVERIFY(!w->bsSkinCheckRadioBox1->isChecked());
        w->ImmeEdit1->setText(QStringLiteral("开业"));
        w->bsSkinSpeedButton1->click();
        QCOMPARE(done, 1);
        QVERIFY(!w->isVisible());
        const qint64 id = lastPhoto(f);
        QCOMPARE(f.value(QStringLiteral("SELECT FLX||'/'||DID||'/'||UID||'/'||ACap FROM MSGPhotos WHERE ID=?1"), {id})
                     .toString(),
                 QStringLiteral("GRPhoto/20001/20001/开业"));
        QCOMPARE(stored(f, "MaxPic", id).size(), QSize(900, 600));
        QCOMPARE(stored(f, "MinPic", id).size(), QSize(180, 120));
        // The temporary pictures are gone.
        QVERIFY(!QFile::exists(w->BigFile) && !QFile::exists(w->SmallFile));

        // 1800 x 1800: red above row 169, green from row 1369; the thumbnail is all blue between.
        QImage square(1800, 1800, QImage::Format_RGB32);
        square.fill(QColor(Qt::blue));
        for (int y = 0; y < 1800; ++y)
            if (y < 169 || y >= 1369)
                for (int x = 0; x < 1800; ++x)
                    square.setPixel(x, y, y < 169 ? qRgb(255, 0, 0) : qRgb(0, 255, 0));
        const QString sq = f.dir.filePath(QStringLiteral("sq.jpg"));
        QVERIFY(square.save(sq, "JPG", 95));
        w->Enqueue(sq, QStringLiteral("GRPhoto"), 20001, &opener, [&done](TEditPicForm *) { ++done; });
        QVERIFY(w->ImmeEdit1->text().isEmpty());
        // No caption: asked; Cancel keeps the window, OK posts without one.
        f.script.expect(QStringLiteral("建议将照片命名或加注描述"), Dialogs::IdCancel);
        w->bsSkinSpeedButton1->click();
        QVERIFY(w->isVisible());
        QCOMPARE(lastPhoto(f), id);
        f.script.expect(QStringLiteral("建议将照片命名或加注描述"), Dialogs::IdOk);
        w->bsSkinSpeedButton1->click();
        QVERIFY(f.script.allUsed());
        QCOMPARE(done, 2);
        const qint64 id2 = lastPhoto(f);
        QCOMPARE(f.value(QStringLiteral("SELECT ACap FROM MSGPhotos WHERE ID=?1"), {id2}).toString(), QString());
        QCOMPARE(stored(f, "MaxPic", id2).size(), QSize(600, 600));
        const QImage thumb = stored(f, "MinPic", id2);
        QCOMPARE(thumb.size(), QSize(180, 120));
        QVERIFY(near(thumb.pixel(90, 2), Qt::blue));
        QVERIFY(near(thumb.pixel(90, 117), Qt::blue));

        // Cropping checked again and again: one frame, centred again each time; a turn switches it off.
        w->Enqueue(f.jpeg(QStringLiteral("r.jpg"), 1200, 900), QStringLiteral("GRPhoto"), 20001, &opener, {});
        w->bsSkinCheckRadioBox1->click();
        const QRect centred = w->PaintBox1->geometry();
        QCOMPARE(centred.size(), QSize(w->PictureRect.width() * 2 / 3, w->PictureRect.height() * 2 / 3));
        for (int i = 0; i < 3; ++i) {
            w->PaintBox1->move(3, 3);
            w->bsSkinCheckRadioBox1->click();
            QVERIFY(w->PaintBox1->isHidden());
            w->bsSkinCheckRadioBox1->click();
            QCOMPARE(w->PaintBox1->geometry(), centred);
            QCOMPARE(w->Image1->findChildren<TCropFrame *>().size(), 1);
        }
        w->bsSkinSpeedButton12->click();
        QVERIFY(!w->bsSkinCheckRadioBox1->isChecked() && w->PaintBox1->isHidden());
        w->close();
        FeedFixture::settle();

        // " 相同文字": the last caption given.
        w->Enqueue(f.jpeg(QStringLiteral("c.jpg"), 400, 300), QStringLiteral("GRPhoto"), 20001, &opener, {});
        w->bsSkinSpeedButton2->click();
        QCOMPARE(w->ImmeEdit1->text(), QStringLiteral("开业"));
        w->close();
    }

    void sameTextBeforeAnyUploadAndFailedPost()
    {
        AlbumFixture f;
        QVERIFY(f.started && f.asUser(20002));
        TEditPicForm *w = EditPicForm();
        w->Enqueue(f.jpeg(QStringLiteral("a.jpg"), 800, 600), QStringLiteral("GXPhoto"), 30001, nullptr, {});
        w->bsSkinSpeedButton2->click();
        QVERIFY(w->ImmeEdit1->text().isEmpty());
        // A member posts into the group album.
        w->ImmeEdit1->setText(QStringLiteral("合影"));
        w->bsSkinSpeedButton1->click();
        QCOMPARE(f.value(QStringLiteral("SELECT FLX||'/'||DID||'/'||UID||'/'||ACap FROM MSGPhotos")).toString(),
                 QStringLiteral("GXPhoto/30001/20002/合影"));

        // A refused post leaves the window as it was; the files still go.
        w->Enqueue(f.jpeg(QStringLiteral("b.jpg"), 800, 600), QStringLiteral("GRPhoto"), 20001, nullptr, {});
        w->bsSkinCheckRadioBox1->click();
        QVERIFY(w->PaintBox1->isVisible());
        w->ImmeEdit1->setText(QStringLiteral("别人的"));
        w->bsSkinSpeedButton1->click();
        QVERIFY(w->isVisible());
        QVERIFY(w->bsSkinCheckRadioBox1->isChecked());
        QCOMPARE(w->ImmeEdit1->text(), QStringLiteral("别人的"));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MSGPhotos")).toInt(), 1);
        QVERIFY(!QFile::exists(w->BigFile) && !QFile::exists(w->SmallFile));
        // With the crop on, the cut's two thirds are what goes.
        w->AID = 20002;
        w->bsSkinSpeedButton1->click();
        QVERIFY(!w->isVisible());
        const QImage big = QImage::fromData(
            f.value(QStringLiteral("SELECT MaxPic FROM MSGPhotoPics ORDER BY ID DESC")).toByteArray(), "JPG");
        QVERIFY(std::abs(big.width() - 800 * 2 / 3) <= 6);
        QVERIFY(std::abs(big.height() - 600 * 2 / 3) <= 6);
    }

    void picturesQueueForLivingOpeners()
    {
        AlbumFixture f;
        QVERIFY(f.started && f.asUser(20001));
        TEditPicForm *w = EditPicForm();
        auto *first = new QObject, *second = new QObject, *third = new QObject;
        QStringList done;
        auto note = [&done](const QString &n) { return [&done, n](TEditPicForm *) { done << n; }; };
        const QString a = f.jpeg(QStringLiteral("a.jpg"), 300, 200), b = f.jpeg(QStringLiteral("b.jpg"), 310, 200),
                      c = f.jpeg(QStringLiteral("c.jpg"), 320, 200), d = f.jpeg(QStringLiteral("d.jpg"), 330, 200);
        // Several at once: the first shows, the others wait in order.
        w->Enqueue(a, QStringLiteral("GRPhoto"), 20001, first, note(QStringLiteral("a")));
        w->Enqueue(b, QStringLiteral("GRPhoto"), 20001, second, note(QStringLiteral("b")));
        w->Enqueue(c, QStringLiteral("GRPhoto"), 20001, third, note(QStringLiteral("c")));
        w->Enqueue(d, QStringLiteral("GRPhoto"), 20001, first, note(QStringLiteral("d")));
        QCOMPARE(w->PictureFile, a);
        QCOMPARE(w->Queued(), 3);
        w->ImmeEdit1->setText(QStringLiteral("一"));
        w->bsSkinSpeedButton1->click();
        QVERIFY(MessengerFixture::waitFor([&] { return w->isVisible() && w->PictureFile == b; }));
        // The opener of b closes while b shows: b is posted, nobody told.
        delete second;
        // The opener of c closes while c waits: c is dropped.
        delete third;
        w->ImmeEdit1->setText(QStringLiteral("二"));
        w->bsSkinSpeedButton1->click();
        QVERIFY(MessengerFixture::waitFor([&] { return w->isVisible() && w->PictureFile == d; }));
        QCOMPARE(w->Queued(), 0);
        // Closed without an upload: nothing more.
        w->close();
        FeedFixture::settle();
        QVERIFY(!w->isVisible() && !w->Busy());
        QCOMPARE(done, QStringList{QStringLiteral("a")});
        QCOMPARE(f.value(QStringLiteral("SELECT GROUP_CONCAT(ACap) FROM MSGPhotos")).toString(),
                 QStringLiteral("一,二"));
        delete first;
    }

    void closedWhilePostingOrMinimised()
    {
        AlbumFixture f;
        QVERIFY(f.started && f.asUser(20001));
        TEditPicForm *w = EditPicForm();
        QObject opener;
        int done = 0;
        const QString a = f.jpeg(QStringLiteral("a.jpg"), 300, 200), b = f.jpeg(QStringLiteral("b.jpg"), 310, 200);
        w->Enqueue(a, QStringLiteral("GRPhoto"), 20001, &opener, [&done](TEditPicForm *) { ++done; });
        w->Enqueue(b, QStringLiteral("GRPhoto"), 20001, &opener, [&done](TEditPicForm *) { ++done; });
        // A minimised window keeps its picture and its place in the queue.
        w->showMinimized();
        FeedFixture::settle();
        w->showNormal();
        QCOMPARE(w->PictureFile, a);
        QVERIFY(w->Busy());
        // Closed while its post runs: the photo is told, the next picture follows.
        QMetaObject::invokeMethod(
            w, [w] { w->close(); }, Qt::QueuedConnection);
        w->ImmeEdit1->setText(QStringLiteral("一"));
        w->bsSkinSpeedButton1->click();
        QVERIFY(MessengerFixture::waitFor([&] { return w->isVisible() && w->PictureFile == b; }));
        QCOMPARE(done, 1);
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MSGPhotos")).toInt(), 1);
        w->close();
        FeedFixture::settle();
        QVERIFY(!w->Busy() && w->Queued() == 0);
    }
};

QUELBO_TEST_MAIN(TestAlbumUpload)
#include "test_albumupload.moc"
