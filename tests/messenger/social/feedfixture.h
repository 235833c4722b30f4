#pragma once
// The feed against the in-process stand-ins: A 20001 "小王" (男, 19900501), B 20002 "小李"; the
// clock on 2026-06-01 10:00; tips and dialogs recorded.
#include "../core/messengerfixture.h"
#include "dongtaiframe.h"
#include "feedlist.h"
#include "idhashcrc.h"
#include "pubfunutil.h"
#include "tsqlengine.h"
#include "zkconst.h"

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QTemporaryDir>

class FeedFixture : public MessengerFixture
{
public:
    FeedFixture() : clock(QDateTime(QDate(2026, 6, 1), QTime(10, 0)))
    {
        const QString mm = MD5Hex(QByteArray("123456"));
        sql(QStringLiteral(
                "INSERT INTO ZkUsers(ID,MM,NC,XB,CSDate,Seng,Shi) VALUES(20001,?1,'小王','男',19900501,'广东',"
                "'深圳'),(20002,?1,'小李','女',19960202,'广东','广州')"),
            {mm});
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
        ClearFeedUserCache();
    }
    ~FeedFixture()
    {
        // The observer holds this, so it goes first. The windows are listed through QPointer
        // because deleting one may destroy others in the list, whose entries then read as null.
        SetTipObserver({});
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            windows << w;
        for (const QPointer<QWidget> &w : windows)
            if (w && qobject_cast<TMyForm *>(w.data()))
                delete w.data();
    }
    void sql(const QString &text, const QVariantList &args = {})
    {
        servers->central().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.execNative(text, args);
            // A failing statement only warns; the test goes on.
            if (!r.ok)
                qWarning("%s: %s", qPrintable(text), qPrintable(r.error));
        });
    }
    QVariant value(const QString &text, const QVariantList &args = {})
    {
        // Stays invalid when the statement fails or returns no row, so isNull() covers both as
        // well as an SQL NULL.
        QVariant v;
        servers->central().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.execNative(text, args);
            if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
                v = r.sets.first().rows.first().value(0);
        });
        return v;
    }
    // The web session of a user.
    bool as(int uid)
    {
        // The old cookies go before the login so that the new session belongs to uid. Any uid but
        // 20001 gets B's name.
        ClearWebCookies();
        useAccount(QString::number(uid));
        ZkNetConst::MyNickName = uid == 20001 ? QStringLiteral("小王") : QStringLiteral("小李");
        return WebLogin();
    }
    QString jpeg(const QString &name, int w, int h)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(QColor(200, 120, 40));
        const QString path = dir.filePath(name);
        img.save(path, "JPG");
        return path;
    }
    // A user's feed window, loaded.
    TMyDongTaiForm *feedOf(int uid)
    {
        auto *w = new TMyDongTaiForm;
        w->AID = uid;
        w->SetAMC(uid == 20001 ? QStringLiteral("小王") : QStringLiteral("小李"));
        w->show();
        settle();
        return w;
    }
    // The list's post frames with their widgets, as under the pointer (Live false: as painted).
    static QList<TDongTaiFrame *> frames(const TDTDataStruc &list, bool Live = true)
    {
        QList<TDongTaiFrame *> out;
        if (!list.Container)
            return out;
        QLayout *lay = list.Container->layout();
        for (int i = 0; i < lay->count(); ++i)
            if (auto *f = qobject_cast<TDongTaiFrame *>(lay->itemAt(i)->widget())) {
                if (Live)
                    f->Materialize();
                out << f;
            }
        return out;
    }
    // By default, twenty rounds of 5 ms move the fake clock by 100 ms in all; the time limit keeps
    // a busy queue from holding up a round.
    static void settle(int rounds = 20)
    {
        for (int i = 0; i < rounds; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            Clock::advance(5);
        }
    }
    FakeClock clock;
    DialogScript script;
    QStringList tips;
    QTemporaryDir dir;
};
