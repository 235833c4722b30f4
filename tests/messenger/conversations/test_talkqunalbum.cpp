// The group window's "相册" tab against the demo stand-in: nothing loads before a top tab click,
// 9 tiles a page with deleting by role, another's hidden photo left out, an album chosen by name
// literally, a tile's comment box and its photo in the group viewer.
#include "albumseams.h"
#include "albumtiles.h"
#include "anypageframe.h"
#include "maxpicform.h"
#include "pltextframe.h"
#include "qunalbumpage.h"
#include "talkfixture.h"
#include "talkqununit.h"
#include "testmain.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

class TestTalkQunAlbum : public QObject
{
    Q_OBJECT

    static int deletable(TQunAlbumPage *p)
    {
        int n = 0;
        for (TXcMLFrame *t : p->Tiles())
            n += t->CanDelete ? 1 : 0;
        return n;
    }
    static void seed(TalkFixture &f)
    {
        // Ten public photos of 10001 and 10003, newest last; one hidden photo of 10001; two named "O'Neil".
        for (int i = 1; i <= 12; ++i)
            f.sql(QStringLiteral(
                      "INSERT INTO MSGPhotos(DID,FLX,UID,ACap,IsHide,MKRQ) VALUES(20001,'GXPhoto',?1,?2,?3,?4)"),
                  {i % 2 || i == 12 ? 10001 : 10003,
                   i <= 2 ? QStringLiteral("O'Neil") : QStringLiteral("开业%1").arg(i), i == 12 ? 1 : 0,
                   QStringLiteral("2026-06-01 10:%1:00").arg(i, 2, 10, QChar(u'0'))});
        f.sql(
            QStringLiteral("INSERT INTO MSGPhotos(DID,FLX,UID,ACap,IsHide) VALUES(20002,'GXPhoto',10001,'别的群',0)"));
    }

private slots:
    void albumTab()
    {
        TalkFixture f;
        seed(f);
        QVERIFY(f.login(QStringLiteral("10003")));
        QVERIFY(f.login(QStringLiteral("10002")));
        QVERIFY(f.login(QStringLiteral("10001")));

        f.as(QStringLiteral("10003"));
        TTalkQunForm *member = f.open<TTalkQunForm>(20001, QStringLiteral("演示店员群"));
        TQunAlbumPage *page = member->QunAlbum;
        // Shown before any top tab click: nothing loads.
        member->ShowTopPage(2);
        QVERIFY(page->LabelXPNum->text().isEmpty());
        QCOMPARE(page->TileCount, 0);
        member->TopTabs[2]->click();
        QCOMPARE(page->LabelXPNum->text(), QStringLiteral("共11张照片")); // 10003 does not see 10001's hidden one
        QCOMPARE(page->AnyPageFrame1->Captions(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(page->TileCount, 9);
        QCOMPARE(page->Tiles().first()->PhotoCaption, QStringLiteral("开业11"));
        QVERIFY(page->Tiles().first()->GroupMode);
        QCOMPARE(page->Tiles().first()->OwnerID, 20001);
        QCOMPARE(deletable(page), 4); // his own uploads only
        // Another's photo: "删除" is disabled and drawn so.
        for (TXcMLFrame *t : page->Tiles()) {
            QCOMPARE(t->Label5->isEnabled(), t->CanDelete);
            if (!t->CanDelete)
                QVERIFY(t->Label5->palette().color(QPalette::Disabled, QPalette::WindowText) !=
                        t->Label5->palette().color(QPalette::Active, QPalette::WindowText));
        }
        page->AnyPageFrame1->SpeedPhoto[1]->click();
        QCOMPARE(page->TileCount, 2);
        QCOMPARE(page->Tiles().last()->PhotoCaption, QStringLiteral("O'Neil"));

        // An album chosen by its name, quotes and all.
        page->ThinkEditFindPhoto->setText(QStringLiteral("O'N"));
        QCOMPARE(page->ListSuggest->count(), 1); // two photos, one album
        QCOMPARE(page->ListSuggest->item(0)->text(), QStringLiteral("O'Neil"));
        page->ThinkEditFindPhoto->setText(QStringLiteral("开业"));
        // Albums of one photo each; the hidden photo's album is not offered.
        QCOMPARE(page->ListSuggest->count(), 9);
        QVERIFY(page->ListSuggest->findItems(QStringLiteral("开业12"), Qt::MatchExactly).isEmpty());
        page->PickSuggestion(QStringLiteral("O'Neil"));
        QVERIFY(page->ThinkEditFindPhoto->text().isEmpty());
        QCOMPARE(page->LabelXPNum->text(), QStringLiteral("共2张照片"));
        QCOMPARE(page->TileCount, 2);
        page->PickSuggestion(QStringLiteral("x' OR '1'='1"));
        QCOMPARE(page->LabelXPNum->text(), QStringLiteral("共0张照片"));
        QCOMPARE(page->TileCount, 0);

        // A tile's comment box, and its photo in the group viewer.
        page->bsSkinSpeedButton12->click();
        QCOMPARE(page->TileCount, 9);
        TXcMLFrame *tile = page->Tiles().at(2);
        tile->Label2Click();
        QVERIFY(page->CommentBox->isVisible());
        QCOMPARE(page->CommentBox->PhotoID, tile->PhotoID);
        page->AnyPageFrame1->SpeedPhoto[0]->click();
        QVERIFY(!page->CommentBox->isVisible()); // a page load closes it
        OpenPhotoViewerProc() = OpenAlbumPhoto;
        tile->Image1Click();
        OpenPhotoViewerProc() = nullptr;
        QVERIFY(MaxPicForm()->isVisible());
        QCOMPARE(MaxPicForm()->PhotoID, tile->PhotoID);
        QCOMPARE(MaxPicForm()->Label1->text(), QStringLiteral("%1(20001)").arg(tile->UploaderName));
        member->close();

        // The administrator may delete every tile; the uploader sees his hidden photo.
        f.as(QStringLiteral("10002"));
        TTalkQunForm *admin = f.open<TTalkQunForm>(20001, QStringLiteral("演示店员群"));
        admin->TopTabs[2]->click();
        QCOMPARE(deletable(admin->QunAlbum), 9);
        admin->close();
        f.as(QStringLiteral("10001"));
        TTalkQunForm *owner = f.open<TTalkQunForm>(20001, QStringLiteral("演示店员群"));
        owner->TopTabs[2]->click();
        QCOMPARE(owner->QunAlbum->LabelXPNum->text(), QStringLiteral("共12张照片"));
        QCOMPARE(owner->QunAlbum->Tiles().first()->PhotoCaption, QStringLiteral("开业12"));
    }

    void tilesFollowTheWidth()
    {
        TalkFixture f;
        seed(f);
        QVERIFY(f.login(QStringLiteral("10001")));
        TTalkQunForm *w = f.open<TTalkQunForm>(20001, QStringLiteral("演示店员群"));
        TQunAlbumPage *page = w->QunAlbum;
        w->TopTabs[2]->click();
        const int tile = page->TileWidth;
        auto rowsOf = [page] {
            QList<int> rows;
            for (TXcMLFrame *t : page->Tiles())
                rows << page->Rows().indexOf(static_cast<TXcOneFrame *>(t->parentWidget())) + 1;
            return rows;
        };
        page->ScrollBox3->resize(4 * tile + 18, 400);
        QCOMPARE(rowsOf(), (QList<int>{1, 1, 1, 1, 2, 2, 2, 2, 3}));
        page->ScrollBox3->resize(5 * tile + 18, 400);
        QCOMPARE(rowsOf(), (QList<int>{1, 1, 1, 1, 1, 2, 2, 2, 2}));
        // A width that keeps five a row moves nothing.
        const QPoint before = page->Tiles().at(6)->pos();
        page->ScrollBox3->resize(5 * tile + 40, 400);
        QCOMPARE(page->Tiles().at(6)->pos(), before);
    }
};

QUELBO_TEST_MAIN(TestTalkQunAlbum)
#include "test_talkqunalbum.moc"
