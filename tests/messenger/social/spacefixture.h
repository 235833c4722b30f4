#pragma once
// The spaces against the in-process stand-ins: A 20001 "小王", B 20002 "小李", C 20003 "小张"
// (男, 19900501, 广东 深圳); group 30001 "门店群" (QunGM 500) owned by A with B a member; the
// clock on 2026-06-01. Wall photos are seeded with both sizes; the SendKJPhotos posts are recorded.
#include "feedfixture.h"

#include <QBuffer>
#include <httplib.h>

class SpaceFixture : public FeedFixture
{
public:
    SpaceFixture()
    {
        sql(QStringLiteral("INSERT INTO ZkUsers(ID,MM,NC,XB,CSDate,Seng,Shi) VALUES(20003,?1,'小张','男',19900501,"
                           "'广东','深圳')"),
            {MD5Hex(QByteArray("123456"))});
        sql(QStringLiteral("INSERT INTO ZkCrowd(ID,CName,BZ,QunGM,MainID,CJID) VALUES(30001,'门店群','进货',500,20001,"
                           "20001)"));
        sql(QStringLiteral("INSERT INTO ZkCrods(CrdID,UseID,IsMange,RQ) VALUES(30001,20001,2,'2026-01-01'),"
                           "(30001,20002,0,'2026-01-02')"));
        servers->central().setClentOverride(
            [this](const QString &lx, const httplib::Request &req, httplib::Response &) {
                if (lx.compare(QLatin1String("SendKJPhotos"), Qt::CaseInsensitive) == 0) {
                    QMap<QString, QString> post;
                    // A field is taken from its multipart part if there is one, otherwise from the
                    // plain parameters; one that is absent from both ends up empty.
                    for (const char *name : {"UID", "FLX", "DELXH", "ReXH", "AddXH"})
                        post.insert(QString::fromLatin1(name),
                                    req.has_file(name) ? QString::fromStdString(req.get_file_value(name).content)
                                                       : QString::fromStdString(req.get_param_value(name)));
                    QStringList files;
                    for (const auto &f : req.files)
                        if (QString::fromStdString(f.first).contains(QLatin1String("File")))
                            files << QString::fromStdString(f.first);
                    // Sorted as text so that a test can compare one fixed string; a name ending in
                    // File10 would come before the same name ending in File2.
                    files.sort();
                    post.insert(QStringLiteral("files"), files.join(u','));
                    std::lock_guard<std::mutex> lock(postLock);
                    posts << post;
                }
                return false;
            });
    }
    // The override holds this and writes into members, so it is removed before postLock and posts
    // are destroyed.
    ~SpaceFixture() { servers->central().setClentOverride({}); }

    static QByteArray jpegBytes(int w, int h, QColor colour = QColor(30, 90, 200))
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(colour);
        QByteArray b;
        QBuffer buf(&b);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPG");
        return b;
    }
    // N wall photos of UID (IDs FirstID + 1.. at XH 1..N).
    void seedWall(qint64 uid, int n, const QString &flx = QStringLiteral("GRZPQ"), qint64 firstID = 500)
    {
        const QByteArray big = jpegBytes(120, 120), small = jpegBytes(20, 20);
        // With firstID 500 and n 3 this gives IDs 501 to 503; a second wall needs another firstID
        // to get IDs of its own.
        for (int i = 1; i <= n; ++i)
            sql(QStringLiteral("INSERT INTO SpacePhotos(ID,UID,FLX,XH,Pic,MinPic) VALUES(?1,?2,?3,?4,?5,?6)"),
                {firstID + i, uid, flx, i, big, small});
    }
    // "ID:XH ..." of a wall in XH order.
    QString wall(qint64 uid, const QString &flx = QStringLiteral("GRZPQ"))
    {
        QStringList out;
        servers->central().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.execNative(
                QStringLiteral("SELECT ID,XH FROM SpacePhotos WHERE UID=?1 AND FLX=?2 ORDER BY XH"), {uid, flx});
            if (r.ok && !r.sets.isEmpty())
                for (const QVariantList &row : r.sets.first().rows)
                    out << QStringLiteral("%1:%2").arg(row.value(0).toLongLong()).arg(row.value(1).toInt());
        });
        return out.join(u' ');
    }
    QList<QMap<QString, QString>> takePosts()
    {
        std::lock_guard<std::mutex> lock(postLock);
        // Hands the posts over and leaves an empty list, so each call returns only what came since
        // the last one.
        return std::exchange(posts, {});
    }

    std::mutex postLock;
    QList<QMap<QString, QString>> posts;
};
