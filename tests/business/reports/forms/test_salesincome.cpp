// Sales income to the cent: what the gross-profit report (折后金额, by goods, customer, salesman and
// branch) and the net-profit statement (销售收入) show equals the bills' receivable before the odd
// change (YSYFJE+JEZK) summed, for bills posted as the forms post them: whole-order discounts with
// odd rates, odd-change discounts, returns, points exchanges, negative lines and reversals.
#include "demoshopsession.h"
#include "jyjlrbbunit.h"
#include "msgeditunit.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "reportseed.h"
#include "rights.h"
#include "testsupport.h"
#include "textfmt.h"
#include "xsmlbbunit.h"

#include "testmain.h"
#include <QDate>
#include <QHash>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

class TestSalesIncome : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    std::unique_ptr<FakeClock> clock;

    struct SaleLine {
        int goods = 11;
        double qty = 1, price = 0;
    };
    // A bill's own ledger entry: its income in cents, signed as the reports sign it.
    struct Booked {
        QString no;
        int date = 0;
        qint64 income = 0;
        bool sales = true; // read by the gross-profit report (points exchanges are not)
        QString partner, staff, branch;
    };
    QList<Booked> booked;
    int east = 0; // the third branch

    static QString partnerName(int Id)
    {
        return Id == 10 ? QStringLiteral("晨光超市") : Id == 11 ? QStringLiteral("张三") : QStringLiteral("李四");
    }
    static QString staffName(int Id) { return Id == 3 ? QStringLiteral("王小明") : QStringLiteral("李丽"); }
    QString branchName(int Id) const
    {
        return Id == 1      ? QStringLiteral("总店")
               : Id == 2    ? QStringLiteral("西城分店")
               : Id == east ? QStringLiteral("东城分店")
                            : QString();
    }
    static qint64 cents(const QString &Text) { return TextFmt::toCents(Text.toDouble()); }

    // Posts a bill the way the document forms reckon it: each line's amount in cents, the
    // receivable the discounted total in cents less the odd change (or Sent, as another client
    // may round). Prefix XS, TH or JF.
    Booked postBill(const QString &Prefix, int Date, int Branch, int Partner, int Staff, const QString &Rate,
                    qint64 Odd, const QList<SaleLine> &Lines, qint64 Sent = -1)
    {
        const bool ret = Prefix == QLatin1String("TH"), points = Prefix == QLatin1String("JF");
        QStringList recs;
        qint64 total = 0;
        for (const SaleLine &l : Lines) {
            const qint64 je = TextFmt::toCents(l.qty * l.price);
            total += je;
            recs << ReportSeed::rec({"ML_ID", QString::number(l.goods), "SL", QString::number(l.qty), "DJ",
                                     QString::number(l.price, 'f', 2), "JE", TextFmt::moneyText(je / 100.0)});
        }
        const qint64 due = Sent >= 0 ? Sent : TextFmt::toCents(double(total) / 100 * Rate.toDouble() / 100);
        // the server takes no odd-amount discount beyond what the bill comes to
        Odd = std::clamp<qint64>(Odd, 0, std::max<qint64>(0, due));
        const QString mc = ret      ? QStringLiteral("销售退货单")
                           : points ? QStringLiteral("积分兑换单")
                                    : QStringLiteral("销售单");
        const QString stem = Prefix + QString::number(Date);
        recs.prepend(ReportSeed::rec(
            {"DJID", stem, "MC", mc, "RQA", QString::number(Date), "CKA", QString::number(Branch), "CKB",
             QString::number(Branch), "RYA", partnerName(Partner), "RYAID", QString::number(Partner), "RYB",
             staffName(Staff), "RYBID", QString::number(Staff), "ZDR", "系统管理员", "ZDRID", "1", "JSZH", "1", "JE",
             TextFmt::moneyText(total / 100.0), "YSYFJE", TextFmt::moneyText((due - Odd) / 100.0),
             // a bill that gives money back hands it back as change
             "JEF", TextFmt::moneyText(std::min<qint64>(0, due - Odd) / 100.0), "ZDZK", Rate, "JEZK",
             TextFmt::moneyText(Odd / 100.0), "FX", ret ? "-1" : "1"}));
        Booked b;
        b.no = ReportSeed::post(79, ret ? 1 : -1, recs);
        b.date = Date;
        b.income = ret ? -due : due;
        b.sales = !points;
        b.partner = partnerName(Partner);
        b.staff = staffName(Staff);
        b.branch = branchName(Branch);
        return b;
    }

    // Random bills of a month on three branches, three customers and two salesmen.
    void postMonth(QRandomGenerator &Rng, int Year, int Month, int Bills)
    {
        static const QStringList rates{"100", "95", "88.8", "66.67", "99.99", "33.33", "12.5", "97.3", "85"};
        static const QList<double> quantities{1, 2, 3, 7, 0.5, 1.25, 12};
        static const int partners[] = {10, 11, 12};
        for (int i = 0; i < Bills; ++i) {
            const int kind = Rng.bounded(10);
            const QString prefix = kind < 6   ? QStringLiteral("XS")
                                   : kind < 9 ? QStringLiteral("TH")
                                              : QStringLiteral("JF");
            const bool points = prefix == QLatin1String("JF");
            QList<SaleLine> lines;
            const int n = 1 + Rng.bounded(5);
            for (int k = 0; k < n; ++k) {
                SaleLine l;
                l.goods = 10 + Rng.bounded(6);
                l.qty = quantities[Rng.bounded(quantities.size())];
                l.price = Rng.bounded(1, 100000) / 100.0;
                // now and then a line that gives money back, as a coupon line does
                if (!points && k > 0 && Rng.bounded(8) == 0)
                    l.price = -l.price / 4;
                lines << l;
            }
            const QString rate = points ? QStringLiteral("100") : rates[Rng.bounded(rates.size())];
            const qint64 odd = points || Rng.bounded(3) == 0 ? 0 : Rng.bounded(100);
            const int date = Year * 10000 + Month * 100 + 1 + Rng.bounded(28);
            const int branches[] = {1, 2, east};
            const Booked b = postBill(prefix, date, branches[Rng.bounded(3)], partners[Rng.bounded(3)],
                                      3 + Rng.bounded(2), rate, odd, lines);
            QVERIFY2(b.no.startsWith(prefix), qPrintable(b.no));
            booked << b;
            // a few are reversed: they count nowhere
            if (Rng.bounded(15) == 0) {
                ReportSeed::reverse(*s, b.no);
                booked.removeLast();
            }
        }
    }

    static void setPeriod(ReportFormBase &F, int From, int To)
    {
        F.MsgComboBox1->setCurrentIndex(3);
        F.QorDatePicker1->setDate(QDate::fromString(QString::number(From), QStringLiteral("yyyyMMdd")));
        F.QorDatePicker2->setDate(QDate::fromString(QString::number(To), QStringLiteral("yyyyMMdd")));
    }

    // The bills' income of a period, by the key Of picks (the whole period under "").
    QHash<QString, qint64> ledger(int From, int To, bool SalesOnly, const std::function<QString(const Booked &)> &Of)
    {
        QHash<QString, qint64> sums;
        for (const Booked &b : std::as_const(booked))
            if (b.date >= From && b.date <= To && (b.sales || !SalesOnly))
                sums[Of ? Of(b) : QString()] += b.income;
        return sums;
    }

    // Both reports against the bills over one period, in every grouping the gross-profit report has.
    void checkPeriod(int From, int To)
    {
        const QString period = QStringLiteral("%1-%2").arg(From).arg(To);
        // the bills as stored agree with the ledger kept here
        const QString stored =
            s->shopRows(QStringLiteral("SELECT SUM(FX*(YSYFJE+JEZK)) FROM DANJU WHERE Enabled=1 AND LEFT(DJID,2) IN "
                                       "('XS','TH','JF') AND RQA BETWEEN %1 AND %2")
                            .arg(From)
                            .arg(To))
                .value(0);
        QCOMPARE(cents(stored), ledger(From, To, false, {}).value(QString()));

        TJYJLRBBForm net;
        net.show();
        setPeriod(net, From, To);
        net.bsSkinSpeedButton1->click();
        qint64 shown = -1;
        for (int r = 1; r <= net.QorExGrid1->LineCount; ++r)
            if (net.QorExGrid1->GetCell("LB", r) == QStringLiteral("销售收入"))
                shown = cents(net.QorExGrid1->GetCell("JE", r));
        QVERIFY2(shown == ledger(From, To, false, {}).value(QString()),
                 qPrintable(QStringLiteral("%1 销售收入 %2, bills %3")
                                .arg(period)
                                .arg(shown)
                                .arg(ledger(From, To, false, {}).value(QString()))));

        TXSMLBBForm gross;
        gross.show();
        setPeriod(gross, From, To);
        gross.TileClicked(0);
        gross.bsSkinSpeedButton1->click();
        // by goods: every row in cents, and the rows add up to the bills
        qint64 goods = 0;
        for (int r = 1; r <= gross.QorExGrid1->LineCount; ++r)
            goods += cents(gross.QorExGrid1->GetCell("JE", r));
        const qint64 sales = ledger(From, To, true, {}).value(QString());
        QVERIFY2(goods == sales,
                 qPrintable(QStringLiteral("%1 by goods %2, bills %3").arg(period).arg(goods).arg(sales)));
        QCOMPARE(cents(gross.QorExGrid1->GetSumText("JE")), sales);

        const std::function<QString(const Booked &)> keys[] = {[](const Booked &b) { return b.partner; },
                                                               [](const Booked &b) { return b.staff; },
                                                               [](const Booked &b) { return b.branch; }};
        const int tiles[] = {1, 2, 4};
        for (int t = 0; t < 3; ++t) {
            gross.TileClicked(tiles[t]);
            gross.bsSkinSpeedButton1->click();
            QHash<QString, qint64> got;
            for (int r = 1; r <= gross.QorExGrid2->LineCount; ++r)
                got[gross.QorExGrid2->GetCell("MC", r)] = cents(gross.QorExGrid2->GetCell("ZHJE", r));
            QHash<QString, qint64> want = ledger(From, To, true, keys[t]);
            QVERIFY2(got == want, qPrintable(QStringLiteral("%1 tile %2: %3 rows, %4 in the bills")
                                                 .arg(period)
                                                 .arg(tiles[t])
                                                 .arg(got.size())
                                                 .arg(want.size())));
        }
    }

private slots:
    void initTestCase()
    {
        clock = std::make_unique<FakeClock>();
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        RightsKind = "2";
        const QStringList added = s->shopRows(
            "INSERT INTO ML_CK(PID,IsMJ,JGBM,MC,PY,Stop) VALUES(0,1,'03','东城分店','DCFD',0);SELECT @@IDENTITY");
        east = added.value(0).toInt();
        QVERIFY2(east > 2, qPrintable(added.join('|')));
        ReportSeed::loadAccounts(*s);
    }

    void cleanupTestCase()
    {
        s.reset();
        clock.reset();
    }

    // Two sales of 0.10 at 95% owe 0.10 each; a return of one gives 0.10 back; three lines of
    // 10.00 at 33.33% owe 10.00, one line carrying the cent; a coupon line takes its share off; a
    // client that rounds each line asks 0.30 for three lines of 0.10 at 95%: the bill says 0.30.
    void fixedBills()
    {
        booked.clear();
        const QList<SaleLine> dime{{11, 1, 0.10}};
        booked << postBill("XS", 20270601, 1, 10, 3, "95", 0, dime) << postBill("XS", 20270602, 2, 10, 3, "95", 0, dime)
               << postBill("TH", 20270603, 1, 10, 3, "95", 0, dime);
        booked << postBill("XS", 20270604, 1, 11, 4, "33.33", 0, {{12, 1, 10}, {13, 1, 10}, {14, 1, 10}});
        booked << postBill("XS", 20270605, 2, 11, 4, "90", 30, {{12, 1, 100}, {15, 1, -30}});
        booked << postBill("XS", 20270606, east, 12, 3, "95", 0, {dime[0], dime[0], dime[0]}, 30);
        for (const Booked &b : std::as_const(booked))
            QVERIFY2(b.no.size() == 15, qPrintable(b.no));
        QCOMPARE(booked.value(3).income, 1000);
        QCOMPARE(booked.value(4).income, 6300);
        checkPeriod(20270601, 20270630);
        checkPeriod(20270601, 20270602);
        if (QTest::currentTestFailed())
            return;
        // each line's share is whole cents: the rounding's cent on one line, the coupon's share negative
        QList<qint64> shares;
        for (const QString &v :
             s->shopRows(QStringLiteral("SELECT -FX*JE*ZDZK FROM ZC_SF WHERE DJID IN ('%1','%2') ORDER BY ID")
                             .arg(booked[3].no, booked[4].no))) {
            QVERIFY2(std::abs(v.toDouble() * 100 - cents(v)) < 1e-6, qPrintable(v));
            shares << cents(v);
        }
        QCOMPARE(shares, QList<qint64>({334, 333, 333, 9000, -2700}));
    }

    // Random bills over three months of a year of their own: the reports tie to the bills for a
    // month, for parts of months and for the quarter. A run's seeds: three fixed, one fresh (named
    // when it fails; QUELBO_TEST_SEED replays it).
    void randomBills_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<quint32>("seed");
        QTest::newRow("fixed 1") << 2027 << 1u;
        QTest::newRow("fixed 2") << 2028 << 2u;
        QTest::newRow("fixed 3") << 2029 << 3u;
        QTest::newRow("fresh") << 2030
                               << (qEnvironmentVariableIsSet("QUELBO_TEST_SEED")
                                       ? quint32(qEnvironmentVariable("QUELBO_TEST_SEED").toUInt())
                                       : QRandomGenerator::global()->generate());
    }

    void randomBills()
    {
        QFETCH(int, year);
        QFETCH(quint32, seed);
        QRandomGenerator rng(seed);
        booked.clear();
        for (int month = 1; month <= 3; ++month)
            postMonth(rng, year, month, 100);
        const int y = year * 10000;
        for (const auto &[from, to] : QList<std::pair<int, int>>{
                 {y + 101, y + 131}, {y + 201, y + 210}, {y + 211, y + 331}, {y + 101, y + 331}}) {
            if (QTest::currentTestFailed())
                break;
            checkPeriod(from, to);
        }
        if (QTest::currentTestFailed())
            qWarning("seed %u", seed);
    }
};

QUELBO_TEST_MAIN(TestSalesIncome)
#include "test_salesincome.moc"
