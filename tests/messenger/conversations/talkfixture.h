/*
 * Puts several logged-in clients into one process by swapping process-wide state between them.
 * login() stores an account's web cookies and session in two maps and ends in as(), which loads
 * them back into the globals the conversation code reads. An account therefore has to pass login()
 * before as() can select it, and open() builds its window for whichever account is current.
 * value(), sql() and trace() work on the server's side, while pump() drives events and the fake
 * clock until a condition holds.
 */
#pragma once
// Two logged-in clients of the demo stand-in in one process: 10001 (店主, owner of group 20001)
// and 10002 (店员). Each has its session and its web login; as(account) switches the web cookies
// and the own-account globals to that client.
#include "../core/messengerfixture.h"
#include "chatbody.h"
#include "chatpageview.h"
#include "facialunit.h"
#include "programdir.h"
#include "soundplayer.h"
#include "talkforms.h"
#include "testsupport.h"
#include "tsqlengine.h"
#include "zksession.h"
#include "zkweb.h"

#include <QNetworkCookieJar>
#include <QUrl>
#include <map>

class TalkFixture : public MessengerFixture
{
public:
    TalkFixture()
    {
        RegisterConversationForms();
        FacialDir = ProgramDir::path(QStringLiteral("ZkFacial")) + QLatin1Char('/');
        EnsureEmoticonFiles();
        SendStyleCache = TTowStrings();
        // Sounds are recorded by file name and not played. The callback captures this, so the
        // destructor has to remove it.
        SoundPlayer::setBackend([this](const QString &f) { sounds << QFileInfo(f).fileName(); });
    }
    ~TalkFixture()
    {
        // The callback holds a bare session pointer, so it is cleared before the sessions are
        // destroyed.
        SendMsgNoticeProc = nullptr;
        SetFileOpener(nullptr);
        // Deleting one window may take others with it. The guarded pointers turn null in that
        // case, and the cast below then skips them.
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            windows << w;
        for (const QPointer<QWidget> &w : windows)
            if (qobject_cast<TMyForm *>(w.data()))
                delete w.data();
        SoundPlayer::setBackend(nullptr);
        sessions.clear();
    }

    // Logs the account in (session and web) once; afterwards the calls act as that client.
    bool login(const QString &account)
    {
        // Starts with an empty jar, so that the cookies saved below belong to this account alone.
        ClearWebCookies();
        useAccount(account);
        if (!WebLogin())
            return false;
        cookies[account] = WebCookieJar()->cookiesForUrl(QUrl(WebBase));
        auto s = std::make_unique<TZkSession>();
        const bool ok = logIn(*s, account);
        sessions[account] = std::move(s);
        // Also runs after a failed session login, and binds the notice callback to the session
        // just stored. A failed web login has returned earlier and stores nothing.
        as(account);
        return ok;
    }
    void as(const QString &account)
    {
        // Setting cookies adds to the jar, so the other client's have to go first.
        ClearWebCookies();
        WebCookieJar()->setCookiesFromUrl(cookies[account], QUrl(WebBase));
        useAccount(account);
        ZkNetConst::MyNickName = account == QLatin1String("10001")   ? QStringLiteral("店主")
                                 : account == QLatin1String("10002") ? QStringLiteral("店员")
                                                                     : QStringLiteral("用户") + account;
        TZkSession *s = sessions[account].get();
        SendMsgNoticeProc = [s](qint32 id, TXXLB kind) { s->SendMsgNotice(id, kind); };
        // Each switch returns to the default style; the parts are split from it and so have to
        // come after it.
        MySendStyle = DefaultSendStyle;
        MyStyleParts = SplitStyle(MySendStyle);
        MyInputStyle = StyleCss(cvkInput);
    }

    QVariant value(const QString &text, const QVariantList &args = {})
    {
        // Stays an invalid QVariant when the statement fails or yields no row; otherwise it is the
        // first column of the first row.
        QVariant v;
        servers->central().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.execNative(text, args);
            if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
                v = r.sets.first().rows.first().value(0);
        });
        return v;
    }
    void sql(const QString &text, const QVariantList &args = {})
    {
        servers->central().withEngine([&](tsql::Engine &e) { e.execNative(text, args); });
    }
    QStringList trace(const QString &word)
    {
        QStringList out;
        // The added space makes the whole first word match, not just a longer word's beginning.
        for (const QString &t : servers->central().clentTrace())
            if (t.startsWith(word + u' '))
                out << t;
        return out;
    }

    // A window of a kind as its opener fills it, shown.
    template <class T> T *open(qint64 id, const QString &name, qint64 group = 0)
    {
        auto *w = new T;
        w->AID = id;
        w->OwnName = ZkNetConst::MyNickName;
        w->GroupID = group;
        // Only the chosen branch is compiled for T, so a window type needs just one of the two
        // setters.
        if constexpr (std::is_same_v<T, TTalkForm>)
            w->SetPeerName(name);
        else
            w->SetGroupName(name);
        w->show();
        return w;
    }

    // Runs events and moves the fake clock on until pred holds (at most 30 s of real time).
    template <class Pred> static bool pump(Pred pred, int stepMs = 10)
    {
        // Measures real time, so the limit holds however far the steps move the fake clock.
        QElapsedTimer t;
        t.start();
        while (!pred() && t.elapsed() < 30000)
            step(stepMs);
        return pred();
    }

    template <class T> static QList<T *> windows()
    {
        QList<T *> out;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *t = qobject_cast<T *>(w); t && !t->isHidden())
                out << t;
        return out;
    }

    FakeClock clock;
    QStringList sounds;
    std::map<QString, QList<QNetworkCookie>> cookies;
    // Owns the sessions; as() hands out bare pointers into this map.
    std::map<QString, std::unique_ptr<TZkSession>> sessions;
};
