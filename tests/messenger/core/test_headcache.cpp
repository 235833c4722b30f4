// Heads of long lists: the heads read for many ids at once are the ones a read per row gives
// (stored, missing, empty, undecodable, both kinds), a stored change is seen, and a list of
// rows with lazy heads reads only the rows painted, once.
#include "headcache.h"
#include "localdb.h"
#include "testsupport.h"
#include "zkqqgroup.h"
#include "zksession.h"

#include "testmain.h"
#include <QBuffer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QVBoxLayout>

namespace {
constexpr qint64 kAccount = 20001;

QByteArray png(QColor c)
{
    QImage img(60, 60, QImage::Format_ARGB32);
    img.fill(c);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

// The head a list showed with one read per row.
QImage perRow(TLocalDb &db, int kind, int size, qint64 uid)
{
    QImage head;
    if (!db.GetHead(head, kind, size, uid))
        head = TLocalDb::DefaultHead(kind == TLocalDb::KindGroup, size);
    return head;
}
} // namespace

class TestHeadCache : public QObject
{
    Q_OBJECT

    TempRoot root;
    std::unique_ptr<TLocalDb> db;
    int reads = 0;
    QList<int> readSizes;
    int singleReads = 0;

    void exec(const QString &sql, const QVariantList &args = {})
    {
        QSqlQuery q(QSqlDatabase::database(db->ConnectionName()));
        q.prepare(sql);
        for (const QVariant &v : args)
            q.addBindValue(v);
        QVERIFY(q.exec());
    }

private slots:
    void init()
    {
        db = std::make_unique<TLocalDb>();
        db->Open(root.file(QStringLiteral("heads-%1.db").arg(QTest::currentTestFunction())));
        QVERIFY(db->CreateAccountTables(kAccount));
        db->SetCurrentAccount(kAccount);
        HeadCache::Clear();
        reads = singleReads = 0;
        readSizes.clear();
        GetHeadProc = [this](QImage &img, int kind, int size, qint64 uid) {
            ++singleReads;
            return db->GetHead(img, kind, size, uid);
        };
        HeadCache::ReadHeadsProc() = [this](int kind, int size, const QList<qint64> &uids) {
            ++reads;
            readSizes << int(uids.size());
            return db->HeadBytes(kind, size, uids);
        };
    }
    void cleanup()
    {
        GetHeadProc = nullptr;
        HeadCache::ReadHeadsProc() = nullptr;
        HeadCache::Clear();
        db.reset();
    }

    void sameHeadsAsOneReadPerRow()
    {
        QVERIFY(db->SaveHeadToDb(png(Qt::red), 1, TLocalDb::KindFriend));
        QVERIFY(db->SaveHeadToDb(png(Qt::blue), 5, TLocalDb::KindGroup));
        exec(QStringLiteral("INSERT INTO Frend%1(UID) VALUES(3)").arg(kAccount)); // no picture
        QVERIFY(db->SaveHeadToDb(png(Qt::green), 4, TLocalDb::KindFriend));
        exec(QStringLiteral("UPDATE Frend%1 SET P20=?,P40=? WHERE UID=4").arg(kAccount),
             {QByteArray("\x89PNG broken"), QByteArray("GIF89a")}); // undecodable
        const QList<qint64> ids = {1, 2, 3, 4, 5};
        for (int kind : {int(TLocalDb::KindFriend), int(TLocalDb::KindGroup)})
            for (int size : {20, 40, 60, 80}) {
                HeadCache::Clear();
                HeadCache::Prefetch(kind, size, ids);
                for (qint64 uid : ids) {
                    const QImage want = perRow(*db, kind, size, uid);
                    QVERIFY2(HeadCache::Head(kind, size, uid) == want,
                             qPrintable(QStringLiteral("kind %1 size %2 id %3").arg(kind).arg(size).arg(uid)));
                }
            }
        // A stored head decodes to the picture saved, scaled.
        QCOMPARE(HeadCache::Head(TLocalDb::KindFriend, 20, 1).size(), QSize(20, 20));
        QCOMPARE(HeadCache::Head(TLocalDb::KindFriend, 20, 1).pixelColor(10, 10), QColor(Qt::red));
        QCOMPARE(HeadCache::Head(TLocalDb::KindGroup, 40, 5).pixelColor(10, 10), QColor(Qt::blue));
    }

    void manyIdsOneReadAndChangesSeen()
    {
        QList<qint64> ids;
        for (int i = 1; i <= 1200; ++i) {
            ids << i;
            if (i % 100 == 0)
                QVERIFY(db->SaveHeadToDb(png(QColor(i % 256, 0, 0)), i, TLocalDb::KindFriend));
        }
        HeadCache::Prefetch(TLocalDb::KindFriend, 20, ids);
        QCOMPARE(reads, 1);
        QCOMPARE(HeadCache::CachedCount(), 1200);
        // Known now: neither read again nor read one by one.
        HeadCache::Prefetch(TLocalDb::KindFriend, 20, ids);
        QCOMPARE(HeadCache::Head(TLocalDb::KindFriend, 20, 300), perRow(*db, 0, 20, 300));
        QCOMPARE(reads, 1);
        QCOMPARE(singleReads, 0);
        // The bytes of every chunk of the query came back.
        QCOMPARE(db->HeadBytes(TLocalDb::KindFriend, 20, ids).size(), 12);

        // A new head of the id is what the list shows next.
        QVERIFY(db->SaveHeadToDb(png(Qt::yellow), 300, TLocalDb::KindFriend));
        QCOMPARE(HeadCache::Head(TLocalDb::KindFriend, 20, 300).pixelColor(5, 5), QColor(Qt::yellow));
        // Another account's tables: nothing kept from the first.
        db->SetCurrentAccount(kAccount + 1);
        QCOMPARE(HeadCache::CachedCount(), 0);
    }

    void lazyRowsReadOnlyWhatIsPainted()
    {
        // Heads stored for every third row at the top and at the end of the list.
        for (int uid = 1; uid <= 2000; uid += uid > 40 && uid < 1960 ? 1919 : 3)
            QVERIFY(db->SaveHeadToDb(png(QColor(0, 0, 200)), uid, TLocalDb::KindFriend));
        QScrollArea area;
        area.resize(300, 440);
        auto *box = new QWidget;
        auto *lay = new QVBoxLayout(box);
        lay->setContentsMargins(0, 0, 0, 0);
        auto *rows = new TZkQQGroup(box, false, false);
        rows->SetIsHide(true);
        lay->addWidget(rows);
        lay->addStretch();
        area.setWidget(box);
        area.setWidgetResizable(true);
        rows->BeginUpdate();
        for (int uid = 1; uid <= 2000; ++uid)
            rows->AddUserEx(uid, QStringLiteral("成员%1").arg(uid), {}, {}, 0, 5).Row->SetLazyHead(0, 20);
        rows->EndUpdate();
        QCOMPARE(reads, 0);
        QImage shot(300, 440, QImage::Format_ARGB32_Premultiplied);
        area.render(&shot);
        // One read for the painted rows only; none one by one.
        QCOMPARE(reads, 1);
        QVERIFY(readSizes.first() > 10 && readSizes.first() <= 20);
        QCOMPARE(singleReads, 0);
        QCOMPARE(rows->Row(0)->MainHead(), perRow(*db, 0, 20, 1));
        QCOMPARE(rows->Row(1)->MainHead(), perRow(*db, 0, 20, 2));
        // The painted head is the stored one.
        QCOMPARE(shot.pixelColor(4 + 10, 4 + 10), QColor(0, 0, 200));
        area.render(&shot);
        QCOMPARE(reads, 1);
        // A head set on the row wins over the stored one.
        QImage own(20, 20, QImage::Format_ARGB32);
        own.fill(Qt::magenta);
        rows->Row(7)->SetMainHead(own);
        QCOMPARE(rows->Row(7)->MainHead(), own);
        // Scrolled to the end: the rows shown there, in one more read.
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
        area.render(&shot);
        QCOMPARE(reads, 2);
        QVERIFY(HeadCache::CachedCount() < 60);
        QCOMPARE(rows->Row(1999)->MainHead(), perRow(*db, 0, 20, 2000));
    }
};

QUELBO_TEST_MAIN(TestHeadCache)
#include "test_headcache.moc"
