/*
 * Keeps each owner's pictures in ZkHeadHis, ranked by a rising Seq, and mirrors the top one into
 * ZkHeadPic. Storing appends a row, trims the tail and then publishes; reusing an old picture
 * gives its row a fresh Seq instead of copying it. A picture that exists only in ZkHeadPic is
 * taken into the history before the history is read by rank or added to.
 */
#include "session/sessionheads.h"

#include "clock.h"
#include "idhashcrc.h"
#include "tsqlengine.h"

#include <QDateTime>

namespace SessionHeads {

namespace {

QString kindOf(bool group)
{
    return group ? QStringLiteral("Q") : QStringLiteral("G");
}

QList<QVariantList> rows(tsql::Engine &e, const QString &sql, const QVariantList &args)
{
    // A failed statement and one without rows both come back as an empty list.
    const tsql::ExecResult r = e.execNative(sql, args);
    return r.ok && !r.sets.isEmpty() ? r.sets.first().rows : QList<QVariantList>{};
}

qint64 nextSeq(tsql::Engine &e, qint64 owner, const QString &gr)
{
    const QList<QVariantList> r =
        rows(e, QStringLiteral("SELECT MAX(Seq) FROM ZkHeadHis WHERE UID=?1 AND GR=?2"), {owner, gr});
    // MAX over no rows still yields one row holding NULL, which reads as 0, so numbering starts at
    // 1; a highest Seq of 7 gives 8.
    return r.isEmpty() ? 1 : r.first().value(0).toLongLong() + 1;
}

void makeCurrent(tsql::Engine &e, qint64 owner, bool group, const Head &h)
{
    e.execNative(QStringLiteral("INSERT OR REPLACE INTO ZkHeadPic(UID,GR,Pic,Crc,ATime) VALUES(?1,?2,?3,?4,?5)"),
                 {owner, kindOf(group), h.pic, qint64(h.crc), Clock::now().toSecsSinceEpoch()});
    if (!group)
        e.execNative(QStringLiteral("UPDATE ZkUsers SET HeadCrc=?1 WHERE ID=?2"), {qint64(h.crc), owner});
}

// A head stored before the history existed (the demo's) becomes its first entry.
void adoptCurrent(tsql::Engine &e, qint64 owner, const QString &gr)
{
    if (!rows(e, QStringLiteral("SELECT 1 FROM ZkHeadHis WHERE UID=?1 AND GR=?2"), {owner, gr}).isEmpty())
        return;
    const QList<QVariantList> cur =
        rows(e, QStringLiteral("SELECT Pic, Crc FROM ZkHeadPic WHERE UID=?1 AND GR=?2"), {owner, gr});
    if (cur.isEmpty() || cur.first().value(0).toByteArray().isEmpty())
        return;
    e.execNative(QStringLiteral("INSERT INTO ZkHeadHis(UID,GR,Pic,Crc,Seq) VALUES(?1,?2,?3,?4,1)"),
                 {owner, gr, cur.first().value(0), cur.first().value(1)});
}

} // namespace

void store(tsql::Engine &e, qint64 owner, bool group, const QByteArray &pic)
{
    const QString gr = kindOf(group);
    // Must precede the insert: adoption needs an empty history, and makeCurrent below overwrites
    // the old picture.
    adoptCurrent(e, owner, gr);
    Head h;
    h.pic = pic;
    h.crc = qint32(StrCrc32(pic));
    e.execNative(QStringLiteral("INSERT INTO ZkHeadHis(UID,GR,Pic,Crc,Seq) VALUES(?1,?2,?3,?4,?5)"),
                 {owner, gr, pic, qint64(h.crc), nextSeq(e, owner, gr)});
    // With Seq 1 to 6 present, 2 to 6 stay and 1 goes.
    e.execNative(QStringLiteral("DELETE FROM ZkHeadHis WHERE UID=?1 AND GR=?2 AND ID NOT IN (SELECT ID FROM "
                                "ZkHeadHis WHERE UID=?1 AND GR=?2 ORDER BY Seq DESC LIMIT ?3)"),
                 {owner, gr, Kept});
    makeCurrent(e, owner, group, h);
}

Head slot(tsql::Engine &e, qint64 owner, bool group, int slot)
{
    Head h;
    // SQLite treats a negative OFFSET as 0, so without this check slot -1 would return the current
    // head.
    if (slot < 0 || slot >= Kept)
        return h;
    const QString gr = kindOf(group);
    adoptCurrent(e, owner, gr);
    const QList<QVariantList> r = rows(
        e,
        QStringLiteral("SELECT ID, Pic, Crc FROM ZkHeadHis WHERE UID=?1 AND GR=?2 ORDER BY Seq DESC LIMIT 1 OFFSET ?3"),
        {owner, gr, slot});
    if (r.isEmpty())
        return h;
    h.id = r.first().value(0).toLongLong();
    h.pic = r.first().value(1).toByteArray();
    h.crc = qint32(r.first().value(2).toLongLong());
    return h;
}

Head reuse(tsql::Engine &e, qint64 owner, bool group, qint64 picId)
{
    Head h;
    const QString gr = kindOf(group);
    // Matching owner and kind too means another owner's id finds nothing.
    const QList<QVariantList> r =
        rows(e, QStringLiteral("SELECT Pic, Crc FROM ZkHeadHis WHERE ID=?1 AND UID=?2 AND GR=?3"), {picId, owner, gr});
    if (r.isEmpty())
        return h;
    h.id = picId;
    h.pic = r.first().value(0).toByteArray();
    h.crc = qint32(r.first().value(1).toLongLong());
    // Reusing Seq 4 among 3 to 7 makes it 8, giving the order 8, 7, 6, 5, 3. The row count is
    // unchanged, so no trimming is needed.
    e.execNative(QStringLiteral("UPDATE ZkHeadHis SET Seq=?1 WHERE ID=?2"), {nextSeq(e, owner, gr), picId});
    makeCurrent(e, owner, group, h);
    return h;
}

} // namespace SessionHeads
