#include "feedfixture.h"
#include "testmain.h"
#include "thumbloader.h"

#include <QBuffer>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>

// The feed's posts as light painted rows: what they show without widgets, the widgets under the
// pointer with the same state and height, back to a painted row when the pointer leaves.
class TestFeedRows : public QObject
{
    Q_OBJECT

    static QByteArray jpegOf(QColor c)
    {
        QImage img(80, 80, QImage::Format_RGB32);
        img.fill(c);
        QByteArray out;
        QBuffer b(&out);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "JPG");
        return out;
    }

    // Whether the rendered row has a patch of the colour in the thumbnails' column.
    static bool showsColour(TDongTaiFrame *Row, QColor C)
    {
        QImage img(Row->size(), QImage::Format_RGB32);
        Row->render(&img);
        for (int y = 0; y < img.height(); ++y) {
            const QColor p = img.pixelColor(48 + 40, y);
            if (qAbs(p.red() - C.red()) < 30 && qAbs(p.green() - C.green()) < 30 && qAbs(p.blue() - C.blue()) < 30)
                return true;
        }
        return false;
    }

private slots:
    void rowsPaintThemselvesAndHoverGetsWidgets()
    {
        FeedFixture f;
        QVERIFY(f.started && f.as(20002));
        f.sql(QStringLiteral("INSERT INTO MSGDongTai(PID,UID,UMC,PLText,MKRQ,PicNum) VALUES(0,20001,'小王',?1,"
                             "'2026-06-01 09:00:00',4)"),
              {QStringLiteral("一|13|10二|13|10三|13|10四|13|10五|13|10六|13|10七")});
        const qint64 id = f.value(QStringLiteral("SELECT MAX(ID) FROM MSGDongTai")).toLongLong();
        for (int n = 0; n < 4; ++n)
            f.sql(QStringLiteral("INSERT INTO MSGDTPhotos(DTID,MaxPic,MinPic) VALUES(?1,?2,?2)"),
                  {id, jpegOf(QColor(220, 30, 30))});
        for (const char *c : {"好", "不错"})
            f.sql(QStringLiteral("INSERT INTO MsgDTPL(PID,HFID,UID,UMC,HFMC,LX,PLTxt,DT) VALUES(?1,0,20002,'小李','',"
                                 "'评',?2,'2026-06-01 09:30:00')"),
                  {id, QString::fromUtf8(c)});
        TThumbLoader::Instance().ClearCache();
        TMyDongTaiForm *feed = f.feedOf(20001);
        const QList<TDongTaiFrame *> rows = FeedFixture::frames(feed->List, false);
        QCOMPARE(rows.size(), 1);
        TDongTaiFrame *r = rows[0];
        // A painted row: no widgets, the text cut to five lines.
        QVERIFY(!r->Materialized());
        QVERIFY(r->findChildren<QWidget *>().isEmpty());
        QCOMPARE(r->ShownText(), QStringLiteral("一\n二\n三\n四\n五"));
        QCOMPARE(r->AuthorName(), QStringLiteral("小王"));
        // Shown: counts and thumbnails arrive without blocking, painted from the cache.
        QVERIFY(MessengerFixture::waitFor([r] {
            r->repaint();
            return r->DataLoaded() && r->PicturesDone() && r->CommentCount == 2;
        }));
        QVERIFY(showsColour(r, QColor(220, 30, 30)));
        const int painted = r->height();

        // Under the pointer: the widgets, filled from the record, at the same height.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), r->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(r, &enter);
        QVERIFY(r->Materialized());
        FeedFixture::settle();
        QCOMPARE(r->height(), painted);
        QCOMPARE(r->bsSkinSpeedButton2->text(), QStringLiteral("评论(2)"));
        QCOMPARE(r->Label1->text(), QStringLiteral("小王"));
        QVERIFY(r->PanelQanWen->isVisible());
        QCOMPARE(r->Panel2->height(), 88 + 86);
        QVERIFY(!r->ImageH[3]->icon().isNull());

        // The comments: painted runs, no text widget per line; the input box keeps the widgets.
        r->bsSkinSpeedButton2Click();
        QCOMPARE(r->CommentLines().size(), 2);
        QCOMPARE(r->CommentLines()[1]->PlainText(), QStringLiteral("小李:不错"));
        QCOMPARE(r->findChildren<TDTTextFrame *>().size(), 1);
        QVERIFY(r->InputBox());
        QVERIFY(!r->Dematerialize());
        r->InputBox()->bsSkinButton1->click(); // empty: the box goes
        FeedFixture::settle();
        QVERIFY(!r->InputBox());
        r->bsSkinSpeedButton1->click();
        QCOMPARE(r->bsSkinSpeedButton1->text(), QStringLiteral("赞(1)"));
        FeedFixture::settle();
        const int withComments = r->height();
        QVERIFY(withComments > painted);

        // The pointer leaves: a painted row again, with what happened kept.
        if (QWidget *w = QApplication::focusWidget(); w && r->isAncestorOf(w))
            w->clearFocus();
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(r, &leave);
        FeedFixture::settle(100);
        QVERIFY(!r->Materialized());
        QVERIFY(r->findChildren<QWidget *>().isEmpty());
        QVERIFY(r->Liked);
        QCOMPARE(r->LikeCount, 1);
        QCOMPARE(r->CommentLines().size(), 2);
        QCOMPARE(r->height(), withComments);
        QVERIFY(showsColour(r, QColor(220, 30, 30)));
        // "全文" on the painted row shows the whole text.
        r->Label5Click();
        QCOMPARE(r->ShownText(), QStringLiteral("一\n二\n三\n四\n五\n六\n七"));
    }

    // A comment line without emoticons is measured without its document: the same height as the
    // document gives it, at narrow and wide widths, with the names, breaks and long runs.
    void plainCommentLinesMeasureAsTheirDocument()
    {
        const QString longCn = QString(QStringLiteral("今天的天气很好我们去公园散步吧")).repeated(9);
        const QString longEn = QString(QStringLiteral("the quick brown fox jumps over the lazy dog ")).repeated(8);
        const QString texts[] = {QStringLiteral("好"),
                                 QString(),
                                 longCn,
                                 longEn,
                                 QString(QStringLiteral("x")).repeated(300),
                                 QStringLiteral("第一行|13|10第二行|13|10|13|10") + longEn,
                                 QStringLiteral("a|~b\tc   ") + longCn + QStringLiteral("    "),
                                 QStringLiteral("line\r\nnext\rlast"),
                                 QStringLiteral("ab\u2028cd ") + longEn};
        int wrapped = 0;
        for (const QString &text : texts) {
            for (const qint64 target : {qint64(0), qint64(7)}) {
                for (const int width : {10, 60, 150, 345, 700}) {
                    TCommentLine line;
                    line.AuthorName = QStringLiteral("小李");
                    line.TargetID = target;
                    line.TargetName = QStringLiteral("老王");
                    line.Text = text;
                    const int measured = line.MeasureHeight(width);
                    line.Document(); // from here the document answers
                    const int laidOut = line.MeasureHeight(width);
                    QVERIFY2(measured == laidOut, qPrintable(QStringLiteral("%1 at %2: %3 vs %4")
                                                                 .arg(text.left(20))
                                                                 .arg(width)
                                                                 .arg(measured)
                                                                 .arg(laidOut)));
                    wrapped += measured > 20 ? 1 : 0;
                }
            }
        }
        QVERIFY(wrapped > 20);
        TCommentLine reply;
        reply.AuthorName = QStringLiteral("小李");
        reply.TargetID = 7;
        reply.TargetName = QStringLiteral("老王");
        reply.Text = QStringLiteral("好|~的");
        QCOMPARE(reply.PlainText(), QStringLiteral("小李 回复 老王:好|的"));
    }

    void freedRowDropsItsAnswers()
    {
        FeedFixture f;
        QVERIFY(f.started && f.as(20001));
        f.sql(QStringLiteral("INSERT INTO MSGDongTai(PID,UID,UMC,PLText,MKRQ,PicNum) VALUES(0,20001,'小王','x',"
                             "'2026-06-01 09:00:00',0)"));
        TMyDongTaiForm *feed = f.feedOf(20001);
        QPointer<TDongTaiFrame> r = FeedFixture::frames(feed->List, false).value(0);
        QVERIFY(r);
        // Asked for, then freed before the answer: nothing reaches the freed row.
        feed->Label2->click();
        FeedFixture::settle();
        QVERIFY(!r);
        TDongTaiFrame *fresh = FeedFixture::frames(feed->List, false).value(0);
        QVERIFY(MessengerFixture::waitFor([fresh] {
            fresh->repaint();
            return fresh->DataLoaded();
        }));
    }
};

QUELBO_TEST_MAIN(TestFeedRows)
#include "test_feedrows.moc"
