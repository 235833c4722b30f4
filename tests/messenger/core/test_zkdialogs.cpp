// The messenger's small dialogs: the input boxes through the dialog seam (blanks keep "确定"
// off, the closing text trimmed and read as a number), the time-range picker's "清除", and the
// region picker reading its levels from the messenger's web gateway.
#include "messengerfixture.h"
#include "qordatetime.h"
#include "selexzqyunit.h"
#include "tsqlengine.h"
#include "zkdialogs.h"

#include "testmain.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

// Runs the small dialogs without a user. For a modal input box, DialogScript is given a handler
// under the window title before Execute is called; the handler types, clicks and returns the
// dialog's result, which decides what Execute reports. The time-range form is used directly,
// without a modal run, and the region picker reads rows that the test puts into the fixture's
// central database.
class TestZkDialogs : public QObject
{
    Q_OBJECT
private slots:
    void inputBoxNeedsText();
    void inputBoxWithoutCheckAllowsEmpty();
    void inputResults_data();
    void inputResults();
    void timeRangeClearToTheMinute();
    void regionPickerReadsTheMessengerGateway();
};

void TestZkDialogs::inputBoxNeedsText()
{
    Zk::TInputForm f;
    DialogScript script;
    // The states are kept in flags and checked after Execute, because a failing QVERIFY expands to
    // a bare return, which does not fit a handler that returns a result.
    bool blankOff = false, textOn = false;
    script.expectForm(QStringLiteral("分组名称"), [&](QDialog *d) {
        auto *box = static_cast<Zk::TInputForm *>(d);
        box->Edit1->setText(QStringLiteral("   "));
        blankOff = !box->BitBtn1->isEnabled();
        box->Edit1->setText(QStringLiteral(" 同学 "));
        textOn = box->BitBtn1->isEnabled();
        box->BitBtn1->click();
        return box->result();
    });
    // The limit holds for one run of the box; it has to be set again before the next Execute.
    f.SetMaxLength(10);
    QVERIFY(f.Execute(QString(), QStringLiteral("分组名称"), true));
    QVERIFY(script.allUsed());
    QVERIFY(blankOff);
    QVERIFY(textOn);
    QCOMPARE(f.ResultText, QStringLiteral("同学"));
    QCOMPARE(f.Edit1->maxLength(), 32767); // back to unlimited once closed
    QCOMPARE(f.windowTitle(), QStringLiteral("分组名称"));
}

void TestZkDialogs::inputBoxWithoutCheckAllowsEmpty()
{
    Zk::TInputNoXZForm f;
    DialogScript script;
    bool emptyOn = false;
    script.expectForm(QStringLiteral("备注"), [&](QDialog *d) {
        auto *box = static_cast<Zk::TInputNoXZForm *>(d);
        emptyOn = box->BitBtn1->isEnabled();
        // The second button cancels: Execute returns false although an empty text was allowed.
        box->BitBtn2->click();
        return box->result();
    });
    QVERIFY(!f.Execute(QString(), QStringLiteral("请输入备注"), QStringLiteral("备注"), true));
    QVERIFY(emptyOn);
    f.AllowEmpty = false;
    // AllowEmpty is a plain field here, so the button state is worked out again by an explicit
    // call. The text is still empty and now turns the button off.
    f.RefreshOk();
    QVERIFY(!f.BitBtn1->isEnabled());
}

void TestZkDialogs::inputResults_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("number") << " 12.5 "
                            << "12.5" << 12.5;
    QTest::newRow("text") << "abc"
                          << "abc" << 0.0;
    QTest::newRow("empty") << ""
                           << "" << 0.0;
}

void TestZkDialogs::inputResults()
{
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(double, value);
    QString t;
    // Starts at a number that no row expects. Text that is no number has to set it to 0, not leave
    // it as it was.
    double v = -1;
    InputResult(typed, t, v);
    QCOMPARE(t, text);
    QCOMPARE(v, value);
}

void TestZkDialogs::timeRangeClearToTheMinute()
{
    FakeClock clock;
    TSeleTimeForm f;
    QCOMPARE(f.windowTitle(), QStringLiteral("选择时间范围"));
    QVERIFY(!f.Button1->isEnabled());
    const QDateTime start(QDate(2026, 12, 14), QTime(9, 30, 40));
    f.QorDateTime1->SetDateTime(start);
    // 09:29:40 lies in the minute before the start, so the range is refused.
    f.QorDateTime2->SetDateTime(start.addSecs(-60));
    f.RefreshClear();
    QVERIFY(!f.Button1->isEnabled());
    // 09:30:05 is 35 seconds before the start at 09:30:40, but seconds do not count and both times
    // reduce to 09:30.
    f.QorDateTime2->SetDateTime(QDateTime(QDate(2026, 12, 14), QTime(9, 30, 5)));
    f.RefreshClear();
    QVERIFY(f.Button1->isEnabled()); // same minute
    // The numbers are year, month, day, hour and minute written in a row, so comparing them as
    // integers compares the times.
    QVERIFY(TimeRangeClearable(202612140930, 202612140930));
    QVERIFY(!TimeRangeClearable(202612140930, 202612140929));
}

void TestZkDialogs::regionPickerReadsTheMessengerGateway()
{
    TempRoot root;
    MessengerFixture fx;
    QVERIFY(fx.started);
    fx.servers->central().withEngine([](tsql::Engine &e) {
        // Existing regions are removed first, so that the count of 2 below is exact.
        e.execNative(QStringLiteral("DELETE FROM XZQuYu"));
        e.execNative(QStringLiteral("INSERT INTO XZQuYu (ID,PID,NameJC,Sort) VALUES (11,0,'北京',2),(31,0,'上海',1)"));
    });
    TSeleXZQYForm picker;
    // The source has to be in place before a level is filled, as that is when the rows are read.
    UseMessengerRegionSource(&picker);
    QVERIFY(picker.FillLevel(picker.ComboBox1, 0));
    QCOMPARE(picker.ComboBox1->count(), 2);
    // The row with Sort 1 comes first although it was inserted last and has the higher ID, so the
    // order follows Sort.
    QCOMPARE(picker.ComboBox1->itemText(0), QStringLiteral("上海"));
}

QUELBO_TEST_MAIN(TestZkDialogs)
#include "test_zkdialogs.moc"
