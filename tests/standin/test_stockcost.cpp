// The stock cost of the shop stand-in from the documents a shop posts through the wire: every cost
// stands on what comes before it in its goods' running order, so what the posts stored is what a
// whole recompute gives, and the recompute again changes nothing; stock values are running sums
// in cents that the stock report adds up (opening + received - issued = closing) on every row and
// the totals, stock owed included; a transfer moves one value; no unit cost leaves the range of
// the receipts' costs. A randomized run of every kind of document and the cases that showed the
// faults.
#include "costinvariants.h"
#include "dataunit.h"
#include "qornode.h"
#include "shop/docpost.h"
#include "shop/stockcost.h"
#include "shop/stockreport.h"
#include "shop/stocktake.h"
#include "shopserver.h"
#include "standin.h"
#include "standintestutil.h"
#include "testsupport.h"
#include "textfmt.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QDate>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <deque>

using namespace StandinTest;

namespace StockCostWire {

struct Line {
    qint64 goods;
    double qty, price;
    int fx = 0; // assemblies: the line's own direction
};

qint64 cents(double v)
{
    return TextFmt::toCents(v);
}

// The procedures and functions as the clients call them; plain reads as they stand.
QStringList wireRows(tsql::Engine &e, const QString &sql)
{
    const bool clients = sql.startsWith(QLatin1String("EXEC")) || sql.contains(QLatin1String("dbo."));
    return resultRows(clients ? e.exec(sql) : e.execNative(sql), u'|');
}

// Everything settling writes.
QStringList storedCosts(tsql::Engine &e)
{
    return wireRows(e, QStringLiteral("SELECT * FROM ZC_SF ORDER BY ID")) +
           wireRows(e, QStringLiteral("SELECT DJID,JE,YSYFJE,JEF FROM DANJU ORDER BY DJID")) +
           wireRows(e, QStringLiteral("SELECT ML_ID,CKID,KC,JE FROM ML_CKKC ORDER BY ML_ID,CKID")) +
           wireRows(e, QStringLiteral("SELECT ID,JHJ FROM ML_ZCA ORDER BY ID"));
}

// Every goods item settled again from its start.
bool settleWhole(tsql::Engine &e, QString *error)
{
    StockCost::setSettleMode(StockCost::SettleMode::Full);
    e.execNative(QStringLiteral("BEGIN;UPDATE ZC_SF SET RQ=RQ"));
    const bool ok = StockCost::settle(e, error);
    e.execNative(QStringLiteral("COMMIT"));
    StockCost::setSettleMode(StockCost::SettleMode::Changed);
    return ok;
}

// The first line that differs, as a message.
QString firstDifference(const QStringList &a, const QStringList &b)
{
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
        if (a.value(i) != b.value(i))
            return QStringLiteral("stored: %1\nwhole:  %2").arg(a.value(i), b.value(i));
    return QString();
}

} // namespace StockCostWire

using namespace StockCostWire;

class TestStockCost : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<Standin::Servers> m_servers;
    QTemporaryDir m_copies;
    int m_port = 0;
    QString m_token;
    int m_copy = 0;
    // the same shop taking the same documents, each settled whole
    std::unique_ptr<tsql::Engine> m_mirror;
    QSet<QString> m_coveredBy; // the kinds of receipts seen covering owed stock

    template <typename F> void inMirror(F &&f, bool whole = true)
    {
        StockCost::setSettleMode(whole ? StockCost::SettleMode::Full : StockCost::SettleMode::Changed);
        f(*m_mirror);
        StockCost::setSettleMode(StockCost::SettleMode::Changed);
    }

    QStringList rows(const QString &sql)
    {
        QStringList out;
        m_servers->shop().withEngine([&](tsql::Engine &e) { out = wireRows(e, sql); });
        return out;
    }
    double num(const QString &sql) { return rows(sql).value(0).toDouble(); }
    // A read in the clients' dialect, as a report form sends it.
    QStringList client(const QString &sql)
    {
        QStringList out;
        m_servers->shop().withEngine([&](tsql::Engine &e) { out = resultRows(e.exec(sql), u'|'); });
        return out;
    }

    qint64 addGoods(const QString &name)
    {
        qint64 id = 0;
        const auto add = [&](tsql::Engine &e) {
            return e
                .execNative(QStringLiteral("INSERT INTO ML_ZCA(PID,IsMJ,JGBM,TM,MC,GG,DW,DJ1) VALUES(1,1,'01','TM',"
                                           "?1,'标准','个',100)"),
                            {name})
                .lastIdentity;
        };
        m_servers->shop().withEngine([&](tsql::Engine &e) { id = add(e); });
        if (add(*m_mirror) != id)
            qWarning() << "the mirror's goods differ";
        return id;
    }

    // A goods document as the client's forms write it, posted (LX 79): its number, or the answer.
    QString postDoc(const QString &prefix, int day, int branchA, int branchB, const QList<Line> &lines,
                    int partner = 10, int discount = 0, double due = -1)
    {
        static const QHash<QString, int> urlFx = {{"XS", -1}, {"TH", 1}, {"JH", 1}, {"FH", -1}, {"BS", -1},
                                                  {"BY", 1},  {"DB", 0}, {"ZC", 3}, {"QC", 1}};
        const QString stem = prefix + QString::number(day);
        QString p =
            QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC><EDITFS>E</EDITFS><DJID>%1</DJID>"
                           "<MC>单据</MC><RQA>%2</RQA><CKA>%3</CKA><CKB>%4</CKB><ZDR>系统管理员</ZDR><ZDRID>1"
                           "</ZDRID><RYAID>%5</RYAID><ZDZK>%6</ZDZK>%7<FX>1</FX></REC>")
                .arg(stem)
                .arg(day)
                .arg(branchA)
                .arg(branchB)
                .arg(partner)
                .arg(discount ? discount : 100);
        // a bill with a whole discount (Discount, percent) says what it comes to (Due, else its
        // amount at the discount), as the client's bills do
        double amount = 0;
        for (const Line &l : lines)
            amount += TextFmt::roundCents(l.qty * l.price);
        p = p.arg(discount == 0
                      ? QString()
                      : QStringLiteral("<JE>%1</JE><YSYFJE>%2</YSYFJE>")
                            .arg(TextFmt::moneyText(amount),
                                 TextFmt::moneyText(due >= 0 ? due : TextFmt::roundCents(amount * discount / 100))));
        const auto text = [](double v) { return QString::number(v, 'g', 15); };
        for (const Line &l : lines)
            p += QStringLiteral("<REC><EDITFS>E</EDITFS><ZC_ID>TM</ZC_ID><ZC_MC>货</ZC_MC><SL>%1</SL><YDJ>%2</YDJ>"
                                "<ZKB>100</ZKB><DJ>%2</DJ><JE>%3</JE><ML_ID>%4</ML_ID>%5</REC>")
                     .arg(text(l.qty), text(l.price), TextFmt::moneyText(l.qty * l.price))
                     .arg(l.goods)
                     .arg(l.fx ? QStringLiteral("<FX>%1</FX>").arg(l.fx) : QString());
        p += QStringLiteral("</root>");
        const QString guid = newGuid();
        const Reply r =
            post(m_port, QStringLiteral("SQLForm.aspx?LX=79&FX=%1&PGUID=%2").arg(urlFx.value(prefix)).arg(guid),
                 AddCrcPrefix(Gbk::encode(p)), m_token, true);
        inMirror([&](tsql::Engine &e) { DocPost::postDocument(e, 79, urlFx.value(prefix), guid, p); });
        return r.text;
    }
    // The administrator's carry-forward (数据结转) as the data page sends it; the mirror takes the
    // shop's file as it left it.
    bool carryForward()
    {
        TQORNode n;
        n.AddValue(QStringLiteral("SQL"),
                   QStringLiteral("EXEC DATAJIEZUAN '7C3E9A1F5B2D4E6A8C0B1D3F5A7E9C2B','系统管理员',1"));
        n.AddValue(QStringLiteral("IsReturn"), QStringLiteral("YES"));
        const Reply r =
            post(m_port, QStringLiteral("SQLForm.aspx?LX=3"), AddCrcPrefix(Gbk::encode(n.Text)), m_token, false, 60);
        if (!r.text.contains(QStringLiteral("成功"))) {
            qWarning() << "carry-forward:" << r.status << r.text;
            return false;
        }
        m_mirror = copyOfShop();
        return true;
    }
    // The client's reversal batch (LX 30).
    bool reverse(const QString &number)
    {
        const QString batch = ReversalBatch(number, QStringLiteral("系统管理员"));
        const Reply r = post(m_port, QStringLiteral("SQLForm.aspx?LX=30"), AddCrcPrefix(Gbk::encode(batch)), m_token);
        inMirror([&](tsql::Engine &e) { StockCost::execSettled(e, batch); });
        return r.status == 200 && r.sealOk &&
               num(QStringLiteral("SELECT Enabled FROM DANJU WHERE DJID='%1'").arg(number)) == 0;
    }

    // A copy of the shop's file as the posts left it, with the stock procedures.
    std::unique_ptr<tsql::Engine> copyOfShop()
    {
        const QString path = m_copies.filePath(QStringLiteral("copy%1.db").arg(++m_copy));
        m_servers->shop().withEngine(
            [&](tsql::Engine &e) { e.execNative(QStringLiteral("VACUUM INTO '%1'").arg(path)); });
        auto copy = std::make_unique<tsql::Engine>(path, false);
        QString error;
        if (!StockCost::install(*copy, &error) || !StockReport::install(*copy, &error))
            qWarning() << error;
        return copy;
    }

    // What the posts stored is what the same documents stored where each post settled its goods
    // whole, and what settling every item whole gives; settling again changes nothing; the stored
    // values hold up (checkValues).
    void storedAsWhole(const QString &step)
    {
        const std::unique_ptr<tsql::Engine> copy = copyOfShop();
        const QStringList stored = storedCosts(*copy);
        const QStringList mirrored = storedCosts(*m_mirror);
        QVERIFY2(stored == mirrored,
                 qPrintable(step + QStringLiteral(": each post settled whole\n") + firstDifference(stored, mirrored)));
        QString error;
        QVERIFY2(settleWhole(*copy, &error), qPrintable(error));
        const QStringList whole = storedCosts(*copy);
        QVERIFY2(stored == whole, qPrintable(step + u'\n' + firstDifference(stored, whole)));
        QVERIFY2(settleWhole(*copy, &error), qPrintable(error));
        QVERIFY2(storedCosts(*copy) == whole,
                 qPrintable(step + QStringLiteral(": settled again\n") + firstDifference(whole, storedCosts(*copy))));
        checkValues(*copy, step);
    }

    // On every goods item that moved: the stock table holds, per branch, the sum of the values its
    // rows moved in cents, and over all branches the sum of the branches; documents priced at cost
    // store the value they moved in cents, a transfer's two sides one value; every unit cost lies
    // within the range of the goods' own costs (CostInvariants); and the stock report adds up, per
    // item and branch and in its totals, over the whole time and a part.
    void checkValues(tsql::Engine &e, const QString &step)
    {
        const QString fault = CostInvariants::firstFault(e);
        QVERIFY2(fault.isEmpty(), qPrintable(step + QStringLiteral(": ") + fault));
        const QStringList dates = wireRows(e, QStringLiteral("SELECT MIN(RQ),MAX(RQ) FROM ZC_SF WHERE RQ>0"));
        const qint64 first = dates.value(0).section(u'|', 0, 0).toLongLong();
        const qint64 last = dates.value(0).section(u'|', 1, 1).toLongLong();
        QHash<QString, qint64> sent; // a transfer's value by its number and goods
        for (const QString &goods : wireRows(e, QStringLiteral("SELECT DISTINCT ML_ID FROM ZC_SF ORDER BY 1"))) {
            const QString what = step + QStringLiteral(": goods ") + goods;
            QHash<qint64, qint64> value;
            QHash<qint64, double> qty;
            const QStringList moving = wireRows(
                e, QStringLiteral(
                       "SELECT ID,upper(substr(DJID,1,2)),CKID,FX,SL,CKJ,BakID,JE,DJID,LunXu FROM ZC_SF WHERE ML_ID=%1 "
                       "AND Enabled=1 AND FX IN (1,-1) ORDER BY COALESCE(RQF,RQ),COALESCE(IDF,ID),ID")
                       .arg(goods));
            for (const QString &line : moving) {
                const QStringList f = line.split(u'|');
                const QString kind = f.value(1);
                const int fx = f.value(3).toInt();
                const double sl = f.value(4).toDouble(), ckj = f.value(5).toDouble();
                const qint64 moved = cents(sl * ckj);
                value[0] += fx * moved;
                qty[f.value(2).toLongLong()] += fx * sl;
                if (kind == QLatin1String("BS") || kind == QLatin1String("BY") || kind == QLatin1String("DB")) {
                    QVERIFY2(cents(f.value(7).toDouble()) == moved &&
                                 std::abs(f.value(7).toDouble() * 100 - double(moved)) < 1e-6,
                             qPrintable(QStringLiteral("%1: row %2 stores %3 for the %4 it moved")
                                            .arg(what, f.value(0), f.value(7))
                                            .arg(double(moved) / 100)));
                }
                if (kind == QLatin1String("DB")) {
                    const QString key = f.value(8) + u'/' + goods;
                    if (fx == -1)
                        sent[key] = moved;
                    else
                        QVERIFY2(sent.value(key, -1) == moved,
                                 qPrintable(QStringLiteral("%1: transfer %2 received %3 of %4 sent")
                                                .arg(what, f.value(8))
                                                .arg(moved)
                                                .arg(sent.value(key, -1))));
                }
            }
            // what receipts paid beyond stock carried forward owed
            value[0] += cents(
                wireRows(e, QStringLiteral("SELECT COALESCE(SUM(TZJE),0) FROM ZC_SF WHERE ML_ID=%1 AND Enabled=1")
                                .arg(goods))
                    .value(0)
                    .toDouble());
            // the whole shop holds what its rows moved; each branch its quantity, at its share of
            // the shop's value, and the branches add up to the shop
            qint64 all = 0;
            double allQty = 0;
            for (const QString &line : wireRows(
                     e,
                     QStringLiteral("SELECT CKID,KC,JE FROM ML_CKKC WHERE ML_ID=%1 ORDER BY CKID DESC").arg(goods))) {
                const QStringList f = line.split(u'|');
                const qint64 held = cents(f.value(2).toDouble());
                QVERIFY2(std::abs(f.value(2).toDouble() * 100 - double(held)) < 1e-6,
                         qPrintable(what + QStringLiteral(" holds ") + line));
                if (f.value(0) == QLatin1String("0")) {
                    QVERIFY2(held == all && held == value.value(0) && std::abs(f.value(1).toDouble() - allQty) < 1e-6,
                             qPrintable(QStringLiteral("%1: all branches %2, their sum %3, the rows %4")
                                            .arg(what, f.value(2))
                                            .arg(all)
                                            .arg(value.value(0))));
                    continue;
                }
                all += held;
                allQty += f.value(1).toDouble();
                QVERIFY2(std::abs(f.value(1).toDouble() - qty.value(f.value(0).toLongLong())) < 1e-6 &&
                             held == StockCost::heldAt(e, goods.toLongLong(), f.value(0).toLongLong(), 99991231).cents,
                         qPrintable(QStringLiteral("%1: branch %2 holds %3, its rows %4")
                                        .arg(what, f.value(0), f.value(1) + u' ' + f.value(2))
                                        .arg(qty.value(f.value(0).toLongLong()))));
            }
        }
        // the stock report over the whole time and over a part of it, per item, branch and totals
        const qint64 middle = first + (last - first) / 2;
        const QList<std::pair<qint64, qint64>> periods{{0, 99991231}, {first + 1, middle}, {middle, last}};
        reconciles(e, step, periods);
        for (const auto &[from, to] : periods)
            for (int branch : {0, 1, 2, 3}) {
                const QString where =
                    QStringLiteral("%1: report %2..%3 branch %4").arg(step).arg(from).arg(to).arg(branch);
                qint64 total[4] = {0, 0, 0, 0};
                for (const QString &line :
                     wireRows(e, QStringLiteral("EXEC HPKC_MX 1,100000,%1,%2,%3,1").arg(from).arg(to).arg(branch))) {
                    const QStringList f = line.split(u'|');
                    const qint64 c[4] = {cents(f.value(6).toDouble()), cents(f.value(8).toDouble()),
                                         cents(f.value(10).toDouble()), cents(f.value(12).toDouble())};
                    for (int i = 0; i < 4; ++i)
                        total[i] += c[i];
                    // quantities add up in every branch, values in the whole shop
                    QVERIFY2((branch != 0 || c[0] + c[1] - c[2] == c[3]) &&
                                 std::abs(f.value(5).toDouble() + f.value(7).toDouble() - f.value(9).toDouble() -
                                          f.value(11).toDouble()) < 1e-6,
                             qPrintable(where + QStringLiteral(" row ") + line));
                    const QString tj = wireRows(e, QStringLiteral("EXEC HPKC_MX_TJ 0,%1,%2,%3,'%4',0")
                                                       .arg(from)
                                                       .arg(to)
                                                       .arg(branch)
                                                       .arg(f.value(0)))
                                           .value(0);
                    QVERIFY2(
                        cents(tj.section(u'|', 12, 12).toDouble()) == c[3],
                        qPrintable(where + QStringLiteral(" stock value ") + tj + QStringLiteral(" against ") + line));
                    if (to >= last)
                        QVERIFY2(cents(wireRows(e, QStringLiteral("SELECT JE FROM ML_CKKC WHERE ML_ID=%1 AND CKID=%2")
                                                       .arg(f.value(0))
                                                       .arg(branch))
                                           .value(0)
                                           .toDouble()) == c[3],
                                 qPrintable(where + QStringLiteral(" stock table against ") + line));
                }
                const QStringList sum =
                    wireRows(e, QStringLiteral("EXEC HPKC_MX_SUM %1,%2,%3").arg(from).arg(to).arg(branch))
                        .value(0)
                        .split(u'|');
                for (int i = 0; i < 4; ++i)
                    QVERIFY2(cents(sum.value(2 * i + 1).toDouble()) == total[i],
                             qPrintable(where + QStringLiteral(" totals ") + sum.join(u' ')));
            }
    }

    // Nothing falls between the reports: for every goods item, each branch and the whole shop, over
    // the whole time and its parts, its opening stock (the stock report), purchases at their own
    // amount, opening lines and transfers in, less transfers out, the cost of sales (the net profit
    // report's text), purchase returns at cost and losses, plus overflows and assemblies' difference
    // (its table of them), is the closing stock of the stock report, to the cent; the whole shop
    // without the transfers. Every value is on the rows the reports read: a value apart (TZJE) only
    // on a receipt that covered stock carried forward owed, which the table of differences holds.
    void reconciles(tsql::Engine &e, const QString &step, const QList<std::pair<qint64, qint64>> &periods)
    {
        QCOMPARE(wireRows(e, QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE COALESCE(TZJE,0)<>0 AND NOT (FX=1 AND "
                                            "SL>0 AND substr(DJID,1,2)<>'QC')")),
                 QStringList{QStringLiteral("0")});
        // the kinds of receipts that covered owed stock
        for (const QString &line :
             wireRows(e, QStringLiteral("SELECT DISTINCT upper(substr(DJID,1,2)) FROM ZC_SF WHERE Enabled=1 AND FX=1 "
                                        "AND SL>0 AND LunXu-SL<-1e-9")))
            m_coveredBy.insert(line);
        const auto money = [&](const QString &sql) { return cents(resultRows(e.exec(sql), u'|').value(0).toDouble()); };
        // a branch holds its quantity at the shop's average, whatever its rows moved: values tie
        // for the whole shop (quantities per branch: checkValues)
        const QList<qint64> branches{0};
        for (const auto &[from, to] : periods)
            for (const qint64 branch : std::as_const(branches)) {
                // Goods 0: all of them
                QList<qint64> items{0};
                QHash<qint64, std::pair<qint64, qint64>> stock; // opening, closing
                for (const QString &line :
                     wireRows(e, QStringLiteral("EXEC HPKC_MX 1,100000,%1,%2,%3,1").arg(from).arg(to).arg(branch))) {
                    const QStringList f = line.split(u'|');
                    items << f.value(0).toLongLong();
                    stock[items.last()] = {cents(f.value(6).toDouble()), cents(f.value(12).toDouble())};
                }
                const QStringList sum =
                    wireRows(e, QStringLiteral("EXEC HPKC_MX_SUM %1,%2,%3").arg(from).arg(to).arg(branch))
                        .value(0)
                        .split(u'|');
                stock[0] = {cents(sum.value(1).toDouble()), cents(sum.value(7).toDouble())};
                for (const qint64 goods : std::as_const(items)) {
                    const QString period = QStringLiteral(" AND RQ BETWEEN %1 AND %2").arg(from).arg(to) +
                                           (goods ? QStringLiteral(" AND ML_ID=%1").arg(goods) : QString()) +
                                           (branch ? QStringLiteral(" AND CKID=%1").arg(branch) : QString());
                    // the net profit report's own texts
                    const qint64 sold = money(QStringLiteral("SELECT SUM(-FX*SL*CKJ) CBJE FROM ZC_SF WHERE "
                                                             "Enabled=1 AND LEFT(DJID,2) IN ('XS','TH','JF')") +
                                              period);
                    QHash<QString, qint64> table;
                    for (const QString &line : resultRows(
                             e.exec(QStringLiteral("SELECT SUM(JE) JE,LEFT(DJID,2) LB FROM BSBYCE WHERE Enabled=1 "
                                                   "AND LEFT(DJID,2) IN ('BS','BY','ZC')") +
                                    period + QStringLiteral(" GROUP BY LEFT(DJID,2) ORDER BY LB")),
                             u'|'))
                        table[line.section(u'|', 1, 1)] = cents(line.section(u'|', 0, 0).toDouble());
                    const auto moved = [&](const char *kind, int fx) {
                        return money(QStringLiteral("SELECT SUM(SL*CKJ) FROM ZC_SF WHERE Enabled=1 AND "
                                                    "LEFT(DJID,2)='%1' AND FX=%2")
                                         .arg(QLatin1String(kind))
                                         .arg(fx) +
                                     period);
                    };
                    // purchases at their own amount, line by line in cents
                    qint64 bought = 0;
                    for (const QString &line : resultRows(
                             e.exec(QStringLiteral("SELECT SL*DJ*COALESCE(ZDZK,1) FROM ZC_SF WHERE Enabled=1 AND "
                                                   "LEFT(DJID,2)='JH' AND FX=1") +
                                    period),
                             u'|'))
                        bought += cents(line.toDouble());
                    const qint64 transfers = branch ? moved("DB", 1) - moved("DB", -1) : 0;
                    const auto [opening, closing] = stock.value(goods);
                    const qint64 in = opening + bought + moved("QC", 1) + transfers;
                    const qint64 out = closing + sold + table.value(QStringLiteral("BS")) -
                                       table.value(QStringLiteral("BY")) - table.value(QStringLiteral("ZC")) +
                                       moved("FH", -1);
                    QVERIFY2(in == out, qPrintable(QStringLiteral("%1: goods %2 branch %3 over %4..%5: opening %6 + in "
                                                                  "%7 against cost of sales %8 + out %9 + closing %10")
                                                       .arg(step)
                                                       .arg(goods)
                                                       .arg(branch)
                                                       .arg(from)
                                                       .arg(to)
                                                       .arg(double(opening) / 100)
                                                       .arg(double(in - opening) / 100)
                                                       .arg(double(sold) / 100)
                                                       .arg(double(out - closing - sold) / 100)
                                                       .arg(double(closing) / 100)));
                }
            }
    }

    // Documents of one goods item, each posted as the client posts it.
    struct Doc {
        const char *prefix;
        int day, a, b;
        QList<Line> lines;
        int partner = 10;
    };
    void postAll(std::initializer_list<Doc> docs)
    {
        for (const Doc &d : docs) {
            const QString number = postDoc(QLatin1String(d.prefix), d.day, d.a, d.b, d.lines, d.partner);
            QVERIFY2(number.startsWith(QLatin1String(d.prefix)), qPrintable(number));
        }
    }
    QStringList heldBy(qint64 goods)
    {
        return rows(QStringLiteral("SELECT CKID,KC,JE FROM ML_CKKC WHERE ML_ID=%1 ORDER BY CKID").arg(goods));
    }

private slots:
    void initTestCase()
    {
        m_root = std::make_unique<TempRoot>();
        QString error;
        m_servers = demoServers(&error);
        QVERIFY2(m_servers, qPrintable(error));
        m_port = m_servers->shopPort();
        const Standin::DemoLogin admin = m_servers->demoLogins().first();
        m_token = shopLogin(m_port, admin.staffId, admin.serverPassword).value(1);
        QVERIFY(!m_token.isEmpty());
        // a third branch, new to every goods item
        m_servers->shop().withEngine([](tsql::Engine &e) {
            e.execNative(QStringLiteral("INSERT INTO ML_CK(ID,PID,IsMJ,JGBM,MC,Stop) VALUES(3,0,1,'03','东城分店',0)"));
        });
        m_mirror = copyOfShop();
    }

    // The demo phone (opening stock 3 and 2 at 4,200.00): bought at 100.00 in the head office and at
    // 50.00 in the other branch, sent back and forth in eight transfers of 1 to 8, one sold; then
    // the first purchase reversed. Each transfer moves quantity at the shop's average, never value,
    // and nothing goes round in circles.
    void transfersBackAndForthThenAPurchaseReversed()
    {
        const qint64 phone = 10;
        const QString bought = postDoc(QStringLiteral("JH"), 20260101, 1, 1, {{phone, 10, 100}}, 20);
        QVERIFY2(bought.startsWith(QStringLiteral("JH")), qPrintable(bought));
        QVERIFY(postDoc(QStringLiteral("JH"), 20260102, 2, 2, {{phone, 1, 50}}, 20).startsWith(QStringLiteral("JH")));
        for (int n = 1; n <= 8; ++n)
            QVERIFY(postDoc(QStringLiteral("DB"), 20260103, n % 2 ? 1 : 2, n % 2 ? 2 : 1, {{phone, double(n), 0}})
                        .startsWith(QStringLiteral("DB")));
        QVERIFY(postDoc(QStringLiteral("XS"), 20260103, 1, 1, {{phone, 1, 4999}}).startsWith(QStringLiteral("XS")));
        storedAsWhole(QStringLiteral("transfers"));
        // the shop holds 5 at 4,200.00, 10 at 100.00 and 1 at 50.00: 16 for 22,050.00
        const QString sent = QStringLiteral("SELECT JE FROM ZC_SF WHERE DJID='DB20260103%1' AND FX=-1");
        QCOMPARE(num(sent.arg(QStringLiteral("00001"))), 1378.13);
        QCOMPARE(num(sent.arg(QStringLiteral("00008"))), 11025.0);
        QVERIFY(reverse(bought));
        storedAsWhole(QStringLiteral("purchase reversed"));
        // Then the shop holds 6 for 21,050.00 (3,508.33 each), whichever branch sends what: every
        // transfer and the sale go at that; the head office holds 6 of the 5 left, the branch owes 1,
        // each at the shop's average, and they add up to the shop.
        QCOMPARE(num(sent.arg(QStringLiteral("00001"))), 3508.33);
        QCOMPARE(num(sent.arg(QStringLiteral("00005"))), 17541.67);
        QCOMPARE(num(sent.arg(QStringLiteral("00006"))), 21050.0);
        QCOMPARE(num(sent.arg(QStringLiteral("00007"))), 24558.33);
        QCOMPARE(num(sent.arg(QStringLiteral("00008"))), 28066.67);
        QCOMPARE(num(QStringLiteral("SELECT CKJ FROM ZC_SF WHERE DJID='XS2026010300001'")), 3508.33);
        const QString held = QStringLiteral("SELECT %1 FROM ML_CKKC WHERE ML_ID=10 AND CKID=%2");
        QCOMPARE(num(held.arg(QStringLiteral("KC")).arg(1)), 6.0);
        QCOMPARE(num(held.arg(QStringLiteral("JE")).arg(1)), 21050.0);
        QCOMPARE(num(held.arg(QStringLiteral("KC")).arg(2)), -1.0);
        QCOMPARE(num(held.arg(QStringLiteral("JE")).arg(2)), -3508.33);
        QCOMPARE(num(held.arg(QStringLiteral("JE")).arg(0)), 17541.67);
    }

    // A goods item's documents in a branch new to it, posted one by one: after each, what was stored
    // is what settling whole gives.
    void oneItemInANewBranch()
    {
        const qint64 item = addGoods(QStringLiteral("新店货品")), part = addGoods(QStringLiteral("新店配件"));
        QVERIFY(postDoc(QStringLiteral("JH"), 20260201, 1, 1, {{item, 7, 12.35}, {part, 9, 3.33}}, 20)
                    .startsWith(QStringLiteral("JH")));
        struct Doc {
            const char *prefix;
            int day, a, b;
            QList<Line> lines;
        };
        const Doc docs[] = {
            {"XS", 20260202, 3, 3, {{item, 2, 19.9}}}, // sold before it has any: owed
            {"TH", 20260202, 3, 3, {{item, 1, 19.9}}}, // half of it returned
            {"DB", 20260203, 1, 3, {{item, 3, 0}}},    // covers what is owed
            {"ZC", 20260203, 3, 3, {{part, 2, 3.33, -1}, {item, 1, 7.77, 1}}},
            {"BY", 20260204, 3, 3, {{item, 0.5, 12}}},
            {"XS", 20260204, 3, 3, {{item, 2.5, 19.9}}},
            {"TH", 20260205, 3, 3, {{item, 1, 19.9}}},
            {"BS", 20260205, 3, 3, {{item, 1, 0}}},
            {"DB", 20260206, 3, 1, {{item, 1, 0}}},
            {"XS", 20260206, 3, 3, {{item, 3, 19.9}}},  // owed again
            {"JH", 20260207, 3, 3, {{item, 5, 11.11}}}, // received while owed
            {
                "TH",
                20260207,
                3,
                3,
                {{item, 1, 19.9}},
            },
            {"XS", 20260208, 3, 3, {{item, 1, 19.9}}},
        };
        for (const Doc &d : docs) {
            const QString number = postDoc(QLatin1String(d.prefix), d.day, d.a, d.b, d.lines);
            QVERIFY2(number.startsWith(QLatin1String(d.prefix)), qPrintable(number));
            storedAsWhole(number);
        }
    }

    // 20 held at 190.00 in the head office, then on one day: 7 sent from 东城 (holding none) to the
    // second branch, 14 from there to the head office, 3 bought there at 4,000.00, 1.5 sold at the
    // head office, 2 returned at 东城, 7 sent from the second branch to 东城, 2 sold there. The shop
    // never owes: every transfer goes at the shop's average then, a branch that owes simply takes
    // it, nothing is booked for it, the return comes back at its sale's charge, and each branch
    // holds its quantity at the shop's average, adding up to the shop to the cent.
    void transfersRoundBranchesThatOwe()
    {
        const qint64 milk = addGoods(QStringLiteral("奶粉"));
        const int day = 20260302;
        postAll({{"JH", 20260301, 1, 1, {{milk, 20, 190}}, 20},
                 {"DB", day, 3, 2, {{milk, 7, 0}}},
                 {"DB", day, 2, 1, {{milk, 14, 0}}},
                 {"JH", day, 2, 2, {{milk, 3, 4000}}, 20},
                 {"XS", day, 1, 1, {{milk, 1.5, 300}}},
                 {"TH", day, 3, 3, {{milk, 2, 300}}},
                 {"DB", day, 2, 3, {{milk, 7, 0}}},
                 {"XS", day, 3, 3, {{milk, 2, 300}}}});
        const QString of = QStringLiteral(" FROM ZC_SF WHERE ML_ID=%1 AND Enabled=1 AND ").arg(milk);
        // 23 for 15,800.00 after the purchase (686.9565 each)
        QCOMPARE(rows(QStringLiteral("SELECT CKJ,JE") + of + QStringLiteral("DJID LIKE 'DB%' AND FX=-1 ORDER BY ID")),
                 QStringList({"190.000000|1330.000000", "190.000000|2660.000000", "686.957143|4808.700000"}));
        // the return of 2 against a sale of 1.5: at the sale's charge
        QCOMPARE(rows(QStringLiteral("SELECT upper(substr(DJID,1,2)),SL*CKJ") + of +
                      QStringLiteral("substr(DJID,1,2) IN ('XS','TH') ORDER BY ID")),
                 QStringList({"XS|1030.430000", "TH|1373.910000", "XS|1373.910000"}));
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE ML_ID=%1 AND DJID LIKE 'B%'").arg(milk)),
                 QStringList{QStringLiteral("0")});
        QCOMPARE(heldBy(milk), QStringList({"0|21.500000|14769.570000", "1|32.500000|22326.090000",
                                            "2|-11.000000|-7556.520000", "3|0.000000|0.000000"}));
        // the net profit report's cost of sales, and nothing in its table of differences
        const QString period = QStringLiteral(" AND ML_ID=%1 AND RQ BETWEEN %2 AND %2").arg(milk).arg(day);
        QCOMPARE(client(QStringLiteral("SELECT SUM(-FX*SL*CKJ) CBJE FROM ZC_SF WHERE Enabled=1 AND LEFT(DJID,2) IN "
                                       "('XS','TH','JF')") +
                        period),
                 QStringList{QStringLiteral("1030.430000")});
        QCOMPARE(client(QStringLiteral("SELECT SUM(JE) JE,LEFT(DJID,2) LB FROM BSBYCE WHERE Enabled=1 AND LEFT(DJID,2) "
                                       "IN ('BS','BY','ZC')") +
                        period + QStringLiteral(" GROUP BY LEFT(DJID,2) ORDER BY LB")),
                 QStringList());
        storedAsWhole(QStringLiteral("round branches"));
        // the purchase reversed: back at 190.00 everywhere, still nothing booked
        const QString purchase =
            rows(QStringLiteral("SELECT DJID") + of + QStringLiteral("CKID=2 AND DJID LIKE 'JH%'")).value(0);
        QVERIFY(reverse(purchase));
        QCOMPARE(rows(QStringLiteral("SELECT DISTINCT CKJ") + of + QStringLiteral("FX IN (1,-1)")),
                 QStringList{QStringLiteral("190.000000")});
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE ML_ID=%1 AND DJID LIKE 'B%'").arg(milk)),
                 QStringList{QStringLiteral("0")});
        storedAsWhole(QStringLiteral("round branches, purchase reversed"));
    }

    // The head office buys 1 at Price and sells it; the second branch buys 1 at 1.00; the head office
    // sends 1 it does not hold there and gets 1 back, both while the shop holds the one unit: at the
    // shop's average (1.00), nothing booked. The head office buys 1 at 100.00 and sells it at the
    // shop's average then (50.50); the second branch holds its unit at that.
    void unitSentBackCoversWhatItsSenderOwed_data()
    {
        QTest::addColumn<double>("price");
        QTest::newRow("10,000.00") << 10000.0;
        QTest::newRow("1,000.00") << 1000.0;
    }
    void unitSentBackCoversWhatItsSenderOwed()
    {
        QFETCH(double, price);
        const qint64 lamp = addGoods(QStringLiteral("台灯"));
        const int day = 20260311;
        postAll({{"JH", day, 1, 1, {{lamp, 1, price}}, 20},
                 {"XS", day, 1, 1, {{lamp, 1, price * 2}}},
                 {"JH", day, 2, 2, {{lamp, 1, 1}}, 20},
                 {"DB", day, 1, 2, {{lamp, 1, 0}}},
                 {"DB", day, 2, 1, {{lamp, 1, 0}}},
                 {"JH", day, 1, 1, {{lamp, 1, 100}}, 20},
                 {"XS", day, 1, 1, {{lamp, 1, 150}}}});
        QCOMPARE(rows(QStringLiteral("SELECT CKJ FROM ZC_SF WHERE ML_ID=%1 AND DJID LIKE 'XS%' ORDER BY ID").arg(lamp)),
                 QStringList({QString::number(price, 'f', 6), QStringLiteral("50.500000")}));
        QCOMPARE(rows(QStringLiteral("SELECT CKJ FROM ZC_SF WHERE ML_ID=%1 AND DJID LIKE 'DB%' ORDER BY ID").arg(lamp)),
                 QStringList({"1.000000", "1.000000", "1.000000", "1.000000"}));
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE ML_ID=%1 AND DJID LIKE 'B%'").arg(lamp)),
                 QStringList{QStringLiteral("0")});
        QCOMPARE(heldBy(lamp), QStringList({"0|1.000000|50.500000", "1|0.000000|0.000000", "2|1.000000|50.500000"}));
        storedAsWhole(QStringLiteral("sent back"));
    }

    // A new item at a card price of 5.00: 3 sold while none is held, then bought 4 at 20.00 and 5
    // at 6.00, then the 3 returned. The sale is charged 20.00 a unit, what covered it, and the
    // return comes back at what the sale is charged, posted or settled whole: 9 held at 110.00.
    void returnOfASaleCoveredLater()
    {
        const qint64 toy = addGoods(QStringLiteral("玩具"));
        const QString card = QStringLiteral("UPDATE ML_ZCA SET JHJ=5 WHERE ID=%1").arg(toy);
        m_servers->shop().withEngine([&](tsql::Engine &e) { e.execNative(card); });
        m_mirror->execNative(card);
        const int day = 20260321;
        postAll({{"XS", day, 1, 1, {{toy, 3, 30}}, 11},
                 {"JH", day, 1, 1, {{toy, 4, 20}}, 20},
                 {"JH", day, 1, 1, {{toy, 5, 6}}, 20},
                 {"TH", day, 1, 1, {{toy, 3, 30}}, 11}});
        QCOMPARE(
            rows(QStringLiteral("SELECT CKJ FROM ZC_SF WHERE ML_ID=%1 AND substr(DJID,1,2) IN ('XS','TH') ORDER BY "
                                "ID")
                     .arg(toy)),
            QStringList({"20.000000", "20.000000"}));
        QCOMPARE(heldBy(toy).value(1), QStringLiteral("1|9.000000|110.000000"));
        storedAsWhole(QStringLiteral("return of a covered sale"));
    }

    // A history of 2,000 bills, then its early purchase reversed: every later cost follows.
    void longHistoryThenItsEarlyPurchaseReversed()
    {
        const qint64 item = addGoods(QStringLiteral("长史货品"));
        QString first;
        m_servers->shop().withEngine([&](tsql::Engine &e) {
            QDate day(2026, 3, 1);
            for (int i = 0; i < 2000; ++i) {
                if (i % 40 == 39)
                    day = day.addDays(1);
                const int date = day.toString(QStringLiteral("yyyyMMdd")).toInt();
                const int kind = i % 10;
                const QString prefix = kind < 6    ? QStringLiteral("XS")
                                       : kind < 8  ? QStringLiteral("JH")
                                       : kind == 8 ? QStringLiteral("BS")
                                                   : QStringLiteral("TH");
                const double qty = kind < 6 ? 3 : kind < 8 ? 10 : 1;
                const double price = kind < 6 ? 4999 : kind < 8 ? 3950 + (i % 7) * 10 : 0;
                const QString p =
                    QStringLiteral(
                        "<?xml version='1.0' encoding='gb2312' ?><root><REC><DJID>%1%2</DJID><MC>单</MC>"
                        "<RQA>%2</RQA><CKA>1</CKA><CKB>1</CKB><RYAID>10</RYAID><FX>1</FX></REC><REC><ZC_ID>T"
                        "</ZC_ID><SL>%3</SL><YDJ>%4</YDJ><ZKB>100</ZKB><DJ>%4</DJ><JE>%5</JE><ML_ID>%6</ML_ID>"
                        "</REC></root>")
                        .arg(prefix)
                        .arg(date)
                        .arg(qty)
                        .arg(i == 6 ? 3999.5 : price)
                        .arg(qty * (i == 6 ? 3999.5 : price))
                        .arg(item);
                const int fx = kind < 6 || kind == 8 ? -1 : 1;
                const QString guid = newGuid();
                const QString number = DocPost::postDocument(e, 79, fx, guid, p);
                // settled whole once the history is in
                inMirror([&](tsql::Engine &m) { DocPost::postDocument(m, 79, fx, guid, p); }, false);
                if (i == 6)
                    first = number;
            }
        });
        QVERIFY2(first.startsWith(QStringLiteral("JH")), qPrintable(first));
        QString error;
        QVERIFY2(settleWhole(*m_mirror, &error), qPrintable(error));
        storedAsWhole(QStringLiteral("history"));
        QVERIFY(reverse(first));
        storedAsWhole(QStringLiteral("early purchase reversed"));
    }

    // A busy day at the counters with a stock-out: the stock report of the day adds up on every row
    // and on the totals for the whole shop (a branch's values are its quantity at the shop's
    // average), and closes at the stock value of the day in every branch.
    void busyDayWithAStockOutAddsUp()
    {
        const int day = 20260401;
        QRandomGenerator rnd(4);
        for (int i = 0; i < 120; ++i) {
            const qint64 goods = rnd.bounded(2) ? 12 : 13; // the demo shirts and shoes
            const int branch = 1 + int(rnd.bounded(2));
            const int pick = int(rnd.bounded(10));
            if (pick < 7) {
                QVERIFY(postDoc(QStringLiteral("XS"), day, branch, branch, {{goods, double(1 + rnd.bounded(3)), 89}})
                            .startsWith(QStringLiteral("XS")));
            } else if (pick < 8) {
                QVERIFY(postDoc(QStringLiteral("TH"), day, branch, branch, {{goods, 1, 89}})
                            .startsWith(QStringLiteral("TH")));
            } else {
                const double cost = goods == 12 ? 38.8 + rnd.bounded(5) * 0.37 : 205.55 + rnd.bounded(4) * 3.33;
                QVERIFY(postDoc(QStringLiteral("JH"), day, branch, branch, {{goods, 2, cost}}, 20)
                            .startsWith(QStringLiteral("JH")));
            }
        }
        QVERIFY2(num(QStringLiteral("SELECT KC FROM ML_CKKC WHERE ML_ID=12 AND CKID=0")) < 0 ||
                     num(QStringLiteral("SELECT KC FROM ML_CKKC WHERE ML_ID=13 AND CKID=0")) < 0,
                 "no stock-out");
        const std::unique_ptr<tsql::Engine> copy = copyOfShop();
        for (int branch : {0, 1, 2}) {
            qint64 total[4] = {0, 0, 0, 0};
            for (const QString &line :
                 wireRows(*copy, QStringLiteral("EXEC HPKC_MX 1,45,%1,%1,%2,1").arg(day).arg(branch))) {
                const QStringList f = line.split(u'|');
                qint64 c[4];
                for (int i = 0; i < 4; ++i)
                    total[i] += c[i] = cents(f.value(6 + 2 * i).toDouble());
                QVERIFY2(branch != 0 || c[0] + c[1] - c[2] == c[3], qPrintable(line));
                QCOMPARE(cents(wireRows(*copy, QStringLiteral("SELECT JE FROM dbo.GETKCCBJE(%1,%2,%3)")
                                                   .arg(f.value(0))
                                                   .arg(branch)
                                                   .arg(day))
                                   .value(0)
                                   .toDouble()),
                         c[3]);
            }
            QVERIFY(branch != 0 || total[0] + total[1] - total[2] == total[3]);
            const QStringList sum =
                wireRows(*copy, QStringLiteral("EXEC HPKC_MX_SUM %1,%1,%2").arg(day).arg(branch)).value(0).split(u'|');
            for (int i = 0; i < 4; ++i)
                QCOMPARE(cents(sum.value(2 * i + 1).toDouble()), total[i]);
        }
        storedAsWhole(QStringLiteral("busy day"));
    }

    // An assembly at the head office takes T-shirts out at the shop's average (26.25: 3 at 3.3333 in
    // 东城 and 5 at 40.00 in the head office), not at the cost the form was typed with (3.3333):
    // its lines keep what was typed, their cost and its amount (made less taken out) and its row
    // in the net profit report's table of losses, gains and assemblies carry what it moved.
    void assemblyCarriesWhatItMoved()
    {
        const qint64 shirt = addGoods(QStringLiteral("拆装T恤")), set = addGoods(QStringLiteral("拆装套装"));
        QVERIFY(postDoc(QStringLiteral("JH"), 20260610, 3, 3, {{shirt, 3, 3.3333}}, 20).startsWith("JH"));
        QVERIFY(postDoc(QStringLiteral("JH"), 20260610, 1, 1, {{shirt, 5, 40}}, 20).startsWith("JH"));
        const QString number = postDoc(QStringLiteral("ZC"), 20260611, 1, 1, {{shirt, 2, 3.3333, -1}, {set, 1, 50, 1}});
        QVERIFY2(number.startsWith(QLatin1String("ZC")), qPrintable(number));
        // the view's lines, taken out and made, and the difference it shows from them
        QCOMPARE(rows(QStringLiteral("SELECT FX,SL,CKJ,JE FROM ZC_SF WHERE DJID='%1' ORDER BY FX").arg(number)),
                 QStringList({QStringLiteral("-1|2.000000|26.250000|6.670000"),
                              QStringLiteral("1|1.000000|50.000000|50.000000")}));
        QCOMPARE(rows(QStringLiteral("SELECT JE FROM DANJU WHERE DJID='%1'").arg(number)),
                 QStringList{QStringLiteral("-2.500000")});
        QCOMPARE(client(QStringLiteral("SELECT SUM(JE) JE,LEFT(DJID,2) LB FROM BSBYCE WHERE Enabled=1 AND LEFT(DJID,2) "
                                       "IN ('BS','BY','ZC') AND RQ BETWEEN 20260611 AND 20260611 AND ML_ID IN (%1,%2) "
                                       "GROUP BY LEFT(DJID,2) ORDER BY LB")
                            .arg(shirt)
                            .arg(set)),
                 QStringList{QStringLiteral("-2.500000|ZC")});
        QCOMPARE(rows(QStringLiteral("SELECT KC,JE FROM ML_CKKC WHERE ML_ID=%1 AND CKID=1").arg(shirt)),
                 QStringList{QStringLiteral("3.000000|78.750000")});
        storedAsWhole(QStringLiteral("assembly"));
    }

    // A purchase return on a bill with a whole discount: net profit's 加:进货退货盈亏 is what came
    // back (the bill's amount shared over its lines in cents) less what the goods cost, to the cent.
    void purchaseReturnGainCountsTheBillsDiscount_data()
    {
        QTest::addColumn<QList<double>>("prices"); // a line of 1 each, bought at the same
        QTest::addColumn<int>("discount");
        QTest::addColumn<double>("due");
        QTest::addColumn<double>("gain");
        QTest::newRow("2 @ 100.00 at 90 %") << QList<double>{100, 100} << 90 << 180.0 << -20.0;
        // the bill's amount as the client rounded it, not the lines' sum at its rate
        QTest::newRow("rounded down") << QList<double>{100, 100} << 90 << 179.99 << -20.01;
        QTest::newRow("odd cents") << QList<double>{10.01, 20.02, 0.01} << 90 << 27.04 << -3.0;
    }
    void purchaseReturnGainCountsTheBillsDiscount()
    {
        QFETCH(QList<double>, prices);
        QFETCH(int, discount);
        QFETCH(double, due);
        QFETCH(double, gain);
        const qint64 bag = addGoods(QStringLiteral("手袋"));
        QList<Line> lines;
        for (const double p : prices)
            lines.append({bag, 1, p});
        postAll({{"JH", 20261101, 1, 0, lines}});
        const QString number = postDoc(QStringLiteral("FH"), 20261102, 1, 0, lines, 10, discount, due);
        QVERIFY2(number.startsWith(QLatin1String("FH")), qPrintable(number));
        // the net profit report's own text, narrowed to the item
        const QStringList got = client(
            QStringLiteral("SELECT SUM(-FX*(JE*ZDZK-SL*CKJ)) CBJE FROM ZC_SF WHERE Enabled=1 AND LEFT(DJID,2) IN "
                           "('FH') AND RQ BETWEEN 20261102 AND 20261102 AND ML_ID=%1")
                .arg(bag));
        QCOMPARE(cents(got.value(0).toDouble()), cents(gain));
        // the lines come to the bill to the cent
        QCOMPARE(cents(num(QStringLiteral("SELECT SUM(JE*ZDZK) FROM ZC_SF WHERE DJID='%1'").arg(number))),
                 cents(num(QStringLiteral("SELECT YSYFJE+JEZK FROM DANJU WHERE DJID='%1'").arg(number))));
    }

    // A finished stock-take sets the stock: 20 shirts at 13.00 on average counted 17 and 5 caps at
    // 8.00 counted 7 give a loss of 39.00 and an overflow of 16.00 at the cut-off, before the sale
    // of the day after, as the loss and overflow report, the net profit report and the stock
    // report read them; reversing the stock-take takes them back.
    void finishedStockTakeSetsTheStock()
    {
        const qint64 shirt = addGoods(QStringLiteral("盘点衬衫")), cap = addGoods(QStringLiteral("盘点帽子"));
        QVERIFY(postDoc(QStringLiteral("JH"), 20260601, 1, 1, {{shirt, 10, 12}, {cap, 5, 8}}, 20).startsWith("JH"));
        QVERIFY(postDoc(QStringLiteral("JH"), 20260602, 1, 1, {{shirt, 10, 14}}, 20).startsWith("JH"));
        const QString scope =
            QStringLiteral(
                "<?xml version='1.0' encoding='gb2312' ?><root><REC><EDITFS>E</EDITFS><DJID>PC20260603</DJID>"
                "<ML_ID>%1,%2</ML_ID><ML_ML></ML_ML><MC>货品盘存单</MC><ZY>盘存</ZY><RQA>20260603</RQA>"
                "<CKA>1</CKA><ZDR>系统管理员</ZDR><ZDRID>1</ZDRID><RYB>王小明</RYB><RYBID>3</RYBID>"
                "<FX>0</FX></REC></root>")
                .arg(shirt)
                .arg(cap);
        const QString guid = newGuid();
        const Reply made = post(m_port, QStringLiteral("SQLForm.aspx?LX=76&FX=0&PGUID=%1").arg(guid),
                                AddCrcPrefix(Gbk::encode(scope)), m_token, true);
        inMirror([&](tsql::Engine &e) { StockTake::postScope(e, guid, scope); });
        const QString number = made.text;
        QVERIFY2(number.startsWith(QLatin1String("PC20260603")), qPrintable(number));
        QCOMPARE(rows(QStringLiteral("SELECT ML_ID,ZMKC FROM ZC_PC WHERE DJID='%1' ORDER BY ML_ID").arg(number)),
                 QStringList({QStringLiteral("%1|20.000000").arg(shirt), QStringLiteral("%1|5.000000").arg(cap)}));
        QString counts = QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root>");
        for (const auto &[goods, qty] : {std::pair<qint64, int>{shirt, 17}, {cap, 7}})
            counts +=
                QStringLiteral("<REC><ID>%1</ID><SJKC>%2</SJKC><SMEMO></SMEMO></REC>")
                    .arg(
                        rows(QStringLiteral("SELECT ID FROM ZC_PC WHERE DJID='%1' AND ML_ID=%2").arg(number).arg(goods))
                            .value(0))
                    .arg(qty);
        counts += QStringLiteral("</root>");
        QVERIFY(post(m_port, QStringLiteral("SQLForm.aspx?LX=75&FX=0&PGUID=%1").arg(guid),
                     AddCrcPrefix(Gbk::encode(counts)), m_token, true)
                    .sealOk);
        inMirror([&](tsql::Engine &e) { StockTake::postCounts(e, counts); });
        // sold after the cut-off, before the stock-take was finished
        QVERIFY(postDoc(QStringLiteral("XS"), 20260605, 1, 1, {{shirt, 2, 30}}).startsWith("XS"));
        const QString finish = QStringLiteral("UPDATE DANJU SET IsOver=1 WHERE DJID='%1'").arg(number);
        QVERIFY(post(m_port, QStringLiteral("SQLForm.aspx?LX=30"), AddCrcPrefix(Gbk::encode(finish)), m_token).sealOk);
        inMirror([&](tsql::Engine &e) { StockCost::execSettled(e, finish); });

        const QString only = QStringLiteral(" AND ML_ID IN (%1,%2)").arg(shirt).arg(cap);
        // the loss and overflow report's text
        const QString lossReport =
            QStringLiteral(
                "SELECT ML_ID,RQ,ZC_MC,FX*SL SL,SL*CKJ JE,ZRR FROM ZC_SF WHERE Enabled=1 AND LEFT(DJID,2) IN "
                "('BS','BY') AND RQ BETWEEN 20260601 AND 20260630 AND CKID=1") +
            only + QStringLiteral(" ORDER BY ML_ID");
        QCOMPARE(client(lossReport),
                 QStringList({QStringLiteral("%1|20260603|盘点衬衫|-3.000000|39.000000|王小明").arg(shirt),
                              QStringLiteral("%1|20260603|盘点帽子|2.000000|16.000000|王小明").arg(cap)}));
        // the net profit report's rows of losses and overflows, and its cost of sales: the sale
        // after the count still costs the average
        const QString table = QStringLiteral("SELECT SUM(JE) JE,LEFT(DJID,2) LB FROM BSBYCE WHERE Enabled=1 AND "
                                             "LEFT(DJID,2) IN ('BS','BY','ZC') AND RQ BETWEEN 20260601 AND 20260630") +
                              only + QStringLiteral(" GROUP BY LEFT(DJID,2) ORDER BY LB");
        QCOMPARE(client(table), QStringList({QStringLiteral("39.000000|BS"), QStringLiteral("16.000000|BY")}));
        QCOMPARE(client(QStringLiteral("SELECT SUM(-FX*SL*CKJ) CBJE FROM ZC_SF WHERE Enabled=1 AND LEFT(DJID,2) IN "
                                       "('XS','TH','JF') AND RQ BETWEEN 20260601 AND 20260630") +
                        only),
                 QStringList{QStringLiteral("26.000000")});
        // the stock report of the cut-off day: 20 at 260.00, 3 out at 39.00, 17 at 221.00; caps 5 + 2
        QStringList day;
        for (const QString &line : rows(QStringLiteral("EXEC HPKC_MX 1,100000,20260603,20260603,1,1")))
            if (line.section(u'|', 0, 0).toLongLong() >= shirt) {
                QStringList f = line.split(u'|').mid(5);
                for (QString &v : f)
                    v = v.isEmpty() ? v : QString::number(v.toDouble());
                day << line.section(u'|', 2, 2) + u':' + f.join(u' ');
            }
        QCOMPARE(day, QStringList({QStringLiteral("盘点衬衫:20 260   3 39 17 221"),
                                   QStringLiteral("盘点帽子:5 40 2 16   7 56")}));
        QCOMPARE(rows(QStringLiteral("SELECT ML_ID,KC,JE FROM ML_CKKC WHERE CKID=1") + only +
                      QStringLiteral(" ORDER BY ML_ID")),
                 QStringList({QStringLiteral("%1|15.000000|195.000000").arg(shirt),
                              QStringLiteral("%1|7.000000|56.000000").arg(cap)}));
        storedAsWhole(QStringLiteral("stock-take finished"));

        // reversed: the loss and the overflow go with it
        QVERIFY(reverse(number));
        QCOMPARE(client(lossReport), QStringList());
        QCOMPARE(client(table), QStringList());
        QCOMPARE(rows(QStringLiteral("SELECT ML_ID,KC,JE FROM ML_CKKC WHERE CKID=1") + only +
                      QStringLiteral(" ORDER BY ML_ID")),
                 QStringList({QStringLiteral("%1|18.000000|234.000000").arg(shirt),
                              QStringLiteral("%1|5.000000|40.000000").arg(cap)}));
        storedAsWhole(QStringLiteral("stock-take reversed"));
    }

    // Documents of every kind at random over three branches, through the wire: sales beyond the
    // stock, returns, purchases and their returns, losses, overflows, transfers, assemblies,
    // amounts that are not whole cents, back-dated documents, earlier documents reversed; now and
    // then what was stored is held against settling whole.
    void randomDocumentsStoreWhatSettlingWholeGives_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("oneDay");
        // the mix the environment names (STANDIN_MIX: weeks, day), else both
        const QString mix = qEnvironmentVariable("STANDIN_MIX");
        for (const quint32 seed : CostInvariants::seeds({95001u, 95002u}))
            if (mix.isEmpty() || mix == QLatin1String("weeks"))
                QTest::addRow("over weeks, seed %u", seed) << seed << false;
        for (const quint32 seed : CostInvariants::seeds({95003u, 307656764u}))
            if (mix.isEmpty() || mix == QLatin1String("day"))
                QTest::addRow("all on one day, seed %u", seed) << seed << true;
    }
    void randomDocumentsStoreWhatSettlingWholeGives()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, oneDay);
        QRandomGenerator rnd(seed);
        m_coveredBy.clear();
        const qint64 goods[] = {addGoods(QStringLiteral("随机甲")), addGoods(QStringLiteral("随机乙")),
                                addGoods(QStringLiteral("随机丙"))};
        // opening stock in the head office
        for (const qint64 g : goods)
            QVERIFY(
                postDoc(QStringLiteral("JH"), 20260501, 1, 1, {{g, 20, 9.99}}, 20).startsWith(QStringLiteral("JH")));
        QDate day(2026, 5, 2);
        QStringList posted;
        for (int i = 0; i < 240; ++i) {
            if (!oneDay && rnd.bounded(4) == 0)
                day = day.addDays(1);
            const int date = (!oneDay && rnd.bounded(12) == 0 ? day.addDays(-int(rnd.bounded(6))) : day)
                                 .toString(QStringLiteral("yyyyMMdd"))
                                 .toInt();
            const qint64 g = goods[rnd.bounded(3)];
            const int a = 1 + int(rnd.bounded(3));
            const int b = 1 + (a + int(rnd.bounded(2))) % 3;
            const double qty = rnd.bounded(5) == 0 ? 0.5 + rnd.bounded(4) : double(1 + rnd.bounded(4));
            const double cost = 8 + rnd.bounded(400) / 100.0 + (rnd.bounded(3) == 0 ? 0.005 : 0);
            const int pick = int(rnd.bounded(100));
            if (pick < 6 && !posted.isEmpty()) {
                QVERIFY(reverse(posted.takeAt(rnd.bounded(int(posted.size())))));
                continue;
            }
            QString prefix;
            QList<Line> lines{{g, qty, cost}};
            int partner = 10 + int(rnd.bounded(2));
            if (pick < 36) {
                prefix = QStringLiteral("XS");
                lines = {{g, qty, 25}};
            } else if (pick < 46) {
                prefix = QStringLiteral("TH");
                lines = {{g, 1, 25}};
            } else if (pick < 62) {
                prefix = QStringLiteral("JH");
                partner = 20;
                lines = {{g, qty * 3, cost}};
            } else if (pick < 67) {
                prefix = QStringLiteral("FH");
                partner = 20;
            } else if (pick < 72) {
                prefix = QStringLiteral("BS");
            } else if (pick < 77) {
                prefix = QStringLiteral("BY");
            } else if (pick < 92) {
                prefix = QStringLiteral("DB");
            } else {
                prefix = QStringLiteral("ZC");
                const qint64 other = goods[(std::find(std::begin(goods), std::end(goods), g) - goods + 1) % 3];
                lines = {{g, qty, cost, -1}, {other, 1, cost * qty + 0.333, 1}};
            }
            // the year carried forward midway: stock owed goes on as opening lines below zero
            if (i == 120) {
                QVERIFY(carryForward());
                posted.clear();
            }
            const QString number = postDoc(prefix, date, a, prefix == QLatin1String("DB") ? b : a, lines, partner);
            QVERIFY2(number.startsWith(prefix), qPrintable(number));
            posted << number;
            if (i % 40 == 39)
                storedAsWhole(QStringLiteral("seed %1 post %2 %3").arg(seed).arg(i).arg(number));
        }
        storedAsWhole(QStringLiteral("seed %1 end").arg(seed));
        // the kept runs had stock owed, and receipts of every kind that covered it (a fresh seed's
        // workload may not)
        if (!QList<quint32>{95001u, 95002u, 95003u}.contains(seed))
            return;
        QVERIFY(
            num(QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE ML_ID>=%1 AND Enabled=1 AND LunXu<0").arg(goods[0])) >
            0);
        for (const char *kind : {"JH", "DB", "TH", "BY", "ZC"})
            QVERIFY2(m_coveredBy.contains(QLatin1String(kind)), kind);
    }

    void cleanupTestCase()
    {
        m_mirror.reset();
        m_servers->stop();
    }
};

QUELBO_TEST_MAIN(TestStockCost)
#include "test_stockcost.moc"
