#include "clock.h"
#include "qorjcunit.h"
#include "testsupport.h"
#include "tmscanmsg.h"

#include "testmain.h"
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {
// A business form with one edit that has the focus, and a detector hooked into the application.
struct Desk {
    TQORJCForm form;
    QLineEdit *edit = nullptr;
    TTMScanMsg detector;
    QStringList codes;
    QList<QObject *> senders;

    Desk()
    {
        form.setObjectName("SaleForm");
        edit = new QLineEdit(&form);
        form.resize(300, 80);
        detector.OnTaoMaOutPut = [this](QObject *sender, const QString &code) {
            codes << code;
            senders << sender;
        };
        qApp->installEventFilter(&detector);
    }
    ~Desk() { qApp->removeEventFilter(&detector); }
    bool ready()
    {
        form.show();
        form.activateWindow();
        if (!QTest::qWaitForWindowActive(&form))
            return false;
        edit->setFocus();
        return QApplication::focusWidget() == edit;
    }
    // '\n' is Enter; capitals are typed with Shift.
    void type(QChar c)
    {
        if (c == u'\n') {
            QTest::keyClick(edit, Qt::Key_Return);
            return;
        }
        const bool upper = c.isUpper();
        const char a = char(c.unicode());
        QTest::keyClick(edit, a, upper ? Qt::ShiftModifier : Qt::NoModifier);
    }
};
} // namespace

class TestCtlaScan : public QObject
{
    Q_OBJECT
private slots:
    void burstsAndTyping_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QList<int>>("gaps"); // ms before each key; a single value repeats
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("typed");
        QTest::newRow("thirteen digits and Enter") << "6901234567892\n"
                                                   << QList<int>{10} << QStringList{"6901234567892"} << "";
        QTest::newRow("six fast keys") << "123456" << QList<int>{10} << QStringList{} << "123456";
        QTest::newRow("seven fast keys, no Enter") << "1234567" << QList<int>{10} << QStringList{"1234567"} << "";
        QTest::newRow("one key") << "a" << QList<int>{0} << QStringList{} << "a";
        QTest::newRow("leading Enter") << "\n6901234" << QList<int>{10} << QStringList{"6901234"} << "";
        QTest::newRow("letters come as capitals") << "abcDEfg" << QList<int>{5} << QStringList{"ABCDEFG"} << "";
        QTest::newRow("scan then a typed key")
            << "4006381333931\nx" << QList<int>{8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 300}
            << QStringList{"4006381333931"} << "x";
        // Typing is never taken for a scan, and comes out exactly as typed and in order.
        QTest::newRow("steady typing 100 ms") << "hello world" << QList<int>{100} << QStringList{} << "hello world";
        QTest::newRow("fast typing 70 ms") << "abcdefgh" << QList<int>{70} << QStringList{} << "abcdefgh";
        QTest::newRow("six fast, seventh late")
            << "1234567" << QList<int>{0, 10, 10, 10, 10, 10, 440} << QStringList{} << "1234567";
        QTest::newRow("capitals kept") << "Hi There" << QList<int>{110} << QStringList{} << "Hi There";
        QTest::newRow("slow key keeps its place") << "abc" << QList<int>{0, 10, 235} << QStringList{} << "abc";
        QTest::newRow("typing then Enter") << "ab\ncd" << QList<int>{30} << QStringList{} << "abcd";
    }
    void burstsAndTyping()
    {
        QFETCH(QString, keys);
        QFETCH(QList<int>, gaps);
        QFETCH(QStringList, codes);
        QFETCH(QString, typed);
        FakeClock clock;
        Desk desk;
        QVERIFY(desk.ready());
        for (int i = 0; i < keys.size(); ++i) {
            Clock::advance(gaps.size() == 1 ? gaps[0] : gaps.value(i));
            desk.type(keys.at(i));
        }
        Clock::advance(3000);
        QCOMPARE(desk.codes, codes);
        QCOMPARE(desk.edit->text(), typed);
        QCOMPARE(desk.detector.bufferedCount(), 0);
        for (QObject *s : desk.senders)
            QCOMPARE(s, &desk.form);
    }

    // Held keys go where they were typed: a Tab or a click right behind them does not send them
    // to the next control, and a control that hands typing on to an editor of its own (as a
    // grid does with its first key) gets the rest there.
    void heldKeysReachTheControlTheyWereTypedInto_data()
    {
        QTest::addColumn<QString>("leave"); // how the clerk moves on: "tab", "click", "none"
        QTest::addColumn<int>("gap");
        QTest::newRow("1000 at 100 ms, Tab") << "tab" << 100;
        QTest::newRow("1000 at 100 ms, click") << "click" << 100;
        QTest::newRow("1000 at 40 ms, Tab") << "tab" << 40;
        QTest::newRow("1000 at 100 ms, focus moved by the program") << "none" << 100;
    }
    void heldKeysReachTheControlTheyWereTypedInto()
    {
        QFETCH(QString, leave);
        QFETCH(int, gap);
        FakeClock clock;
        Desk desk;
        // a cell: its first key opens an editor of its own, which takes the focus and the key
        auto *cell = new QLineEdit(&desk.form);
        cell->setObjectName("cell");
        auto *editor = new QLineEdit(cell);
        editor->hide();
        struct Opener : QObject {
            QLineEdit *editor;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() != QEvent::KeyPress)
                    return false;
                auto *k = static_cast<QKeyEvent *>(e);
                if (k->key() == Qt::Key_Tab)
                    return false;
                editor->show();
                editor->setFocus();
                editor->insert(k->text());
                return true;
            }
        } opener;
        opener.editor = editor;
        cell->installEventFilter(&opener);
        auto *next = new QLineEdit(&desk.form);
        auto *lay = new QVBoxLayout(&desk.form);
        lay->addWidget(desk.edit);
        lay->addWidget(cell);
        lay->addWidget(next);
        QVERIFY(desk.ready());
        cell->setFocus();
        for (const QChar c : QStringLiteral("1000")) {
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
            Clock::advance(gap);
        }
        if (leave == "tab")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        else if (leave == "click")
            QTest::mouseClick(next, Qt::LeftButton);
        else
            next->setFocus();
        Clock::advance(3000);
        QCOMPARE(editor->text(), QStringLiteral("1000"));
        QCOMPARE(next->text(), QString());
        QCOMPARE(desk.codes, QStringList());
    }

    // Enter looks the code up on the server and moves to the next line; what the clerk types while
    // it waits goes to that next line, in order, never into the line being looked up.
    void keysTypedWhileEnterWaitsFollowIt()
    {
        FakeClock clock;
        Desk desk;
        auto *next = new QLineEdit(&desk.form);
        auto *lay = new QVBoxLayout(&desk.form);
        lay->addWidget(desk.edit);
        lay->addWidget(next);
        struct Lookup : QObject {
            QLineEdit *next = nullptr;
            int calls = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(e)->key() != Qt::Key_Return)
                    return false;
                ++calls;
                // the wait dispatches events: the clerk goes on typing, the detector's timer runs
                for (const char c : {'1', '2', '3'}) {
                    Clock::advance(150);
                    QTest::keyClick(QApplication::focusWidget(), c);
                }
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
                Clock::advance(400);
                next->setFocus();
                return true;
            }
        } lookup;
        lookup.next = next;
        desk.edit->installEventFilter(&lookup);
        QVERIFY(desk.ready());
        for (const QChar c : QStringLiteral("ab\n")) {
            desk.type(c);
            Clock::advance(150);
        }
        Clock::advance(3000);
        QCOMPARE(lookup.calls, 1);
        QCOMPARE(desk.edit->text(), QStringLiteral("ab"));
        QCOMPARE(next->text(), QStringLiteral("12"));
        QCOMPARE(desk.detector.bufferedCount(), 0);
        QVERIFY(!desk.detector.hasHeldKeys());
    }

    // A key that comes after a pause lets the held key out; that key's handling waits (a look-up)
    // while the clerk types on: what is typed during the wait comes behind the key that let it out.
    void keyTypedWhileAGivenBackKeyWaitsComesLast()
    {
        FakeClock clock;
        Desk desk;
        struct Lookup : QObject {
            bool waited = false;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(e)->text() != QLatin1String("a") ||
                    waited)
                    return false;
                waited = true;
                Clock::advance(100);
                QTest::keyClick(QApplication::focusWidget(), 'c');
                return false;
            }
        } lookup;
        desk.edit->installEventFilter(&lookup);
        QVERIFY(desk.ready());
        desk.type(u'a');
        Clock::advance(100);
        desk.type(u'b');
        Clock::advance(3000);
        QVERIFY(lookup.waited);
        QCOMPARE(desk.edit->text(), QStringLiteral("abc"));
        QCOMPARE(desk.detector.bufferedCount(), 0);
    }

    // A code scanned and keys typed right behind it, at any gap: the code is the scanner's alone and
    // is handled at its Enter; the keys after it reach the control the code's handling moved the
    // focus to (a grid's quantity), in order, as they would typed a while later.
    void keysRightAfterAScanFollowIt_data()
    {
        QTest::addColumn<QString>("after"); // '\t' is Tab, '<' is Left
        QTest::addColumn<int>("gap");
        for (int gap : {0, 20, 50, 100, 200}) {
            QTest::addRow("digits %d ms apart", gap) << "12" << gap;
            QTest::addRow("Left, digits, Tab %d ms apart", gap) << "<12\t" << gap;
        }
        QTest::addRow("seven fast keys without Enter, then Left") << "<12" << 20;
    }
    void keysRightAfterAScanFollowIt()
    {
        QFETCH(QString, after);
        QFETCH(int, gap);
        const bool enter = !QByteArray(QTest::currentDataTag()).contains("without Enter");
        FakeClock clock;
        Desk desk;
        auto *qty = new QLineEdit(&desk.form);
        auto *price = new QLineEdit(&desk.form);
        auto *lay = new QVBoxLayout(&desk.form);
        lay->addWidget(desk.edit);
        lay->addWidget(qty);
        lay->addWidget(price);
        // the code's handling fills the quantity and puts the clerk there, cursor at its end
        desk.detector.OnTaoMaOutPut = [&desk, qty](QObject *, const QString &code) {
            desk.codes << code;
            qty->setText(QStringLiteral("x"));
            qty->setFocus();
        };
        QVERIFY(desk.ready());
        const QString code = enter ? QStringLiteral("6901234567892\n") : QStringLiteral("6901234");
        for (const QChar c : code) {
            Clock::advance(8);
            desk.type(c);
        }
        for (const QChar c : after) {
            Clock::advance(gap);
            if (c == u'\t')
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            else if (c == u'<')
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
            else
                QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        }
        Clock::advance(3000);
        QCOMPARE(desk.codes, QStringList{code.trimmed()});
        QCOMPARE(desk.edit->text(), QString());
        // Left puts the digits before the x
        QCOMPARE(qty->text(), after.startsWith(u'<') ? QStringLiteral("12x") : QStringLiteral("x12"));
        QCOMPARE(QApplication::focusWidget(), after.endsWith(u'\t') ? price : qty);
        QVERIFY(!desk.detector.hasHeldKeys());
    }

    // A code scanned while the program waits (a given-back key still being handled), the clerk
    // typing on behind its Enter: once the wait is over the code is the scanner's alone and the
    // keys typed after it are given back whole, after it.
    void keysHeldBehindAScanAreGivenBack()
    {
        FakeClock clock;
        Desk desk;
        auto *qty = new QLineEdit(&desk.form);
        auto *lay = new QVBoxLayout(&desk.form);
        lay->addWidget(desk.edit);
        lay->addWidget(qty);
        desk.detector.OnTaoMaOutPut = [&desk, qty](QObject *, const QString &code) {
            desk.codes << code;
            qty->setFocus();
        };
        struct Wait : QObject {
            bool waited = false;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(e)->text() != QLatin1String("a") ||
                    waited)
                    return false;
                waited = true;
                for (const char c : QByteArray("6901234567892\r12")) {
                    Clock::advance(8);
                    if (c == '\r')
                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                    else
                        QTest::keyClick(QApplication::focusWidget(), c);
                }
                Clock::advance(20);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
                Clock::advance(20);
                QTest::keyClick(QApplication::focusWidget(), '3');
                return false;
            }
        } wait;
        desk.edit->installEventFilter(&wait);
        QVERIFY(desk.ready());
        desk.type(u'a');
        Clock::advance(3000);
        QVERIFY(wait.waited);
        QCOMPARE(desk.codes, QStringList{QStringLiteral("6901234567892")});
        QCOMPARE(desk.edit->text(), QStringLiteral("a"));
        QCOMPARE(qty->text(), QStringLiteral("13"));
        QVERIFY(!desk.detector.hasHeldKeys());
    }

    void typedKeyArrivesAfterOneInterval()
    {
        FakeClock clock;
        Desk desk;
        QVERIFY(desk.ready());
        desk.type(u'7');
        Clock::advance(119);
        QCOMPARE(desk.edit->text(), QString());
        Clock::advance(1);
        QCOMPARE(desk.edit->text(), QStringLiteral("7"));
    }

    void sixFastKeysWaitUntilSlowOnAverage()
    {
        FakeClock clock;
        Desk desk;
        QVERIFY(desk.ready());
        for (QChar c : QStringLiteral("123456")) {
            desk.type(c);
            Clock::advance(10);
        }
        // Ticks at 170, 290, 410 ms see an average under 80 ms and wait; 530 ms replays.
        Clock::advance(460 - 60);
        QCOMPARE(desk.edit->text(), QString());
        Clock::advance(80);
        QCOMPARE(desk.edit->text(), QStringLiteral("123456"));
    }

    void tickWrapBetweenKeys()
    {
        FakeClock clock;
        Clock::advance((qint64(1) << 32) - 45);
        Desk desk;
        QVERIFY(desk.ready());
        for (QChar c : QStringLiteral("6901234567892\n")) {
            desk.type(c);
            Clock::advance(10);
        }
        Clock::advance(500);
        QCOMPARE(desk.codes, QStringList{"6901234567892"});
        QCOMPARE(desk.edit->text(), QString());
    }

    void ctrlKeysPassAndScanCharacters()
    {
        FakeClock clock;
        Desk desk;
        QVERIFY(desk.ready());
        desk.edit->setText("abc");
        QTest::keyClick(desk.edit, Qt::Key_A, Qt::ControlModifier); // select all, untouched
        QCOMPARE(desk.edit->selectedText(), QStringLiteral("abc"));
        QCOMPARE(desk.detector.bufferedCount(), 0);
        QCOMPARE(ScanCharOfVk(0x63), QChar(u'3')); // keypad digit
        QCOMPARE(ScanCharOfVk(0xBD), QChar(u'-'));
        QCOMPARE(ScanCharOfVk('Q'), QChar(u'Q'));
        QVERIFY(!IsScanQualifyingKey(46) && !IsScanQualifyingKey(229) && IsScanQualifyingKey(45));
        QCOMPARE(TrimControl(QStringLiteral("\r 12\t\n")), QStringLiteral("12"));
    }
};

QUELBO_TEST_MAIN(TestCtlaScan)
#include "test_ctla_scan.moc"
