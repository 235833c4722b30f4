// The central service's allow-list kept in step with the messenger: every statement the messenger's
// own builders make (feed, albums, comment threads, disk, group files, profile editors, pickers,
// search filters) matches one of the service's shapes, for every variant of its inputs. A builder
// that starts sending a new statement fails here before the service refuses it in use.
#include "albumlogic.h"
#include "central/centralauth.h"
#include "central/centralauthwords.h"
#include "central/messengerwords.h"
#include "clouddisk.h"
#include "feedlogic.h"
#include "getadressunit.h"
#include "photothread.h"
#include "profilefields.h"
#include "qunalbum.h"
#include "zkmainunit.h"

#include "testmain.h"
#include <QTest>

namespace {
// Feeds the messenger's statement builders with sample ids, pages and texts and asks the central
// service's matcher about each result; no statement is run and no database is opened. Whole
// statements go through expectShape, which needs CentralAuth::shapeOf to find a match. Picker
// parts are first joined by MessengerWords::composeFastFind and then take the same way, while
// search filters are bare conditions and go to CentralAuth::isSearchCondition. The user id below
// is given to the builders that need one and to the matcher alike, so a shape tied to the
// signed-in user sees the same id on both sides.
constexpr qint64 kMe = 10004;
// Four kinds of text that can change a statement's form: none at all, one letter, a mix of a
// quote, both LIKE wildcards and Chinese characters, and 80 characters in a row.
const QStringList kTexts = {QString(), QStringLiteral("a"), QStringLiteral("王'小_%明"),
                            QStringLiteral("x").repeated(80)};
} // namespace

class TestCentralShapes : public QObject
{
    Q_OBJECT

    static void expectShape(const QString &sql)
    {
        // A negative result means that no shape matched. The failed check returns from this helper
        // and not from the calling test, so a loop goes on and reports later statements too.
        QVERIFY2(CentralAuth::shapeOf(sql, kMe) >= 0, qPrintable(QStringLiteral("no shape: ") + sql));
    }

private slots:
    void feedStatements()
    {
        // Six tabs with two kinds of page make 12 rounds of two statements, 24 checks in all.
        for (int tab = 0; tab <= 5; ++tab)
            for (bool first : {true, false}) {
                expectShape(Feed::PageSql(first, FeedWhere(tab, kMe), 123));
                // The same page builder also takes a plain condition on one author in place of a
                // tab's condition.
                expectShape(Feed::PageSql(first, QStringLiteral("UID=%1").arg(10002), 9));
            }
        for (const QString &sql :
             {Feed::OnePostSql(5), Feed::RepostSourceSql(5), Feed::CountsSql(5), Feed::CommentsSql(5),
              Feed::PhotoIdsSql(5), Feed::AuthorSql(10002), Feed::DeletePostSql(5)})
            expectShape(sql);
    }

    void albumAndThreadStatements()
    {
        // Each of the three pages is asked for once in the personal album and once per text in the
        // group album, 3 x (1 + 4) = 15 statements. The empty text stands for a group page with no
        // album chosen.
        for (qint64 page : {1, 2, 7}) {
            expectShape(Album::PersonalPageSql(10002, page));
            for (const QString &album : kTexts)
                expectShape(QunAlbum::PageSql(20001, page, album));
        }
        expectShape(Album::PersonalCountSql(10002));
        expectShape(Album::HideSql(true, 9));
        expectShape(Album::HideSql(false, 9));
        for (const QString &album : kTexts)
            expectShape(QunAlbum::CountSql(20001, album));
        expectShape(PhotoThread::FirstPageSql(9));
        expectShape(PhotoThread::NextPageSql(9, 4, 2));
        // The two lines differ in their leading numbers, 4, 4, 1 for the opener and 5, 4, 2 for
        // the reply, so the delete builder is tried on both kinds of line.
        PhotoThread::TLine opener{4, 4, 1, 10002, 9, {}, {}};
        PhotoThread::TLine reply{5, 4, 2, 10004, 9, {}, {}};
        expectShape(PhotoThread::DeleteLineSql(opener, kMe));
        expectShape(PhotoThread::DeleteLineSql(reply, kMe));
    }

    void diskAndGroupFileStatements()
    {
        for (const QString &key : kTexts)
            for (auto kind : {CloudDisk::kfAll, CloudDisk::kfReceived, CloudDisk::kfSent}) {
                // The count and its pages share one filter, as they must to speak of the same
                // files. Four keys with three kinds give 12 filters, and one count and two pages
                // for each make 36 statements.
                const QString filter = CloudDisk::FilterText(key, kind);
                expectShape(CloudDisk::DiskCountSql(kMe, filter));
                for (qint64 page : {1, 3})
                    expectShape(CloudDisk::DiskPageSql(kMe, page, filter));
            }
        for (const QString &key : kTexts) {
            expectShape(CloudDisk::GroupFileCountSql(20001, key));
            expectShape(CloudDisk::GroupFilePageSql(20001, 2, key));
        }
        expectShape(CloudDisk::CountDownloadSql(7));
        expectShape(CloudDisk::DiskUsedSql(kMe));
    }

    // FastFindFrend's SELECT as the service composes it from the pickers' parts.
    void pickerStatements()
    {
        // The columns handed to the composer must include whatever the calls below select or sort
        // by: ID, NC, SHowFName, ACap and MKRQ.
        const QStringList columns = {QStringLiteral("ID"),  QStringLiteral("NC"),        QStringLiteral("ACap"),
                                     QStringLiteral("DID"), QStringLiteral("SHowFName"), QStringLiteral("FLX"),
                                     QStringLiteral("MKRQ")};
        // Joins the parts for one table and checks the result. The scope from findScope depends on
        // the table and on the user, so it is looked up anew for each call.
        auto composed = [&](const QString &table, const QString &fds, const QString &where, const QString &order) {
            QString why;
            const QString sql = MessengerWords::composeFastFind(columns, table, fds, where, order, &why,
                                                                CentralAuthWords::findScope(table, kMe));
            // An empty statement means the composer turned the parts down. This is checked before
            // the shape, so the failure shows the composer's own reason.
            QVERIFY2(!sql.isEmpty(), qPrintable(why));
            expectShape(sql);
        };
        // The empty text at index 0 is skipped, which leaves three texts and four pickers, 12
        // statements.
        for (const QString &text : kTexts.mid(1)) {
            composed(QStringLiteral("ZkUsers"), QStringLiteral("ID,NC"), CloudDisk::UserSearchWhere(text), QString());
            composed(QStringLiteral("MSGFile"), QStringLiteral("SHowFName"), CloudDisk::DiskSuggestWhere(kMe, text),
                     QStringLiteral("MKRQ DESC"));
            composed(QStringLiteral("MSGFile"), QStringLiteral("SHowFName"),
                     CloudDisk::GroupFileSuggestWhere(20001, text), QStringLiteral("MKRQ DESC"));
            composed(QStringLiteral("MSGPhotos"), QStringLiteral("ACap"), QunAlbum::SuggestWhere(20001, text),
                     QStringLiteral("MKRQ DESC"));
        }
    }

    void profileEditorStatements()
    {
        // All profile fields go into one update in the order ProfileSaveOrder gives. Every value
        // holds a quote and a Chinese character, so quoting is tried on each column.
        QList<TFieldUpdate> all;
        for (const QString &c : ProfileSaveOrder())
            all.append({c, QStringLiteral("值'%1").arg(c)});
        expectShape(ProfileUpdateSql(all, kMe));
        expectShape(ProfileUpdateSql(ProfileChanges({{QStringLiteral("SuoZaiDi"), QStringLiteral("中国 北京")}}), kMe));
        // An empty value must still give a statement that matches, since a user may clear a field.
        expectShape(FieldUpdateSql(QStringLiteral("ZkUsers"), {{QStringLiteral("GRNetAdress"), QString()}}, kMe));
        QList<TFieldUpdate> space;
        // Eight group columns are sent together. This update goes to ZkCrowd and carries the
        // group's number 20001 where the profile updates carry the user's id.
        for (const char *c : {"QunNetAdress", "JianJie", "QunLB", "QunDiDian", "Company", "DHHM", "SuoSuXY", "BZ"})
            space.append({QString::fromLatin1(c), QStringLiteral("x")});
        expectShape(FieldUpdateSql(QStringLiteral("ZkCrowd"), space, 20001));
    }

    // FindFrend and FindAhotherQun take the filters' conditions as conditions.
    void searchConditions()
    {
        // Three ages, two sexes, two regions and four keys make 48 combinations, so each filter is
        // met both alone and beside the others.
        for (const QString &age : {QString(), QStringLiteral("18～22"), QStringLiteral("60以上")})
            for (const QString &sex : {QString(), QStringLiteral("女")})
                for (const QString &region :
                     {QString(), RegionWhereOf({QStringLiteral("中国"), QStringLiteral("北京")})})
                    for (const QString &key : kTexts) {
                        const QString c = PeopleSearchWhere(age, sex, region, key, 2024);
                        // A combination that yields no condition has nothing to match and is
                        // passed over.
                        if (!c.isEmpty())
                            QVERIFY2(CentralAuth::isSearchCondition(c), qPrintable(c));
                    }
        // Two conditions joined by AND must be accepted as one, here with a second part written by
        // hand instead of taken from a builder.
        QVERIFY(
            CentralAuth::isSearchCondition(AgeWhere(QStringLiteral("23～30"), 2024) + QStringLiteral(" AND XB='男'")));
        QVERIFY(CentralAuth::isSearchCondition(RegionWhereOf({QStringLiteral("中国")}) +
                                               QStringLiteral(" AND SuoSuXY LIKE '%零售%'")));
    }
};

QUELBO_TEST_MAIN(TestCentralShapes)
#include "test_centralshapes.moc"
