#include "feedfixture.h"
#include "jiesquareform.h"
#include "pltextframe.h"
#include "testmain.h"
#include "udrag.h"

#include <QCheckBox>
#include <QImageReader>
#include <QPushButton>
#include <httplib.h>

using namespace uDrag;

// The square crop frame's corner rule, the square cropper, the comment boxes.
class TestCroppers : public QObject
{
    Q_OBJECT

private slots:
    void cornerDrags_data()
    {
        QTest::addColumn<int>("corner");
        QTest::addColumn<int>("d");
        QTest::addColumn<QRect>("frame");
        // A 100x100 frame at (50, 25) inside 200x150.
        QTest::newRow("bottom right grows") << int(BottomRight) << 10 << QRect(50, 25, 110, 110);
        QTest::newRow("top left shrinks") << int(TopLeft) << 20 << QRect(70, 45, 80, 80);
        QTest::newRow("stops at 16 wide") << int(TopLeft) << 85 << QRect(50, 25, 100, 100);
        QTest::newRow("top right up to the top") << int(TopRight) << 60 << QRect(50, 0, 125, 125);
        QTest::newRow("bottom left down to the bottom") << int(BottomLeft) << -60 << QRect(25, 25, 125, 125);
        QTest::newRow("bottom right to the bottom") << int(BottomRight) << 80 << QRect(50, 25, 126, 126);
    }
    void cornerDrags()
    {
        QFETCH(int, corner);
        QFETCH(int, d);
        QFETCH(QRect, frame);
        const TCorners c = PlaceCorners(50, 25, 150, 125);
        QCOMPARE(FitTarget(c), QRect(50, 25, 100, 100));
        const TCorners after = DragCorner(c, TCorner(corner), d, TBounds{0, 0, 200, 150});
        const QRect r = FitTarget(after);
        QCOMPARE(r, frame);
        QCOMPARE(r.width(), r.height()); // still square
    }

    void minimumWidth()
    {
        // Toward the opposite corner: stops when the next step would leave less than 15 between.
        TCorners c = PlaceCorners(50, 25, 150, 125);
        for (int i = 0; i < 200; ++i)
            c = DragCorner(c, TopLeft, 1, TBounds{0, 0, 200, 150});
        QCOMPARE(FitTarget(c).width(), 16);
        QCOMPARE(FitTarget(c).height(), 16);
    }

    void squareCropper()
    {
        FeedFixture f;
        auto *w = new TJIESquareForm;
        w->show();
        QVERIFY(!w->bsSkinSpeedButton1->isEnabled());
        QCOMPARE(w->Caption(), QStringLiteral("编辑图片"));
        QVERIFY(w->LoadPicture(f.jpeg(QStringLiteral("w.jpg"), 1600, 1000)));
        QVERIFY(w->bsSkinSpeedButton1->isEnabled());
        // The whole smaller side, centred, with four handles.
        QCOMPARE(w->PaintBox1->width(), w->PictureRect.height());
        QCOMPARE(w->PaintBox1->height(), w->PictureRect.height());
        QVERIFY(w->Dragger && w->Dragger->HTopLeft->isVisible());
        // Turning four times: back to the first orientation, a fresh centred frame each time.
        const QRect first = w->PaintBox1->geometry();
        for (int i = 0; i < 4; ++i) {
            QPointer<uDrag::TDragClass> before = w->Dragger;
            w->bsSkinSpeedButton12->click();
            QVERIFY(!before && w->Dragger);
        }
        QCOMPARE(w->Turns, 0);
        QCOMPARE(w->PaintBox1->geometry(), first);
        // Shift+arrows make it non-square; keys never go below 15.
        QTest::keyClick(w, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(w->PaintBox1->width(), first.width() + 1);
        QCOMPARE(w->PaintBox1->height(), first.height());
        QTest::keyClick(w, Qt::Key_Left);
        QCOMPARE(w->PaintBox1->x(), first.x() - 1);
        QStringList got;
        w->OnCropped = [&got](TJIESquareForm *c) { got << c->BigFile << c->SmallFile; };
        QTest::keyClick(w, Qt::Key_Return);
        QCOMPARE(got.size(), 2);
        // The frame's inside of the 1000 high picture, made smaller into 600x600.
        const QSize big = QImageReader(got[0]).size();
        QVERIFY2(big.height() <= 600 && big.height() > 590 && big.width() <= 600,
                 qPrintable(QString::number(big.height())));
        QCOMPARE(QImageReader(got[1]).size(), QSize(80, 80));
        for (const QString &p : got)
            QFile::remove(p);
        // A small picture starts with a 20x20 frame.
        auto *s = new TJIESquareForm;
        s->show();
        QVERIFY(s->LoadPicture(f.jpeg(QStringLiteral("s.jpg"), 70, 300)));
        QCOMPARE(s->PaintBox1->size(), QSize(20, 20));
    }

    void commentBoxes()
    {
        FeedFixture f;
        QVERIFY(f.started && f.as(20002));
        // A read line: the mark deletes it only when the owner says so.
        QWidget host;
        auto *line = new TPLTextFrame(&host);
        line->SetEditMode(false);
        line->SetTarget(5);
        line->CanDelete = true;
        line->LoadText(QStringLiteral("<b>x</b>"));
        QCOMPARE(line->RxRichEdit1->toPlainText(), QStringLiteral("<b>x</b>"));
        quint8 answer = 2;
        QList<int> kinds;
        line->OnCommentEvent = [&](TCommentEventRec &r, const QString &) {
            kinds << r.Kind;
            return answer;
        };
        line->bsSkinButton1->click();
        FeedFixture::settle();
        QVERIFY(host.findChild<TPLTextFrame *>()); // a failed delete keeps its line
        answer = 0;
        line->bsSkinButton1->click();
        FeedFixture::settle();
        QVERIFY(!host.findChild<TPLTextFrame *>());
        // An input box: the mark clears text first, then frees an empty box that may close.
        auto *box = new TPLTextFrame(&host);
        box->SetEditMode(true);
        box->SetTarget(9);
        box->CloseWhenEmpty = true;
        box->OnCommentEvent = [&](TCommentEventRec &r, const QString &) {
            kinds << r.Kind;
            return quint8(1);
        };
        SetCommentPlaceholder(box, QStringLiteral("我来说点什么吧…"));
        QCOMPARE(box->RxRichEdit1->placeholderText(), QStringLiteral("我来说点什么吧…"));
        box->RxRichEdit1->setPlainText(QStringLiteral("abc"));
        box->bsSkinButton3->click(); // 1: kept, cleared
        QVERIFY(box->RxRichEdit1->document()->isEmpty());
        box->RxRichEdit1->setPlainText(QStringLiteral("abc"));
        box->bsSkinButton1->click();
        FeedFixture::settle();
        QVERIFY(host.findChild<TPLTextFrame *>());
        QVERIFY(box->RxRichEdit1->document()->isEmpty());
        box->bsSkinButton1->click();
        FeedFixture::settle();
        QVERIFY(!host.findChild<TPLTextFrame *>());
        QCOMPARE(kinds, (QList<int>{3, 3, 0, 4}));

        // The photo box stores RichCommentText and keeps its text when the insert fails.
        TCommentPhotoFrame photo;
        photo.OpenFor(77);
        photo.bsSkinRichEdit1->setPlainText(QStringLiteral(" 好|看 "));
        QVERIFY(photo.bsSkinSpeedButton1Click());
        QVERIFY(photo.isHidden());
        QCOMPARE(f.value(QStringLiteral("SELECT PLText||'/'||XCID||'/'||UID FROM MSGXCPL")).toString(),
                 QStringLiteral("好|~看/77/20002"));
        photo.OpenFor(78);
        photo.bsSkinRichEdit1->setPlainText(QStringLiteral("再来"));
        ClearWebCookies();
        f.servers->central().forgetWebSessions();
        f.servers->central().setClentOverride([](const QString &lx, const httplib::Request &, httplib::Response &res) {
            if (lx != QLatin1String("InsertOneRec"))
                return false;
            res.status = 500;
            return true;
        });
        QVERIFY(!photo.bsSkinSpeedButton1Click());
        QVERIFY(photo.isVisible());
        QCOMPARE(photo.bsSkinRichEdit1->toPlainText(), QStringLiteral("再来"));
        f.servers->central().setClentOverride({});
    }
};

QUELBO_TEST_MAIN(TestCroppers)
#include "test_croppers.moc"
