/*
 * Builds the SQL for counting, paging and suggesting a group's album photos. The count and the
 * page use the same group and album conditions, which must change together for the pager to match
 * the rows.
 */
#include "qunalbum.h"

#include "clouddisk.h"
#include "sqlquote.h"

namespace QunAlbum {

QString CountSql(qint64 GroupId, const QString &Album)
{
    if (Album.isEmpty())
        return QStringLiteral("SELECT COUNT(*) FROM MSGPhotos WHERE FLX='GXPhoto' AND DID=%1").arg(GroupId);
    // The name is cut before escaping, since a later cut could split an escaped character.
    return QStringLiteral("SELECT COUNT(*) FROM MSGPhotos WHERE FLX='GXPhoto' AND DID=%1 AND ACap='%2'")
        .arg(GroupId)
        .arg(Sql::esc(Album.left(CloudDisk::KeyLimit)));
}

// Page 2 numbers up to 27 rows and keeps those above 18, that is rows 19 to 27.
QString PageSql(qint64 GroupId, qint64 Page, const QString &Album)
{
    const QString head =
        QStringLiteral("SELECT TOP %1 * FROM (SELECT TOP %2 ROW_NUMBER() OVER (ORDER BY MKRQ DESC) AS "
                       "MMTMP_ID,A.ID,UID,B.NC,ACap,CONVERT(varchar,MKRQ,120) MKRQ,FSize,DownNum FROM ")
            .arg(Album::PhotosPerPage)
            .arg(Page * Album::PhotosPerPage + Album::PhotosPerPage);
    if (Album.isEmpty())
        return head + QStringLiteral("MSGPhotos A INNER JOIN ZkUsers B ON A.UID=B.ID WHERE FLX='GXPhoto' AND DID=%1) X "
                                     "WHERE MMTMP_ID>%2")
                          .arg(GroupId)
                          .arg(Page * Album::PhotosPerPage);
    // The name goes in last, so a "%1" or "%2" typed in it is not taken for a placeholder.
    return head + QStringLiteral("MSGPhotos A INNER JOIN ZkUsers B ON A.UID=B.ID WHERE FLX='GXPhoto' AND DID=%1 AND "
                                 "ACap='%3') X WHERE MMTMP_ID>%2")
                      .arg(GroupId)
                      .arg(Page * Album::PhotosPerPage)
                      .arg(Sql::esc(Album.left(CloudDisk::KeyLimit)));
}

QString SuggestWhere(qint64 GroupId, const QString &Text)
{
    // Only "%2" is replaced; the outer percent signs stay as wildcards, so "abc" becomes '%abc%'.
    return QStringLiteral("DID=%1 AND ACap LIKE '%%2%'").arg(GroupId).arg(Sql::like(Text.left(CloudDisk::KeyLimit)));
}

} // namespace QunAlbum
