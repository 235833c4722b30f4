// The stand-in's SQL Server dialect on SQLite: the whole corpus of client texts runs, and one
// text per construct gives the rows SQL Server gives.
#include "clock.h"
#include "enginerows.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <pthread.h>
#include <sqlite3.h>

using tsql::Engine;
using tsql::ExecResult;

namespace {

// Each line of the corpus file is one client text, so a text cannot hold a line break. A file that
// cannot be opened gives an empty list, which wholeCorpusRuns turns into a failure through its
// count check.
QStringList corpus()
{
    QFile f(QStringLiteral(CORPUS_FILE));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        // Trimming serves only the blank test and the text is kept as it stands. The comment mark
        // counts only in the first column, so a line that starts with a blank and then # is run as
        // a text.
        if (!line.trimmed().isEmpty() && !line.startsWith(u'#'))
            out << line;
    }
    return out;
}

using EngineRows::exec;

// A small shop: two branches, goods, partners, staff, one sales bill with lines.
void fixture(Engine &e)
{
    // The rows name no ID, because explicit identity values are refused, so the insert order fixes
    // the numbers: 可乐 becomes goods 1, O'Neil goods 2, 主仓 branch 1, 分店 branch 2. The literal
    // ML_ID, CKID and RYAID values here and the expected results in the tests lean on that order;
    // add new rows behind the existing ones of a table.
    exec(e,
         QStringLiteral(
             "INSERT ML_CK(PID,IsMJ,JGBM,MC,PY,Stop) VALUES(0,1,'001','主仓','ZC',0);"
             "INSERT ML_CK(PID,IsMJ,JGBM,MC,PY,Stop) VALUES(0,1,'002','分店','FD',0);"
             "INSERT ML_ZCA(PID,IsMJ,JGBM,TM,MC,GG,DW,PY,JHJ,DJ1,SRXLH,Stop) "
             "VALUES(0,1,'001','6901','可乐','500ml','瓶','KL',2,3,5,0);"
             "INSERT ML_ZCA(PID,IsMJ,JGBM,TM,MC,GG,DW,PY,JHJ,DJ1,SRXLH,Stop) "
             "VALUES(0,1,'002','A-7','O''Neil','L','件','ON',10,15,0,0);"
             "INSERT ML_HYDJ(MC,DJFS,TXH,Stop) VALUES('普通',1,0,0);"
             "INSERT ML_HYDJ(MC,DJFS,TXH,Stop) VALUES('VIP',2,0,0);"
             "INSERT RY_GYS(PID,IsMJ,JGBM,DWMC,XM,Phone,Address,PY,Stop,IsHY,HYStop,HYKH,HYJF) "
             "VALUES(0,1,'001','好客商店','张三','13800000000,010-1234','北京路1号','HKSD',0,1,0,'K001',10);"
             "INSERT RY_ZiYuan(PID,IsMJ,JGBM,XM,Phone,PY,OUTQY,GLJB,DefaultCKH) "
             "VALUES(0,1,'001','李四','139','LS',0,1,1);"
             "INSERT DANJU(DJID,RQA,RYA,RYAID,RYB,RYBID,JE,YSYFJE,JEF,FX,Enabled,DDBH,CKA,CreateDT) "
             "VALUES('XS2024060100001',20240601,'好客商店',1,'李四',1,30,30,10,-1,1,'','1','2024-06-01 09:30:00');"
             "INSERT DANJU(DJID,RQA,RYA,RYAID,JE,YSYFJE,JEF,FX,Enabled,DDBH) "
             "VALUES('XD2024060100001',20240601,'好客商店',1,30,0,0,-1,1,'执行中');"
             "INSERT ZC_SF(DJID,RQ,ML_ID,ZC_ID,ZC_MC,GG,DW,SL,YDJ,ZKB,DJ,JE,CKJ,CKID,FX,FXF,Enabled,ZDZK) "
             "VALUES('XS2024060100001',20240601,1,'6901','可乐','500ml','瓶',10,3,100,3,30,2,1,-1,-1,1,1);"
             "INSERT ZC_SF(DJID,RQ,ML_ID,ZC_ID,ZC_MC,SL,CKJ,CKID,FX,FXF,Enabled) "
             "VALUES('JH2024050100001',20240501,1,'6901','可乐',100,2,1,1,1,1);"
             "INSERT ZC_DH(DJID,ML_ID,ZC_ID,ZC_MC,SL,YFSL,DJ,JE) VALUES('XD2024060100001',1,'6901','可乐',20,15,3,60);"
             "INSERT ML_CKKC(ML_ID,CKID,KC) VALUES(1,1,90);"
             "INSERT SysIni(MC,QZ) VALUES('Ver','1');"
             "INSERT GS_Info(DWMC,LeiBie) VALUES('测试公司','零售');"
             "INSERT ZkUsers(NC,XM,MM,Guo,Seng,Shi) VALUES('小王','王五','x','中国','广东','深圳');"
             "INSERT ZkFrnds(UseID,FrdID) VALUES(1,1);"
             "INSERT ML_JSZH(MC) VALUES('现金');"
             "INSERT XJYHMX(DJID,RQ,LBID,LBMC,CZFS,YSYF,JE,FX,Enabled) "
             "VALUES('SK2024060100001',20240601,1,'销售收款',1,30,30,1,1);"
             "INSERT ML_XJYHLB(MC,LX) VALUES('销售收款','SK');"
             "INSERT Send_SMS(XM,DT,VAL,SL,DJ,HM,IsOK) VALUES('张三','2024-06-01 10:00:00','hi',1,0.1,'138',1);"
             "INSERT MSGDongTai(PID,UID,UMC,PLText,MKRQ,PicNum) VALUES(0,1,'小王','你好','2024-06-01 10:00:00',0);"));
}

// Gives the rows of the last result set, so a batch may declare and compute before its final
// SELECT. A failed text is logged and gives no rows, which to the caller looks the same as an
// empty result.
QList<QVariantList> plainRows(Engine &e, const QString &sql)
{
    const ExecResult r = e.exec(sql);
    if (!r.ok)
        qWarning().noquote() << sql << "->" << r.error;
    return r.ok && !r.sets.isEmpty() ? r.sets.last().rows : QList<QVariantList>();
}

// The marker keeps an empty result apart from a row whose value is NULL, so an isNull() check on
// it fails when no row came. Read with toInt() the marker becomes 0, so compare counts with a
// number other than 0.
QVariant firstOrNoRow(Engine &e, const QString &sql)
{
    const auto r = plainRows(e, sql);
    return r.isEmpty() ? QVariant(QStringLiteral("<no row>")) : r[0].value(0);
}

// Server procedures and table functions are filled natively by later work; here they answer an empty table.
void stubProcedures(Engine &e, const QStringList &texts)
{
    // Takes the name behind EXEC, with or without dbo. Because a blank and a word character must
    // follow, EXEC('...') and EXEC @name are not taken for procedures.
    static const QRegularExpression execRe(QStringLiteral("\\bEXEC\\s+(?:dbo\\.)?(\\w+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The opening bracket is what tells a table function from a plain table written with dbo.
    static const QRegularExpression tvfRe(QStringLiteral("FROM\\s+dbo\\.(\\w+)\\s*\\("),
                                          QRegularExpression::CaseInsensitiveOption);
    // The set leaves one registration per spelling, however many texts use the name. GETLineZT is
    // registered whether or not the patterns find it.
    QSet<QString> names{QStringLiteral("GETLineZT")};
    for (const QString &t : texts) {
        for (auto it = execRe.globalMatch(t); it.hasNext();)
            names << it.next().captured(1);
        for (auto it = tvfRe.globalMatch(t); it.hasNext();)
            names << it.next().captured(1);
    }
    for (const QString &n : names) {
        // Two named columns and no rows: a text that selects from the stub finds ID and MC, and
        // one that only runs it gets an empty set instead of an error.
        e.registerProcedure(n, [](Engine &, const QVariantList &, const QVariantMap &) {
            ExecResult r;
            r.sets << tsql::ResultSet{{QStringLiteral("ID"), QStringLiteral("MC")}, {}};
            return r;
        });
    }
}

} // namespace

// Qt Test calls each private slot as a test and runs a slot once per row of the slot with the same
// name plus _data. Each test builds its own Engine, so rows written or functions registered in one
// are not seen by the next; only the clock is shared, and init and cleanup set and restore it.
class TestTsqlEngine : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test and each data row. Expected values such as 20240605, the year 2024 and
    // the WorkLog day number come from this moment, so changing it means changing them; the 250 ms
    // show that style 120 drops fractions while the float conversion keeps them.
    void init() { Clock::useFake(QDateTime(QDate(2024, 6, 5), QTime(14, 7, 9, 250))); }
    // Called after a failed test as well, so the fake time does not leak out.
    void cleanup() { Clock::useReal(); }

    void wholeCorpusRuns()
    {
        const QStringList texts = corpus();
        // Without this an unreadable or cut-down corpus would pass, since the loop below would
        // have little or nothing to run.
        QVERIFY(texts.size() > 400);
        Engine e;
        fixture(e);
        // Has to come before the loop, because EXEC of a name nobody registered is an error.
        stubProcedures(e, texts);
        // Failures are gathered instead of stopping at the first, so one run shows each text the
        // dialect does not take. All texts share one engine, so a text also sees what the earlier
        // ones wrote.
        QStringList failures;
        for (const QString &t : texts) {
            const ExecResult r = e.exec(t);
            if (!r.ok)
                failures << t + QStringLiteral("\n    -> ") + r.error;
        }
        if (!failures.isEmpty())
            qWarning().noquote() << failures.join(u'\n');
        QCOMPARE(failures.size(), 0);
    }

    void constructsGiveSqlServerAnswers_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("expected"); // first row
        // The type of an expected value picks how it is compared: an empty QVariant asks for NULL,
        // a double is compared as a number, anything else by its text.
        auto row = [](std::initializer_list<QVariant> v) { return QVariantList(v); };
        QTest::newRow("plus concatenates texts, LTRIM on a number")
            << QStringLiteral("SELECT LTRIM(ID)+'='+MC XX FROM ML_HYDJ ORDER BY ID") << row({QStringLiteral("1=普通")});
        // The fixture has two DANJU rows for partner 1, the sale and the order, so 2+1 is 3.
        QTest::newRow("plus adds numbers")
            << QStringLiteral("SELECT COUNT(*)+1 AS XX FROM DANJU WHERE RYAID=1") << row({3});
        QTest::newRow("text plus NULL is NULL")
            << QStringLiteral("SELECT 'a'+NULL, ISNULL(NULL+'a','b')") << row({QVariant(), QStringLiteral("b")});
        QTest::newRow("integer division truncates")
            << QStringLiteral("SELECT 7/2, -7/2, 7.0/2, 7%3") << row({3, -3, 3.5, 1});
        // The first condition finds 主仓 in spite of its trailing blanks, the second finds 分店 by its
        // PY of FD; if either rule broke, the count would be 1.
        QTest::newRow("texts compare without case and trailing blanks")
            << QStringLiteral("SELECT COUNT(*) FROM ML_CK WHERE MC='主仓  ' OR PY='fd'") << row({2});
        QTest::newRow("LIKE with a class")
            << QStringLiteral("SELECT COUNT(*) FROM ML_ZCA WHERE TM LIKE '[0-9]%'") << row({1});
        // A-7 fits piece by piece: A is not a digit, _ takes the hyphen, then 7. The code 6901
        // fails at its first character.
        QTest::newRow("LIKE with a negated class and _")
            << QStringLiteral("SELECT MC FROM ML_ZCA WHERE TM LIKE '[^0-9]_7'") << row({QStringLiteral("O'Neil")});
        QTest::newRow("LIKE ignores case")
            << QStringLiteral("SELECT COUNT(*) FROM ML_ZCA WHERE TM LIKE 'a-%'") << row({1});
        // Only O'Neil holds nei, and the sum of IDs being 2 proves it is goods 2 that was counted,
        // not just some single row.
        QTest::newRow("one text looked for in several columns, without case")
            << QStringLiteral("SELECT COUNT(*),SUM(ID) FROM ML_ZCA WHERE TM LIKE '%nei%' OR MC LIKE '%nei%' OR "
                              "TMF LIKE '%nei%'")
            << row({1, 2});
        // The fixture never fills TMF. NULL OR true is true, so the match in MC must still count.
        QTest::newRow("several columns, a Chinese text, NULL columns")
            << QStringLiteral("SELECT COUNT(*) FROM ML_ZCA WHERE TMF LIKE '%可乐%' OR MC LIKE '%可乐%'") << row({1});
        // NULL OR false is NULL, and WHERE drops such a row just as it drops a false one.
        QTest::newRow("no column holds the text: none, also where one is NULL")
            << QStringLiteral("SELECT COUNT(*) FROM ML_ZCA WHERE TMF LIKE '%x%' OR MC LIKE '%x%'") << row({0});
        QTest::newRow("CHARINDEX over joined columns")
            << QStringLiteral("SELECT COUNT(*) FROM ML_ZCA WHERE CHARINDEX('kl',ISNULL(TM,'')+','+ISNULL(PY,''))>0")
            << row({1});
        // The joined text is 可乐,500ml and the pattern spans the comma, so a search made column by
        // column would not find it.
        QTest::newRow("CHARINDEX of a text across the joint")
            << QStringLiteral("SELECT COUNT(*) FROM ML_ZCA WHERE CHARINDEX('乐,5',ISNULL(MC,'')+','+ISNULL(GG,''))>0")
            << row({1});
        // One NULL part makes the whole joined text NULL, so goods 1 is not counted although its
        // PY is KL.
        QTest::newRow("CHARINDEX over a NULL column joined without ISNULL")
            << QStringLiteral("SELECT COUNT(*) FROM ML_ZCA WHERE CHARINDEX('kl',TMF+','+ISNULL(PY,''))>0") << row({0});
        QTest::newRow("TOP with ORDER BY")
            << QStringLiteral("SELECT TOP 1 MC FROM ML_ZCA ORDER BY ID DESC") << row({QStringLiteral("O'Neil")});
        QTest::newRow("alias = expr and ISNULL")
            << QStringLiteral("SELECT HYKH=ISNULL(CPH,HYKH) FROM RY_GYS WHERE ID=1") << row({QStringLiteral("K001")});
        QTest::newRow("CONVERT style 120 of GETDATE") << QStringLiteral("SELECT CONVERT(varchar,GetDate(),120) AS SNow")
                                                      << row({QStringLiteral("2024-06-05 14:07:09")});
        QTest::newRow("CONVERT style 20 of a column") << QStringLiteral("SELECT CONVERT(varchar,DT,20) FROM Send_SMS")
                                                      << row({QStringLiteral("2024-06-01 10:00:00")});
        // STR pads to ten places, so the eight digits arrive with two leading blanks and the
        // conversion to datetime has to accept them.
        QTest::newRow("CONVERT of STR(yyyymmdd) to a date text")
            << QStringLiteral("SELECT CONVERT(varchar(10),Convert(datetime,STR(20240101)),120)")
            << row({QStringLiteral("2024-01-01")});
        QTest::newRow("STR pads to ten") << QStringLiteral("SELECT STR(42), STR(3.14159,6,2)")
                                         << row({QStringLiteral("        42"), QStringLiteral("  3.14")});
        // Midnight of 1900-01-01 is 0, so noon on the third is two and a half days.
        QTest::newRow("CONVERT float of a date counts days from 1900")
            << QStringLiteral("SELECT CONVERT(float,CONVERT(datetime,'1900-01-03 12:00'))") << row({2.5});
        // The two moments lie two minutes apart, yet one midnight and one month end fall between
        // them. What counts is the boundaries crossed, not the time elapsed, so a single day
        // across New Year is a whole year.
        QTest::newRow("DATEDIFF counts boundaries")
            << QStringLiteral("SELECT DATEDIFF(DAY,'2024-01-31 23:59','2024-02-01 00:01'), DATEDIFF(minute,'2024-01-31 "
                              "23:59','2024-02-01 00:01'), DATEDIFF(month,'2024-01-31','2024-02-01'), "
                              "DATEDIFF(year,'2023-12-31','2024-01-01')")
            << row({1, 2, 1, 1});
        // 2024 is a leap year, so 31 January plus a month stops at the 29th. 2024-06-02 is a
        // Sunday, which is weekday 1 with SQL Server's default first day, and the year is that of
        // the fake clock.
        QTest::newRow("DATEADD clamps the month end")
            << QStringLiteral("SELECT CONVERT(varchar(10),DATEADD(month,1,'2024-01-31'),120), "
                              "DATEPART(weekday,'2024-06-02'), YEAR(GETDATE())")
            << row({QStringLiteral("2024-02-29"), 1, 2024});
        // SUBSTRING from 0 for 3 covers the places 0, 1 and 2; nothing stands at place 0, so only
        // ab is left. LEN leaves out trailing blanks, and CHARINDEX finds b in ABC because case
        // does not count.
        QTest::newRow("CASE, CHARINDEX, LEFT, RIGHT, LEN, SUBSTRING")
            << QStringLiteral("SELECT CASE WHEN Phone IS NULL THEN '无' ELSE LEFT(Phone,3) END, CHARINDEX('b','ABC'), "
                              "RIGHT('abc',2), LEN('ab  '), SUBSTRING('abcdef',0,3) FROM RY_GYS WHERE ID=1")
            << row({QStringLiteral("138"), 2, QStringLiteral("bc"), 2, QStringLiteral("ab")});
        // SRXLH of goods 1 is 5: 5&4 is 4 and 5|2 is 7. The A= in front names the column and is
        // not a comparison.
        QTest::newRow("bitwise and, or") << QStringLiteral("SELECT A=SRXLH&4, SRXLH|2 FROM ML_ZCA WHERE ID=1")
                                         << row({4, 7});
        // DIFFERENCE counts the places at which two SOUNDEX codes agree. Robert and Rupert are
        // both R163, so 4; abc is A120 and xyz is X200, which share only the last 0, so 1.
        QTest::newRow("DIFFERENCE by SOUNDEX")
            << QStringLiteral("SELECT DIFFERENCE('Robert','Rupert'), SOUNDEX('Robert'), DIFFERENCE('abc','xyz')")
            << row({4, QStringLiteral("R163"), 1});
        QTest::newRow("ROUND half away from zero, SIGN, ABS")
            << QStringLiteral("SELECT ROUND(2.5,0), ROUND(-2.5,0), SIGN(-3), ABS(-2)") << row({3.0, -3.0, -1, 2});
        // Table and column are asked for in lower case though the client writes them in capitals
        // elsewhere, so the catalogue lookup must ignore case.
        QTest::newRow("IF EXISTS ... SELECT 1 ELSE SELECT 0 on syscolumns")
            << QStringLiteral("IF EXISTS(SELECT * FROM syscolumns WHERE id=object_id('ml_zca') and name='srxlh') "
                              "SELECT 1 ELSE SELECT 0")
            << row({1});
        QTest::newRow("sysobjects knows tables and server functions")
            << QStringLiteral(
                   "SELECT COUNT(*) FROM sysobjects WHERE (name='DANJU' AND TYPE='U') OR (NAME='MYFX' AND TYPE='FN')")
            << row({2});
        // ZC_SF holds two lines of goods 1 and ZC_DH one, so @A goes from 2 to 3 and the last
        // SELECT gives 4. The value has to outlive each statement of the batch.
        QTest::newRow("variables across a batch")
            << QStringLiteral("DECLARE @A INT;SELECT @A=COUNT(*) FROM ZC_SF WHERE ML_ID=1;SELECT @A=@A+COUNT(*) FROM "
                              "ZC_DH WHERE ML_ID=1;SELECT @A+1 AS XX")
            << row({4});
        // The sale line gives 10 * -1 * 1 = -10 and passes SL<0. The purchase line has no GG and
        // is dropped before the grouping.
        QTest::newRow("derived table, GROUP BY, string plus")
            << QStringLiteral("SELECT XLH FROM(SELECT XLH=ZC_ID+'/'+GG,SUM(SL*FX*Enabled) SL FROM ZC_SF WHERE ML_ID=1 "
                              "AND GG IS NOT NULL GROUP BY ZC_ID+'/'+GG)A WHERE SL<0")
            << row({QStringLiteral("6901/500ml")});
        // The partner's Phone holds two numbers joined by a comma, and GETPHONE(Phone,1) gives the
        // first. GET_DTTOINT8(0) gives the day of the fake clock, and HZTOPY keeps letters and
        // digits beside the initials of the Chinese characters.
        QTest::newRow("dbo functions")
            << QStringLiteral(
                   "SELECT DBO.GETDWMC(1,'CK'), dbo.GETPHONE(Phone,1), dbo.GETLenStr(Address,5), dbo.GET_DTTOINT8(0), "
                   "DBO.MAXVAL(-2,0), dbo.MYFX(-3,-1), dbo.GETCKMC(2), dbo.HZTOPY('可乐A1') FROM RY_GYS WHERE ID=1")
            << row({QStringLiteral("主仓"), QStringLiteral("13800000000"), QStringLiteral("北京"), 20240605, 0, -1,
                    QStringLiteral("分店"), QStringLiteral("KLA1")});
        // Goods 1 was bought at 2 on 20240501, before the date asked. Goods 2 has no line in
        // ZC_SF, and the 10 expected for it equals the JHJ of its own row.
        QTest::newRow("cost price at a date")
            << QStringLiteral("SELECT dbo.Kvd_CKJ_RQ(1,20240601,2.0), dbo.Kvd_CFHP_CKJ(2,20240601)")
            << row({2.0, 10.0});
        // The numbering runs down by ID while the result is sorted up, so goods 1 comes first and
        // carries number 2. The order inside OVER must not be mixed up with the order of the
        // query.
        QTest::newRow("ROW_NUMBER OVER")
            << QStringLiteral("SELECT ROW_NUMBER() OVER(ORDER BY ID DESC) N, MC FROM ML_ZCA ORDER BY ID")
            << row({2, QStringLiteral("可乐")});
        // FX=1 leaves only the purchase line, whose CKJ is 2; A.ID reaches out to the row of the
        // outer query.
        QTest::newRow("correlated subquery with TOP")
            << QStringLiteral("SELECT MC,(SELECT TOP 1 CKJ FROM ZC_SF WHERE ML_ID=A.ID AND FX=1 ORDER BY RQ DESC,ID "
                              "DESC) CKJ FROM ML_ZCA A WHERE ID=1")
            << row({QStringLiteral("可乐"), 2.0});
        // Lower-case xs has to match the bill number XS2024060100001; its line gives -(-1)*30 =
        // 30. The purchase starts with JH and stays out.
        QTest::newRow("LEFT(DJID,2) IN list")
            << QStringLiteral("SELECT SUM(-FX*JE) FROM ZC_SF WHERE Enabled=1 AND LEFT(DJID,2) IN ('xs','XT')")
            << row({30.0});
    }

    void constructsGiveSqlServerAnswers()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, expected);
        Engine e;
        fixture(e);
        const auto r = plainRows(e, sql);
        QVERIFY2(!r.isEmpty(), qPrintable(sql));
        // Checked before the loop, which runs over the expected values and indexes the row with
        // the same number.
        QCOMPARE(r[0].size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            const QVariant &got = r[0][i], &want = expected[i];
            // NULL is tested first, because as text it would be an empty string and could not be
            // told from one. Doubles go through QCOMPARE's tolerant comparison, and the rest is
            // compared as text so that the integer width of a result does not matter.
            if (want.isNull())
                QVERIFY2(got.isNull(), qPrintable(QStringLiteral("column %1: %2").arg(i).arg(got.toString())));
            else if (want.typeId() == QMetaType::Double)
                QCOMPARE(got.toDouble(), want.toDouble());
            else
                QCOMPARE(got.toString(), want.toString());
        }
    }

    // A query of one table without ORDER BY gives its rows in the order they were stored, as SQL
    // Server does, though SQLite reads them through an index in another order: a bill's lines
    // entered 矿泉水, 华为, 蓝牙 come back so. The index still finds them; grouped, counted,
    // distinct and joined queries keep their text.
    void oneTableInStoredOrder()
    {
        Engine e;
        fixture(e);
        // Read through this index the lines would come by ML_ID: 华为 (10), 蓝牙 (11), 矿泉水 (15). They
        // are stored as 15, 10, 11, so the two orders cannot be confused.
        QVERIFY(e.execNative(QStringLiteral("CREATE INDEX ZC_SF_ByGoods ON ZC_SF(DJID,CKID,ML_ID)")).ok);
        exec(e, QStringLiteral("INSERT ZC_SF(DJID,ML_ID,ZC_MC,SL,FXF,CKID) VALUES('XS0002',15,'矿泉水',1,1,1);"
                               "INSERT ZC_SF(DJID,ML_ID,ZC_MC,SL,FXF,CKID) VALUES('XS0002',10,'华为',1,1,1);"
                               "INSERT ZC_SF(DJID,ML_ID,ZC_MC,SL,FXF,CKID) VALUES('XS0002',11,'蓝牙',1,1,1)"));
        const QString lines =
            QStringLiteral("SELECT PID=ID,ZC_MC,ZC_ID,GG,QT,DW,SL,YDJ,ZKB,DJ,JE,SMEMO FROM ZC_SF WHERE FXF=1 AND "
                           "DJID='XS0002'");
        QStringList names;
        for (const QVariantList &row : plainRows(e, lines))
            names << row.value(1).toString();
        QCOMPARE(names, QStringList({"矿泉水", "华为", "蓝牙"}));
        names.clear();
        // TOP has to cut after the stored order is restored; cutting in index order would give 华为
        // and 蓝牙.
        for (const QVariantList &row :
             plainRows(e, QStringLiteral("SELECT TOP 2 ZC_MC FROM ZC_SF WHERE DJID='XS0002' AND CKID=1")))
            names << row.value(0).toString();
        QCOMPARE(names, QStringList({"矿泉水", "华为"}));
        // The translated text goes to execNative, as it is SQLite's own dialect by then. The last
        // column of each plan row is the readable step.
        const ExecResult plan = e.execNative(QStringLiteral("EXPLAIN QUERY PLAN ") + e.translate(lines));
        QVERIFY(plan.ok && !plan.sets.isEmpty());
        QString steps;
        for (const QVariantList &row : plan.sets.last().rows)
            steps += row.last().toString() + u'\n';
        QVERIFY2(steps.contains(QStringLiteral("USING INDEX")), qPrintable(steps));
        // Here the translation must not bring in rowid: these texts aggregate, remove duplicates,
        // set their own order or join, so the stored order of one table is not what they ask for.
        for (const char *kept :
             {"SELECT COUNT(*) FROM ZC_SF WHERE DJID='XS0002'", "SELECT ML_ID,SUM(SL) FROM ZC_SF GROUP BY ML_ID",
              "SELECT DISTINCT ML_ID FROM ZC_SF", "SELECT ZC_MC FROM ZC_SF ORDER BY ML_ID",
              "SELECT A.ZC_MC FROM ZC_SF A JOIN DANJU B ON A.DJID=B.DJID"})
            QVERIFY2(!e.translate(QString::fromUtf8(kept)).contains(QStringLiteral("rowid")), kept);
    }

    void identityAndIfElseBlocks()
    {
        Engine e;
        fixture(e);
        const QString sql =
            QStringLiteral("IF EXISTS(SELECT * FROM ML_JSZH WHERE MC='建行') SELECT ID FROM ML_JSZH WHERE MC='建行' "
                           "ELSE BEGIN INSERT ML_JSZH(MC) VALUES('建行') SELECT @@IDENTITY END");
        // 建行 is not there yet, so the ELSE block runs. The fixture's 现金 has ID 1, which makes the
        // new row 2. Neither the EXISTS test nor the INSERT may add a result set of its own, hence
        // exactly one set.
        const ExecResult first = e.exec(sql);
        QVERIFY(first.ok);
        QCOMPARE(first.sets.size(), 1);
        QCOMPARE(first.sets[0].rows[0][0].toLongLong(), 2);
        QCOMPARE(first.lastIdentity, 2);
        // The same text now takes the IF branch and reads the row back; the count of 2 below
        // proves nothing was inserted again.
        const ExecResult again = e.exec(sql);
        QCOMPARE(again.sets[0].rows[0][0].toLongLong(), 2);
        QCOMPARE(firstOrNoRow(e, QStringLiteral("SELECT COUNT(*) FROM ML_JSZH")).toInt(), 2);
        // SysIni upsert
        const QString up = QStringLiteral("IF EXISTS(SELECT * FROM SysIni WHERE MC='%0:s') UPDATE SysIni SET QZ='%1:s' "
                                          "WHERE MC='%0:s' ELSE INSERT SysIni(MC,QZ) VALUES('%0:s','%1:s')");
        // The template is copied first because replace() changes the string it is called on. The
        // fixture's key is Ver, so asking for ver has to find it without case and take the UPDATE
        // branch.
        QVERIFY(e.exec(QString(up)
                           .replace(QLatin1String("%0:s"), QLatin1String("ver"))
                           .replace(QLatin1String("%1:s"), QLatin1String("2")))
                    .ok);
        // No key New exists, so this one inserts. The doubled quote inside the literal is stored
        // as a single one, which the check below reads back as x' y.
        QVERIFY(e.exec(QString(up)
                           .replace(QLatin1String("%0:s"), QLatin1String("New"))
                           .replace(QLatin1String("%1:s"), QLatin1String("x'' y")))
                    .ok);
        QCOMPARE(firstOrNoRow(e, QStringLiteral("SELECT QZ FROM SysIni WHERE MC='VER'")).toString(),
                 QStringLiteral("2"));
        QCOMPARE(firstOrNoRow(e, QStringLiteral("SELECT QZ FROM SysIni WHERE MC='new'")).toString(),
                 QStringLiteral("x' y"));
        // an insert into a table without identity leaves @@IDENTITY NULL, as SQL Server does
        QVERIFY(e.exec(QStringLiteral("INSERT WorkLog(ID,UID,DT,Txt,LogType) VALUES((SELECT ISNULL(MAX(ID),0)+1 FROM "
                                      "WorkLog WHERE UID=1),1,CONVERT(float,GETDATE())+2,'a','b')"))
                    .ok);
        QVERIFY(firstOrNoRow(e, QStringLiteral("SELECT @@identity")).isNull());
        // days since 1900-01-01 as SQL Server counts them, plus the client's 2
        QCOMPARE(firstOrNoRow(e, QStringLiteral("SELECT DT FROM WorkLog")).toDouble(), 45448.58830150463);
        // explicit identity values are refused
        QVERIFY(!e.exec(QStringLiteral("INSERT ML_JSZH(ID,MC) VALUES(9,'x')")).ok);
    }

    void updateFromJoinDeleteAndTruncate()
    {
        Engine e;
        fixture(e);
        // an order's delivered count goes down by the reversed bill's quantity, not below 0
        exec(e, QStringLiteral("UPDATE A SET A.YFSL=DBO.MAXVAL(A.YFSL-B.SL,0) FROM ZC_DH A INNER JOIN ZC_SF B ON "
                               "A.ML_ID=B.ML_ID WHERE A.DJID='XD2024060100001' AND B.DJID='XS2024060100001';UPDATE "
                               "DANJU SET DDBH='执行中' WHERE DJID='XD2024060100001'"));
        QCOMPARE(firstOrNoRow(e, QStringLiteral("SELECT YFSL FROM ZC_DH")).toDouble(), 5.0);
        const ExecResult del = e.exec(QStringLiteral("DELETE ML_CK WHERE ID=2"));
        QCOMPARE(del.rowsAffected, 1);
        // Both DANJU rows belong to partner 1, but only the sale has lines in ZC_SF. The purchase
        // line has no DANJU row to join, so it is the one that stays.
        exec(e, QStringLiteral("DELETE A FROM ZC_SF A INNER JOIN DANJU B ON A.DJID=B.DJID WHERE B.RYAID=1"));
        QCOMPARE(firstOrNoRow(e, QStringLiteral("SELECT COUNT(*) FROM ZC_SF")).toInt(), 1);
        // TRUNCATE also starts the identity afresh, so the next row is 1 again; after a plain
        // DELETE the count would go on.
        exec(e, QStringLiteral("TRUNCATE TABLE ML_JSZH;INSERT ML_JSZH(MC) VALUES('a')"));
        QCOMPARE(firstOrNoRow(e, QStringLiteral("SELECT ID FROM ML_JSZH")).toInt(), 1);
        exec(e, QStringLiteral("DELETE WorkLogA WHERE DATEDIFF(DAY,DT,GETDATE())>30"));
    }

    void schemaStatementsOfTheClient()
    {
        Engine e;
        fixture(e);
        // The order inside the block matters: the UPDATE names a column that exists only once the
        // ALTER has run, and its text sits in a string, where each quote is doubled. Both goods
        // must end up with 无.
        exec(e, QStringLiteral("IF NOT EXISTS(SELECT * FROM syscolumns WHERE id=object_id('ML_ZCA') and name='BZ2') "
                               "BEGIN;ALTER TABLE ML_ZCA ADD BZ2 varchar(50) DEFAULT '无';EXEC sp_addextendedproperty "
                               "'MS_Description','备注','user','dbo','table','ML_ZCA','column','BZ2';EXEC('UPDATE "
                               "ML_ZCA SET BZ2=''无'' WHERE BZ2 IS NULL');END"));
        QCOMPARE(firstOrNoRow(e, QStringLiteral("SELECT COUNT(*) FROM ML_ZCA WHERE BZ2='无'")).toInt(), 2);
        // The PRIMARY KEY clause follows the last column without a comma, and the parser has to
        // take it that way.
        exec(e, QStringLiteral(
                    "IF NOT EXISTS(SELECT * FROM SysObjects WHERE [name]='ZC_Test' AND TYPE='U') CREATE TABLE "
                    "ZC_Test(ID int IDENTITY(1,1) NOT NULL,MC varchar(50) DEFAULT (''),SL float PRIMARY KEY(ID))"));
        // The default is attached to a column that already exists, so the INSERT that names only
        // MC must give SL the value 7.
        exec(e,
             QStringLiteral(
                 "ALTER TABLE ZC_Test ADD CONSTRAINT DF_ZC_Test_SL DEFAULT (7) FOR SL;INSERT ZC_Test(MC) VALUES('a')"));
        const auto r = plainRows(e, QStringLiteral("SELECT ID, MC, SL FROM ZC_Test"));
        QCOMPARE(r.value(0), (QVariantList{qint64(1), QStringLiteral("a"), 7.0}));
        exec(e, QStringLiteral("EXEC sp_dbcmptlevel 'QUELBO','90'"));
        // a nullable column added with a default: old rows stay NULL, new rows take the default
        exec(e, QStringLiteral("ALTER TABLE ML_CK ADD BZ varchar(10) NULL DEFAULT 'x'"));
        QCOMPARE(firstOrNoRow(e, QStringLiteral("SELECT COUNT(*) FROM ML_CK WHERE BZ IS NULL")).toInt(), 2);
        exec(e, QStringLiteral("INSERT ML_CK(MC) VALUES('新')"));
        QCOMPARE(firstOrNoRow(e, QStringLiteral("SELECT BZ FROM ML_CK WHERE MC='新'")).toString(), QStringLiteral("x"));
        // a dbo function registered later on the connection is found by the translated texts
        sqlite3_create_function_v2(
            e.handle(), "dbo_twice", 1, SQLITE_UTF8, nullptr,
            [](sqlite3_context *c, int, sqlite3_value **v) { sqlite3_result_int64(c, 2 * sqlite3_value_int64(v[0])); },
            nullptr, nullptr, nullptr);
        QCOMPARE(firstOrNoRow(e, QStringLiteral("SELECT dbo.TWICE(21)")).toInt(), 42);
    }

    void errorsNameWhatFailedAndRollBack()
    {
        Engine e;
        fixture(e);
        // The second text is what the error must mention, without regard to case, so that a
        // message names the object or construct at fault.
        struct Case {
            const char *sql;
            const char *mention;
        };
        // The SQLite library would answer 1/0 with NULL, so the divide error has to come from the
        // engine. All cases share one engine, so each failure must leave it able to take the next
        // text.
        const Case cases[] = {
            {"EXEC NoSuchProc 1,2", "NoSuchProc"},
            {"SELECT dbo.NoSuchFn(1)", "NoSuchFn"},
            {"SELECT FOO(1)", "FOO"},
            {"SELECT * FROM NoTable", "NoTable"},
            {"SELECT * INTO X FROM ML_CK", "SELECT INTO"},
            {"MERGE ML_CK USING X", "statement"},
            {"SELECT 1/0", "Divide by zero"},
            {"SELECT TOP 10 PERCENT * FROM ML_CK", "PERCENT"},
            {"SELECT 'abc", "Unclosed"},
        };
        for (const Case &c : cases) {
            const ExecResult r = e.exec(QString::fromUtf8(c.sql));
            QVERIFY2(!r.ok, c.sql);
            QVERIFY2(r.error.contains(QString::fromUtf8(c.mention), Qt::CaseInsensitive), qPrintable(r.error));
        }
        // the whole batch is undone when a later statement fails
        const ExecResult r = e.exec(QStringLiteral("INSERT ML_JSZH(MC) VALUES('x');SELECT 1/0"));
        QVERIFY(!r.ok);
        // Only the fixture's 现金 is left; the x inserted just before the division is gone.
        QCOMPARE(firstOrNoRow(e, QStringLiteral("SELECT COUNT(*) FROM ML_JSZH")).toInt(), 1);
    }

    void proceduresAndTableFunctions()
    {
        Engine e;
        fixture(e);
        QVariantList gotPos;
        QVariantMap gotNamed;
        // Registered with dbo. and in capitals but called bare and in lower case: both spellings
        // must lead to the same procedure. What the handler returns becomes the result of the
        // EXEC, and it may query the engine it was called from.
        e.registerProcedure(QStringLiteral("dbo.HPKC_MX_SUM"),
                            [&](Engine &eng, const QVariantList &p, const QVariantMap &n) {
                                gotPos = p;
                                gotNamed = n;
                                return eng.execNative(QStringLiteral("SELECT COUNT(*) AS N FROM ML_ZCA"));
                            });
        // As a table function its first set is read like a table. The third argument 3.5 comes
        // back in the first row, so the sum is 3.5+9 = 12.5.
        e.registerProcedure(QStringLiteral("GETJBHPREC"), [](Engine &, const QVariantList &p, const QVariantMap &) {
            ExecResult r;
            r.sets << tsql::ResultSet{{QStringLiteral("ID"), QStringLiteral("V")}, {{1, p.value(2)}, {2, 9}}};
            return r;
        });
        // The unnamed arguments arrive in order with their quotes resolved. The named one arrives
        // in the map under its lower-case name with the @ kept, so a handler has to ask for @x
        // even when the text says @X.
        const ExecResult r = e.exec(QStringLiteral("EXEC hpkc_mx_sum 1,'a''b',@X=2.5"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(gotPos, (QVariantList{qint64(1), QStringLiteral("a'b")}));
        QCOMPARE(gotNamed.value(QStringLiteral("@x")).toDouble(), 2.5);
        QCOMPARE(r.sets.value(0).rows.value(0).value(0).toInt(), 2);
        QCOMPARE(firstOrNoRow(e, QStringLiteral("SELECT SUM(V) FROM DBO.GETJBHPREC(1,2,3.5) WHERE ID>0")).toDouble(),
                 12.5);
        exec(e, QStringLiteral("EXEC sp_executesql N'SELECT @p+1', N'@p INT', @p=4"));
    }

    void rowNumberPagesReadTheirColumnsByKey()
    {
        Engine e;
        // Each fourth row goes to DID 8, which leaves 23 of 30 for DID 7: pages of 8, 8, 7 and 0
        // rows. The minute falls as i rises and no two are alike, so the order by MKRQ has no
        // ties. The blank before f gives LTRIM something to remove.
        for (int i = 1; i <= 30; ++i)
            exec(e, QStringLiteral("INSERT MSGFile(DID,FLX,UID,MID,SHowFName,FSize,DownNum,ACap,MKRQ) "
                                   "VALUES(%1,'YUNCUN',%2,%2,' f%3',%3,0,'','2026-01-01 00:%4:00')")
                        .arg(i % 4 == 0 ? 8 : 7)
                        .arg(10000 + i)
                        .arg(i)
                        .arg(59 - i, 2, 10, QChar(u'0')));
        // Page 2 reads TOP 16 and keeps R>8, so it holds the numbers 9 to 16.
        auto page = [](int n, const QString &more) {
            return QStringLiteral("SELECT TOP 8 * FROM (SELECT TOP %1 ROW_NUMBER() OVER (ORDER BY MKRQ DESC) AS R,ID,"
                                  "LTRIM(SHowFName) N,CONVERT(varchar,MKRQ,120) MKRQ,FSize FROM MSGFile WHERE "
                                  "FLX='YUNCUN' AND DID=7) X WHERE R>%2%3")
                .arg(n * 8)
                .arg(n * 8 - 8)
                .arg(more);
        };
        QString err;
        // Looks for the name of the key step in the translation, since the right rows alone would
        // not show that the page was read by key.
        QVERIFY(e.translate(page(2, {}), &err).contains(QLatin1String("tsql_pg_key")));
        // A condition on another column: numbered whole, as written.
        QVERIFY(!e.translate(page(2, QStringLiteral(" AND FSize>0")), &err).contains(QLatin1String("tsql_pg_key")));
        // FSize is at least 1 in each row, so the extra condition drops nothing, and both ways of
        // paging must give the same rows. The fourth page covers the one past the end.
        for (const QString &more : {QString(), QStringLiteral(" AND FSize>0")})
            for (int n = 1; n <= 4; ++n) {
                const ExecResult got = e.exec(page(n, more));
                QVERIFY2(got.ok, qPrintable(got.error));
                // The reference answer comes from SQLite's own LIMIT and OFFSET, past the
                // translation.
                const ExecResult want = e.execNative(
                    QStringLiteral("SELECT ID,ltrim(SHowFName),MKRQ,FSize FROM MSGFile WHERE FLX='YUNCUN' AND DID=7 "
                                   "ORDER BY MKRQ DESC LIMIT 8 OFFSET ?1"),
                    {(n - 1) * 8});
                const QList<QVariantList> rows = got.sets.value(0).rows;
                QCOMPARE(rows.size(), want.sets.value(0).rows.size());
                // Checked for the empty page too: the column names must be there without a row.
                QCOMPARE(got.sets.value(0).columns, (QStringList{"R", "ID", "N", "MKRQ", "FSize"}));
                for (int i = 0; i < rows.size(); ++i) {
                    const QVariantList &w = want.sets.value(0).rows.at(i);
                    // The number runs on over the pages: the first row of page 3 is 17.
                    QCOMPARE(rows.at(i).value(0).toInt(), (n - 1) * 8 + i + 1);
                    QCOMPARE(rows.at(i).value(1).toLongLong(), w.value(0).toLongLong());
                    QCOMPARE(rows.at(i).value(2).toString(), w.value(1).toString());
                    // Style 120 gives 19 characters, yyyy-mm-dd hh:mm:ss, so the stored text is
                    // cut to the same length.
                    QCOMPARE(rows.at(i).value(3).toString(), w.value(2).toString().left(19));
                }
            }
    }

    // Texts a client may send to end the server: each is refused with an error, each allowed
    // depth still runs.
    void deepNestingRefused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("mention"); // empty: runs
        auto repeated = [](const char *part, int n) { return QString::fromLatin1(part).repeated(n); };
        QTest::newRow("brackets") << QStringLiteral("SELECT %1 1 %2").arg(repeated("(", 10000), repeated(")", 10000))
                                  << QStringLiteral("nested too deeply");
        QTest::newRow("brackets allowed")
            << QStringLiteral("SELECT %1 1 %2").arg(repeated("(", 150), repeated(")", 150)) << QString();
        QTest::newRow("NOT") << QStringLiteral("SELECT 1 WHERE %1 1=1").arg(repeated("NOT ", 100000))
                             << QStringLiteral("nested too deeply");
        QTest::newRow("signs") << QStringLiteral("SELECT %1 1").arg(repeated("- ~", 100000))
                               << QStringLiteral("nested too deeply");
        QTest::newRow("sub-queries")
            << QStringLiteral("SELECT %1 1 %2").arg(repeated("(SELECT ", 5000), repeated(")", 5000))
            << QStringLiteral("nested too deeply");
        QTest::newRow("derived tables") << QStringLiteral("SELECT * FROM %1 SELECT 1 X %2")
                                               .arg(repeated("(SELECT * FROM ", 5000), repeated(") T", 5000))
                                        << QStringLiteral("nested too deeply");
        QTest::newRow("blocks")
            << QStringLiteral("%1 SELECT 1 %2").arg(repeated("IF 1=1 BEGIN ", 5000), repeated(" END", 5000))
            << QStringLiteral("nested too deeply");
        // chains need no recursion to read, but everything that walks them recurses
        QTest::newRow("OR chain") << QStringLiteral("SELECT 1 WHERE 1=0 %1").arg(repeated(" OR 1=0", 200000))
                                  << QStringLiteral("nested too deeply");
        QTest::newRow("sum chain") << QStringLiteral("SELECT 1%1").arg(repeated("+1", 200000))
                                   << QStringLiteral("nested too deeply");
        // as deep as the parser takes: SQLite itself refuses it, or, where frames are big (a sanitised
        // build), the walk that would run out of stack first
        QTest::newRow("sum chain at the limit")
            << QStringLiteral("SELECT 1%1").arg(repeated("+1", 998)) << QStringLiteral("overflow|nested too deeply");
        QTest::newRow("sum chain allowed") << QStringLiteral("SELECT 1%1").arg(repeated("+1", 60)) << QString();
        // each bracket the first term of a chain in the next: the chains add up
        QTest::newRow("chains in brackets")
            << QStringLiteral("SELECT %1 1 %2").arg(repeated("(", 190), repeated("+1+1+1+1+1+1+1+1+1+1)", 190))
            << QStringLiteral("nested too deeply");
        QTest::newRow("unions") << QStringLiteral("SELECT 1%1").arg(repeated(" UNION ALL SELECT 1", 100000))
                                << QStringLiteral("nested too deeply");
        // The text itself is short and flat, so no check on its depth can stop it. It runs itself
        // again and again, and the limit on running calls has to end it, hence the other message.
        QTest::newRow("sp_executesql calling itself")
            << QStringLiteral("DECLARE @s NVARCHAR(MAX);SET @s=N'EXEC sp_executesql @s,N''@s NVARCHAR(MAX)'',@s';"
                              "EXEC sp_executesql @s,N'@s NVARCHAR(MAX)',@s")
            << QStringLiteral("nesting level exceeded");
    }
    void deepNestingRefused()
    {
        QFETCH(QString, sql);
        QFETCH(QString, mention);
        Engine e;
        const ExecResult r = e.exec(sql);
        if (mention.isEmpty()) {
            QVERIFY2(r.ok, qPrintable(r.error));
        } else {
            QVERIFY(!r.ok);
            // The mention is read as a pattern, so a row can allow either of two messages with a
            // bar between them.
            QVERIFY2(r.error.contains(QRegularExpression(mention, QRegularExpression::CaseInsensitiveOption)),
                     qPrintable(r.error));
        }
        // The same engine must still take a plain statement, after a refusal as after a success.
        exec(e, QStringLiteral("SELECT 1"));
    }

    // A thread with little stack (a server worker may have one) is refused a deep statement
    // before its stack runs out, and serves the next one.
    void deepStatementOnASmallStack()
    {
        // Carries the outcome out of the thread. The starting values are those of a failed test,
        // so a body that never ran cannot pass.
        struct Run {
            QString error;
            bool ok = true, next = false;
        } run;
        // Captures nothing, since pthread_create takes a plain function pointer. The checks wait
        // until after the join because QVERIFY returns without a value, which a function returning
        // a pointer does not allow.
        const auto body = [](void *p) -> void * {
            auto *r = static_cast<Run *>(p);
            // Built on the thread itself, so opening, parsing and running all use the small stack.
            Engine e;
            const ExecResult deep = e.exec(QStringLiteral("SELECT 1%1").arg(QStringLiteral("+1").repeated(998)));
            r->ok = deep.ok;
            r->error = deep.error;
            r->next = e.exec(QStringLiteral("SELECT 1")).ok;
            return nullptr;
        };
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 256 * 1024);
        pthread_t t;
        QCOMPARE(pthread_create(&t, &attr, body, &run), 0);
        // run lives on this function's stack and the thread writes to it, so it may be read only
        // after the join.
        pthread_join(t, nullptr);
        pthread_attr_destroy(&attr);
        QVERIFY(!run.ok);
        QVERIFY2(run.error.contains(QStringLiteral("nested too deeply"), Qt::CaseInsensitive) ||
                     run.error.contains(QStringLiteral("overflow"), Qt::CaseInsensitive),
                 qPrintable(run.error));
        QVERIFY(run.next);
    }

    // One query cannot take the server's memory: past its rows or bytes it fails as a whole and
    // the connection serves the next one.
    void resultsCapped_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("native"); // the text is plain SQLite too
        // each over its cap by little: the engine as it was answers them, slowly but whole
        QTest::newRow("rows") << QStringLiteral("SELECT A.ID FROM ML_KM A CROSS JOIN ML_KM B") << true << true;
        // Only 5,500 rows, but at 8,000 characters and more each they come to over 44 million. Not
        // native, because SQLite's + adds numbers and does not join texts.
        QTest::newRow("bytes") << QStringLiteral(
                                      "SELECT REPLICATE('x',8000)+A.MC FROM ML_KM A CROSS JOIN ML_KM B WHERE B.ID<=5")
                               << true << false;
        // Each SELECT gives about 4.4 million characters; only the ten together are as large as
        // the row above, so the cap must count over the whole batch and not per result set.
        QTest::newRow("several result sets")
            << QStringLiteral("SELECT REPLICATE('x',4000)+MC FROM ML_KM;").repeated(10) << true << false;
        QTest::newRow("below both") << QStringLiteral("SELECT A.ID FROM ML_KM A CROSS JOIN ML_KM B WHERE B.ID<=100")
                                    << false << true;
    }
    void resultsCapped()
    {
        QFETCH(QString, sql);
        QFETCH(bool, refused);
        QFETCH(bool, native);
        Engine e;
        // No fixture here: the 1,100 rows of ML_KM are the only data, and the row counts of the
        // data rows are worked out from them.
        e.execNative(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<1100) "
                                    "INSERT INTO ML_KM(MC) SELECT 'km'||x FROM n"));
        const ExecResult r = e.exec(sql);
        if (!refused) {
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(r.sets.value(0).rows.size(), 1100 * 100);
            QVERIFY2(!native || e.execNative(sql).ok, "native");
            return;
        }
        QVERIFY(!r.ok);
        QCOMPARE(r.error, tsql::resultTooLargeText());
        // A refused query hands over nothing, not the rows read up to the cap, so that a caller
        // cannot take a part for the whole.
        QVERIFY(r.sets.isEmpty());
        if (native)
            QCOMPARE(e.execNative(sql).error, tsql::resultTooLargeText());
        QCOMPARE(firstOrNoRow(e, QStringLiteral("SELECT COUNT(*) FROM ML_KM")).toInt(), 1100);
    }

    // A kept statement asked again while it runs (a function of its own runs the same text): the
    // inner run prepares its own, and both answer as they would alone, run after run.
    void keptStatementRunAgainWithinItself()
    {
        Engine e;
        // again(n) asks for again(n-1)+1 until n is 0, so its value is n. The text it runs is
        // letter for letter that of the outer query, which is what makes the engine meet its own
        // kept statement while that is still stepping.
        const auto again = [](sqlite3_context *ctx, int, sqlite3_value **argv) {
            auto *eng = static_cast<Engine *>(sqlite3_user_data(ctx));
            const int n = sqlite3_value_int(argv[0]);
            if (n <= 0)
                return sqlite3_result_int(ctx, 0);
            const ExecResult r = eng->execNative(QStringLiteral("SELECT again(?1)+1"), {n - 1});
            if (!r.ok)
                return sqlite3_result_error(ctx, r.error.toUtf8().constData(), -1);
            sqlite3_result_int(ctx, r.sets.value(0).rows.value(0).value(0).toInt());
        };
        // The engine travels as user data, so it must outlive each call of the function.
        QCOMPARE(sqlite3_create_function(e.handle(), "again", 1, SQLITE_UTF8, &e, again, nullptr, nullptr), SQLITE_OK);
        // Run 0 does not nest and run 5 nests five deep. All use one engine, so a later run meets
        // the statements that the earlier ones left, with another value bound.
        for (int run = 0; run < 6; ++run) {
            const ExecResult r = e.execNative(QStringLiteral("SELECT again(?1)+1"), {run});
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(r.sets.value(0).rows.value(0).value(0).toInt(), run + 1);
        }
    }

    void translationIsPlainSqlite()
    {
        Engine e;
        QString err;
        // One text that needs three rewrites: TOP becomes LIMIT at the end, + between texts
        // becomes ||, and a LIKE with a class goes to a function, since SQLite's own LIKE knows
        // only % and _.
        const QString sql = e.translate(
            QStringLiteral("SELECT TOP 5 LTRIM(ID)+'='+MC XX FROM ML_HYDJ WHERE MC LIKE '[a-c]%' ORDER BY ID"), &err);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(sql.contains(QLatin1String("LIMIT 5")));
        QVERIFY(sql.contains(QLatin1String("||")));
        QVERIFY(sql.contains(QLatin1String("tsql_like")));
    }
};

// The .moc file has to be included below because the Q_OBJECT class is defined in a .cpp; without
// it the meta-object code would not be linked.
QUELBO_TEST_MAIN_GUILESS(TestTsqlEngine)
#include "test_tsqlengine.moc"
