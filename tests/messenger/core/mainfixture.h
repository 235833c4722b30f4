#pragma once
// The main window against the in-process stand-ins with a small world: A 20001 "小王" (the user),
// B 20002 "小李", C 20003 "小张" (no friend), user 30001; A's friend groups "朋友" (A, B) and
// "同事"; A's group 30001 "门店群". The clock stands on 2026-06-01; sounds are recorded.
#include "centralserver.h"
#include "clock.h"
#include "idhashcrc.h"
#include "messengerfixture.h"
#include "setaddfrendform.h"
#include "soundplayer.h"
#include "talkforms.h"
#include "trayicon.h"
#include "tsqlengine.h"
#include "zkmainunit.h"

#include <QApplication>
#include <sqlite3.h>

class NoTray : public TTrayBackend
{
public:
    bool Available() const override { return true; }
    void SetShown(bool) override {}
    void SetIcon(const QIcon &) override {}
    void SetToolTip(const QString &) override {}
    QRect Geometry() const override { return QRect(900, 740, 16, 16); }
};

// How often each text shows in a window, and whether the first showings keep the given order.
struct Shown {
    QList<int> counts;
    bool inOrder = true;
};
inline Shown shownIn(const QString &page, const QStringList &texts)
{
    Shown s;
    qsizetype last = -1;
    for (const QString &t : texts) {
        s.counts << int(page.count(t));
        const qsizetype at = page.indexOf(t);
        if (at < last)
            s.inOrder = false;
        last = std::max(last, at);
    }
    return s;
}

// The texts of rows waiting in the message centre, in order.
inline QStringList textsOf(const QList<TMsgsBoxForm::Waiting> &waiting)
{
    QStringList out;
    for (const auto &w : waiting)
        out << w.Msg;
    return out;
}

class MainFixture : public MessengerFixture
{
public:
    MainFixture() : clock(QDateTime(QDate(2026, 6, 1), QTime(10, 0)))
    {
        RegisterConversationForms();
        RegisterSocialForms();
        SoundPlayer::setBackend([this](const QString &f) { sounds << QFileInfo(f).fileName(); });
        seed();
    }
    ~MainFixture()
    {
        main.reset();
        login.reset();
        // A window takes its own pop-up menus with it: those entries are gone by their turn.
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            windows << w;
        for (const QPointer<QWidget> &w : windows)
            if (qobject_cast<TMyForm *>(w.data()))
                delete w.data();
        SoundPlayer::setBackend(nullptr);
    }

    void sql(const QString &text, const QVariantList &args = {})
    {
        servers->central().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.execNative(text, args);
            if (!r.ok)
                qWarning("%s: %s", qPrintable(text), qPrintable(r.error));
        });
    }
    QVariant value(const QString &text, const QVariantList &args = {})
    {
        QVariant v;
        servers->central().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.execNative(text, args);
            if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
                v = r.sets.first().rows.first().value(0);
        });
        return v;
    }

    void seed()
    {
        const QString mm = MD5Hex(QByteArray("123456"));
        sql(QStringLiteral("INSERT INTO ZkUsers(ID,MM,NC,XB,CSDate,BZ,Guo,Seng,Shi,QuXan) VALUES"
                           "(20001,?1,'小王','男',19950101,'A的签名','中国','广东','深圳',''),"
                           "(20002,?1,'小李','女',19960202,'B的签名','中国','广东','广州',''),"
                           "(20003,?1,'小张','男',19900501,'','中国','广东','深圳','南山'),"
                           "(30001,?1,'门店用户','男',0,'','','','','')"),
            {mm});
        sql(QStringLiteral("INSERT INTO ZkGroup(ID,UID,GName,XH,LB) VALUES(501,20001,'朋友',1,1),"
                           "(502,20001,'同事',2,0),(503,20002,'我的好友',0,1),(504,20003,'我的好友',0,1)"));
        sql(QStringLiteral("INSERT INTO ZkFrnds(UseID,FrdID,GrpID) VALUES(20001,20001,501),(20001,20002,501),"
                           "(20002,20001,503),(20002,20002,503)"));
        sql(QStringLiteral("INSERT INTO ZkCroGp(ID,UID,GName,XH,LB) VALUES(601,20001,'我的群',0,1)"));
        sql(QStringLiteral("INSERT INTO ZkCrowd(ID,CName,BZ,QunLB,QunGM) VALUES(30001,'门店群','店里',0,100)"));
        sql(QStringLiteral("INSERT INTO ZkCrods(CrdID,UseID,GrpID,QunMC) VALUES(30001,20001,601,''),"
                           "(30001,20002,0,'')"));
        sql(QStringLiteral("INSERT OR REPLACE INTO ZkHeadPic(UID,GR,Pic,Crc,ATime) VALUES(20002,'G',?1,7,1000)"),
            {QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000002000000020802000000fdd49a730000000f494441"
                                 "54789c636060f80f46600a0017f603fd7eeb37f30000000049454e44ae426082")});
        sql(QStringLiteral("INSERT INTO ZkAddress(ID,PID,Name) VALUES(1,0,'中国'),(2,0,'日本'),(11,1,'广东'),"
                           "(12,1,'广西'),(111,11,'深圳')"));
    }

    // Runs events and moves the fake clock on until pred holds (at most 30 s of real time: a loaded
    // machine delays the stand-ins' replies).
    template <class Pred> static bool pump(Pred pred, int stepMs = 10)
    {
        QElapsedTimer t;
        t.start();
        while (!pred() && t.elapsed() < 30000)
            step(stepMs);
        return pred();
    }
    static void idle(int ms)
    {
        for (int i = 0; i < ms / 10; ++i)
            step(10);
    }

    // A logs in through the main window's first show; true once the lists are loaded.
    bool startA()
    {
        login = std::make_unique<TZkLoginForm>();
        main = std::make_unique<TZkMainForm>(login.get(), std::make_unique<NoTray>());
        main->Start = {QStringLiteral("20001"), QStringLiteral("123456")};
        script.expectForm(QStringLiteral("Miravo1.0"), [](QDialog *d) {
            auto *form = static_cast<TZkLoginForm *>(d);
            MessengerFixture::waitFor([form] { return form->DoneResult >= 0; });
            return form->DoneResult;
        });
        main->show();
        return pump([this] { return main->StartupDone; });
    }

    // Stores a message for A and announces it from B's session.
    void post(int xxlb, int cklb, int from, const QString &name, int ckid, const QString &msg, int toId = 0,
              const QString &fydt = {}, const QString &fysj = {}, int zqid = 0)
    {
        const QString now = Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        sql(QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,FYSJ,CKID,FYDT,MSG,ZQID,ToID) "
                           "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)"),
            {xxlb, cklb, from, name, fysj.isEmpty() ? now : fysj, ckid, fydt.isEmpty() ? now : fydt, msg, zqid,
             toId ? QVariant(toId) : QVariant()});
    }
    // The central database as a backup keeps it, and the database put back from such a copy under
    // the running server.
    bool saveCentral(const QString &path)
    {
        bool ok = false;
        servers->central().withEngine(
            [&](tsql::Engine &e) { ok = e.execNative(QStringLiteral("VACUUM INTO ?1"), {path}).ok; });
        return ok;
    }
    bool restoreCentral(const QString &path)
    {
        sqlite3 *copy = nullptr;
        bool ok = sqlite3_open_v2(path.toUtf8().constData(), &copy, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
        servers->central().withEngine([&](tsql::Engine &e) {
            sqlite3_backup *b = ok ? sqlite3_backup_init(e.handle(), "main", copy, "main") : nullptr;
            ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
            if (b)
                sqlite3_backup_finish(b);
        });
        sqlite3_close(copy);
        return ok;
    }
    void announce()
    {
        if (b)
            b->SendMsgNotice(20001, XXLB_GeRen);
    }
    // What a session reads and writes process-wide: the account it logs in with, and the profile
    // the server's answer names.
    struct UserGlobals {
        QString account = LoginAccount, password = LoginPassword;
        qint64 no = LoginAccountNo;
        QString nick = ZkNetConst::MyNickName, crc = ZkNetConst::MyHeadCrc;
        void restoreAccount() const
        {
            LoginAccount = account;
            LoginPassword = password;
            LoginAccountNo = no;
        }
        void restoreProfile() const
        {
            ZkNetConst::MyNickName = nick;
            ZkNetConst::MyHeadCrc = crc;
        }
    };
    // B, a second session in the user's process, logs in as 20002 and leaves the user's globals
    // alone; so does every login of B after the server closed its connection (the session's own
    // re-login would name the account of the globals, by then the user's).
    bool bOnline()
    {
        const UserGlobals user;
        b = std::make_unique<TZkSession>();
        TZkSession *s = b.get();
        const bool ok = logIn(*s, QStringLiteral("20002"));
        user.restoreAccount();
        user.restoreProfile();
        QObject::connect(s, &TZkSession::ServerReady, s, [this, s] {
            if (!s->AutoLogin && !(s->LoggedIn && !s->Kicked))
                return;
            s->AutoLogin = false;
            s->LoggedIn = false; // the session sends no login of its own after this signal
            bUser = UserGlobals();
            useAccount(QStringLiteral("20002"));
            s->SendLogin();
            bUser.restoreAccount();
        });
        QObject::connect(s, &TZkSession::LoginAccepted, s, [this] { bUser.restoreProfile(); });
        return ok;
    }
    int polls()
    {
        int n = 0;
        for (const QString &t : servers->central().clentTrace())
            if (t.startsWith(QLatin1String("GetQQMsg ")))
                ++n;
        return n;
    }
    QStringList trace(const QString &word)
    {
        QStringList out;
        for (const QString &t : servers->central().clentTrace())
            if (t.startsWith(word + u' '))
                out << t;
        return out;
    }
    template <class T> static QList<T *> windows()
    {
        QList<T *> out;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *t = qobject_cast<T *>(w))
                out << t;
        return out;
    }

    FakeClock clock;
    DialogScript script;
    QStringList sounds;
    std::unique_ptr<TZkSession> b;
    UserGlobals bUser; // the user's, while B's login is under way
    std::unique_ptr<TZkLoginForm> login;
    std::unique_ptr<TZkMainForm> main;
};
