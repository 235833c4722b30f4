#include "shopschema.h"

#include "discountshare.h"
#include "schemautil.h"
#include "textfmt.h"

#include <QHash>
#include <cmath>
#include <sqlite3.h>

namespace ShopSchema {

// SQLite types: INTEGER PRIMARY KEY AUTOINCREMENT stands for an identity column.
static const char *const kTables[] = {
    "GS_Info(ID INTEGER PRIMARY KEY, DWMC TEXT, LeiBie TEXT, SJHM TEXT, XM TEXT, Phone TEXT, Address TEXT)",
    "SysIni(ID INTEGER PRIMARY KEY AUTOINCREMENT, MC TEXT UNIQUE, QZ TEXT)",
    "ML_CK(ID INTEGER PRIMARY KEY AUTOINCREMENT, PID INTEGER DEFAULT 0, IsMJ INTEGER DEFAULT 1, JGBM TEXT,"
    " MC TEXT, PY TEXT, Phone TEXT, Adress TEXT, Stop INTEGER DEFAULT 0)",
    "RY_ZiYuan(ID INTEGER PRIMARY KEY AUTOINCREMENT, PID INTEGER DEFAULT 0, IsMJ INTEGER DEFAULT 1, JGBM TEXT,"
    " XM TEXT, PY TEXT, XB TEXT, CSDate INTEGER DEFAULT 0, CSDateNL TEXT, Phone TEXT, ZJPhone TEXT, WHCD TEXT,"
    " ZY TEXT, SFIP TEXT, BYXX TEXT, HOME TEXT, EMAIL TEXT, QQ TEXT, ZW TEXT, INQY INTEGER DEFAULT 0,"
    " OUTQY INTEGER DEFAULT 0, GLJB INTEGER DEFAULT 0, DefaultCKH INTEGER DEFAULT 0, Color INTEGER)",
    "ML_ZCA(ID INTEGER PRIMARY KEY AUTOINCREMENT, PID INTEGER DEFAULT 0, IsMJ INTEGER DEFAULT 1, JGBM TEXT,"
    " TM TEXT, TMF TEXT, MC TEXT, PY TEXT, GG TEXT, DW TEXT, DJ1 REAL DEFAULT 0, DJ2 REAL DEFAULT 0,"
    " DJ3 REAL DEFAULT 0, DJ4 REAL DEFAULT 0, DJ5 REAL DEFAULT 0, JHJ REAL DEFAULT 0, KCXX REAL DEFAULT 0,"
    " KCSX REAL DEFAULT 0, KCZQ INTEGER DEFAULT 0, SRXLH INTEGER DEFAULT 0, Stop INTEGER DEFAULT 0, BZ TEXT)",
    // No ID of its own: the listings join it to the goods by ML_ID and name the goods' ID bare.
    "ML_CKKC(ML_ID INTEGER, CKID INTEGER, KC REAL DEFAULT 0, JE REAL DEFAULT 0, UNIQUE(ML_ID, CKID))",
    "RY_GYS(ID INTEGER PRIMARY KEY AUTOINCREMENT, PID INTEGER DEFAULT 0, IsMJ INTEGER DEFAULT 1, JGBM TEXT,"
    " DWMC TEXT, XM TEXT, PY TEXT, Phone TEXT, ZJPhone TEXT, Address TEXT, LX INTEGER DEFAULT 0,"
    " IsHY INTEGER DEFAULT 0, HYKH TEXT, HYDJ INTEGER DEFAULT 0, HYJF REAL DEFAULT 0, HYStop INTEGER DEFAULT 0,"
    " CPH TEXT, Stop INTEGER DEFAULT 0, BZ TEXT)",
    "ML_HYDJ(ID INTEGER PRIMARY KEY, MC TEXT, DJFS INTEGER DEFAULT 0, TXH INTEGER DEFAULT 0,"
    " Stop INTEGER DEFAULT 0)",
    "ML_JSZH(ID INTEGER PRIMARY KEY AUTOINCREMENT, MC TEXT, PY TEXT, QCJE REAL DEFAULT 0)",
    "ML_XJYHLB(ID INTEGER PRIMARY KEY AUTOINCREMENT, MC TEXT, PY TEXT, LX TEXT)",
    "ML_HYGS(ID INTEGER PRIMARY KEY, DWMC TEXT, XM TEXT, Phone TEXT, ZJPhone TEXT, Address TEXT, BZ TEXT)",
    "ML_KM(ID INTEGER PRIMARY KEY AUTOINCREMENT, MC TEXT, PY TEXT)",
    "DANJU(ID INTEGER PRIMARY KEY AUTOINCREMENT, DJID TEXT UNIQUE, MC TEXT, RQA INTEGER DEFAULT 0,"
    " CKA INTEGER DEFAULT 0, CKB INTEGER DEFAULT 0, RYA TEXT, RYAID INTEGER DEFAULT 0, RYB TEXT,"
    " RYBID INTEGER DEFAULT 0, ZDR TEXT, ZDRID INTEGER DEFAULT 0, HCR TEXT, YSYFJE REAL DEFAULT 0,"
    " JEF REAL DEFAULT 0, JEZK REAL DEFAULT 0, ZDZK REAL DEFAULT 100, FX INTEGER DEFAULT 0,"
    " Enabled INTEGER DEFAULT 1, DDBH TEXT, SJDH TEXT, BZ TEXT, PGUID TEXT, CreateDT TEXT)",
    "ZC_SF(ID INTEGER PRIMARY KEY AUTOINCREMENT, DJID TEXT, RQ INTEGER DEFAULT 0, CKID INTEGER DEFAULT 0,"
    " ML_ID INTEGER DEFAULT 0, ZC_ID TEXT, ZC_MC TEXT, GG TEXT, DW TEXT, SL REAL DEFAULT 0, DJ REAL DEFAULT 0,"
    " JE REAL DEFAULT 0, ZK REAL DEFAULT 100, ZDZK REAL DEFAULT 1, CKJ REAL DEFAULT 0, FX INTEGER DEFAULT 0,"
    " FXF INTEGER DEFAULT 0, Enabled INTEGER DEFAULT 1, ALLQT TEXT, BZ TEXT)",
    "ZC_DH(ID INTEGER PRIMARY KEY AUTOINCREMENT, DJID TEXT, RQ INTEGER DEFAULT 0, CKID INTEGER DEFAULT 0,"
    " ML_ID INTEGER DEFAULT 0, ZC_ID TEXT, ZC_MC TEXT, GG TEXT, DW TEXT, SL REAL DEFAULT 0, YFSL REAL DEFAULT 0,"
    " DJ REAL DEFAULT 0, JE REAL DEFAULT 0, ZK REAL DEFAULT 100, FX INTEGER DEFAULT 0,"
    " Enabled INTEGER DEFAULT 1, ALLQT TEXT, BZ TEXT)",
    "ZC_SF_XLH(ID INTEGER PRIMARY KEY AUTOINCREMENT, SFID INTEGER, ML_ID INTEGER, XLH TEXT,"
    " FX INTEGER DEFAULT 0, SL REAL DEFAULT 1, Enabled INTEGER DEFAULT 1)",
    "ZC_SF_YSCM(ID INTEGER PRIMARY KEY AUTOINCREMENT, SFID INTEGER, ML_ID INTEGER, YS TEXT, CM TEXT,"
    " FX INTEGER DEFAULT 0, SL REAL DEFAULT 0, Enabled INTEGER DEFAULT 1)",
    "ZC_SF_PHZBQ(ID INTEGER PRIMARY KEY AUTOINCREMENT, SFID INTEGER, ML_ID INTEGER, PH TEXT,"
    " SCRQ INTEGER DEFAULT 0, DQRQ INTEGER DEFAULT 0, FX INTEGER DEFAULT 0, SL REAL DEFAULT 0,"
    " Enabled INTEGER DEFAULT 1)",
    "XJYHMX(ID INTEGER PRIMARY KEY AUTOINCREMENT, DJID TEXT, RQ INTEGER DEFAULT 0, LBID INTEGER DEFAULT 0,"
    " LBMC TEXT, RZFS INTEGER DEFAULT 0, CZFS INTEGER DEFAULT 0, JE REAL DEFAULT 0, FX INTEGER DEFAULT 0,"
    " Enabled INTEGER DEFAULT 1, BZ TEXT)",
    "HY_JFInfo(XH INTEGER PRIMARY KEY AUTOINCREMENT, ID INTEGER, ReJF REAL DEFAULT 0, FX INTEGER DEFAULT 0,"
    " BZ TEXT, DJID TEXT)",
    "FCXM_SF(ID INTEGER PRIMARY KEY AUTOINCREMENT, DJID TEXT, RQA INTEGER DEFAULT 0, ML_ID INTEGER DEFAULT 0,"
    " MC TEXT, DW TEXT, SL REAL DEFAULT 0, JE REAL DEFAULT 0, FX INTEGER DEFAULT 0, Enabled INTEGER DEFAULT 1)",
    "BSBYCE(ID INTEGER PRIMARY KEY AUTOINCREMENT, DJID TEXT, ML_ID INTEGER DEFAULT 0, SL REAL DEFAULT 0,"
    " JE REAL DEFAULT 0, FX INTEGER DEFAULT 0, Enabled INTEGER DEFAULT 1)",
    "WorkLog(XH INTEGER PRIMARY KEY AUTOINCREMENT, ID INTEGER, UID INTEGER, DT REAL, Txt TEXT, LogType TEXT,"
    " IP TEXT)",
    // The stand-in's own: rights bytes (hex) per staff member, uploaded scripts by upgrade title.
    "Standin_Rights(ID INTEGER PRIMARY KEY, QX TEXT)",
    "Standin_Scripts(SJBT TEXT PRIMARY KEY, Script TEXT, DT TEXT)",
    // The highest document number each stem has had, kept when the documents go.
    "Standin_Numbers(Stem TEXT PRIMARY KEY, Last INTEGER)",
    // The upgrades of stored data done once, by name.
    "Standin_Upgrades(Step TEXT PRIMARY KEY)",
    // The loss and overflow documents a finished stock-take booked, by the take's number.
    "Standin_TakeBooked(DJID TEXT PRIMARY KEY, Take TEXT)",
    // Columns added to the tables above: the settlement account's bank details and the header
    // account of a document.
    "ML_JSZH(YXZH TEXT, XM TEXT, KHH TEXT)",
    "DANJU(JSZH INTEGER DEFAULT 0)",
    // The part of a card use bought for cash beyond the holder's balance.
    "FCXM_SF(CZSL REAL DEFAULT 0)",
};

// Indexes the reports a shop opens all day need, and the data an older database is brought right
// in; a database made before them gets them here.
static const char *const kIndexes[] = {
    // the day's sales by goods read the day's lines, not every line ever posted
    "CREATE INDEX IF NOT EXISTS ZC_SF_RQ ON ZC_SF(RQ)",
    // the bill list's totals over its dates come from the index alone, not from every bill's row
    "CREATE INDEX IF NOT EXISTS DANJU_RQA_Sums ON DANJU(RQA,JE,YSYFJE)",
    // which also finds the bills of a date range: the narrower index would only cost each post a write
    "DROP INDEX IF EXISTS DANJU_RQA",
    // Receipts and payments stored while their odd-amount discount was left owed: the discount
    // becomes their negative open amount, as a post stores it now (once: it is not 0 after).
    ("UPDATE DANJU SET YSYFJE=-JEZK WHERE ((DJID>='SK' AND DJID<'SL') OR (DJID>='FK' AND DJID<'FL'))"
     " AND COALESCE(YSYFJE,0)=0 AND COALESCE(JEZK,0)<>0"),
};

namespace {

// Bills of the kinds Kinds stored before a bill's discounted amount was spread over its lines in
// cents keep the bill's rate on every line: each line gets its share now, as a post gives it (docpost), once. The
// rate of a sale moves no cost: a file whose costs were settled stays settled.
bool splitOlderBills(tsql::Engine &e, const QString &step, const QString &kinds)
{
    const tsql::ExecResult done = e.execNative(QStringLiteral("SELECT 1 FROM Standin_Upgrades WHERE Step=?1"), {step});
    if (!done.ok)
        return false;
    if (!done.sets.isEmpty() && !done.sets.first().rows.isEmpty())
        return true;
    const bool stamped = !e.execNative(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name='standin_cost_stamp'"))
                              .sets.value(0)
                              .rows.isEmpty();
    const tsql::ExecResult settled =
        stamped ? e.execNative(QStringLiteral("SELECT Moves=Seen FROM standin_cost_stamp")) : tsql::ExecResult();
    const bool wasSettled = settled.ok && settled.sets.value(0).rows.value(0).value(0).toInt() == 1;
    const tsql::ExecResult lines =
        e.execNative(QStringLiteral("SELECT S.DJID,S.ID,S.JE,S.ZDZK,D.YSYFJE,D.JEZK,COALESCE(D.ZDZK,100) FROM ZC_SF S "
                                    "JOIN DANJU D ON D.DJID=S.DJID WHERE "
                                    "upper(substr(S.DJID,1,2)) IN (%1) ORDER BY S.DJID,S.ID")
                                     .arg(kinds));
    if (!lines.ok || !e.execNative(QStringLiteral("SAVEPOINT standin_split")).ok)
        return false;
    bool ok = true;
    const QList<QVariantList> all = lines.sets.value(0).rows;
    for (qsizetype first = 0; ok && first < all.size();) {
        qsizetype end = first;
        QList<qint64> amounts;
        while (end < all.size() && all[end].value(0) == all[first].value(0))
            amounts << TextFmt::toCents(all[end++].value(2).toDouble());
        const qint64 due =
            TextFmt::toCents(all[first].value(4).toDouble()) + TextFmt::toCents(all[first].value(5).toDouble());
        const double rate = all[first].value(6).toDouble() / 100.0; // what lines without an amount keep
        const QList<double> rates = DiscountShare::lineRates(amounts, due, rate);
        for (qsizetype i = first; ok && i < end; ++i)
            if (std::abs(rates[i - first] - all[i].value(3).toDouble()) > 1e-12)
                ok = e.execNative(QStringLiteral("UPDATE ZC_SF SET ZDZK=?2 WHERE ID=?1"),
                                  {all[i].value(1), rates[i - first]})
                         .ok;
        first = end;
    }
    ok = ok && e.execNative(QStringLiteral("INSERT INTO Standin_Upgrades(Step) VALUES(?1)"), {step}).ok &&
         (!wasSettled || e.execNative(QStringLiteral("UPDATE standin_cost_stamp SET Seen=Moves")).ok);
    if (ok)
        return e.execNative(QStringLiteral("RELEASE standin_split")).ok;
    e.execNative(QStringLiteral("ROLLBACK TO standin_split; RELEASE standin_split"));
    return false;
}

// Stock-takes booked before the server kept their documents' link found them by the number in
// DDBH: the documents the server made (no client's PGUID) are linked to their take, once.
bool linkBookedTakes(tsql::Engine &e)
{
    const QString step = QStringLiteral("stock-take documents linked");
    const tsql::ExecResult done = e.execNative(QStringLiteral("SELECT 1 FROM Standin_Upgrades WHERE Step=?1"), {step});
    if (!done.ok)
        return false;
    if (!done.sets.isEmpty() && !done.sets.first().rows.isEmpty())
        return true;
    return e.execNative(QStringLiteral("INSERT OR IGNORE INTO Standin_TakeBooked(DJID,Take) SELECT DJID,DDBH FROM "
                                       "DANJU WHERE substr(DJID,1,2) IN ('BS','BY') AND PGUID IS NULL AND DDBH IN "
                                       "(SELECT DJID FROM DANJU WHERE substr(DJID,1,2)='PC')"))
               .ok &&
           e.execNative(QStringLiteral("INSERT INTO Standin_Upgrades(Step) VALUES(?1)"), {step}).ok;
}

} // namespace

bool create(tsql::Engine &engine, QString *error)
{
    if (!SchemaUtil::ensure(engine, kTables, int(std::size(kTables)), error))
        return false;
    for (const char *sql : kIndexes) {
        const tsql::ExecResult r = engine.execNative(QString::fromUtf8(sql));
        if (!r.ok) {
            if (error)
                *error = r.error;
            return false;
        }
    }
    // purchase returns likewise: net profit counts what came back of them
    if (!splitOlderBills(engine, QStringLiteral("sales income split in cents"), QStringLiteral("'XS','TH','JF'")) ||
        !splitOlderBills(engine, QStringLiteral("purchase return split in cents"), QStringLiteral("'FH'")) ||
        !linkBookedTakes(engine)) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(engine.handle()));
        return false;
    }
    return true;
}

} // namespace ShopSchema
