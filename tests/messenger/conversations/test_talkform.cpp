#include "../core/otherlogin.h"
#include "talkfixture.h"
#include "testmain.h"
#include "windowdrag.h"

#include "httpcomm.h"
#include "sendrecvframe.h"
#include "talksender.h"

#include <httplib.h>

#include <QImageReader>
#include <QMimeData>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

namespace {
// A window manager takes a move over from the window and holds it to the pointer until it sees
// the button go up; a button that was already up when the move was handed over never goes up.
// While it lives it sees every mouse event and takes the moves handed to the window system.
struct FakeWindowManager : QObject {
    explicit FakeWindowManager(QWidget *w) : old(TWindowDrag::SystemMoveProc)
    {
        qApp->installEventFilter(this);
        TWindowDrag::SystemMoveProc = [this, w](QWindow *) {
            held = w;
            stuck = !serverButtonDown;
            stuckStarts += stuck ? 1 : 0;
            offset = pointer - w->pos();
            return true;
        };
    }
    ~FakeWindowManager() override
    {
        TWindowDrag::SystemMoveProc = old;
        qApp->removeEventFilter(this);
    }
    std::function<bool(QWindow *)> old;
    bool serverButtonDown = false;
    int stuckStarts = 0;
    QPointer<QWidget> held;
    bool stuck = false;
    QPoint offset;
    QPoint pointer;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::MouseMove && e->type() != QEvent::MouseButtonPress &&
            e->type() != QEvent::MouseButtonRelease)
            return false;
        auto *m = static_cast<QMouseEvent *>(e);
        pointer = m->globalPosition().toPoint();
        if (!held)
            return false;
        if (e->type() == QEvent::MouseMove)
            held->move(m->globalPosition().toPoint() - offset);
        else if (e->type() == QEvent::MouseButtonRelease && !stuck)
            held = nullptr;
        return false;
    }
};

// A small picture in the program folder, as a clerk would insert one.
QString greenPicture()
{
    QImage green(8, 8, QImage::Format_RGB32);
    green.fill(Qt::green);
    const QString pic = ProgramDir::path(QStringLiteral("green.png"));
    return green.save(pic, "PNG") ? pic : QString();
}

} // namespace

// The one-to-one window between two logged-in clients of the stand-in: what the peer receives
// and what each user sees.
class TestTalkForm : public QObject
{
    Q_OBJECT

    // 10001's window to 10002, shown at (100, 100); nullptr when that failed.
    static TTalkForm *chatWindowAt100(TalkFixture &f)
    {
        if (!f.login(QStringLiteral("10001")))
            return nullptr;
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        if (!QTest::qWaitForWindowExposed(w))
            return nullptr;
        w->move(100, 100);
        return w;
    }
    // A left-button event at p of a title whose screen origin is origin.
    static QMouseEvent *titleMouse(QPoint origin, QEvent::Type t, QPoint p, Qt::MouseButtons b)
    {
        return new QMouseEvent(t, QPointF(p), QPointF(origin + p), Qt::LeftButton, b, Qt::NoModifier);
    }

    static int rows(TalkFixture &f, const QString &where)
    {
        return f.value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE ") + where).toInt();
    }

private slots:
    void typedTextAndEmoticonReachThePeerInTheSendersStyle()
    {
        TalkFixture f;
        QVERIFY(f.started);
        QVERIFY(f.login(QStringLiteral("10002")));
        QVERIFY(f.login(QStringLiteral("10001")));
        QSignalSpy notices(f.sessions[QStringLiteral("10002")].get(), &TZkSession::HaveMsg);
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        // The sender's own style, stored on the web, is what the peer renders.
        w->SetStylePart(QStringLiteral("color"), QStringLiteral("#FF0000"));
        QVERIFY(MySendStyle.contains(QStringLiteral("color:#FF0000")));
        w->WebBrowser2->insertPlainText(QStringLiteral("你好|"));
        w->PickEmoticon(5);
        QTest::keyClick(w->WebBrowser2, Qt::Key_Return);
        // Echoed at once, before the post.
        QVERIFY(w->WebBrowser1->PlainText().contains(QStringLiteral("你好|")));
        QVERIFY(w->WebBrowser2->IsEmpty());
        const QString where = QStringLiteral("FYID=10001 AND CKID=10002 AND XXLB=0 AND CKLB=0 AND MSG LIKE '<p>%'");
        QVERIFY(MessengerFixture::waitFor([&] { return rows(f, where) == 1; }));
        const QString body = f.value(QStringLiteral("SELECT MSG FROM MSGTable WHERE ") + where).toString();
        QVERIFY2(body.contains(QStringLiteral("你好|~")), qPrintable(body));
        QVERIFY2(body.contains(QStringLiteral("[|05]")), qPrintable(body));
        QCOMPARE(f.value(QStringLiteral("SELECT FYXM FROM MSGTable WHERE ") + where).toString(),
                 QStringLiteral("店主"));
        QVERIFY(MessengerFixture::waitFor([&] { return notices.count() == 1; }));

        // The peer fetches it and sees text and picture in the sender's style.
        f.as(QStringLiteral("10002"));
        SendStyleCache = TTowStrings();
        TMyXML doc;
        QVERIFY(WebCallToDoc(doc, {}, QStringLiteral("CKID=10002"), QStringLiteral("GetQQMsg")));
        int at = -1;
        for (int i = 0; i < doc.RecordCount(); ++i)
            if (doc.GetStr(i, QStringLiteral("FYID"), {}) == QLatin1String("10001") &&
                doc.GetStr(i, QStringLiteral("MSG"), {}).contains(QStringLiteral("你好")))
                at = i;
        QVERIFY(at >= 0);
        TTalkForm *peer = f.open<TTalkForm>(10001, QStringLiteral("店主"));
        peer->ShowIncomingMessage(10001, doc.GetStr(at, QStringLiteral("MSG"), {}),
                                  doc.GetStr(at, QStringLiteral("FYXM"), {}),
                                  doc.GetStr(at, QStringLiteral("FYSJ"), {}));
        QVERIFY(peer->WebBrowser1->PlainText().contains(QStringLiteral("店主 ")));
        QVERIFY(peer->WebBrowser1->PlainText().contains(QStringLiteral("你好|")));
        const QString shown = peer->WebBrowser1->RecordHtml(peer->WebBrowser1->RecordCount() - 1);
        QVERIFY2(shown.contains(QStringLiteral("color:#FF0000")), qPrintable(shown));
        QVERIFY2(shown.contains(FileUrlOf(FacialDir + QStringLiteral("5.gif"))), qPrintable(shown));
        QVERIFY(grabNotBlank(peer, QStringLiteral("talkform_peer")));
    }

    void aFailedPostShowsResendOnceAndTheRestWaits()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        std::atomic_int posts{0};
        f.servers->central().setClentOverride(
            [&posts](const QString &lx, const httplib::Request &, httplib::Response &res) {
                if (lx.compare(QLatin1String("PostQQMsg"), Qt::CaseInsensitive) != 0 || ++posts != 2)
                    return false;
                res.status = 500;
                return true;
            });
        QStringList notified;
        SendMsgNoticeProc = [&notified](qint32 id, TXXLB) { notified << QString::number(id); };
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        // Three queued before the thread runs: a stand-in for a burst of typing.
        w->SendQueue.Append({0, 0, QStringLiteral("<p>一</p>")});
        w->SendQueue.Append({0, 0, QStringLiteral("<p>二</p>")});
        w->SendQueue.Append({0, 0, QStringLiteral("<p>三</p>")});
        w->Sender->Kick();
        QVERIFY(MessengerFixture::waitFor([&] { return w->Sender->Waiting() && !w->FailedItems.isEmpty(); }));
        QCoreApplication::processEvents();
        const QString where = QStringLiteral("FYID=10001 AND CKID=10002 AND MSG LIKE '<p>%'");
        QCOMPARE(rows(f, where), 1);
        QCOMPARE(notified, QStringList{QStringLiteral("10002")});
        QCOMPARE(w->SendQueue.Count(), 1);
        QVERIFY(w->WebBrowser1->PlainText().contains(QStringLiteral("由于网络方面原因,消息“二”发送失败。重新发送")));
        // The third goes with the next message.
        w->SendTyped(QStringLiteral("四"));
        QVERIFY(MessengerFixture::waitFor([&] { return rows(f, where) == 3; }));
        QCOMPARE(f.value(QStringLiteral("SELECT group_concat(MSG,'') FROM MSGTable WHERE ") + where).toString(),
                 QStringLiteral("<p>一</p><p>三</p><p>四</p>"));
        // The resend link posts the failed item exactly, once.
        const int key = w->FailedItems.keys().first();
        w->HandleLink(QStringLiteral("Open://重发=%1").arg(key), ChatPageView::FromWindow);
        w->HandleLink(QStringLiteral("Open://重发=%1").arg(key), ChatPageView::FromWindow);
        QVERIFY(MessengerFixture::waitFor([&] { return rows(f, where) == 4; }));
        QTest::qWait(50);
        QCOMPARE(rows(f, where), 4);
        QCOMPARE(rows(f, where + QStringLiteral(" AND MSG='<p>二</p>'")), 1);
        // A resend link inside a peer's body does nothing.
        w->FailedItems.insert(99, {0, 0, QStringLiteral("<p>五</p>")});
        w->HandleLink(QStringLiteral("Open://重发=99"), ChatPageView::FromBody);
        QVERIFY(w->FailedItems.contains(99));
    }

    // The service stores a message and is gone before it answers: killed, or restarted and so
    // without the web logins. The window posts it again with its identity until the service
    // answers: stored once, shown once, no failure line. Never answered in time, the failure shows,
    // and its resend, the service back, finds the row stored the first time.
    void aMessageWhoseAnswerIsLostIsStoredOnce_data()
    {
        QTest::addColumn<int>("dropped");    // answers lost, from the first
        QTest::addColumn<bool>("restarted"); // the first loss forgets the web logins
        QTest::addColumn<bool>("fails");
        QTest::newRow("answer lost") << 1 << false << false;
        QTest::newRow("answer lost, logins forgotten") << 1 << true << false;
        QTest::newRow("lost twice, logins forgotten") << 2 << true << false;
        QTest::newRow("never answered in time") << 1000000 << false << true;
    }
    void aMessageWhoseAnswerIsLostIsStoredOnce()
    {
        QFETCH(int, dropped);
        QFETCH(bool, restarted);
        QFETCH(bool, fails);
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10002")));
        QVERIFY(f.login(QStringLiteral("10001")));
        std::atomic_int posts{0};
        std::atomic_int drop{dropped};
        CentralServer &central = f.servers->central();
        central.setClentAfter([&](const QString &lx, const httplib::Request &, httplib::Response &res) {
            if (lx.compare(QLatin1String("PostQQMsg"), Qt::CaseInsensitive) != 0 || ++posts > drop)
                return;
            if (restarted && posts == 1)
                central.forgetWebSessions();
            // The head goes out, the connection ends before the reply does.
            res.body.clear();
            res.set_content_provider(64, "text/plain", [](size_t, size_t, httplib::DataSink &) { return false; });
        });
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        QTest::keyClicks(w->WebBrowser2, QStringLiteral("only-once"));
        QTest::keyClick(w->WebBrowser2, Qt::Key_Return);
        const QString where = QStringLiteral("FYID=10001 AND CKID=10002 AND MSG LIKE '%only-once%'");
        const QString failure = QStringLiteral("由于网络方面原因,消息“only-once”发送失败。");
        auto done = [&] { return w->Sender->Waiting() && w->SendQueue.Count() == 0; };
        if (fails) {
            QVERIFY(f.pump([&] { return w->WebBrowser1->PlainText().contains(failure); }, 50));
            QVERIFY(posts > 2);
            QCOMPARE(rows(f, where), 1);
            // Back, the service answers the resend with the row it stored.
            drop = 0;
            const int key = w->FailedItems.keys().first();
            w->HandleLink(QStringLiteral("Open://重发=%1").arg(key), ChatPageView::FromWindow);
            QVERIFY(f.pump(done));
            // Stored, the message is on screen once: no failure line, no second copy.
            QCOMPARE(w->WebBrowser1->PlainText().count(failure), 0);
            QCOMPARE(w->WebBrowser1->PlainText().count(QStringLiteral("only-once")), 1);
            QVERIFY(!w->WebBrowser1->PlainText().contains(QStringLiteral("未发送")));
        } else {
            QVERIFY(f.pump([&] { return done() && posts > dropped; }));
            QVERIFY(!w->WebBrowser1->PlainText().contains(QStringLiteral("发送失败")));
            QCOMPARE(w->WebBrowser1->PlainText().count(QStringLiteral("only-once")), 1);
        }
        QCOMPARE(rows(f, where), 1);
        // The peer takes it once.
        central.setClentAfter({});
        f.as(QStringLiteral("10002"));
        CheckWebSession();
        TMyXML doc;
        QVERIFY(WebCallToDoc(doc, {}, QStringLiteral("CKID=10002"), QStringLiteral("GetQQMsg")));
        int taken = 0;
        for (int i = 0; i < doc.RecordCount(); ++i)
            taken += doc.GetStr(i, QStringLiteral("MSG"), {}).contains(QStringLiteral("only-once")) ? 1 : 0;
        QCOMPARE(taken, 1);
    }

    // The service forgot the login of a message's post: the window renews it and starts the thread
    // again. A message queued in that moment goes with the held one, without waiting for another.
    void aMessageQueuedAsTheLoginIsRenewedGoesAtOnce()
    {
        TempRoot root;
        TSendQueue queue;
        QMutex lock;
        QStringList posted;
        std::atomic_int calls{0};
        TTalkSender sender(&queue, [&](const TMSGText &item, const QString &, QString &reply, bool &answered) {
            answered = true;
            if (calls++ == 0) {
                reply = QStringLiteral("已经过期");
                return false;
            }
            QMutexLocker l(&lock);
            posted << item.Text;
            return true;
        });
        // A thread that ends after its drain is held in its end (as its network teardown can hold
        // it), its end already looked at by the window: the moment a start used to wait in, the
        // window's thread blocked, or be lost in.
        QSemaphore gate;
        std::atomic_bool held{false};
        std::atomic_bool stuck{false};
        std::atomic_int lost{0};
        QObject::connect(
            &sender, &QThread::finished, &sender,
            [&] {
                if (!held.exchange(true))
                    stuck = !gate.tryAcquire(1, 5000);
            },
            Qt::DirectConnection);
        QObject::connect(
            &sender, &TTalkSender::SessionLost, &sender, [&] { ++lost; }, Qt::DirectConnection);
        queue.Append({0, 0, QStringLiteral("<p>一</p>")});
        sender.Kick();
        QVERIFY(MessengerFixture::waitFor([&] { return lost == 1 && (held || sender.Waiting()); }));
        QCoreApplication::processEvents();
        queue.Append({0, 0, QStringLiteral("<p>二</p>")});
        sender.Kick();
        // Both go while anything held stays held: the start waited for nothing.
        QVERIFY(MessengerFixture::waitFor([&] {
            QMutexLocker l(&lock);
            return posted.size() == 2;
        }));
        gate.release();
        QVERIFY(!stuck);
        QCOMPARE(posted, (QStringList{QStringLiteral("<p>一</p>"), QStringLiteral("<p>二</p>")}));
        QCOMPARE(calls.load(), 3);
    }

    void queuedItemsArePostedOnClose()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        w->SendQueue.Append({0, 0, QStringLiteral("<p>关前</p>")});
        w->close();
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE MSG='<p>关前</p>'")).toInt(), 1);
        // The last-read mark, in the own name.
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM ZkLookRQ WHERE UseID=10001 AND FrdID=10002 AND "
                                        "HYorQunLB=0 AND SunID=0"))
                     .toInt(),
                 1);
    }

    void sendKeys_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("expected"); // 0 send, 1 line break, 2 left to the editor
        QTest::newRow("mode 0 Enter") << 0 << int(Qt::NoModifier) << 0;
        QTest::newRow("mode 0 Ctrl+Enter") << 0 << int(Qt::ControlModifier) << 1;
        QTest::newRow("mode 0 Shift+Enter") << 0 << int(Qt::ShiftModifier) << 2;
        QTest::newRow("mode 1 Ctrl+Enter") << 1 << int(Qt::ControlModifier) << 0;
        QTest::newRow("mode 1 Enter") << 1 << int(Qt::NoModifier) << 1;
        QTest::newRow("mode 1 Shift+Enter") << 1 << int(Qt::ShiftModifier) << 1;
        QTest::newRow("mode 1 Alt+Enter") << 1 << int(Qt::AltModifier) << 1;
    }
    void sendKeys()
    {
        QFETCH(int, mode);
        QFETCH(int, modifiers);
        QFETCH(int, expected);
        QCOMPARE(int(EnterAction(mode, Qt::KeyboardModifiers(modifiers))), expected);
        // The same through the input of a window (posting is not what is looked at here).
        TempRoot root;
        TTalkForm w;
        w.AID = 10002;
        w.SendKeyMode = mode;
        QTest::keyClicks(w.WebBrowser2, QStringLiteral("ab"));
        QTest::keyClick(w.WebBrowser2, Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
        const int echoed = w.WebBrowser1->RecordCount();
        if (expected == 0) {
            QCOMPARE(echoed, 2);
            QVERIFY(w.WebBrowser2->IsEmpty());
        } else if (expected == 1) {
            QCOMPARE(echoed, 0);
            QVERIFY(w.WebBrowser2->Html().contains(QStringLiteral("ab<BR>")));
        } else {
            QCOMPARE(echoed, 0);
        }
        w.SendQueue.TakeAll();
    }

    void blankInputIsNotSent_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("sent");
        QTest::newRow("spaces") << QStringLiteral("   ") << false;
        QTest::newRow("a full-width space") << QStringLiteral("\u3000") << false;
        QTest::newRow("spaces around a word") << QStringLiteral("  a  ") << true;
    }
    void blankInputIsNotSent()
    {
        QFETCH(QString, typed);
        QFETCH(bool, sent);
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        const QString where = QStringLiteral("FYID=10001 AND CKID=10002");
        const int before = rows(f, where);
        auto type = [w](const QString &text) {
            for (QChar c : text)
                QTest::sendKeyEvent(QTest::Click, w->WebBrowser2, Qt::Key_unknown, QString(c), Qt::NoModifier);
        };
        type(typed);
        QTest::keyClick(w->WebBrowser2, Qt::Key_Return);
        type(typed);
        QTest::mouseClick(w->bsSkinSpeedButton1, Qt::LeftButton);
        w->PopupMenu1->hide();
        if (sent) {
            QVERIFY(MessengerFixture::waitFor([&] { return rows(f, where) == before + 2; }));
            QCOMPARE(w->WebBrowser1->RecordCount(), 4);
            return;
        }
        // Nothing shows and nothing reaches the server; the blanks stay in the input.
        QCOMPARE(w->WebBrowser1->RecordCount(), 0);
        QCOMPARE(w->SendQueue.Count(), 0);
        QCOMPARE(rows(f, where), before);
        QVERIFY(w->WebBrowser2->document()->toPlainText().contains(typed + typed));
    }

    void sendKeyChoiceIsStoredPerAccount()
    {
        TempRoot root;
        MessengerFixture::useAccount(QStringLiteral("10001"));
        TTalkForm w;
        w.MenuItemCEHF->trigger();
        QCOMPARE(LoadSendKeyMode(), 1);
        MessengerFixture::useAccount(QStringLiteral("10002"));
        QCOMPARE(LoadSendKeyMode(), 0);
        MessengerFixture::useAccount(QStringLiteral("10001"));
        TTalkForm other;
        other.show();
        QVERIFY(other.MenuItemCEHF->isChecked());
        QCOMPARE(other.SendKeyMode, 1);
    }

    void shakesAreLimitedToOnePerTenSeconds()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        TipWatch tips;
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        w->SetPeerOnline(true);
        f.clock.advance(20000);
        const QPoint start = w->pos();
        w->SendShake();
        QCOMPARE(w->Shakes, 1);
        QCOMPARE(f.sounds, QStringList{QStringLiteral("shake.wav")});
        f.clock.advance(9000);
        w->SendShake();
        QCOMPARE(tips.tips, QStringList{QStringLiteral("不能频繁发送屏幕抖动,请稍后再试!")});
        QCOMPARE(w->Shakes, 1);
        QCOMPARE(w->pos(), start);
        const QString where = QStringLiteral("FYID=10001 AND CKID=10002 AND CKLB=19");
        QVERIFY(MessengerFixture::waitFor([&] { return rows(f, where) == 1; }));
        QVERIFY(f.value(QStringLiteral("SELECT MSG FROM MSGTable WHERE ") + where)
                    .toString()
                    .contains(QStringLiteral("向您发送了一个抖动。")));
        // Ten seconds later it goes again; to an offline peer with a warning.
        f.clock.advance(1000);
        w->SetPeerOnline(false);
        w->SendShake();
        QCOMPARE(w->Shakes, 2);
        QCOMPARE(tips.tips.last(), QStringLiteral("对方离线或隐身,可能无法立即回复!"));
        QVERIFY(MessengerFixture::waitFor([&] { return rows(f, where) == 2; }));
    }

    void picturesAreScaledToTheLimit()
    {
        TempRoot root;
        QCOMPARE(SendPictureSize(QSize(640, 480)), QSize(640, 480));
        const double k = std::sqrt(307200.0 / 307680.0);
        QCOMPARE(SendPictureSize(QSize(641, 480)), QSize(int(std::lround(641 * k)), int(std::lround(480 * k))));
        const QString dir = ProgramDir::path(QStringLiteral("pics"));
        QDir().mkpath(dir);
        QImage big(641, 480, QImage::Format_RGB32);
        big.fill(Qt::green);
        const QString jpg = dir + QStringLiteral("/big.jpg");
        QVERIFY(big.save(jpg, "JPG"));
        const QString sent = PrepareSendPicture(jpg, dir);
        QVERIFY(sent != jpg);
        QCOMPARE(QImage(sent).size(), SendPictureSize(QSize(641, 480)));
        QCOMPARE(QImageReader(sent).format(), QByteArray("jpeg"));
        QImage bmp(640, 480, QImage::Format_RGB32);
        bmp.fill(Qt::blue);
        const QString bmpPath = dir + QStringLiteral("/b.BMP");
        QVERIFY(bmp.save(bmpPath, "BMP"));
        const QString converted = PrepareSendPicture(bmpPath, dir);
        QVERIFY(converted.endsWith(QStringLiteral(".JPG")));
        QCOMPARE(QImage(converted).size(), QSize(640, 480));
        QCOMPARE(QImageReader(converted).format(), QByteArray("jpeg"));
        // A small JPEG or a PNG goes as it is.
        QImage small(20, 10, QImage::Format_RGB32);
        small.fill(Qt::red);
        const QString png = dir + QStringLiteral("/s.png");
        QVERIFY(small.save(png, "PNG"));
        QCOMPARE(PrepareSendPicture(png, dir), png);
    }

    void transferEventsPostTheirKindsAndOpenOnlySavedFiles()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        QList<QPair<QString, bool>> opened;
        SetFileOpener([&opened](const QString &path, bool folder) { opened << qMakePair(path, folder); });
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        const QString saved = ProgramDir::path(QStringLiteral("收到/a.txt"));
        QDir().mkpath(QFileInfo(saved).absolutePath());
        QFile file(saved);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("0123456789");
        file.close();
        QVERIFY(w->AddTransferFrame(QStringLiteral("a.txt"), tmRecvOnline, 0, 10, 4711));
        QCOMPARE(w->TransferRow(4711, 1)->objectName(), QStringLiteral("RCV4711"));
        QVERIFY(!w->TransferRow(4711, 0));
        w->OnTransferEvent(4711, 12, QStringLiteral("a.txt"), 10, saved);
        QVERIFY(f.pump([&] { return w->WebBrowser1->PlainText().contains(QStringLiteral("打开文件夹")); }));
        QVERIFY(w->WebBrowser1->PlainText().contains(QStringLiteral("您已成功接收了文件“a.txt”(0.01KB)。")));
        QCOMPARE(rows(f, QStringLiteral("FYID=10001 AND CKID=10002 AND CKLB=16 AND MSG='“a.txt”(0.01KB)'")), 1);
        // The notice's links open what this window saved, the folder for the other link.
        QString link;
        for (int i = 0; i < w->WebBrowser1->RecordCount(); ++i) {
            const QString html = w->WebBrowser1->RecordHtml(i);
            const qsizetype a = html.indexOf(QStringLiteral("Open://打开="));
            if (a >= 0)
                link = html.mid(a, html.indexOf(u'"', a) - a);
        }
        QVERIFY(!link.isEmpty());
        w->HandleLink(link, ChatPageView::FromWindow);
        w->HandleLink(QString(link).replace(QStringLiteral("打开="), QStringLiteral("打开目录=")),
                      ChatPageView::FromWindow);
        QCOMPARE(opened, (QList<QPair<QString, bool>>{{saved, false}, {saved, true}}));
        // Nothing else opens: another file, a program, a body's link.
        opened.clear();
        w->HandleLink(QStringLiteral("Open://打开=%2Fbin%2Fsh"), ChatPageView::FromWindow);
        w->HandleLink(QStringLiteral("Open://打开=%2Fbin%2Fsh"), ChatPageView::FromBody);
        QVERIFY(opened.isEmpty());
        const QString script = ProgramDir::path(QStringLiteral("收到/run.sh"));
        w->SavedFiles.insert(script);
        w->HandleLink(QStringLiteral("Open://打开=") + HttpFormEncode(script), ChatPageView::FromWindow);
        QCOMPARE(opened, (QList<QPair<QString, bool>>{{script, true}}));

        // An own offer: a random number, the offer posted; refused and turned offline: CKLB 9 and 10.
        const QString b = ProgramDir::path(QStringLiteral("b.txt"));
        QFile bf(b);
        QVERIFY(bf.open(QIODevice::WriteOnly));
        bf.write("0123456789");
        bf.close();
        TSendRecvFrame *offer = w->AddTransferFrame(b, tmSendOnline, 0, 0, 0);
        QVERIFY(offer);
        const int sent = offer->TransferNo;
        QVERIFY(sent > 0 && sent != 4711);
        QVERIFY(MessengerFixture::waitFor([&] { return rows(f, QStringLiteral("CKLB=8")) == 1; }));
        TFileOffer posted;
        QVERIFY(ParseFileOffer(f.value(QStringLiteral("SELECT MSG FROM MSGTable WHERE CKLB=8")).toString(), posted));
        QCOMPARE(posted.FNHM, sent);
        QCOMPARE(posted.FN, QStringLiteral("b.txt"));
        QCOMPARE(posted.Size, qint64(10));
        // The peer's offer of the same number is a row of its own; its end leaves ours.
        w->OnOnlineFileOffer(FileOfferText(QStringLiteral("c.txt"), sent, 5));
        QPointer<TSendRecvFrame> theirs = w->TransferRow(sent, 1);
        QVERIFY(theirs && theirs != offer);
        QCOMPARE(w->TransferRow(sent, 0), offer);
        QCOMPARE(w->TransferRow(sent), theirs.data());
        w->OnFrameReleased(TTalkBaseForm::TransferKey(sent, false));
        QVERIFY(!w->TransferRow(sent, 1));
        QCOMPARE(w->TransferRow(sent, 0), offer);
        delete theirs.data();
        // Closing while it runs asks; No keeps window and transfer.
        {
            DialogScript script;
            script.expect(QStringLiteral("如果关闭窗口，将会终止文件传输，是否要关闭窗口？"), Dialogs::IdNo);
            QVERIFY(!w->close());
            QVERIFY(script.allUsed());
        }
        QVERIFY(w->isVisible());
        QVERIFY(w->TransferRow(sent, 0));
        w->OnTransferEvent(sent, 1, QStringLiteral("b.txt"), 10, {});
        w->OnTransferEvent(4711, 2, QStringLiteral("a.txt"), 10, {});
        QCOMPARE(rows(f, QStringLiteral("CKLB=9 AND MSG='%1'").arg(sent)), 1);
        QCOMPARE(rows(f, QStringLiteral("CKLB=10 AND MSG='4711'")), 1);
        QVERIFY(f.pump([&] {
            return w->WebBrowser1->PlainText().contains(
                QStringLiteral("您取消了“b.txt”(0.01KB)的发送，文件传输失败。"));
        }));
    }

    // The pictures of the notice lines come with the program and show in the window.
    void noticeLinesShowTheirPictures()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        f.servers->central().setClentOverride([](const QString &lx, const httplib::Request &, httplib::Response &res) {
            if (lx.compare(QLatin1String("PostQQMsg"), Qt::CaseInsensitive) != 0)
                return false;
            res.status = 500;
            return true;
        });
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        w->resize(590, 515);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTest::keyClicks(w->WebBrowser2, QStringLiteral("x"));
        QTest::keyClick(w->WebBrowser2, Qt::Key_Return);
        QVERIFY(MessengerFixture::waitFor([&] { return !w->FailedItems.isEmpty(); }));
        QCoreApplication::processEvents();
        // A refused offer writes an error notice; a good outcome a question-mark one.
        w->OnOnlineFileOffer(FileOfferText(QStringLiteral("a.bin"), 4713, 1000));
        TSendRecvFrame *row = w->TransferRow(4713, 1);
        QVERIFY(row);
        QTest::mouseClick(row->LabelQX, Qt::LeftButton);
        QVERIFY(f.pump([&] { return w->WebBrowser1->PlainText().contains(QStringLiteral("“a.bin")); }));
        w->ShowNotice(QStringLiteral("ok"), 1);
        static const QRegularExpression img(QStringLiteral("<img src=\"([^\"]+)\""));
        QStringList sources;
        for (int i = 0; i < w->WebBrowser1->RecordCount(); ++i)
            for (const auto &m : img.globalMatch(w->WebBrowser1->RecordHtml(i)))
                sources << m.captured(1);
        QVERIFY2(sources.size() >= 3, qPrintable(sources.join(u' ')));
        QSet<QString> seen;
        for (const QString &src : sources) {
            const QImage shown = w->WebBrowser1->LoadImage(QUrl(src)).value<QImage>();
            QVERIFY2(!shown.isNull(), qPrintable(src));
            QCOMPARE(shown.size(), QSize(16, 16));
            seen << QFileInfo(QUrl(src).toLocalFile()).fileName();
            QVERIFY(QUrl(src).toLocalFile().startsWith(ProgramDir::path(QStringLiteral("Dat/"))));
        }
        QCOMPARE(seen, (QSet<QString>{QStringLiteral("error.png"), QStringLiteral("query.png")}));
        // On screen: the error mark's red and the question mark's blue.
        w->WebBrowser1->ScrollToEnd();
        QCoreApplication::processEvents();
        const QImage screen = w->WebBrowser1->viewport()->grab().toImage();
        auto has = [&screen](QRgb c) {
            for (int y = 0; y < screen.height(); ++y)
                for (int x = 0; x < screen.width(); ++x)
                    if ((screen.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF))
                        return true;
            return false;
        };
        QVERIFY(has(qRgb(216, 58, 46)));
        QVERIFY(has(qRgb(47, 123, 216)));
    }

    // The file panel widens the window while it shows and gives the width back when it closes;
    // a widened window stays inside the screen.
    void theFilePanelGivesItsWidthBack()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const int narrow = w->width();
        QCOMPARE(narrow, 590);
        const QString file = ProgramDir::path(QStringLiteral("价目表.txt"));
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("1234");
        }
        auto sendAndCancel = [&] {
            {
                DialogScript script;
                script.expect(QStringLiteral("发送文件"), Dialogs::IdOk, file);
                QTest::mouseClick(w->bsSkinSpeedButton2, Qt::LeftButton);
                QVERIFY(script.allUsed());
            }
            QCOMPARE(w->Transfers.size(), 1);
            QCOMPARE(w->width(), narrow + 205);
            const QRect area = w->screen()->availableGeometry();
            QVERIFY2(
                area.contains(w->frameGeometry()),
                qPrintable(QStringLiteral("%1,%2 %3x%4").arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height())));
            QTest::mouseClick(w->Transfers.begin().value()->LabelQX, Qt::LeftButton);
            QVERIFY(f.pump([&] { return w->Transfers.isEmpty(); }));
            QCoreApplication::processEvents();
            QCOMPARE(w->width(), narrow);
            QCOMPARE(w->PanelR->width(), 170);
        };
        sendAndCancel();
        // Near the bottom right corner of the screen the wider window moves back inside.
        const QRect area = w->screen()->availableGeometry();
        w->move(area.right() - narrow - 5, area.bottom() - w->frameGeometry().height() - 5);
        sendAndCancel();
        QVERIFY(area.contains(w->frameGeometry()));
    }

    void pictureAfterACancelledTransferIsShown()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        QVERIFY(f.login(QStringLiteral("10002")));
        // B accepts 10001's large file and cancels it.
        TTalkForm *b = f.open<TTalkForm>(10001, QStringLiteral("店主"));
        b->resize(b->width(), 420);
        b->OnOnlineFileOffer(FileOfferText(QStringLiteral("大文件.bin"), 4712, 300000000));
        TSendRecvFrame *row = b->TransferRow(4712, 1);
        QVERIFY(row);
        QTest::mouseClick(row->LabelJS, Qt::LeftButton);
        QCOMPARE(row->LabelQX->text(), QStringLiteral("取消"));
        QTest::mouseClick(row->LabelQX, Qt::LeftButton);
        QVERIFY(f.pump([&] { return b->WebBrowser1->PlainText().contains(QStringLiteral("您取消了“大文件.bin”")); }));

        // 10001 sends a picture with 发送图片.
        f.as(QStringLiteral("10001"));
        QImage red(40, 60, QImage::Format_RGB32);
        red.fill(Qt::red);
        const QString pic = ProgramDir::path(QStringLiteral("red.png"));
        QVERIFY(red.save(pic, "PNG"));
        TTalkForm *a = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        {
            DialogScript script;
            script.expect(QStringLiteral("发送图片"), Dialogs::IdOk, pic);
            QTest::mouseClick(a->bsSkinSpeedButton4, Qt::LeftButton);
            QVERIFY(script.allUsed());
        }
        QTest::mouseClick(a->bsSkinSpeedButton1, Qt::LeftButton);
        const QString where = QStringLiteral("FYID=10001 AND CKID=10002 AND MSG LIKE '%OneGetMsgPic%'");
        QVERIFY(MessengerFixture::waitFor([&] { return rows(f, where) == 1; }));

        // B's window gets it; the next message of 10001 arrives while the picture still loads.
        f.as(QStringLiteral("10002"));
        const QString body = f.value(QStringLiteral("SELECT MSG FROM MSGTable WHERE ") + where).toString();
        QMetaObject::invokeMethod(
            b,
            [b] {
                b->ShowIncomingMessage(10001, QStringLiteral("<p>看到了吗</p>"), QStringLiteral("店主"),
                                       QStringLiteral("12月14日 09:00:01"));
            },
            Qt::QueuedConnection);
        b->ShowIncomingMessage(10001, body, QStringLiteral("店主"), QStringLiteral("12月14日 09:00:00"));
        auto redShown = [b] {
            const QImage shot = b->WebBrowser1->viewport()->grab().toImage();
            for (int y = 0; y < shot.height(); y += 2)
                for (int x = 0; x < shot.width(); x += 2)
                    if (shot.pixel(x, y) == qRgb(255, 0, 0))
                        return true;
            return false;
        };
        QVERIFY(f.pump([&] { return redShown() && b->WebBrowser1->PlainText().contains(QStringLiteral("看到了吗")); }));
        // The end stays in sight.
        QScrollBar *bar = b->WebBrowser1->verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
    }

    void ownLongMessageShowsItsEnd()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QString text;
        for (int i = 0; i < 80; ++i)
            text += QStringLiteral("line%1 words words words ").arg(i);
        QTest::keyClicks(w->WebBrowser2, text + QStringLiteral("END"));
        QTest::mouseClick(w->bsSkinSpeedButton1, Qt::LeftButton);
        w->WebBrowser1->repaint();
        QCoreApplication::processEvents();
        w->WebBrowser1->repaint();
        QScrollBar *bar = w->WebBrowser1->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
    }

    void outsideTextIsShownAsText()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        w->ShowIncomingMessage(
            10002, QStringLiteral("<p><a href=\"Open://打开=%2Fbin%2Fsh\">点</a><img src=\"file:///etc/passwd\"></p>"),
            QStringLiteral("<b>坏</b>"), QStringLiteral("12月14日 09:00:00"));
        QVERIFY(w->WebBrowser1->PlainText().contains(QStringLiteral("<b>坏</b> 12月14日 09:00:00")));
        QVERIFY(w->WebBrowser1->LoadImage(QUrl(QStringLiteral("file:///etc/passwd"))).isNull());
        // A file name with markup stays text in the notice.
        w->OnTransferReceipt(QStringLiteral("“<i>x</i>.txt”(1KB)"), 16);
        QVERIFY(
            w->WebBrowser1->PlainText().contains(QStringLiteral("对方已成功接收了您发送的文件“<i>x</i>.txt”(1KB)。")));
        // Pasted HTML arrives as the text it shows.
        QMimeData mime;
        mime.setHtml(QStringLiteral("<b>粗</b><img src=\"file:///etc/passwd\">"));
        mime.setText(QStringLiteral("粗"));
        w->WebBrowser2->PasteMime(&mime);
        QCOMPARE(w->WebBrowser2->Html(), QStringLiteral("<p>粗</p>"));
    }

    // What is typed goes as text, whatever it holds; a real picture beside it still goes as one.
    void typedMarkupIsSentAsText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("bare") << QStringLiteral("<img src=x>");
        QTest::newRow("quoted") << QStringLiteral("<img src=\"a.png\">");
        QTest::newRow("handler") << QStringLiteral("<img src=x onerror=alert(1)>");
    }
    void typedMarkupIsSentAsText()
    {
        QFETCH(QString, typed);
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10002")));
        QVERIFY(f.login(QStringLiteral("10001")));
        QImage blue(30, 30, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        const QString pic = ProgramDir::path(QStringLiteral("blue.png"));
        QVERIFY(blue.save(pic, "PNG"));
        // The demo shop holds messages of its own: only what is sent now counts.
        const QString where = QStringLiteral("FYID=10001 AND CKID=10002 AND ID>%1")
                                  .arg(f.value(QStringLiteral("SELECT IFNULL(MAX(ID),0) FROM MSGTable")).toLongLong());
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        QTest::keyClicks(w->WebBrowser2, typed);
        QTest::keyClick(w->WebBrowser2, Qt::Key_Return);
        QTest::keyClicks(w->WebBrowser2, typed);
        w->WebBrowser2->InsertPicture(pic);
        QTest::keyClick(w->WebBrowser2, Qt::Key_Return);
        QVERIFY(MessengerFixture::waitFor([&] { return rows(f, where) == 2 && w->Sender->Waiting(); }));
        QCoreApplication::processEvents();
        QVERIFY2(!w->WebBrowser1->PlainText().contains(QStringLiteral("发送失败")),
                 qPrintable(w->WebBrowser1->PlainText()));
        const QString text = typed.toHtmlEscaped();
        QCOMPARE(f.value(QStringLiteral("SELECT MSG FROM MSGTable WHERE ") + where + QStringLiteral(" ORDER BY ID"))
                     .toString(),
                 QStringLiteral("<p>") + text + QStringLiteral("</p>"));
        const QString withPicture =
            f.value(QStringLiteral("SELECT MSG FROM MSGTable WHERE ") + where + QStringLiteral(" ORDER BY ID DESC"))
                .toString();
        const QRegularExpression shape(
            QStringLiteral("^<p>") + QRegularExpression::escape(text) +
            QStringLiteral("<IMG src=\"%0:sOneGetMsgPic\\.aspx\\?LX=GetMsgPic&XH=\\d+\"></p>$"));
        QVERIFY2(shape.match(withPicture).hasMatch(), qPrintable(withPicture));

        // The peer fetches both and sees the text as typed, twice, and the picture.
        f.as(QStringLiteral("10002"));
        TMyXML doc;
        QVERIFY(WebCallToDoc(doc, {}, QStringLiteral("CKID=10002"), QStringLiteral("GetQQMsg")));
        TTalkForm *peer = f.open<TTalkForm>(10001, QStringLiteral("店主"));
        peer->resize(peer->width(), 420);
        for (int i = 0; i < doc.RecordCount(); ++i)
            if (doc.GetStr(i, QStringLiteral("FYID"), {}) == QLatin1String("10001"))
                peer->ShowIncomingMessage(10001, doc.GetStr(i, QStringLiteral("MSG"), {}), QStringLiteral("店主"),
                                          doc.GetStr(i, QStringLiteral("FYSJ"), {}));
        QCOMPARE(peer->WebBrowser1->PlainText().count(typed), 2);
        auto blueShown = [peer] {
            const QImage shot = peer->WebBrowser1->viewport()->grab().toImage();
            for (int y = 0; y < shot.height(); y += 2)
                for (int x = 0; x < shot.width(); x += 2)
                    if (shot.pixel(x, y) == qRgb(0, 0, 255))
                        return true;
            return false;
        };
        QVERIFY(f.pump(blueShown));
    }

    // A picture the service refuses: the window says the picture failed, not the network, and
    // nothing is posted.
    void aRefusedPictureSaysSo()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        f.servers->central().setClentOverride([](const QString &lx, const httplib::Request &, httplib::Response &res) {
            if (lx.compare(QLatin1String("PostMsgPic"), Qt::CaseInsensitive) != 0)
                return false;
            res.status = 500;
            return true;
        });
        const QString pic = greenPicture();
        QVERIFY(!pic.isEmpty());
        const qint64 last = f.value(QStringLiteral("SELECT IFNULL(MAX(ID),0) FROM MSGTable")).toLongLong();
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        QTest::keyClicks(w->WebBrowser2, QStringLiteral("look"));
        w->WebBrowser2->InsertPicture(pic);
        QTest::keyClick(w->WebBrowser2, Qt::Key_Return);
        QVERIFY(MessengerFixture::waitFor([&] { return w->Sender->Waiting() && !w->FailedItems.isEmpty(); }));
        QCoreApplication::processEvents();
        const QString shown = w->WebBrowser1->PlainText();
        QVERIFY2(shown.contains(QStringLiteral("图片发送失败,消息“look")) &&
                     shown.contains(QStringLiteral("”未发送。重新发送")) &&
                     !shown.contains(QStringLiteral("网络方面原因")),
                 qPrintable(shown));
        QCOMPARE(rows(f, QStringLiteral("ID>%1").arg(last)), 0);
    }

    // A picture goes as a text does: the service restarted (its web logins forgotten) or its
    // answer lost, the upload is tried again over the same span with the message's identity, the
    // login renewed, and message and picture are stored once; never answered, the failure names
    // the picture.
    void aPictureIsSentAsATextIs_data()
    {
        QTest::addColumn<bool>("restarted"); // before the first upload: the web logins forgotten
        QTest::addColumn<int>("dropped");    // upload answers lost, from the first
        QTest::addColumn<bool>("fails");
        QTest::newRow("logins forgotten") << true << 0 << false;
        QTest::newRow("answer lost") << false << 1 << false;
        QTest::newRow("logins forgotten, answer lost") << true << 2 << false;
        QTest::newRow("never answered in time") << false << 1000000 << true;
    }
    void aPictureIsSentAsATextIs()
    {
        QFETCH(bool, restarted);
        QFETCH(int, dropped);
        QFETCH(bool, fails);
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        std::atomic_int uploads{0};
        CentralServer &central = f.servers->central();
        central.setClentAfter([&](const QString &lx, const httplib::Request &, httplib::Response &res) {
            if (lx.compare(QLatin1String("PostMsgPic"), Qt::CaseInsensitive) != 0 || ++uploads > dropped)
                return;
            res.body.clear();
            res.set_content_provider(64, "text/plain", [](size_t, size_t, httplib::DataSink &) { return false; });
        });
        const auto unhook = qScopeGuard([&central] { central.setClentAfter({}); });
        const QString pic = greenPicture();
        QVERIFY(!pic.isEmpty());
        const qint64 last = f.value(QStringLiteral("SELECT IFNULL(MAX(ID),0) FROM MSGTable")).toLongLong();
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        if (restarted)
            central.forgetWebSessions();
        w->WebBrowser2->InsertPicture(pic);
        QTest::keyClick(w->WebBrowser2, Qt::Key_Return);
        auto done = [&] { return w->Sender->Waiting() && w->SendQueue.Count() == 0; };
        const QString stored = QStringLiteral("ID>%1 AND FYID=10001 AND MSG LIKE '%GetMsgPic%'").arg(last);
        if (fails) {
            const QString failure = QStringLiteral("图片发送失败,消息“[图片 green.png]”未发送。重新发送");
            QVERIFY(f.pump([&] { return w->WebBrowser1->PlainText().contains(failure); }, 50));
            QVERIFY(uploads > 2);
            QCOMPARE(rows(f, stored), 0);
        } else {
            QVERIFY(f.pump([&] { return done() && rows(f, stored) > 0; }, 50));
            QVERIFY(uploads > dropped);
            QCOMPARE(rows(f, stored), 1);
            // The picture too: a repeat of its upload found the one stored the first time.
            QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM ZkMsgPic WHERE Sender=10001")).toInt(), 1);
            QVERIFY(!w->WebBrowser1->PlainText().contains(QStringLiteral("失败")));
        }
    }

    // Only the bare frame and the title move the window; a drag in the message area leaves it
    // where it is, and a release ends a move whichever control takes it.
    void onlyTheFrameAndTitleMoveTheWindow()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->move(100, 100);
        // Press at a point of a control, moves by global offsets from there, release at the last.
        auto drag = [](QWidget *on, QPoint at, const QList<QPoint> &steps) {
            const QPoint start = on->mapToGlobal(at);
            QPoint now = start;
            QTest::mousePress(on, Qt::LeftButton, {}, at);
            for (const QPoint &s : steps) {
                now = start + s;
                QTest::mouseMove(on, on->mapFromGlobal(now));
            }
            QTest::mouseRelease(on, Qt::LeftButton, {}, on->mapFromGlobal(now));
        };
        const QPoint home = w->pos();
        QWidget *area = w->WebBrowser1->viewport();
        drag(area, {100, 60}, {{50, 20}, {200, 60}});
        QTest::mouseMove(area, {30, 30});
        QCOMPARE(w->pos(), home);
        drag(w->LabelBT, {40, 8}, {{30, 10}, {50, 20}});
        QCOMPARE(w->pos(), home + QPoint(50, 20));
        QTest::mouseMove(w->LabelBT, {5, 5});
        QCOMPARE(w->pos(), home + QPoint(50, 20));
        // The bar beside the right panel takes its release for itself; the move ends all the same,
        // so a drag on the peer's name afterwards moves nothing.
        drag(w->PanelFG, {3, 100}, {{30, 0}});
        const QPoint moved = home + QPoint(80, 20);
        QCOMPARE(w->pos(), moved);
        drag(w->LabelDHBT, {5, 5}, {{40, 40}});
        QCOMPARE(w->pos(), moved);
    }

    void aFlickOnTheTitleLetsTheWindowGo_data()
    {
        QTest::addColumn<bool>("queued");
        QTest::newRow("press, move and release queued together") << true;
        QTest::newRow("each step taken before the next") << false;
    }
    void aFlickOnTheTitleLetsTheWindowGo()
    {
        QFETCH(bool, queued);
        TalkFixture f;
        TTalkForm *w = chatWindowAt100(f);
        QVERIFY(w);
        FakeWindowManager wm(w);
        QWidget *bar = w->LabelBT;
        const QPoint at(40, 8);
        const QPoint to = at + QPoint(20, 0);
        // Screen points fixed at the start: the bar moves with the window.
        const QPoint origin = bar->mapToGlobal(QPoint(0, 0));
        auto mouse = [origin](QEvent::Type t, QPoint p, Qt::MouseButtons b) { return titleMouse(origin, t, p, b); };
        const QPoint home = w->pos();
        wm.serverButtonDown = true;
        if (queued) {
            // The release is already queued behind the move when the move is handled (events of one
            // device share their point, so only the move and the release, at one place, wait together).
            std::unique_ptr<QMouseEvent> press(mouse(QEvent::MouseButtonPress, at, Qt::LeftButton));
            QCoreApplication::sendEvent(bar, press.get());
            QCoreApplication::postEvent(bar, mouse(QEvent::MouseMove, to, Qt::LeftButton));
            QCoreApplication::postEvent(bar, mouse(QEvent::MouseButtonRelease, to, Qt::NoButton));
            wm.serverButtonDown = false;
            QCoreApplication::processEvents();
        } else {
            for (auto [t, p, b] : {std::tuple{QEvent::MouseButtonPress, at, Qt::MouseButtons(Qt::LeftButton)},
                                   std::tuple{QEvent::MouseMove, to, Qt::MouseButtons(Qt::LeftButton)},
                                   std::tuple{QEvent::MouseMove, to + QPoint(10, 10), Qt::MouseButtons(Qt::LeftButton)},
                                   std::tuple{QEvent::MouseButtonRelease, to + QPoint(10, 10), Qt::MouseButtons()}}) {
                wm.serverButtonDown = t != QEvent::MouseButtonRelease;
                QCoreApplication::postEvent(bar, mouse(t, p, b));
                QCoreApplication::processEvents();
            }
        }
        const QPoint moved = home + (queued ? QPoint(20, 0) : QPoint(30, 10));
        QCOMPARE(w->pos(), moved);
        QCOMPARE(wm.stuckStarts, 0);
        QCOMPARE(wm.held.isNull(), true);
        // The pointer goes on with the button up: the window stays where it was left.
        QTest::mouseMove(bar, to + QPoint(200, 150));
        QCoreApplication::processEvents();
        QCOMPARE(w->pos(), moved);
    }

    // Quick flicks on the title whose release the window system has seen before the program
    // handles the move: the window moves with the button only, and stays where it was let go.
    void queuedFlicksOnAChatWindowLetItGo()
    {
        TalkFixture f;
        TTalkForm *w = chatWindowAt100(f);
        QVERIFY(w);
        FakeWindowManager wm(w);
        QWidget *bar = w->LabelBT;
        const QPoint at(40, 8);
        for (int distance : {1, 4, 12, 25, 40}) {
            const QPoint origin = bar->mapToGlobal(QPoint(0, 0));
            auto mouse = [origin](QEvent::Type t, QPoint p, Qt::MouseButtons b) { return titleMouse(origin, t, p, b); };
            const QPoint home = w->pos();
            const QPoint to = at + QPoint(distance, distance / 2);
            std::unique_ptr<QMouseEvent> press(mouse(QEvent::MouseButtonPress, at, Qt::LeftButton));
            wm.serverButtonDown = true;
            QCoreApplication::sendEvent(bar, press.get());
            // The button is up at the server already; its release reaches the program only after
            // the move and whatever the move queued has run.
            wm.serverButtonDown = false;
            QCoreApplication::postEvent(bar, mouse(QEvent::MouseMove, to, Qt::LeftButton));
            QCoreApplication::processEvents();
            QCoreApplication::postEvent(bar, mouse(QEvent::MouseButtonRelease, to, Qt::NoButton));
            QCoreApplication::processEvents();
            const QPoint left = distance >= QApplication::startDragDistance() ? home + (to - at) : home;
            QCOMPARE(w->pos(), left);
            // The pointer goes on with the button up: the window stays where it was let go.
            QCoreApplication::postEvent(bar, mouse(QEvent::MouseMove, to + QPoint(120, 90), Qt::NoButton));
            QCoreApplication::processEvents();
            QCOMPARE(w->pos(), left);
        }
        QCOMPARE(wm.stuckStarts, 0);
    }

    // The password was changed by another login: the window's login cannot be renewed, and a
    // message sent meanwhile says the login ended, not the network.
    void aSendAfterThePasswordChangedSaysTheLoginEnded()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        QVERIFY(OtherLogin::changePassword(f.servers->centralPort(), QStringLiteral("10001"), "123456", "abcdef"));
        QTest::keyClicks(w->WebBrowser2, QStringLiteral("after-change"));
        QTest::keyClick(w->WebBrowser2, Qt::Key_Return);
        QVERIFY(f.pump([&] { return w->Sender->Waiting() && !w->FailedItems.isEmpty(); }, 50));
        QCoreApplication::processEvents();
        const QString page = w->WebBrowser1->PlainText();
        QVERIFY2(page.contains(QStringLiteral("登录已失效,消息“after-change”未能发送。重新发送")), qPrintable(page));
        QVERIFY(!page.contains(QStringLiteral("网络")));
        QCOMPARE(rows(f, QStringLiteral("MSG LIKE '%after-change%'")), 0);
    }

    void anotherAccountsNameIsRefused()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        MessengerFixture::useAccount(QStringLiteral("10003"));
        // The cookie is 10001's, the record says 10003.
        QVERIFY(!PostChatMessage(QStringLiteral("冒名"), 0, 0, 10002, 0, QStringLiteral("张三")));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE MSG='冒名'")).toInt(), 0);
    }
};

QUELBO_TEST_MAIN(TestTalkForm)
#include "test_talkform.moc"
