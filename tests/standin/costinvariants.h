#pragma once
// What every stored stock cost must hold, whatever documents came before it: each unit cost lies
// within the lowest and the highest own cost at which the goods came into the shop (purchases,
// overflows, opening stock, assemblies; the card's purchase price where none was ever bought); a
// branch holding nothing holds no value, one holding some a value of the same sign; the whole
// shop holds what its rows moved, to the cent (nothing where it holds none); every return comes
// back at what its customer's sales before it are finally charged; a day's cost of sales is not
// negative unless more came back than went out. Checked on every row of the randomized tests,
// beside their agreement with a whole settle.
#include "standintestutil.h"
#include "textfmt.h"
#include "tsqlengine.h"

#include <QHash>
#include <QRandomGenerator>
#include <QStringList>
#include <cmath>
#include <optional>

namespace CostInvariants {

// Seeds a randomized test runs: the one the environment names (STANDIN_SEED), else a fresh one,
// after the fixed ones it keeps (every seed that ever failed, and those whose workloads are known
// to reach every case the test names).
inline QList<quint32> seeds(const QList<quint32> &fixed)
{
    bool ok = false;
    const quint32 named = qEnvironmentVariable("STANDIN_SEED").toUInt(&ok);
    if (ok)
        return {named};
    return fixed + QList<quint32>{QRandomGenerator::global()->generate()};
}

// The first row that breaks a rule, as a message naming it; empty where none does.
inline QString firstFault(tsql::Engine &e)
{
    const auto rows = [&](const QString &sql, const QVariantList &params = {}) {
        const tsql::ExecResult r = e.execNative(sql, params);
        return r.ok && !r.sets.isEmpty() ? r.sets.first().rows : QList<QVariantList>();
    };
    for (const QVariantList &g : rows(QStringLiteral("SELECT DISTINCT ML_ID FROM ZC_SF WHERE ML_ID>0 ORDER BY 1"))) {
        const qint64 goods = g.value(0).toLongLong();
        std::optional<double> low, high;
        const auto widen = [&](double c) {
            low = low ? std::min(*low, c) : c;
            high = high ? std::max(*high, c) : c;
        };
        bool bought = false;
        for (const QVariantList &v :
             rows(QStringLiteral("SELECT upper(substr(DJID,1,2)),SL,CKJ,JE FROM ZC_SF WHERE ML_ID=?1 AND Enabled=1 AND "
                                 "FX=1 AND upper(substr(DJID,1,2)) IN ('JH','QC','ZC','BY') AND SL<>0"),
                  {goods})) {
            widen(v.value(2).toDouble());
            if (v.value(0).toString() == QLatin1String("QC") && v.value(3).toDouble() != 0)
                widen(v.value(3).toDouble() / v.value(1).toDouble());
            bought = bought || v.value(0).toString() == QLatin1String("JH");
        }
        if (!bought)
            widen(rows(QStringLiteral("SELECT JHJ FROM ML_ZCA WHERE ID=?1"), {goods}).value(0).value(0).toDouble());
        const auto outside = [&](double c, double slack) { return c < *low - slack || c > *high + slack; };
        const QString range = QStringLiteral(" outside %1..%2 (goods %3)").arg(*low).arg(*high).arg(goods);
        // the least the shop held or owed: an average rounds on it
        double least = 1;
        QHash<qint64, double> branch; // each branch's quantity, the shop the sum
        qint64 books = 0;             // what came in less what went out, in cents
        struct Sale {
            double q, unit;
            qint64 date;
            double back = 0; // units returns read from it
        };
        struct Day {
            double units = 0, cost = 0, earlier = 0; // sold less returned; what returns of earlier sales take
            int returns = 0;                         // each rounds on its own
        };
        QHash<std::pair<qint64, qint64>, double> keptToday; // a customer's units sold on a date not yet back
        QHash<qint64, QList<Sale>> sold; // each customer's sales
        QHash<qint64, Day> day;
        qint64 lastDate = -1;
        const auto dayFault = [&](qint64 date) -> QString {
            // returns of the day's own sales take back no more than those sales cost
            const Day d = day.value(date);
            if (d.cost + d.earlier < -0.005 - 0.01 * d.returns && d.units >= -1e-9)
                return QStringLiteral("date %1 costs its sales %2 on %3 units (goods %4)")
                    .arg(date)
                    .arg(d.cost)
                    .arg(d.units)
                    .arg(goods);
            return QString();
        };
        for (const QVariantList &v :
             rows(QStringLiteral(
                      "SELECT S.ID,S.DJID,S.SL,S.CKJ,S.LunXu,S.LJJE,S.JCJJ,S.CKID,S.FX,S.RQ,COALESCE(S.TZJE,0),"
                      "COALESCE(D.RYAID,0) FROM ZC_SF S LEFT JOIN DANJU D ON D.DJID=S.DJID WHERE S.ML_ID=?1 AND "
                      "S.Enabled=1 AND S.FX IN (1,-1) ORDER BY COALESCE(S.RQF,S.RQ),COALESCE(S.IDF,S.ID),S.ID"),
                  {goods})) {
            const QString row = QStringLiteral("row %1 (%2)").arg(v.value(0).toLongLong()).arg(v.value(1).toString());
            const QString kind = v.value(1).toString().left(2).toUpper();
            const double sl = std::abs(v.value(2).toDouble()), q = v.value(4).toDouble(), held = v.value(5).toDouble();
            const double ckj = v.value(3).toDouble();
            const int fx = v.value(8).toInt();
            const qint64 date = v.value(9).toLongLong();
            if (date != lastDate && lastDate >= 0) {
                const QString f = dayFault(lastDate);
                if (!f.isEmpty())
                    return f;
            }
            lastDate = date;
            branch[v.value(7).toLongLong()] = q;
            double shop = 0;
            for (const double b : std::as_const(branch))
                shop += b;
            if (std::abs(shop) > 1e-9)
                least = std::min(least, std::abs(shop));
            // values are cents: a row's unit cost rounds on its quantity, an average on what is held
            if (sl > 1e-9 && outside(ckj, 0.02 + 0.005 / sl))
                return row + QStringLiteral(" costs %1").arg(ckj) + range;
            if (std::abs(shop) > 1e-9 && !v.value(6).isNull() &&
                outside(v.value(6).toDouble(), 0.02 + 0.01 / std::abs(shop)))
                return row + QStringLiteral(" leaves an average of %1").arg(v.value(6).toDouble()) + range;
            const bool none = std::abs(q) <= 1e-9;
            if ((none && std::abs(held) >= 0.005) || (!none && (held * q < 0 || (*low > 0 && held == 0 && !v.value(6).isNull() && std::abs(q) > 0.01))))
                return row + QStringLiteral(" leaves %1 units worth %2").arg(q).arg(held);
            // the whole shop's books: what its rows moved is what it holds, nothing where it holds none
            books += fx * TextFmt::toCents(v.value(2).toDouble() * ckj) + TextFmt::toCents(v.value(10).toDouble());
            const qint64 holds = std::abs(shop) > 1e-9 ? TextFmt::toCents(shop * v.value(6).toDouble()) : 0;
            if (kind != QLatin1String("DB") && std::abs(holds - books) > 1)
                return row + QStringLiteral(" leaves the shop %1 units worth %2, its books %3")
                                 .arg(shop)
                                 .arg(double(holds) / 100)
                                 .arg(double(books) / 100);
            const qint64 partner = v.value(11).toLongLong();
            if (kind == QLatin1String("XS") && fx == -1 && v.value(2).toDouble() > 0) {
                sold[partner].append({sl, ckj, date});
                day[date].units += sl;
                day[date].cost += sl * ckj;
                keptToday[{date, partner}] += sl;
            } else if (kind == QLatin1String("TH") && fx == 1 && v.value(2).toDouble() > 0) {
                day[date].units -= sl;
                day[date].cost -= sl * ckj;
                ++day[date].returns;
                // a return at what its customer's sales before it are finally charged, newest first
                double qty = 0, value = 0;
                QList<Sale> &own = sold[partner];
                for (auto it = own.rbegin(); it != own.rend() && qty < sl - 1e-9; ++it) {
                    const double t = std::min(it->q, sl - qty);
                    qty += t;
                    value += t * it->unit;
                    // what the customer did not buy that day, or had returned already of the sale
                    // read, comes back from before it
                    double &kept = keptToday[{date, partner}];
                    const double today = it->date == date ? std::max(0.0, std::min({t, kept, it->q - it->back})) : 0.0;
                    kept -= today;
                    it->back += t;
                    day[date].earlier += (t - today) * it->unit;
                }
                if (qty < sl - 1e-9)
                    day[date].earlier += (sl - qty) * ckj; // beyond what was sold before it
                if (qty > 1e-9 && std::abs(ckj - value / qty) > 0.02 + 0.01 / sl)
                    return row + QStringLiteral(" comes back at %1, its sales at %2 (goods %3)")
                                     .arg(ckj)
                                     .arg(value / qty)
                                     .arg(goods);
            }
        }
        if (lastDate >= 0) {
            const QString f = dayFault(lastDate);
            if (!f.isEmpty())
                return f;
        }
        for (const QVariantList &d :
             rows(QStringLiteral("SELECT DISTINCT RQ FROM ZC_SF WHERE ML_ID=?1 ORDER BY 1"), {goods}))
            for (const char *fn : {"Kvd_CKJ_RQ(%1,%2,1)", "Kvd_CFHP_CKJ(%1,%2)"}) {
                const QString sql =
                    QStringLiteral("SELECT dbo.") + QString::fromLatin1(fn).arg(goods).arg(d.value(0).toLongLong());
                const double c = StandinTest::resultRows(e.exec(sql), u'|').value(0).toDouble();
                if (outside(c, 0.02 + 0.01 / least))
                    return sql + QStringLiteral(" answers %1").arg(c) + range;
            }
    }
    return QString();
}

} // namespace CostInvariants
