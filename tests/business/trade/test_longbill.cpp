// Documents longer than the lines a grid starts with, typed by hand at a person's pace through the
// scanner detector: each line goes where the clerk typed it, a new line is there below the last,
// and the save stores every line.
#include "clock.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "dialogs.h"
#include "docframe.h"
#include "gbktextguard.h"
#include "httpcomm.h"
#include "pickers.h"
#include "popupplace.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "rights.h"
#include "testsupport.h"
#include "textfmt.h"
#include "tmscanmsg.h"
#include "tradeedits.h"
#include "tradetestutil.h"
#include "xsddunit.h"

#include "testmain.h"
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>

using namespace PubVar;

namespace {
// The purchase header the long bills are typed under: 深圳数码批发 by 王小明.
template <class Form> void takeSupplierAndClerk(Form &F)
{
    TradeEdits::TakeItem(F.QorLabeledWLDW, QStringLiteral("深圳数码批发"), 20);
    TradeEdits::TakeItem(F.QorLabeledYWY, QStringLiteral("王小明"), 3);
}

// A 进货单 shown and active, its header taken; the whole screen when Screen is given.
bool openBill(TJHDForm &F, const QRect &Screen = {})
{
    F.SetupLineColumns();
    if (Screen.isNull())
        F.resize(1280, 760);
    else
        F.setGeometry(Screen);
    F.show();
    F.activateWindow();
    if (!QTest::qWaitForWindowActive(&F))
        return false;
    F.AttrKind = 0;
    takeSupplierAndClerk(F);
    return true;
}

// The shop server behind a pass-through on loopback that holds each answer until it is let go: a
// slow server, the client's request waiting for it meanwhile.
class SlowAnswers : public QObject
{
public:
    SlowAnswers()
    {
        m_listener.listen(QHostAddress::LocalHost, 0);
        connect(&m_listener, &QTcpServer::newConnection, this, &SlowAnswers::take);
        ShopBaseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(m_listener.serverPort());
        ShopServerPort = m_listener.serverPort();
    }
    ~SlowAnswers() override
    {
        // A socket still connected when the listener deletes it says it disconnected from inside
        // its own destructor, no longer a QTcpSocket: its pipe's handlers must not hear that.
        for (const auto &p : m_pipes) {
            for (QTcpSocket *s : {p->Up.data(), p->Down.data()})
                if (s)
                    s->disconnect();
            delete p->Down;
        }
        ShopBaseUrl = m_url;
        ShopServerPort = m_port;
    }
    SlowAnswers(const SlowAnswers &) = delete;
    SlowAnswers &operator=(const SlowAnswers &) = delete;
    bool Holding() const
    {
        return std::any_of(m_pipes.cbegin(), m_pipes.cend(), [](const auto &p) { return !p->Held.isEmpty(); });
    }
    // The answers held so far go on, and the rest of each passes until its connection's next request.
    void LetGo()
    {
        for (const auto &p : m_pipes) {
            if (p->Held.isEmpty() || !p->Down)
                continue;
            p->Down->write(p->Held);
            p->Held.clear();
            p->Answered = true;
            if (p->UpClosed)
                p->Down->disconnectFromHost();
        }
    }

private:
    struct Pipe {
        QPointer<QTcpSocket> Down, Up;
        QByteArray Held;
        bool Answered = false;
        bool UpClosed = false;
    };
    void take()
    {
        while (QTcpSocket *down = m_listener.nextPendingConnection()) {
            auto p = std::make_shared<Pipe>();
            p->Down = down;
            p->Up = new QTcpSocket(down);
            p->Up->connectToHost(QHostAddress::LocalHost, quint16(QUrl(m_url).port()));
            connect(down, &QTcpSocket::readyRead, down, [p] {
                p->Answered = false;
                p->Up->write(p->Down->readAll());
            });
            connect(p->Up, &QTcpSocket::readyRead, down, [p] {
                const QByteArray bytes = p->Up->readAll();
                if (p->Answered)
                    p->Down->write(bytes);
                else
                    p->Held += bytes;
            });
            connect(p->Up, &QTcpSocket::disconnected, down, [p] {
                p->UpClosed = true;
                if (p->Held.isEmpty())
                    p->Down->disconnectFromHost();
            });
            connect(down, &QTcpSocket::disconnected, down, [p] { p->Up->disconnectFromHost(); });
            connect(down, &QTcpSocket::disconnected, down, &QObject::deleteLater);
            m_pipes.push_back(p);
        }
    }
    QTcpServer m_listener;
    std::vector<std::shared_ptr<Pipe>> m_pipes;
    const QString m_url = ShopBaseUrl;
    const int m_port = ShopServerPort;
};

// A clerk who types on at a steady pace, Gaps apart on the test clock, whatever the program is
// doing: while each answer of the slow server is on its way, the next of PerWait keys go in.
class SteadyClerk : public QObject
{
public:
    SteadyClerk(SlowAnswers &Server, QList<int> Gaps, QList<int> PerWait)
        : m_server(Server), m_gaps(std::move(Gaps)), m_perWait(std::move(PerWait))
    {
        connect(&m_watch, &QTimer::timeout, this, [this] {
            if (!m_server.Holding())
                return;
            if (HttpWaitDepth() > 0)
                for (int n = m_perWait[m_waits++ % m_perWait.size()]; n > 0 && m_next < m_keys.size(); --n) {
                    typeOne();
                    ++TypedWhileWaiting;
                }
            m_server.LetGo();
        });
        m_watch.start(0);
    }
    // '\t' is Tab, '\r' Enter, '<' Left
    void type(const QString &Keys)
    {
        m_keys = Keys;
        m_next = 0;
        while (m_next < m_keys.size()) {
            typeOne();
            QCoreApplication::processEvents();
        }
    }
    int TypedWhileWaiting = 0;

private:
    void typeOne()
    {
        Clock::advance(m_gaps[m_typed++ % m_gaps.size()]);
        const QChar c = m_keys.at(m_next++);
        if (c == u'\t')
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        else if (c == u'\r')
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else if (c == u'<')
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        else
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    SlowAnswers &m_server;
    const QList<int> m_gaps, m_perWait;
    int m_waits = 0;
    QTimer m_watch;
    QString m_keys;
    qsizetype m_next = 0;
    int m_typed = 0;
};
} // namespace

class TestLongBill : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;

    QStringList rows(const QString &sql) { return s->shopRows(sql); }
    // The bill's stored lines in order, each its code and its price as the clerk typed it.
    QStringList storedLines(const QString &Table, const QString &No)
    {
        QStringList lines;
        for (const QString &row :
             rows(QStringLiteral("SELECT ZC_ID,DJ FROM %1 WHERE DJID='%2' ORDER BY ID").arg(Table, No))) {
            const QStringList fields = row.split(QLatin1Char('\t'));
            lines << fields.value(0) + QLatin1Char(' ') + TextFmt::moneyText(fields.value(1).toDouble());
        }
        return lines;
    }

private slots:
    void initTestCase()
    {
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        useTypingSettings();
    }

    void cleanupTestCase() { s.reset(); }

    // 60 lines typed as a clerk types them: the code, Tab, the price, then Enter through the line
    // to the next one. Past the 49 lines the grid starts with, each line still opens below the
    // last; every line reaches the server and the grid shows them all in order.
    void sixtyLinesTypedByHand_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("table");
        QTest::newRow("进货单") << "JH"
                                << "ZC_SF";
        QTest::newRow("采购订单") << "DH"
                                  << "ZC_DH";
    }
    void sixtyLinesTypedByHand()
    {
        QFETCH(QString, form);
        QFETCH(QString, table);
        constexpr int kLines = 60;
        // the pause of a clerk who looks where the cursor went: longer than a key's
        constexpr int kLook = 300;
        DialogScript dialogs;
        dialogs.always(QStringLiteral("本单有欠款"), Dialogs::IdOk);
        dialogs.always(QStringLiteral("货品的单价有为零的情况"), Dialogs::IdOk);
        QStringList tips;
        SetTipObserver([&tips](const QString &text, const QString &) { tips << text; });
        auto unhookTips = qScopeGuard([] { SetTipObserver({}); });
        FakeClock clock(Clock::now());
        FormScanner scan;

        std::unique_ptr<QWidget> owner;
        TQorExGrid *g = nullptr;
        QLineEdit *total = nullptr;
        QPushButton *save = nullptr;
        QLabel *number = nullptr;
        std::function<void()> header;
        const auto take = [&](auto f) {
            f->AttrKind = 0;
            g = f->QorExGrid1;
            save = f->SpeedButtonPOST;
            number = f->LabelDJH;
            total = f->QorLabeledYSJE;
            header = [x = f.get()] { takeSupplierAndClerk(*x); };
            owner = std::move(f);
        };
        if (form == QLatin1String("DH")) {
            take(std::make_unique<TJHDDForm>());
        } else {
            auto f = std::make_unique<TJHDForm>();
            f->SetupLineColumns();
            take(std::move(f));
        }
        owner->resize(1280, 760);
        owner->show();
        owner->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(owner.get()));
        header();
        QCOMPARE(g->RowCount(), 50); // 49 lines to start with

        const QStringList codes{QStringLiteral("6901234567890"), QStringLiteral("6901234567891"),
                                QStringLiteral("6902000000011"), QStringLiteral("6902000000028"),
                                QStringLiteral("6903000000017"), QStringLiteral("6903000000024")};
        const auto lineCode = [&codes](int Line) { return codes[(Line - 1) % codes.size()]; };
        // a price per line that tells the lines apart: 1.01, 1.02, …
        const auto linePrice = [](int Line) { return QString::number(1 + Line / 100.0, 'f', 2); };
        clickGridCell(g, QStringLiteral("ZC_ID"), 1);
        if (QTest::currentTestFailed())
            return;
        for (int line = 1; line <= kLines; ++line) {
            QCOMPARE(g->Row(), line);
            QCOMPARE(g->ColIndexAt(g->Col()), 1); // the code cell, where the clerk types
            // in sight: what is typed goes into the cell the clerk sees
            QVERIFY2(g->viewport()->rect().contains(g->CellRect(g->Col(), g->Row())),
                     qPrintable(QString::number(line)));
            typeKeysAt(lineCode(line), kPersonKeyGap);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // the look-up of the typed code answers while the clerk reaches for the price
            for (int i = 0; i < 3; ++i) {
                Clock::advance(kPersonKeyGap);
                QCoreApplication::processEvents();
            }
            QCOMPARE(g->GetCell(QStringLiteral("ZC_ID"), line), lineCode(line));
            QVERIFY2(g->GetCellInt(QStringLiteral("ML_ID"), line) != 0, qPrintable(QString::number(line)));
            QCOMPARE(g->ColByIndex(g->ColIndexAt(g->Col()))->ColName, QStringLiteral("YDJ"));
            typeKeysAt(linePrice(line), kPersonKeyGap);
            // Enter through the rest of the line to the next one, a look at the screen after each
            for (int i = 0; i < 12 && g->Row() == line; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                Clock::advance(kLook);
                QCoreApplication::processEvents();
            }
            QVERIFY2(
                g->Row() == line + 1,
                qPrintable(QStringLiteral("line %1: still on %2, %3 rows").arg(line).arg(g->Row()).arg(g->RowCount())));
        }
        // the lines as typed, each in its own line, and a blank one below them
        for (int line = 1; line <= kLines; ++line) {
            QCOMPARE(g->GetCell(QStringLiteral("ZC_ID"), line), lineCode(line));
            QCOMPARE(g->GetCell(QStringLiteral("SMEMO"), line), QString());
            QCOMPARE(TextFmt::moneyText(g->GetCellFloat(QStringLiteral("DJ"), line)), linePrice(line));
        }
        double sum = 0;
        for (int line = 1; line <= kLines; ++line)
            sum += linePrice(line).toDouble();
        QCOMPARE(total->text(), TextFmt::moneyText(sum));
        QVERIFY(g->IsRowBlank(kLines + 1));
        QCOMPARE(g->RowCount(), kLines + 2);
        // Down on the blank line opens no further one
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(g->RowCount(), kLines + 2);

        Clock::advance(500);
        QCoreApplication::processEvents();
        QTest::mouseClick(save, Qt::LeftButton);
        Clock::advance(500);
        QCoreApplication::processEvents();
        QVERIFY2(number->text().startsWith(QStringLiteral("单据编号:")),
                 qPrintable(tips.join('|') + " / " + dialogs.seen().join('|')));
        QStringList typed;
        for (int line = 1; line <= kLines; ++line)
            typed << lineCode(line) + QLatin1Char(' ') + linePrice(line);
        QCOMPARE(storedLines(table, number->text().mid(5)), typed);
        QCOMPARE(scan.Scanner.bufferedCount(), 0);
    }

    // Codes typed key by key while the server is slow to answer each look-up: a key typed while a
    // given-back key's type-ahead waits, or while the code's look-up after Tab waits, comes in the
    // order typed, and the price after the code lands in the price.
    void codesKeptInOrderWhileLookUpsWait_data()
    {
        QTest::addColumn<bool>("look"); // the clerk looks at the code before Tab
        QTest::newRow("code, Tab and price in one go") << false;
        QTest::newRow("a look at the code before Tab") << true;
    }
    void codesKeptInOrderWhileLookUpsWait()
    {
        QFETCH(bool, look);
        DialogScript dialogs;
        dialogs.always(QStringLiteral("本单有欠款"), Dialogs::IdOk);
        FakeClock clock(Clock::now());
        FormScanner scan;
        TJHDForm f;
        QVERIFY(openBill(f));
        TQorExGrid *g = f.QorExGrid1;
        const QList<std::pair<QString, QString>> goods{{QStringLiteral("6901234567891"), QStringLiteral("蓝牙耳机")},
                                                       {QStringLiteral("6903000000024"), QStringLiteral("矿泉水")},
                                                       {QStringLiteral("6902000000011"), QStringLiteral("纯棉T恤")},
                                                       {QStringLiteral("6901234567890"), QStringLiteral("华为手机P60")},
                                                       {QStringLiteral("6903000000017"), QStringLiteral("婴儿奶粉")},
                                                       {QStringLiteral("6902000000028"), QStringLiteral("运动鞋")}};
        constexpr int kLines = 8;
        const auto lineCode = [&goods](int Line) { return goods[(Line - 1) % goods.size()].first; };
        const auto lineName = [&goods](int Line) { return goods[(Line - 1) % goods.size()].second; };
        const auto linePrice = [](int Line) { return QString::number(2 + Line / 100.0, 'f', 2); };
        const auto settle = [] {
            for (int i = 0; i < 4; ++i) {
                Clock::advance(kPersonKeyGap);
                QCoreApplication::processEvents();
            }
        };
        {
            SlowAnswers slow;
            SteadyClerk clerk(slow, {80, 120, 95, 110, 100, 85}, {1, 2, 1, 3});
            clickGridCell(g, QStringLiteral("ZC_ID"), 1);
            if (QTest::currentTestFailed())
                return;
            for (int line = 1; line <= kLines; ++line) {
                QCOMPARE(g->Row(), line);
                QCOMPARE(g->ColIndexAt(g->Col()), 1);
                if (look) {
                    clerk.type(lineCode(line));
                    settle();
                    clerk.type(QLatin1Char('\t') + linePrice(line));
                } else {
                    clerk.type(lineCode(line) + QLatin1Char('\t') + linePrice(line));
                }
                settle();
                const QString at = QStringLiteral("line %1").arg(line);
                QVERIFY2(g->GetCell(QStringLiteral("ZC_ID"), line) == lineCode(line),
                         qPrintable(at + ": " + g->GetCell(QStringLiteral("ZC_ID"), line)));
                QVERIFY2(g->GetCellInt(QStringLiteral("ML_ID"), line) != 0, qPrintable(at));
                // the keys after the code: the name as looked up, the price in the price
                QCOMPARE(g->GetCell(QStringLiteral("ZC_MC"), line), lineName(line));
                QCOMPARE(g->GetCell(QStringLiteral("SL"), line), QStringLiteral("1"));
                QCOMPARE(g->GetCell(QStringLiteral("YDJ"), line), linePrice(line));
                QCOMPARE(g->ColByIndex(g->ColIndexAt(g->Col()))->ColName, QStringLiteral("YDJ"));
                for (int i = 0; i < 12 && g->Row() == line; ++i) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                    settle();
                }
                QVERIFY2(g->Row() == line + 1, qPrintable(at));
            }
            // the scenario ran: keys went in while answers were on their way
            QVERIFY(clerk.TypedWhileWaiting >= kLines * 4);
        }
        for (int line = 1; line <= kLines; ++line) {
            QCOMPARE(g->GetCell(QStringLiteral("ZC_ID"), line), lineCode(line));
            QCOMPARE(g->GetCell(QStringLiteral("ZC_MC"), line), lineName(line));
            QCOMPARE(g->GetCell(QStringLiteral("SMEMO"), line), QString());
            QCOMPARE(TextFmt::moneyText(g->GetCellFloat(QStringLiteral("DJ"), line)), linePrice(line));
        }
        QVERIFY(g->IsRowBlank(kLines + 1));

        QTest::mouseClick(f.SpeedButtonPOST, Qt::LeftButton);
        settle();
        QVERIFY2(f.LabelDJH->text().startsWith(QStringLiteral("单据编号:")), qPrintable(dialogs.seen().join('|')));
        QStringList typed;
        for (int line = 1; line <= kLines; ++line)
            typed << lineCode(line) + QLatin1Char(' ') + linePrice(line);
        QCOMPARE(storedLines(QStringLiteral("ZC_SF"), f.LabelDJH->text().mid(5)), typed);
        QCOMPARE(scan.Scanner.bufferedCount(), 0);
    }

    // Codes scanned while the server is slow to answer each look-up, the clerk typing on behind each
    // scan's Enter, Gap ms after it (Left to the quantity, the quantity, Tab, the price), some of
    // the keys while the code's look-up waits: each key lands where it would typed a while later.
    void scannedWhileLookUpsWait_data()
    {
        QTest::addColumn<int>("gap");
        for (int gap : {0, 20, 50, 100, 200})
            QTest::addRow("%d ms", gap) << gap;
    }
    void scannedWhileLookUpsWait()
    {
        QFETCH(int, gap);
        DialogScript dialogs;
        dialogs.always(QStringLiteral("本单有欠款"), Dialogs::IdOk);
        FakeClock clock(Clock::now());
        FormScanner scan;
        TJHDForm f;
        QVERIFY(openBill(f));
        TQorExGrid *g = f.QorExGrid1;
        const QStringList codes{QStringLiteral("6901234567891"), QStringLiteral("6903000000024"),
                                QStringLiteral("6902000000011"), QStringLiteral("6901234567890")};
        constexpr int kLines = 8;
        const auto lineCode = [&codes](int Line) { return codes[(Line - 1) % codes.size()]; };
        const auto lineQty = [](int Line) { return QString::number(1 + Line); };
        const auto linePrice = [](int Line) { return QString::number(4 + Line / 100.0, 'f', 2); };
        const auto settle = [] {
            for (int i = 0; i < 4; ++i) {
                Clock::advance(kPersonKeyGap);
                QCoreApplication::processEvents();
            }
        };
        int typedWhileWaiting = 0;
        {
            SlowAnswers slow;
            clickGridCell(g, QStringLiteral("ZC_ID"), 1);
            if (QTest::currentTestFailed())
                return;
            settle();
            for (int line = 1; line <= kLines; ++line) {
                const QString after = QLatin1Char('<') + lineQty(line) + QLatin1Char('\t') + linePrice(line);
                // the scanner's keys 8 ms apart, then the clerk's, the first Gap after the Enter
                QList<int> gaps(lineCode(line).size() + 1, 8);
                gaps << gap;
                gaps << QList<int>(after.size() - 1, std::max(gap, 1));
                SteadyClerk clerk(slow, gaps, {1, 2, 3});
                clerk.type(lineCode(line) + QLatin1Char('\r') + after);
                settle();
                typedWhileWaiting += clerk.TypedWhileWaiting;
                const QString at = QStringLiteral("line %1: ").arg(line);
                QVERIFY2(g->GetCell(QStringLiteral("ZC_ID"), line) == lineCode(line),
                         qPrintable(at + g->GetCell(QStringLiteral("ZC_ID"), line)));
                QVERIFY2(g->GetCell(QStringLiteral("SL"), line) == lineQty(line),
                         qPrintable(at + g->GetCell(QStringLiteral("SL"), line)));
                QVERIFY2(g->GetCell(QStringLiteral("YDJ"), line) == linePrice(line),
                         qPrintable(at + g->GetCell(QStringLiteral("YDJ"), line)));
            }
        }
        // the scenario ran: keys went in while look-ups waited
        QVERIFY(typedWhileWaiting >= kLines);
        QTest::mouseClick(f.SpeedButtonPOST, Qt::LeftButton);
        settle();
        QVERIFY2(f.LabelDJH->text().startsWith(QStringLiteral("单据编号:")), qPrintable(dialogs.seen().join('|')));
        QStringList typed, stored;
        for (int line = 1; line <= kLines; ++line)
            typed << lineCode(line) + QLatin1Char(' ') + lineQty(line) + QLatin1Char(' ') + linePrice(line);
        for (const QString &row : rows(QStringLiteral("SELECT ZC_ID,SL,DJ FROM ZC_SF WHERE DJID='%1' ORDER BY ID")
                                           .arg(f.LabelDJH->text().mid(5)))) {
            const QStringList fields = row.split(QLatin1Char('\t'));
            stored << fields.value(0) + QLatin1Char(' ') + QString::number(fields.value(1).toDouble()) +
                          QLatin1Char(' ') + TextFmt::moneyText(fields.value(2).toDouble());
        }
        QCOMPARE(stored, typed);
        QVERIFY(!scan.Scanner.hasHeldKeys());
    }

    // A bill whose summary came past the field with a character GBK cannot hold: nothing is sent,
    // and the clerk is told why once, not again by the bill's own failure message.
    void billWithUnheldTextToldOnce()
    {
        DialogScript dialogs;
        dialogs.always(QStringLiteral("本单有欠款"), Dialogs::IdOk);
        dialogs.always(QStringLiteral("货品的单价有为零的情况"), Dialogs::IdOk);
        dialogs.always(QStringLiteral("数据"), Dialogs::IdOk);
        FakeClock clock(Clock::now());
        TGbkTextGuard guard(nullptr);
        TJHDForm f;
        QVERIFY(openBill(f));
        const QString before = rows(QStringLiteral("SELECT COUNT(*) FROM DANJU")).value(0);
        f.QorExGrid1->FocusCell(f.QorExGrid1->IndexOfColName(QStringLiteral("ZC_ID")), 1);
        f.AddGoodsLine(earphones());
        f.LabeledZY->setText(QStringLiteral("到货\U0001F600"));
        QTest::mouseClick(f.SpeedButtonPOST, Qt::LeftButton);
        const QStringList told = dialogs.seen().filter(QStringLiteral("数据"));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().endsWith(TGbkTextGuard::UnsentText.arg(QStringLiteral("\U0001F600"))),
                 qPrintable(dialogs.seen().join(u'/')));
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM DANJU")).value(0), before);
        QVERIFY(!f.LabelDJH->text().startsWith(QStringLiteral("单据编号:")));
    }

    // Past the 49 lines the grid starts with, a line comes the other ways too: picked from the
    // goods picker, its code pasted, its barcode scanned. Each lands in the line below the last,
    // and the bill stores them all.
    void linesPastTheStartPickedPastedScanned()
    {
        DialogScript dialogs;
        dialogs.always(QStringLiteral("本单有欠款"), Dialogs::IdOk);
        dialogs.always(QStringLiteral("货品的单价有为零的情况"), Dialogs::IdOk);
        FakeClock clock(Clock::now());
        FormScanner scan;
        TJHDForm f;
        QVERIFY(openBill(f));
        TQorExGrid *g = f.QorExGrid1;
        const auto settle = [] {
            for (int i = 0; i < 4; ++i) {
                Clock::advance(kPersonKeyGap);
                QCoreApplication::processEvents();
            }
        };
        // the picker hands each item over into the line the clerk is on, who then goes down
        for (int line = 1; line <= 49; ++line) {
            g->FocusCell(g->IndexOfColName(QStringLiteral("ZC_ID")), line);
            f.AddGoodsLine(earphones());
            QCOMPARE(g->Row(), line);
        }
        QCOMPARE(g->RowCount(), 51); // the blank line below line 49
        // line 50: a code pasted into its code cell, then Tab
        clickGridCell(g, QStringLiteral("ZC_ID"), 50);
        QGuiApplication::clipboard()->setText(QStringLiteral("6903000000024"));
        QTest::keySequence(QApplication::focusWidget(), QKeySequence::Paste);
        Clock::advance(kPersonKeyGap);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
        QCOMPARE(g->GetCell(QStringLiteral("ZC_MC"), 50), QStringLiteral("矿泉水"));
        // line 51: a barcode scanned while the clerk is anywhere in the lines
        typeKeysAt(QStringLiteral("6902000000028\r"), 8);
        settle();
        QCOMPARE(g->GetCell(QStringLiteral("ZC_MC"), 51), QStringLiteral("运动鞋"));
        // line 52: picked again, from the line the clerk went down to
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        settle();
        QCOMPARE(g->Row(), 52);
        f.AddGoodsLine(earphones());
        QCOMPARE(g->GetCell(QStringLiteral("ZC_MC"), 52), QStringLiteral("蓝牙耳机"));
        QVERIFY(g->IsRowBlank(53));
        QCOMPARE(g->RowCount(), 54);

        settle();
        QTest::mouseClick(f.SpeedButtonPOST, Qt::LeftButton);
        settle();
        QVERIFY2(f.LabelDJH->text().startsWith(QStringLiteral("单据编号:")), qPrintable(dialogs.seen().join('|')));
        const QString no = f.LabelDJH->text().mid(5);
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE DJID='%1'").arg(no)).value(0),
                 QStringLiteral("52"));
        QCOMPARE(rows(QStringLiteral("SELECT ZC_ID FROM ZC_SF WHERE DJID='%1' ORDER BY ID").arg(no)).mid(49),
                 QStringList({QStringLiteral("6903000000024"), QStringLiteral("6902000000028"),
                              QStringLiteral("6901234567891")}));
        QCOMPARE(scan.Scanner.bufferedCount(), 0);
    }

    // The goods picker opened from a line near the foot of a long bill on a small screen (F2 in
    // the line's name cell, as a clerk opens it): it stays whole on the screen, above the line
    // where there is no room below it, and every row of its list can be chosen.
    void goodsPickerFromALowLineStaysOnTheScreen()
    {
        DialogScript dialogs;
        FakeClock clock(Clock::now());
        TJHDForm f;
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(openBill(f, screen));
        TQorExGrid *g = f.QorExGrid1;
        for (int line = 1; line <= 53; ++line) {
            g->FocusCell(g->IndexOfColName(QStringLiteral("ZC_ID")), line);
            f.AddGoodsLine(earphones());
        }
        clickGridCell(g, QStringLiteral("ZC_MC"), 54);
        QCOMPARE(g->Row(), 54);
        const QRect cell = PopupPlace::globalRect(g->viewport(), g->CellRect(g->Col(), 54));
        // the line sits low enough that the picker cannot open below it
        TSeleSPForm &p = TSeleSPForm::Instance();
        QVERIFY2(cell.bottom() + p.height() > screen.bottom(),
                 qPrintable(QStringLiteral("line at y %1").arg(cell.y())));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QVERIFY(p.isVisible());
        auto closePicker = qScopeGuard([&p] { p.close(); });
        const QRect at = p.frameGeometry();
        QVERIFY2(screen.contains(at),
                 qPrintable(QStringLiteral("picker at y %1, height %2").arg(at.y()).arg(at.height())));
        QVERIFY(!at.intersects(cell));
        QCOMPARE(p.height(), 308);
        TQorExGrid *list = p.QorExGrid1;
        QVERIFY(list->LineCount >= 4);
        const QRect fourth = PopupPlace::globalRect(list->viewport(), list->CellRect(1, 4));
        QVERIFY(screen.contains(fourth));
    }
};

QUELBO_TEST_MAIN(TestLongBill)
#include "test_longbill.moc"
