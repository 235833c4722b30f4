#pragma once
// The albums against the in-process stand-ins: A 20001 小王 owns group 30001, B 20002 小李 is a
// member, C 20003 小张 its administrator; photos seeded straight into the service's tables.
#include "feedfixture.h"

#include <QBuffer>

class AlbumFixture : public FeedFixture
{
public:
    AlbumFixture()
    {
        sql(QStringLiteral("INSERT INTO ZkUsers(ID,MM,NC,XB) VALUES(20003,?1,'小张','男')"),
            {MD5Hex(QByteArray("123456"))});
        sql(QStringLiteral("INSERT INTO ZkCrowd(ID,CName,CJID) VALUES(30001,'开业群',20001)"));
        sql(QStringLiteral("INSERT INTO ZkCrods(CrdID,UseID,IsMange) VALUES(30001,20001,2),(30001,20002,0),"
                           "(30001,20003,1)"));
    }
    bool asUser(int uid)
    {
        const bool ok = as(uid);
        if (uid == 20003)
            ZkNetConst::MyNickName = QStringLiteral("小张");
        return ok;
    }
    static QByteArray jpegBytes(int w, int h, const QColor &c)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(c);
        QByteArray b;
        QBuffer buf(&b);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPG");
        return b;
    }
    // Count photos of kind Flx in the album Did, the newest last, each with its thumbnail.
    void seedPhotos(int count, qint64 did, qint64 uid, const QString &flx = QStringLiteral("GRPhoto"))
    {
        const QByteArray small = jpegBytes(180, 120, QColor(30, 140, 200));
        const QByteArray big = jpegBytes(300, 200, QColor(30, 140, 200));
        // Numbered and timed after the photos already there.
        const int before = value(QStringLiteral("SELECT COUNT(*) FROM MSGPhotos")).toInt();
        servers->central().withEngine([&](tsql::Engine &e) {
            e.execNative(QStringLiteral("BEGIN"));
            for (int i = 0; i < count; ++i) {
                e.execNative(QStringLiteral("INSERT INTO MSGPhotos(DID,FLX,UID,ACap,IsHide,MKRQ,FSize,DownNum) "
                                            "VALUES(?1,?2,?3,?4,0,?5,10,0)"),
                             {did, flx, uid, QStringLiteral("照片%1").arg(before + i + 1),
                              QDateTime(QDate(2026, 5, 1), QTime(8, 0))
                                  .addSecs(before + i)
                                  .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))});
                e.execNative(QStringLiteral("INSERT INTO MSGPhotoPics(ID,MaxPic,MinPic) VALUES(last_insert_rowid(),"
                                            "?1,?2)"),
                             {big, small});
            }
            e.execNative(QStringLiteral("COMMIT"));
        });
    }
};
