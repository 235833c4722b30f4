#pragma once
// What every stored stock cost must hold, whatever documents came before it: each unit cost lies
// within the lowest and the highest own cost at which the goods came into the shop (purchases,
// overflows, opening stock, assemblies; the card's purchase price where none was ever bought), and a branch
// holding nothing holds no value, one holding some a value of the same sign. Checked on every row
// of the randomized tests, beside their agreement with a whole settle.
#include "standintestutil.h"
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
        // the least a branch held or owed: an average rounds on it
        double least = 1;
        for (const QVariantList &v :
             rows(QStringLiteral(
                      "SELECT ID,DJID,SL,CKJ,LunXu,LJJE,JCJJ FROM ZC_SF WHERE ML_ID=?1 AND Enabled=1 AND FX IN "
                      "(1,-1) ORDER BY COALESCE(RQF,RQ),COALESCE(IDF,ID),ID"),
                  {goods})) {
            const QString row = QStringLiteral("row %1 (%2)").arg(v.value(0).toLongLong()).arg(v.value(1).toString());
            const double sl = std::abs(v.value(2).toDouble()), q = v.value(4).toDouble(), held = v.value(5).toDouble();
            // values are cents: a row's unit cost rounds on its quantity, an average on what is held
            if (sl > 1e-9 && outside(v.value(3).toDouble(), 0.02 + 0.005 / sl))
                return row + QStringLiteral(" costs %1").arg(v.value(3).toDouble()) + range;
            if (std::abs(q) > 1e-9 && !v.value(6).isNull() && outside(v.value(6).toDouble(), 0.02 + 0.01 / std::abs(q)))
                return row + QStringLiteral(" leaves an average of %1").arg(v.value(6).toDouble()) + range;
            const bool none = std::abs(q) <= 1e-9;
            if (!none)
                least = std::min(least, std::abs(q));
            if ((none && std::abs(held) >= 0.005) || (!none && (held * q < 0 || (*low > 0 && held == 0))))
                return row + QStringLiteral(" leaves %1 units worth %2").arg(q).arg(held);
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
