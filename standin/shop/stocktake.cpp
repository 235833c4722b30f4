/*
 * Stores stock-takes, the counts entered on them and the opening balances, and books the
 * differences of a finished take as loss and surplus documents. The three posting calls each run
 * in one write transaction: text is parsed and checked, rows are written, and a Refusal thrown at
 * any depth undoes the lot and becomes the reply. A take is first given its scope, which fixes the
 * book quantity of each line; counts are then written on those lines while the document is still
 * open. Booking works from the list of takes in temp.standin_counted, opens no transaction of its
 * own and reports trouble as StockCost::Failure, not as a Refusal.
 */
#include "stocktake.h"

#include "docnumbers.h"
#include "docpacketxml.h"
#include "docpost.h"
#include "stockcost.h"
#include "textfmt.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <pugixml.hpp>

namespace StockTake {

namespace {

// Thrown with the reply when a call is refused; the transaction is rolled back.
struct Refusal {
    // Handed back unchanged once the rollback is done, so the text in it must already be the
    // complete answer.
    Reply reply;
};

// The flag becomes the first field of the reply: scope posts pass true, counts and opening entries
// pass false.
[[noreturn]] void refuse(const QString &why, bool sealed)
{
    throw Refusal{{sealed, QStringLiteral("错误:") + why}};
}

// Runs one statement and ends the whole call if it fails; the engine's busy flag travels with the
// error text into the reply.
tsql::ExecResult must(tsql::Engine &e, const QString &sql, const QVariantList &params = {})
{
    tsql::ExecResult r = e.execNative(sql, params);
    if (!r.ok)
        throw Refusal{{true, QStringLiteral("错误:") + r.error, r.busy}};
    return r;
}

// First column of the first row, or an invalid QVariant when there is no row. Converted to a
// number that is 0, which callers use to read a missing row as "no"; where the difference matters
// they test isValid first.
QVariant scalar(tsql::Engine &e, const QString &sql, const QVariantList &params)
{
    const tsql::ExecResult r = must(e, sql, params);
    return r.sets.isEmpty() || r.sets.first().rows.isEmpty() ? QVariant() : r.sets.first().rows.first().value(0);
}

using Record = QHash<QString, QString>; // element name (upper case) -> text

// Two levels are read: the root's child elements are the records and their child elements the
// fields, so a record holding ID with the text 7 becomes {"ID": "7"}. Names are upper-cased, so
// lookups must use upper case. When a field is repeated in a record, the last one wins.
QList<Record> parseRecords(const QString &packet, bool sealed)
{
    // the document packets' own parse: a declaration is refused here too
    pugi::xml_document doc;
    if (!DocPacketXml::load(doc, packet))
        refuse(QStringLiteral("单据数据格式错误"), sealed);
    const pugi::xml_node root = doc.document_element();
    QList<Record> out;
    for (pugi::xml_node rec : root.children()) {
        // Comments and loose text between the elements are not records.
        if (rec.type() != pugi::node_element)
            continue;
        Record r;
        for (pugi::xml_node f : rec.children())
            if (f.type() == pugi::node_element)
                r.insert(QString::fromUtf8(f.name()).toUpper(), QString::fromUtf8(f.text().get()));
        out << r;
    }
    return out;
}

// Surrounding blanks are accepted, but empty text is not an integer, so a missing field is refused
// here instead of passing as 0.
qint64 intOf(const QString &text, const QString &what, bool sealed)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        refuse(QStringLiteral("【%1】不是整数").arg(what), sealed);
    return v;
}

double numOf(const QString &text, const QString &what, bool sealed)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        refuse(QStringLiteral("【%1】不是数字").arg(what), sealed);
    return v;
}

// Money is stored in cents, whatever the text carried.
double moneyOf(const QString &text, const QString &what)
{
    return TextFmt::roundCents(numOf(text, what, false));
}

// A row of ML_ZCA whose IsMJ is not 1 does not pass, so such an id cannot become a line.
bool isGoods(tsql::Engine &e, qint64 id)
{
    return scalar(e, QStringLiteral("SELECT COUNT(*) FROM ML_ZCA WHERE ID=?1 AND IsMJ=1"), {id}).toLongLong() > 0;
}

// Ids of 0 or less are turned down without a query; a NULL in Stop counts as not stopped.
bool isBranch(tsql::Engine &e, qint64 id)
{
    return id > 0 &&
           scalar(e, QStringLiteral("SELECT COUNT(*) FROM ML_CK WHERE ID=?1 AND IsMJ=1 AND COALESCE(Stop,0)=0"), {id})
                   .toLongLong() > 0;
}

// Book quantities of the goods in a branch at the end of the cut-off date: the stock kept now less
// what moved after that date, so that a count reads the few rows after it and not the whole history.
QHash<qint64, double> bookQuantities(tsql::Engine &e, qint64 branch, qint64 cutOff, const QList<qint64> &goods)
{
    QHash<qint64, double> out;
    // With 10 in stock now, a receipt of 4 and an issue of 1 after the cut-off, FX*SL sums to 3
    // and the book quantity is 7. Movements dated on the cut-off day itself stay in, because the
    // comparison is strictly greater. No stock row counts as 0, and TOTAL gives 0 where SUM would
    // give NULL.
    for (qint64 g : goods)
        out.insert(g, scalar(e,
                             QStringLiteral("SELECT COALESCE((SELECT KC FROM ML_CKKC WHERE ML_ID=?1 AND CKID=?2),0)-"
                                            "(SELECT TOTAL(FX*SL) FROM ZC_SF WHERE ML_ID=?1 AND FX IN (1,-1) AND "
                                            "CKID=?2 AND COALESCE(RQF,RQ)>?3 AND Enabled=1)"),
                             {g, branch, cutOff})
                          .toDouble());
    return out;
}

// Freezes the book quantity in ZMKC when the line is made. bookCounts later books SJKC-ZMKC, so
// the quantity has to come from the document's own branch and cut-off date.
void addCountLines(tsql::Engine &e, const QString &number, qint64 branch, qint64 cutOff, const QList<qint64> &goods)
{
    const QHash<qint64, double> book = bookQuantities(e, branch, cutOff, goods);
    for (qint64 g : goods)
        // not counted yet: SJKC stays NULL, which a count of 0 would not tell apart
        must(e, QStringLiteral("INSERT INTO ZC_PC(DJID,ML_ID,CKID,ZMKC,SJKC,SMEMO) VALUES(?1,?2,?3,?4,NULL,'')"),
             {number, g, branch, book.value(g)});
}

// The posted DJID decides the path: PC with 13 digits is a stored take whose goods list is
// changed, PC with 8 digits is a date stem under which a new take is numbered. The goods list is
// checked before either path writes anything.
Reply storeScope(tsql::Engine &e, const QString &pguid, const Record &head)
{
    const QString posted = head.value(QStringLiteral("DJID")).trimmed();
    QList<qint64> goods;
    QSet<qint64> seen;
    // Empty parts and repeats are dropped and the order of first appearance is kept: "5,,7,5"
    // gives 5 and 7.
    for (const QString &t : head.value(QStringLiteral("ML_ID")).split(u',', Qt::SkipEmptyParts)) {
        const qint64 id = intOf(t, QStringLiteral("ML_ID"), true);
        if (!isGoods(e, id))
            refuse(QStringLiteral("货品【%1】不存在").arg(id), true);
        if (!seen.contains(id))
            goods << id;
        seen.insert(id);
    }
    // Also guards the DELETE below: in SQLite, NOT IN with an empty list is true for each row and
    // would remove all the lines of the take.
    if (goods.isEmpty())
        refuse(QStringLiteral("请选择盘存的货品"), true);
    // The lists are stored as they were posted, not as the cleaned list of ids.
    const QString scopeIds = head.value(QStringLiteral("ML_ID"));
    const QString scopeTree = head.value(QStringLiteral("ML_ML"));

    static const QRegularExpression numberRe(QStringLiteral("^PC[0-9]{13}$"));
    if (numberRe.match(posted).hasMatch()) {
        // an existing stock-take: its scope follows the new list, kept lines keep their counts
        const tsql::ExecResult doc =
            must(e, QStringLiteral("SELECT IsOver,Enabled,CKA,RQA FROM DANJU WHERE DJID=?1"), {posted});
        if (doc.sets.value(0).rows.isEmpty())
            refuse(QStringLiteral("盘存单【%1】不存在").arg(posted), true);
        const QVariantList row = doc.sets.first().rows.first();
        if (row.value(1).toLongLong() != 1)
            refuse(QStringLiteral("盘存单已红冲,不能增减修改货品!"), true);
        if (row.value(0).toLongLong() != 0)
            refuse(QStringLiteral("盘存单已完成,不能增减修改货品!"), true);
        // Branch and cut-off are read from the stored document, not from the packet, so added
        // lines are measured on the same basis as those already there.
        const qint64 branch = row.value(2).toLongLong();
        const qint64 cutOff = row.value(3).toLongLong();
        QSet<qint64> kept;
        for (const QVariantList &l :
             must(e, QStringLiteral("SELECT ML_ID FROM ZC_PC WHERE DJID=?1"), {posted}).sets.value(0).rows)
            kept.insert(l.value(0).toLongLong());
        QStringList ids;
        for (qint64 g : std::as_const(goods))
            ids << QString::number(g);
        // The ids can be joined into the SQL text because intOf has already turned each one into a
        // number.
        must(e, QStringLiteral("DELETE FROM ZC_PC WHERE DJID=?1 AND ML_ID NOT IN (%1)").arg(ids.join(u',')), {posted});
        QList<qint64> added;
        for (qint64 g : std::as_const(goods))
            if (!kept.contains(g))
                added << g;
        addCountLines(e, posted, branch, cutOff, added);
        // the header stays as stored: its counter and a summary the counts page may have changed
        must(e, QStringLiteral("UPDATE ZC_PC_ML SET ML_ID=?2,ML_ML=?3 WHERE DJID=?1"), {posted, scopeIds, scopeTree});
        return {true, posted};
    }

    static const QRegularExpression stemRe(QStringLiteral("^PC([0-9]{8})$"));
    const QRegularExpressionMatch m = stemRe.match(posted);
    // The pattern alone would let through a month 13 or a day 32; the date conversion rejects
    // them.
    if (!m.hasMatch() || !QDate::fromString(m.captured(1), QStringLiteral("yyyyMMdd")).isValid())
        refuse(QStringLiteral("单据编号【%1】格式错误").arg(posted), true);
    // A repeated post with the same PGUID and stem gets the number given the first time and
    // creates no second take. The stem is the first 10 characters of the number: PC and 8 digits.
    if (!pguid.isEmpty()) {
        const QVariant known =
            scalar(e, QStringLiteral("SELECT DJID FROM DANJU WHERE PGUID=?1 AND substr(DJID,1,10)=?2 LIMIT 1"),
                   {pguid, posted});
        if (known.isValid() && !known.isNull())
            return {true, known.toString()};
    }
    const qint64 branch = intOf(head.value(QStringLiteral("CKA")), QStringLiteral("CKA"), true);
    if (!isBranch(e, branch))
        refuse(QStringLiteral("分店不存在"), true);
    // The stem's date stands in when RQA is absent; an RQA that is present but empty is refused by
    // intOf.
    const qint64 cutOff = intOf(head.value(QStringLiteral("RQA"), m.captured(1)), QStringLiteral("RQA"), true);
    // one above the highest number the stem has had, also on documents no longer stored
    const DocNumbers::Next given = DocNumbers::next(e, posted);
    if (!given.result.ok)
        throw Refusal{{true, QStringLiteral("错误:") + given.result.error, given.result.busy}};
    if (given.number.isEmpty())
        refuse(DocNumbers::exhaustedText(), true);
    const QString &number = given.number;
    // Without a PGUID the column is set to NULL, not to empty text. The take starts open (IsOver
    // 0), in force (Enabled 1) and with FX 0. Staff ids that are not numbers become 0 and are not
    // refused.
    must(e,
         QStringLiteral("INSERT INTO DANJU(DJID,PGUID,MC,ZY,RQA,CKA,ZDR,ZDRID,RYB,RYBID,FX,IsOver,Enabled) "
                        "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,0,0,1)"),
         {number, pguid.isEmpty() ? QVariant() : QVariant(pguid), head.value(QStringLiteral("MC")),
          head.value(QStringLiteral("ZY")), cutOff, branch, head.value(QStringLiteral("ZDR")),
          head.value(QStringLiteral("ZDRID")).toLongLong(), head.value(QStringLiteral("RYB")),
          head.value(QStringLiteral("RYBID")).toLongLong()});
    must(e, QStringLiteral("INSERT INTO ZC_PC_ML(DJID,ML_ID,ML_ML) VALUES(?1,?2,?3)"), {number, scopeIds, scopeTree});
    addCountLines(e, number, branch, cutOff, goods);
    return {true, number};
}

// Each record names its line by the ID in ZC_PC, and the state of the owning document is looked up
// per record, since one packet may hold lines of several takes. One refused record undoes the
// earlier ones too.
void storeCounts(tsql::Engine &e, const QList<Record> &records)
{
    for (const Record &r : records) {
        const qint64 id = intOf(r.value(QStringLiteral("ID")), QStringLiteral("ID"), false);
        const tsql::ExecResult doc = must(e,
                                          QStringLiteral("SELECT D.IsOver,D.Enabled FROM ZC_PC P INNER JOIN DANJU D ON "
                                                         "D.DJID=P.DJID WHERE P.ID=?1"),
                                          {id});
        if (doc.sets.value(0).rows.isEmpty())
            refuse(QStringLiteral("盘存明细【%1】不存在").arg(id), false);
        const QVariantList row = doc.sets.first().rows.first();
        if (row.value(1).toLongLong() != 1)
            refuse(QStringLiteral("盘存单已红冲,不能修改"), false);
        if (row.value(0).toLongLong() != 0)
            refuse(QStringLiteral("盘存单已完成,不能修改"), false);
        // an empty count takes the line back to not counted
        const QString counted = r.value(QStringLiteral("SJKC")).trimmed();
        // "0" is stored as a count of zero while empty text stores NULL. SMEMO is overwritten on
        // each post, so a record sent without it loses the earlier remark.
        must(e, QStringLiteral("UPDATE ZC_PC SET SJKC=?2,SMEMO=?3 WHERE ID=?1"),
             {id, counted.isEmpty() ? QVariant() : QVariant(numOf(counted, QStringLiteral("SJKC"), false)),
              r.value(QStringLiteral("SMEMO"))});
    }
}

// SQLite counts a matched row as changed even if its value stays the same, so marking twice does
// not insert a second row.
void markFinished(tsql::Engine &e, const QString &name)
{
    if (must(e, QStringLiteral("UPDATE SysIni SET QZ='1' WHERE MC=?1"), {name}).rowsAffected == 0)
        must(e, QStringLiteral("INSERT INTO SysIni(MC,QZ) VALUES(?1,'1')"), {name});
}

// A missing row reads as empty text and therefore as not set.
bool sysFlag(tsql::Engine &e, const QString &name)
{
    return scalar(e, QStringLiteral("SELECT QZ FROM SysIni WHERE MC=?1"), {name}).toString().trimmed() ==
           QLatin1String("1");
}

// "a,b,c;COLS;row;row..." split into the header, the column line and the rows.
struct Batch {
    QStringList head;
    QList<QStringList> rows;
};

// A text such as "2,1,QC0002,clerk,7;cols;5,100,1" gives five header fields and one row of three.
// The column line is skipped unread, so the order of the fields is fixed by the caller. The exact
// field counts are what allow the callers to index without further checks.
Batch splitBatch(const QString &text, int headFields, int rowFields)
{
    const QStringList parts = text.split(u';');
    if (parts.size() < 2)
        refuse(QStringLiteral("期初数据格式错误"), false);
    Batch b;
    b.head = parts.first().split(u',');
    if (b.head.size() != headFields)
        refuse(QStringLiteral("期初数据格式错误"), false);
    for (qsizetype i = 2; i < parts.size(); ++i) {
        // A trailing semicolon leaves an empty part, which is no error. Skipped parts still count
        // in the row number of the message: the part at index 2 is row 1.
        if (parts.at(i).isEmpty())
            continue;
        const QStringList f = parts.at(i).split(u',');
        if (f.size() != rowFields)
            refuse(QStringLiteral("期初数据第%1行字段数错误").arg(i - 1), false);
        b.rows << f;
    }
    return b;
}

// Writes a branch's opening stock, one line per goods item. Rows are stored whether or not the
// batch is final, so the entry can be posted again and corrected until a final post enables the
// document.
void openingGoods(tsql::Engine &e, const QString &text)
{
    const Batch b = splitBatch(text, 6, 7);
    const bool final = intOf(b.head.at(1), QStringLiteral("final"), false) == 1;
    const QString number = b.head.at(2).trimmed();
    const qint64 branch = intOf(b.head.at(3), QStringLiteral("branch"), false);
    if (!isBranch(e, branch))
        refuse(QStringLiteral("分店不存在"), false);
    // The number must be the one derived from the branch, or the lines would land in another
    // branch's opening document.
    if (number != openingNumber(1, branch))
        refuse(QStringLiteral("期初单号【%1】与分店不符").arg(number), false);
    // As long as there is no document row, scalar yields 0 and the entry stays open.
    if (scalar(e, QStringLiteral("SELECT Enabled FROM DANJU WHERE DJID=?1"), {number}).toLongLong() == 1)
        refuse(QStringLiteral("货品期初已完成录入,不能修改"), false);
    for (const QStringList &f : b.rows) {
        const qint64 goods = intOf(f.at(0), QStringLiteral("ML_ID"), false);
        if (!isGoods(e, goods))
            refuse(QStringLiteral("货品【%1】不存在").arg(goods), false);
        const double sl = numOf(f.at(1), QStringLiteral("SL"), false);
        const double ydj = numOf(f.at(2), QStringLiteral("YDJ"), false);
        const double zkb = numOf(f.at(3), QStringLiteral("ZKB"), false);
        const double dj = numOf(f.at(4), QStringLiteral("DJ"), false);
        const double je = moneyOf(f.at(5), QStringLiteral("JE"));
        QString attrs = f.at(6);
        // Commas separate the fields, so those inside the attributes arrive as carets.
        attrs.replace(QLatin1Char('^'), QLatin1Char(','));
        // Looked up for each row, so goods repeated in a batch update the line the first row made
        // and do not add a second.
        const QVariant line = scalar(e, QStringLiteral("SELECT ID FROM ZC_SF WHERE DJID=?1 AND CKID=?2 AND ML_ID=?3"),
                                     {number, branch, goods});
        qint64 lineId = line.isValid() && !line.isNull() ? line.toLongLong() : 0;
        // The detail rows hang on the line's id. They go first, both when the line is about to be
        // removed and when its attributes are stored afresh below.
        if (lineId) {
            for (const char *t : {"ZC_SF_XLH", "ZC_SF_YSCM", "ZC_SF_PHZBQ"})
                must(e, QStringLiteral("DELETE FROM %1 WHERE SFID=?1").arg(QLatin1String(t)), {lineId});
        }
        // Both must be zero for the line to go; a quantity of 0 with an amount is still kept.
        if (sl == 0 && je == 0) {
            if (lineId)
                must(e, QStringLiteral("DELETE FROM ZC_SF WHERE ID=?1"), {lineId});
            continue;
        }
        // Date 0 places the line before any dated movement, and DJ serves as the cost price CKJ as
        // well. An update leaves the goods' name, code and unit as copied when the line was
        // inserted.
        if (lineId) {
            must(e,
                 QStringLiteral("UPDATE ZC_SF SET SL=?2,YDJ=?3,ZKB=?4,DJ=?5,JE=?6,CKJ=?5,QT=?7,ALLQT=?7,RQ=0,RQF=0,"
                                "FX=1,FXF=1,Enabled=1 WHERE ID=?1"),
                 {lineId, sl, ydj, zkb, dj, je, attrs});
        } else {
            lineId = must(e,
                          QStringLiteral("INSERT INTO ZC_SF(DJID,RQ,RQF,CKID,ML_ID,ZC_ID,ZC_MC,GG,DW,QT,ALLQT,SL,YDJ,"
                                         "ZKB,DJ,JE,CKJ,FX,FXF,Enabled,ZDZK) SELECT ?1,0,0,?2,ID,TM,MC,GG,DW,?4,?4,?5,"
                                         "?6,?7,?8,?9,?8,1,1,1,1 FROM ML_ZCA WHERE ID=?3"),
                          {number, branch, goods, attrs, sl, ydj, zkb, dj, je})
                         .lastIdentity;
        }
        // Needs the line's id, which for a new line comes from the insert's lastIdentity.
        QString why;
        if (!DocPost::storeLineAttributes(e, lineId, goods, 1, attrs, &why))
            throw Refusal{{false, why}};
    }
    // Comes after the rows, so a refused row leaves the entry open. The update is tried first and
    // the document is inserted when there was none to enable.
    if (final) {
        const QString maker = b.head.at(4);
        const qint64 makerId = intOf(b.head.at(5), QStringLiteral("ZDRID"), false);
        if (must(e, QStringLiteral("UPDATE DANJU SET Enabled=1 WHERE DJID=?1"), {number}).rowsAffected == 0)
            must(e,
                 QStringLiteral("INSERT INTO DANJU(DJID,MC,RQA,CKA,ZDR,ZDRID,FX,Enabled) "
                                "VALUES(?1,'期初',0,?2,?3,?4,1,1)"),
                 {number, branch, maker, makerId});
    }
    QString error;
    // Runs for drafts too, because their lines are already written with Enabled 1; a failure
    // undoes the lines along with it.
    if (!StockCost::settle(e, &error))
        refuse(error, false);
}

// Each partner has a document of its own, numbered from the partner's id, so no single document
// can show that the page is finished. A flag in SysIni named QC0002 does that instead.
void openingPartners(tsql::Engine &e, const QString &text)
{
    const Batch b = splitBatch(text, 5, 3);
    const bool final = intOf(b.head.at(1), QStringLiteral("final"), false) == 1;
    const QString page = QStringLiteral("QC0002");
    if (b.head.at(2).trimmed() != page)
        refuse(QStringLiteral("期初单号【%1】错误").arg(b.head.at(2)), false);
    if (sysFlag(e, page))
        refuse(QStringLiteral("应收应付期初已完成录入,不能修改"), false);
    const QString maker = b.head.at(3);
    const qint64 makerId = intOf(b.head.at(4), QStringLiteral("ZDRID"), false);
    for (const QStringList &f : b.rows) {
        const qint64 partner = intOf(f.at(0), QStringLiteral("RYAID"), false);
        const QVariant name = scalar(e, QStringLiteral("SELECT DWMC FROM RY_GYS WHERE ID=?1 AND IsMJ=1"), {partner});
        if (!name.isValid())
            refuse(QStringLiteral("往来单位【%1】不存在").arg(partner), false);
        const double amount = moneyOf(f.at(1), QStringLiteral("YSYFJE"));
        const qint64 fx = intOf(f.at(2), QStringLiteral("FX"), false);
        if (fx < -1 || fx > 1)
            refuse(QStringLiteral("方向【%1】错误").arg(fx), false);
        const QString number = openingNumber(2, partner);
        // Posting 0 is how an earlier entry is taken back: the partner's document is deleted, not
        // kept with a zero amount.
        if (amount == 0 || fx == 0) {
            must(e, QStringLiteral("DELETE FROM DANJU WHERE DJID=?1"), {number});
            continue;
        }
        // A second post changes the existing document and resets JEF to 0; the ZDR stored at the
        // insert stays.
        if (must(e, QStringLiteral("UPDATE DANJU SET YSYFJE=?2,FX=?3,RYAID=?4,RYA=?5,JEF=0,Enabled=1 WHERE DJID=?1"),
                 {number, amount, fx, partner, name})
                .rowsAffected == 0)
            must(e,
                 QStringLiteral("INSERT INTO DANJU(DJID,MC,RQA,RYA,RYAID,YSYFJE,JEF,FX,ZDR,ZDRID,Enabled) "
                                "VALUES(?1,'期初',0,?2,?3,?4,0,?5,?6,?7,1)"),
                 {number, name, partner, amount, fx, maker, makerId});
    }
    if (final)
        markFinished(e, page);
}

// Follows the partners' page with its own flag, QC0003, but writes one cash movement per account
// and no document.
void openingAccounts(tsql::Engine &e, const QString &text)
{
    const Batch b = splitBatch(text, 3, 3);
    const bool final = intOf(b.head.at(1), QStringLiteral("final"), false) == 1;
    const QString page = QStringLiteral("QC0003");
    if (b.head.at(2).trimmed() != page)
        refuse(QStringLiteral("期初单号【%1】错误").arg(b.head.at(2)), false);
    if (sysFlag(e, page))
        refuse(QStringLiteral("现金银行期初已完成录入,不能修改"), false);
    for (const QStringList &f : b.rows) {
        const qint64 account = intOf(f.at(0), QStringLiteral("ID"), false);
        if (scalar(e, QStringLiteral("SELECT COUNT(*) FROM ML_JSZH WHERE ID=?1"), {account}).toLongLong() == 0)
            refuse(QStringLiteral("结算帐户【%1】不存在").arg(account), false);
        const double amount = moneyOf(f.at(1), QStringLiteral("JE"));
        const qint64 fx = intOf(f.at(2), QStringLiteral("FX"), false);
        if (fx < -1 || fx > 1)
            refuse(QStringLiteral("方向【%1】错误").arg(fx), false);
        const QString number = openingNumber(3, account);
        // Deleting first makes a new post replace the old entry, and an amount or direction of 0
        // then simply leaves it gone.
        must(e, QStringLiteral("DELETE FROM XJYHMX WHERE DJID=?1"), {number});
        if (amount == 0 || fx == 0)
            continue;
        // money in books the account as RZFS, money owed as CZFS
        must(e,
             QStringLiteral(
                 "INSERT INTO XJYHMX(DJID,RQ,LBMC,RZFS,CZFS,JE,FX,Enabled) VALUES(?1,0,'期初',?2,?3,?4,?5,1)"),
             {number, fx == 1 ? account : 0, fx == -1 ? account : 0, amount, fx});
    }
    if (final)
        markFinished(e, page);
}

// Work must signal failure by throwing a Refusal; a Reply it returns is committed whatever it
// says. When the transaction cannot be started, nothing has been written and the busy flag is
// passed on.
template <typename F> Reply inTransaction(tsql::Engine &e, F work)
{
    const tsql::ExecResult began = e.beginWrite();
    if (!began.ok)
        return Reply{false, QStringLiteral("错误:") + began.error, began.busy};
    try {
        Reply r = work();
        // what could not be written is refused like the client's own mistakes: it keeps what it sent
        const tsql::ExecResult done = e.commit();
        // Thrown inside the try so that a failed commit goes through the same rollback and
        // clearing as a refusal.
        if (!done.ok)
            throw Refusal{{false, QStringLiteral("错误:") + done.error, done.busy}};
        return r;
    } catch (const Refusal &r) {
        e.rollback();
        // Leaves the three working tables empty after the rollback. The result is not looked at,
        // so the caller still gets the original refusal.
        e.execNative(QStringLiteral(
            "DELETE FROM temp.standin_moved;DELETE FROM temp.standin_new;DELETE FROM temp.standin_changed"));
        return r.reply;
    }
}

} // namespace

// The first record is the header, and records after it are not read.
Reply postScope(tsql::Engine &engine, const QString &pguid, const QString &packet)
{
    return inTransaction(engine, [&] {
        const QList<Record> records = parseRecords(packet, true);
        if (records.isEmpty())
            refuse(QStringLiteral("单据没有表头"), true);
        return storeScope(engine, pguid, records.first());
    });
}

// A packet without records changes nothing and is still answered with "1".
Reply postCounts(tsql::Engine &engine, const QString &packet)
{
    return inTransaction(engine, [&] {
        storeCounts(engine, parseRecords(packet, false));
        return Reply{true, QStringLiteral("1")};
    });
}

// Brings the booked documents in line with the state of each listed take: finished without
// documents books them, documents without a finished take are reversed. Repeated calls are
// harmless, since a take whose two states already agree is left alone.
void bookCounts(tsql::Engine &engine)
{
    using StockCost::must;
    using StockCost::rowsOf;
    const QList<QVariantList> counted =
        rowsOf(engine.execNative(QStringLiteral("SELECT DJID FROM temp.standin_counted ORDER BY DJID")));
    if (counted.isEmpty())
        return;
    // The list is already in memory. Emptying the table before the work means that a take marked
    // meanwhile stays for a later call.
    must(engine, QStringLiteral("DELETE FROM temp.standin_counted"));
    // the documents the server booked for the take: a client's document naming it is not one
    const QString booked = QStringLiteral("DJID IN (SELECT DJID FROM Standin_TakeBooked WHERE Take=?1)");
    for (const QVariantList &c : counted) {
        const QString take = c.value(0).toString();
        const QVariantList head =
            rowsOf(engine.execNative(
                       QStringLiteral("SELECT IsOver,Enabled,CKA,RQA,ZY,ZDR,ZDRID,RYB,RYBID FROM DANJU WHERE DJID=?1"),
                       {take}))
                .value(0);
        // A take that no longer exists yields an empty row and so reads as not finished, which
        // reverses whatever was booked for it.
        const bool finished = head.value(0).toInt() == 1 && head.value(1).toInt() == 1;
        const bool standing =
            !rowsOf(engine.execNative(QStringLiteral("SELECT 1 FROM DANJU WHERE Enabled=1 AND %1 LIMIT 1").arg(booked),
                                      {take}))
                 .isEmpty();
        if (finished == standing)
            continue;
        if (!finished) {
            // as a reversal of those documents does
            must(engine,
                 QStringLiteral("UPDATE ZC_SF SET FX=0,Enabled=0 WHERE Enabled=1 AND DJID IN (SELECT DJID FROM DANJU "
                                "WHERE Enabled=1 AND %1)")
                     .arg(booked),
                 {take});
            // Must follow the update of the lines, which finds its documents by Enabled=1; with
            // the documents switched off first, their lines would stay in force.
            must(engine, QStringLiteral("UPDATE DANJU SET FX=0,Enabled=0 WHERE Enabled=1 AND %1").arg(booked), {take});
            continue;
        }
        const qint64 branch = head.value(2).toLongLong(), cutOff = head.value(3).toLongLong();
        // Lines not yet counted are left out, as are differences within 1e-9, which are rounding
        // noise. The second column is counted less book: 8 counted against 10 gives -2.
        const QList<QVariantList> lines = rowsOf(engine.execNative(
            QStringLiteral("SELECT P.ML_ID,P.SJKC-P.ZMKC,G.TM,G.MC,G.GG,G.DW,G.PID FROM ZC_PC P INNER JOIN ML_ZCA G ON "
                           "G.ID=P.ML_ID WHERE P.DJID=?1 AND P.SJKC IS NOT NULL AND abs(P.SJKC-P.ZMKC)>1e-9 ORDER BY "
                           "P.ID"),
            {take}));
        // Losses and surpluses go into separate documents, as a document carries one direction.
        // Differences of -2 and +3 give a BS document with quantity 2 and FX -1 and a BY document
        // with quantity 3 and FX 1; a direction without lines gets none.
        for (const int fx : {-1, 1}) {
            QList<QVariantList> own;
            for (const QVariantList &l : lines)
                if ((l.value(1).toDouble() > 0) == (fx == 1))
                    own << l;
            if (own.isEmpty())
                continue;
            const QString kind = fx == 1 ? QStringLiteral("BY") : QStringLiteral("BS");
            // Numbered and dated by the cut-off, not by the day of booking, so the correction
            // enters the stock at the date the count refers to.
            const QString stem = kind + QString::number(cutOff);
            const DocNumbers::Next given = DocNumbers::next(engine, stem);
            rowsOf(given.result);
            if (given.number.isEmpty())
                throw StockCost::Failure{DocNumbers::exhaustedText()};
            const QString &number = given.number;
            must(engine,
                 QStringLiteral("INSERT INTO DANJU(DJID,MC,ZY,RQA,CKA,ZDR,ZDRID,RYB,RYBID,DDBH,FX,Enabled) "
                                "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,1)"),
                 {number, fx == 1 ? QStringLiteral("货品报溢单") : QStringLiteral("货品报损单"), head.value(4), cutOff,
                  branch, head.value(5), head.value(6), head.value(7), head.value(8), take, fx});
            // This row is how later calls recognise the document. Without it a finished take would
            // be booked again, and a reopened one could not be reversed; the take's number in DDBH
            // is not consulted for that.
            must(engine, QStringLiteral("INSERT INTO Standin_TakeBooked(DJID,Take) VALUES(?1,?2)"), {number, take});
            // priced at the branch's cost by the settling
            for (const QVariantList &l : own)
                must(
                    engine,
                    QStringLiteral("INSERT INTO ZC_SF(DJID,RQ,RQF,CKID,ML_ID,ZC_ID,ZC_MC,GG,DW,SL,YDJ,ZKB,DJ,JE,PID,FX,"
                                   "FXF,Enabled,ZDZK,CKJ,ZRR,ZRRID) VALUES(?1,?2,?2,?3,?4,?5,?6,?7,?8,?9,0,100,0,0,?10,"
                                   "?11,?11,1,1,0,?12,?13)"),
                    {number, cutOff, branch, l.value(0), l.value(2), l.value(3), l.value(4), l.value(5),
                     std::abs(l.value(1).toDouble()), l.value(6), fx, head.value(7), head.value(8)});
        }
    }
}

// Page as four digits and id as nine: page 2 and id 57 give QC0002000000057. Being derived and not
// drawn from a counter, the number lets a repeated post find its earlier entry. The modulo keeps
// the id within its nine digits.
QString openingNumber(int page, qint64 id)
{
    return QStringLiteral("QC%1%2").arg(page, 4, 10, QLatin1Char('0')).arg(id % 1000000000, 9, 10, QLatin1Char('0'));
}

Reply postOpening(tsql::Engine &engine, const QString &text)
{
    return inTransaction(engine, [&] {
        // The first header field chooses the page; the whole text is passed on, because each page
        // splits it with its own field counts.
        const QString page = text.section(u',', 0, 0).trimmed();
        if (page == QLatin1String("1"))
            openingGoods(engine, text);
        else if (page == QLatin1String("2"))
            openingPartners(engine, text);
        else if (page == QLatin1String("3"))
            openingAccounts(engine, text);
        else
            refuse(QStringLiteral("期初数据格式错误"), false);
        return Reply{true, QStringLiteral("1")};
    });
}

} // namespace StockTake
