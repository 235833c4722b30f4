// The profile window against the stand-in: the own profile edited, marked and saved through one
// parameterised update and read back; another user's profile read-only; the birthday's range,
// lunar date, zodiac and star sign; the close question; a failed update.
#include "../core/mainfixture.h"
#include "gbk.h"
#include "mygerenzlform.h"
#include "profilefields.h"
#include "selexzqyunit.h"
#include "socialhooks.h"
#include "testmain.h"
#include "zkweb.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <httplib.h>

// Follows a profile from the stored row through the controls and back: opening loads the fields,
// an edit marks its column, saving turns the marked columns into one RunSql request, and a
// successful save clears the marks. The first test covers the functions that build that update and
// needs no server; the others start a MainFixture, log in with useAccount and WebLogin, and open
// the window through open(). Closing with marks set raises a question, so answers are queued in
// f.script before the call that needs them. Windows are held in QPointer, because closing frees
// them later, from the event loop.
class TestProfileForm : public QObject
{
    Q_OBJECT

    // Regions of the picker: 中国 › 广东 › 深圳 (and a second province).
    static void seedRegions(MainFixture &f)
    {
        // Emptied first, so that the fixed IDs below cannot clash with rows already there and the
        // lists hold just these names.
        f.sql(QStringLiteral("DELETE FROM XZQuYu"));
        // PID is the ID of the region above, 0 for a country. Sort puts 中国 first, which is the
        // entry the picker is expected to start with.
        f.sql(QStringLiteral("INSERT INTO XZQuYu(ID,PID,NameJC,Sort) VALUES(1,0,'中国',1),(2,0,'日本',2),"
                             "(11,1,'广东',1),(12,1,'广西',2),(111,11,'深圳',1),(112,11,'广州',2)"));
    }
    static TMyGeRenZLForm *open(qint64 uid, const QString &name)
    {
        // Fills the header a caller hands over. If a window for this uid is already open,
        // OpenProfileForm returns it and keeps its old header.
        TProfileHeader h;
        h.Name = name;
        h.NameLine = QStringLiteral("%1(%2)").arg(name).arg(uid);
        h.Signature = QStringLiteral("签名");
        h.SexAge = QStringLiteral("男 36");
        h.Zodiac = QStringLiteral("属马");
        return OpenProfileForm(uid, h);
    }
    // The SQL texts of the RunSql requests since the trace was cleared.
    static QStringList runSql(MainFixture &f)
    {
        // The trace keeps growing until clearClentTrace, so callers clear it right before the
        // action whose requests they count.
        QStringList out;
        for (const QString &t : f.trace(QStringLiteral("RunSql")))
            out << t;
        return out;
    }
    static QString column(MainFixture &f, const QString &name, int uid = 20001)
    {
        // A column name cannot be bound as a parameter, so it is put into the text; the uid is
        // bound. A NULL column comes back as an empty string.
        return f.value(QStringLiteral("SELECT %1 FROM ZkUsers WHERE ID=?1").arg(name), {uid}).toString();
    }

private slots:
    void builderAndRegionParts();
    void ownProfileEditSaveReload();
    void otherProfileIsReadOnly();
    void birthdayRangeLunarAndUnknown();
    void failedUpdateAndCloseQuestion();
};

// Works on the builder functions alone. The declared length is the GBK byte count plus 2: 王小明
// takes 6 bytes and gives varchar(8); 北京'店" has three characters of 2 bytes and two of 1, which
// gives varchar(10). The doubled apostrophe in the literal is not counted.
void TestProfileForm::builderAndRegionParts()
{
    // One changed nickname: one assignment, its GBK length + 2 declared.
    QCOMPARE(ProfileUpdateSql({{QStringLiteral("NC"), QStringLiteral("王小明")}}, 20001),
             QStringLiteral("exec sp_executesql N'UPDATE ZkUsers SET NC=@NC WHERE ID=20001',N'@NC varchar(8)',"
                            "'王小明'"));
    // Quotes: the apostrophe doubled once, the double quote kept; a typed "%1" or comma stays text.
    QCOMPARE(FieldUpdateSql(QStringLiteral("ZkUsers"),
                            {{QStringLiteral("Company"), QStringLiteral("北京'店\"")},
                             {QStringLiteral("Adress"), QStringLiteral("%1,路 \"2\"")}},
                            7),
             QStringLiteral("exec sp_executesql N'UPDATE ZkUsers SET Company=@Company,Adress=@Adress WHERE ID=7',"
                            "N'@Company varchar(10),@Adress varchar(11)','北京''店\"','%1,路 \"2\"'"));
    // With no changes there is no statement, so a caller can tell from the empty text that nothing
    // needs sending.
    QVERIFY(ProfileUpdateSql({}, 1).isEmpty());

    struct Case {
        QString region;
        QStringList expect;
    };
    // Missing parts still appear with an empty value, so a shorter region overwrites what a longer
    // one had left in those columns. An empty region is the exception: it gives no Guo field at
    // all.
    const Case cases[] = {
        {QStringLiteral("中国 广东 深圳"), {"Guo=中国", "Seng=广东", "Shi=深圳", "QuXan="}},
        {QStringLiteral("中国 广东 深圳 南山"), {"Guo=中国", "Seng=广东", "Shi=深圳", "QuXan=南山"}},
        {QStringLiteral("中国"), {"Guo=中国", "Seng=", "Shi=", "QuXan="}},
        {QString(), {"Seng=", "Shi=", "QuXan="}},
    };
    for (const Case &c : cases) {
        QStringList got;
        for (const TFieldUpdate &u : RegionPartFields(c.region))
            got << u.Column + u'=' + u.Value;
        QCOMPARE(got, c.expect);
    }
    // The save order, the region parts right after SuoZaiDi.
    QStringList order;
    // The changes are given out of order on purpose; ProfileChanges has to bring them into the
    // save order.
    for (const TFieldUpdate &u : ProfileChanges({{QStringLiteral("YouBian"), QStringLiteral("518000")},
                                                 {QStringLiteral("SuoZaiDi"), QStringLiteral("中国 广东")},
                                                 {QStringLiteral("NC"), QStringLiteral("x")},
                                                 {QStringLiteral("CSDate"), QStringLiteral("19900501")},
                                                 {QStringLiteral("JinYinXM"), QStringLiteral("y")}}))
        order << u.Column;
    // One SuoZaiDi becomes five columns. "中国 广东" has no third or fourth part, yet Shi and QuXan
    // are listed so that they get emptied.
    QCOMPARE(order, (QStringList{"JinYinXM", "CSDate", "NC", "SuoZaiDi", "Guo", "Seng", "Shi", "QuXan", "YouBian"}));
}

void TestProfileForm::ownProfileEditSaveReload()
{
    MainFixture f;
    QVERIFY(f.started);
    seedRegions(f);
    // Written before the window opens, as opening loads the row. 未知 is deliberately a value the
    // combo box does not offer.
    f.sql(QStringLiteral("UPDATE ZkUsers SET XueLi='本科',QingGan='未知',PHID='13800138000',JinYinXM='五金' "
                         "WHERE ID=20001"));
    MessengerFixture::useAccount(QStringLiteral("20001"));
    QVERIFY(WebLogin());
    // The main window's hook opens the same window as the space's opener.
    QVERIFY(OpenProfileProc());
    // The hook returns nothing, so the window it made is looked up by class and uid.
    OpenProfileProc()(20001, QStringLiteral("小王"), QStringLiteral("A的签名"));
    QPointer<TMyGeRenZLForm> w = qobject_cast<TMyGeRenZLForm *>(FindFormOf(QStringLiteral("TMyGeRenZLForm"), 20001, 0));
    QVERIFY(w);
    // A second opening under another name has to return the same window, and the caption checked
    // next still shows the first name.
    QCOMPARE(open(20001, QStringLiteral("别的名字")), w.data());
    QCOMPARE(w->Caption(), QStringLiteral("小王的资料"));
    QCOMPARE(w->LabelNCHM->text(), QStringLiteral("小王(20001)"));
    QVERIFY(w->Editable());
    // isVisibleTo asks whether the control would show inside its window. The button is there from
    // the start but stays disabled until something is marked.
    QVERIFY(w->ButtonSave->isVisibleTo(w) && !w->ButtonSave->isEnabled());
    QVERIFY(w->DateTimePicker1->isVisibleTo(w) && !w->EditBirthday->isVisibleTo(w));
    // Loaded: texts, the combo items that exist, nothing for a value outside the list.
    QCOMPARE(w->Edit1->text(), QStringLiteral("小王"));
    QCOMPARE(w->ComboBox1->currentText(), QStringLiteral("男"));
    QCOMPARE(w->ComboBox3->currentText(), QStringLiteral("本科"));
    // Index -1 means that no entry is chosen; the unknown value is neither added to the list nor
    // replaced by another entry.
    QCOMPARE(w->ComboBox4->currentIndex(), -1);
    QCOMPARE(w->Edit12->text(), QStringLiteral("13800138000"));
    QCOMPARE(w->RichEdit1->toPlainText(), QStringLiteral("五金"));
    QCOMPARE(w->DateTimePicker1->date(), QDate(1995, 1, 1));
    // 1995-01-01 is still in the lunar year 1994, the year of the dog.
    QCOMPARE(w->Edit4->text(), QStringLiteral("一九九四年腊月初一日"));
    QCOMPARE(w->Edit5->text(), QStringLiteral("狗"));
    QCOMPARE(w->Edit6->text(), QStringLiteral("摩羯座"));
    // Loading fills the same controls that mark their column on an edit, so this shows that
    // filling them leaves no marks behind.
    for (const QString &c : ProfileSaveOrder())
        QCOMPARE(w->ChangeMark(c), 0);

    // Limits are the controls' own.
    QCOMPARE(w->Edit1->maxLength(), 30);
    QCOMPARE(w->Edit19->maxLength(), 6);
    QCOMPARE(w->Edit15->maxLength(), 150);
    // 300 characters are cut to 250 even when set from code, so the limit does not depend on
    // typing.
    w->RichEdit2->setPlainText(QString(300, u'好'));
    QCOMPARE(w->RichEdit2->toPlainText().size(), 250);
    w->RichEdit2->setPlainText(QStringLiteral("钓鱼"));

    // Edits mark their columns only.
    w->Edit1->setText(QStringLiteral("王小明"));
    // 100 is the mark of a changed column, 0 that of an untouched one.
    QCOMPARE(w->ChangeMark(QStringLiteral("NC")), 100);
    QCOMPARE(w->ChangeMark(QStringLiteral("XM")), 0);
    QVERIFY(w->ButtonSave->isEnabled());
    w->Edit15->setText(QStringLiteral("北京'店\""));
    w->ComboBox4->setCurrentIndex(w->ComboBox4->findText(QStringLiteral("已婚")));

    // The region box takes no typed characters, "%" and "'" neither; the picker fills it.
    QTest::keyClicks(w->RegionBox1->Edit, QStringLiteral("ab%'"));
    QCOMPARE(w->RegionBox1->text(), QString());
    QCOMPARE(w->ChangeMark(QStringLiteral("SuoZaiDi")), 0);
    QVERIFY(w->RegionBox1->Button->isVisibleTo(w));
    w->RegionBox1->Button->click();
    TSeleXZQYForm *p = w->RegionPicker();
    QVERIFY(p && p->isVisible());
    QCOMPARE(p->ComboBox1->currentText(), QStringLiteral("中国"));
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user. The signal
    // is emitted by hand so that the picker fills the next list; without it ComboBox3 would have
    // no 深圳 to find.
    p->ComboBox2->setCurrentIndex(p->ComboBox2->findText(QStringLiteral("广东")));
    emit p->ComboBox2->activated(p->ComboBox2->currentIndex());
    p->ComboBox3->setCurrentIndex(p->ComboBox3->findText(QStringLiteral("深圳")));
    emit p->ComboBox3->activated(p->ComboBox3->currentIndex());
    // The names are joined by spaces, the form that RegionPartFields splits again when saving.
    QCOMPARE(w->RegionBox1->text(), QStringLiteral("中国 广东 深圳"));
    QCOMPARE(w->ChangeMark(QStringLiteral("SuoZaiDi")), 100);

    // Cleared so that the requests made by the login and by loading are not counted as part of the
    // save.
    f.servers->central().clearClentTrace();
    w->ButtonSave->click();
    const QStringList sent = runSql(f);
    // Five edits go out in a single statement.
    QCOMPARE(sent.size(), 1);
    const QString &s = sent.first();
    // The columns stand in the save order, not in the order of editing, and the region parts
    // follow SuoZaiDi. QuXan is assigned although the chosen region has no fourth part.
    QVERIFY2(s.contains(QStringLiteral("UPDATE ZkUsers SET XinQuAH=@XinQuAH,QingGan=@QingGan,NC=@NC,Company=@Company,"
                                       "SuoZaiDi=@SuoZaiDi,Guo=@Guo,Seng=@Seng,Shi=@Shi,QuXan=@QuXan WHERE ID=20001")),
             qPrintable(s));
    QVERIFY2(s.contains(QStringLiteral("@NC varchar(8)")), qPrintable(s));
    QVERIFY2(s.contains(QStringLiteral("@Company varchar(10)")), qPrintable(s));
    // The successful save clears all marks and disables the button, so the birthday change below
    // starts from a clean state.
    QVERIFY(!w->ButtonSave->isEnabled());
    for (const QString &c : ProfileSaveOrder())
        QCOMPARE(w->ChangeMark(c), 0);
    QCOMPARE(column(f, QStringLiteral("NC")), QStringLiteral("王小明"));
    QCOMPARE(column(f, QStringLiteral("Company")), QStringLiteral("北京'店\""));
    QCOMPARE(column(f, QStringLiteral("QingGan")), QStringLiteral("已婚"));
    QCOMPARE(column(f, QStringLiteral("XinQuAH")), QStringLiteral("钓鱼"));
    QCOMPARE(column(f, QStringLiteral("SuoZaiDi")), QStringLiteral("中国 广东 深圳"));
    // The text ends with a slash because QuXan was saved empty.
    QCOMPARE(column(f, QStringLiteral("Guo")) + u'/' + column(f, QStringLiteral("Seng")) + u'/' +
                 column(f, QStringLiteral("Shi")) + u'/' + column(f, QStringLiteral("QuXan")),
             QStringLiteral("中国/广东/深圳/"));
    // Untouched columns were not written.
    QCOMPARE(column(f, QStringLiteral("CSDate")).left(8), QStringLiteral("19950101"));

    // A birthday change alone marks the picker and saves CSDate only.
    w->DateTimePicker1->setDate(QDate(1990, 5, 1));
    QVERIFY(w->ButtonSave->isEnabled());
    // The mark belongs to the date picker; the hidden text field, the animal and the star sign are
    // derived from its date.
    QCOMPARE(w->ChangeMark(QStringLiteral("CSDate")), 100);
    QCOMPARE(w->EditBirthday->text(), QStringLiteral("公历1990年05月01日"));
    QCOMPARE(w->Edit5->text(), QStringLiteral("马"));
    QCOMPARE(w->Edit6->text(), QStringLiteral("金牛座"));
    f.servers->central().clearClentTrace();
    w->ButtonSave->click();
    QCOMPARE(runSql(f).size(), 1);
    // SET is followed directly by CSDate and then WHERE, so no column of the earlier save is sent
    // again.
    QVERIFY(runSql(f).first().contains(QStringLiteral("SET CSDate=@CSDate WHERE ID=20001")));
    QCOMPARE(column(f, QStringLiteral("CSDate")), QStringLiteral("19900501"));

    // Closed without changes (no question) and opened again: the stored values come back.
    w->close();
    // Runs the event loop until the closed window is freed. Opening again before that could not
    // prove that the values come from the database.
    QTRY_VERIFY(!w);
    QPointer<TMyGeRenZLForm> again = open(20001, QStringLiteral("王小明"));
    QCOMPARE(again->Edit1->text(), QStringLiteral("王小明"));
    QCOMPARE(again->Edit15->text(), QStringLiteral("北京'店\""));
    QCOMPARE(again->ComboBox4->currentText(), QStringLiteral("已婚"));
    QCOMPARE(again->RichEdit2->toPlainText(), QStringLiteral("钓鱼"));
    QCOMPARE(again->RegionBox1->text(), QStringLiteral("中国 广东 深圳"));
    QCOMPARE(again->DateTimePicker1->date(), QDate(1990, 5, 1));
    QVERIFY(!again->ButtonSave->isEnabled());
    again->close();
    // No dialog appeared in the whole test, neither a save error nor the question on closing.
    QVERIFY(f.script.seen().isEmpty());
}

void TestProfileForm::otherProfileIsReadOnly()
{
    MainFixture f;
    QVERIFY(f.started);
    MessengerFixture::useAccount(QStringLiteral("20001"));
    QVERIFY(WebLogin());
    // Logged in as 20001 but showing 20003; that difference is what makes the window read-only.
    QPointer<TMyGeRenZLForm> w = open(20003, QStringLiteral("小张"));
    QVERIFY(!w->Editable());
    QCOMPARE(w->Caption(), QStringLiteral("小张的资料"));
    QVERIFY(!w->ButtonSave->isVisibleTo(w));
    QVERIFY(!w->DateTimePicker1->isVisibleTo(w));
    QCOMPARE(w->EditBirthday->text(), QStringLiteral("公历1990年05月01日"));
    QCOMPARE(w->Edit4->text(), QStringLiteral("一九九○年四月初七日"));
    QCOMPARE(w->Edit5->text(), QStringLiteral("马"));
    QCOMPARE(w->Edit6->text(), QStringLiteral("金牛座"));
    QCOMPARE(w->Edit1->text(), QStringLiteral("小张"));
    // No field accepts input; no region button; nothing is marked.
    QTest::keyClicks(w->Edit1, QStringLiteral("xyz"));
    // Keys are sent to a text box as well as a line edit, because the two are made read-only
    // separately.
    QTest::keyClicks(w->RichEdit1, QStringLiteral("xyz"));
    QCOMPARE(w->Edit1->text(), QStringLiteral("小张"));
    QCOMPARE(w->RichEdit1->toPlainText(), QString());
    QVERIFY(!w->ComboBox1->isEnabled());
    QVERIFY(!w->RegionBox1->Button->isVisibleTo(w));
    // The button is hidden, so the method is called directly: it has to refuse by itself and
    // create no picker.
    w->OpenRegionPicker(w->RegionBox1);
    QVERIFY(!w->RegionPicker());
    for (const QString &c : ProfileSaveOrder())
        QCOMPARE(w->ChangeMark(c), 0);
    f.servers->central().clearClentTrace();
    w->close();
    QTRY_VERIFY(!w);
    // With nothing marked, closing neither asks nor writes.
    QVERIFY(runSql(f).isEmpty());
    QVERIFY(f.script.seen().isEmpty());
}

void TestProfileForm::birthdayRangeLunarAndUnknown()
{
    MainFixture f;
    QVERIFY(f.started);
    MessengerFixture::useAccount(QStringLiteral("20001"));
    QVERIFY(WebLogin());
    QPointer<TMyGeRenZLForm> w = open(20001, QStringLiteral("小王"));
    QCOMPARE(w->DateTimePicker1->minimumDate(), QDate(1882, 3, 1));
    QCOMPARE(w->DateTimePicker1->maximumDate(), QDate(2050, 12, 31));
    QCOMPARE(w->DateTimePicker1->displayFormat(), QStringLiteral("'公历'yyyy'年'MM'月'dd'日'"));
    // set is the date given to the picker and shown the one it must then hold; the two differ for
    // days outside the range.
    struct Case {
        QDate set, shown;
        QString lunar, zodiac, sign;
    };
    const Case cases[] = {
        // The ends of the range; a day outside stays inside.
        {QDate(1882, 3, 1), QDate(1882, 3, 1), QString(), QString(), QString()},
        {QDate(1882, 2, 1), QDate(1882, 3, 1), QString(), QString(), QString()},
        {QDate(2050, 12, 31), QDate(2050, 12, 31), QStringLiteral("二○五○年冬月十八日"), QStringLiteral("马"),
         QStringLiteral("摩羯座")},
        {QDate(2051, 6, 1), QDate(2050, 12, 31), QStringLiteral("二○五○年冬月十八日"), QStringLiteral("马"),
         QStringLiteral("摩羯座")},
        // The lunar new year decides the animal: 2024-02-09 is still the rabbit's.
        {QDate(2024, 2, 9), QDate(2024, 2, 9), QStringLiteral("二○二三年腊月三十日"), QStringLiteral("兔"),
         QStringLiteral("水瓶座")},
        {QDate(2024, 2, 10), QDate(2024, 2, 10), QStringLiteral("二○二四年正月初一日"), QStringLiteral("龙"),
         QStringLiteral("水瓶座")},
    };
    for (const Case &c : cases) {
        w->DateTimePicker1->setDate(c.set);
        QCOMPARE(w->DateTimePicker1->date(), c.shown);
        QCOMPARE(w->EditBirthday->text(), c.shown.toString(QStringLiteral("'公历'yyyy'年'MM'月'dd'日'")));
        // Years up to 1900 take the other branch, so the empty texts in the 1882 rows are never
        // compared directly.
        if (c.shown.year() > 1900) {
            QCOMPARE(w->Edit4->text(), c.lunar);
            QCOMPARE(w->Edit5->text(), c.zodiac);
            QCOMPARE(w->Edit6->text(), c.sign);
        } else {
            // Birthdays up to 1900 name no zodiac or star sign.
            QVERIFY(w->Edit4->text().isEmpty() && w->Edit5->text().isEmpty() && w->Edit6->text().isEmpty());
        }
    }
    // The dates set above have marked the birthday. Marks and button are reset by hand so that
    // closing does not raise the question, for which no answer is queued.
    w->ClearMarks(0);
    w->ButtonSave->setEnabled(false);
    w->close();
    QTRY_VERIFY(!w);

    // No birthday (0) and a stored number up to 19000000: no date text, no zodiac, no star sign.
    for (const char *stored : {"0", "18991231", "990501"}) {
        // Compared as numbers, all three lie below 19000000: "990501" has only six digits, and
        // 18991231 is the last day of 1899.
        f.sql(QStringLiteral("UPDATE ZkUsers SET CSDate=?1 WHERE ID=20003"), {QString::fromLatin1(stored)});
        QPointer<TMyGeRenZLForm> c = open(20003, QStringLiteral("小张"));
        QVERIFY2(c->EditBirthday->text().isEmpty(), stored);
        QVERIFY2(c->Edit4->text().isEmpty() && c->Edit5->text().isEmpty() && c->Edit6->text().isEmpty(), stored);
        // The picker cannot be empty, so it holds the same date in all three rounds while the text
        // field stays blank.
        QCOMPARE(c->DateTimePicker1->date(), QDate(2026, 6, 1));
        c->close();
        // Each round opens the same uid, so the old window has to be gone first; otherwise the
        // next round would get it back with the earlier birthday.
        QTRY_VERIFY(!c);
    }
    QVERIFY(f.script.seen().isEmpty());
}

void TestProfileForm::failedUpdateAndCloseQuestion()
{
    MainFixture f;
    QVERIFY(f.started);
    MessengerFixture::useAccount(QStringLiteral("20001"));
    QVERIFY(WebLogin());
    QPointer<TMyGeRenZLForm> w = open(20001, QStringLiteral("小王"));
    w->Edit2->setText(QStringLiteral("王大"));
    // The service refuses the update: without a reply text a short one of our own is told; the edit
    // stays marked and "保存" enabled.
    QString reply;
    // The handler holds reply by reference, so assigning to it later changes the server's answer
    // without setting a new override. Requests other than RunSql go on to the normal handling.
    f.servers->central().setClentOverride(
        [&reply](const QString &lx, const httplib::Request &, httplib::Response &res) {
            if (lx != QLatin1String("RunSql"))
                return false;
            // The reply is sent as GBK bytes, with the status chosen by its text: empty gives a
            // bare 500, anything else a 200 whose body carries the error.
            const QByteArray text = Gbk::encode(reply);
            res.status = reply.isEmpty() ? 500 : 200;
            res.set_content(std::string(text.constData(), size_t(text.size())), "text/plain");
            return true;
        });
    f.script.expect(QStringLiteral("保存失败!"), Dialogs::IdOk);
    w->ButtonSave->click();
    QVERIFY(f.script.allUsed());
    // The mark is what the next attempt is built from, so a refused update must not clear it.
    QCOMPARE(w->ChangeMark(QStringLiteral("XM")), 100);
    QVERIFY(w->ButtonSave->isEnabled());
    // Closing asks; OK saves, the save fails again (the service's text is told) and the window stays.
    reply = QStringLiteral("错误:数据库忙");
    // Two answers in the order of the dialogs: first the question, then the error of the save it
    // starts. The service's text is shown without its leading "错误:".
    f.script.expect(QStringLiteral("您已修改了资料,是否保存?"), Dialogs::IdOk);
    f.script.expect(QStringLiteral("数据库忙"), Dialogs::IdOk);
    w->close();
    QVERIFY(f.script.allUsed());
    // A failed save has to cancel the closing too, or the typed text would be lost with the
    // window.
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->ChangeMark(QStringLiteral("XM")), 100);
    QVERIFY(column(f, QStringLiteral("XM")).isEmpty());
    f.servers->central().setClentOverride(nullptr);
    // OK with the server back: saved and closed.
    f.script.expect(QStringLiteral("您已修改了资料,是否保存?"), Dialogs::IdOk);
    // Nothing was typed again: the mark kept through two failures is enough to send the value.
    w->close();
    QVERIFY(f.script.allUsed());
    // The form is freed from the event loop, so this waits for it before the row is read and the
    // window opened anew.
    QTRY_VERIFY(!w);
    QCOMPARE(column(f, QStringLiteral("XM")), QStringLiteral("王大"));

    // Cancel closes without saving.
    QPointer<TMyGeRenZLForm> c = open(20001, QStringLiteral("小王"));
    // The reopened window shows the saved value, so the text typed next is a real change and
    // raises the question.
    QCOMPARE(c->Edit2->text(), QStringLiteral("王大"));
    c->Edit2->setText(QStringLiteral("不存"));
    f.servers->central().clearClentTrace();
    // Cancel here declines the saving, not the closing: the window goes and the typed text with
    // it.
    f.script.expect(QStringLiteral("您已修改了资料,是否保存?"), Dialogs::IdCancel);
    c->close();
    QVERIFY(f.script.allUsed());
    QTRY_VERIFY(!c);
    // The trace was cleared after the typing, so an empty list shows that the closing sent no
    // update.
    QVERIFY(runSql(f).isEmpty());
    QCOMPARE(column(f, QStringLiteral("XM")), QStringLiteral("王大"));
}

QUELBO_TEST_MAIN(TestProfileForm)
#include "test_profileform.moc"
