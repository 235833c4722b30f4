// The contact search and the follow dialog against the stand-ins: pages of six cards, a keyword
// that is only ever a value, following oneself and another user, new folders.
#include "../core/mainfixture.h"
#include "addfrendform.h"
#include "dialogs.h"
#include "frendpanl.h"
#include "pubfunutil.h"
#include "setaddfrendform.h"
#include "socialforms.h"
#include "testmain.h"
#include "zkdialogs.h"
#include "zkmainunit.h"
#include "zkqqgroup.h"

#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Queues an answer for the next input form with this caption; the form itself appears only when a
// later click opens it. The text is captured by value because the handler runs after this call has
// returned. The cast is unchecked, so the caption must belong to a TInputForm.
void typeInto(DialogScript &script, const QString &caption, const QString &text)
{
    script.expectForm(caption, [text](QDialog *d) {
        auto *box = static_cast<Zk::TInputForm *>(d);
        box->Edit1->setText(text);
        box->BitBtn1->click();
        return box->result();
    });
}

// Calls KeywordEntered directly instead of sending a key press. The callers read Cards() straight
// afterwards without waiting, so the new page has to be complete when this returns.
void search(TAddFrendForm *w, const QString &keyword)
{
    w->EditKeyword->setText(keyword);
    w->KeywordEntered();
}

// Looks only among the cards now on show, so a user outside the current page gives nullptr. The
// tests look a card up again after a new search instead of keeping the old pointer.
TFrendPanl *cardOf(TAddFrendForm *w, int id)
{
    for (TFrendPanl *c : w->Cards())
        if (c->ID() == id)
            return c;
    return nullptr;
}
} // namespace

// The slots share only the tips list. Before each slot init installs an observer that appends the
// text of a tip; cleanup removes it, because it captures this, and empties the list. So
// tips.value(0) is the first tip of the running test and tips.last() the newest. Apart from
// cardGrid, each slot builds a MainFixture of its own, so rows inserted by one are not counted on
// by another.
class TestContactSearch : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
    }
    void cleanup()
    {
        SetTipObserver(nullptr);
        tips.clear();
    }

    // Six matching users are exactly one full page, the edge case for paging. A full page leaves
    // Next enabled, since more could follow; going on finds nothing, so the form stays on page 1
    // with its six cards and turns Next off.
    void pagesKeepStepWithCards()
    {
        MainFixture f;
        QVERIFY(f.startA());
        // Gives ids 40001 to 40006 and names ending in 1 to 6. CSDate 0 stands for no birthday,
        // which is why the first card reads 性别:女 with no age behind it.
        for (int i = 1; i <= 6; ++i)
            f.sql(QStringLiteral("INSERT INTO ZkUsers(ID,NC,XB,CSDate) VALUES(?1,?2,'女',0)"),
                  {40000 + i, QStringLiteral("测试甲%1").arg(i)});
        TAddFrendForm *w = AddFrendForm();
        QVERIFY(w);
        f.main->TransPanelCZ->click();
        QVERIFY(w->isVisible());
        QCOMPARE(w->AID, qint64(20001));
        QCOMPARE(w->FindLX, 1);
        // The listing never shows the user.
        QVERIFY(!w->Cards().isEmpty());
        QVERIFY(!cardOf(w, 20001));

        search(w, QStringLiteral("测试甲"));
        QCOMPARE(w->Cards().size(), 6);
        QVERIFY(w->ButtonNext->isEnabled());
        QVERIFY(!w->ButtonPrior->isEnabled());
        TFrendPanl *first = cardOf(w, 40001);
        QVERIFY(first);
        QCOMPARE(first->LabelNC->text(), QStringLiteral("(40001)测试甲1"));
        QCOMPARE(first->XB(), QStringLiteral("性别:女"));
        w->NextClick();
        QCOMPARE(w->LabelPage->text(), QStringLiteral("第 1 页"));
        QCOMPARE(w->Page(), 1);
        QCOMPARE(w->Cards().size(), 6);
        QVERIFY(!w->ButtonNext->isEnabled());

        // A card's sex, age and place come from the server's NN and DZ.
        search(w, QStringLiteral("小张"));
        TFrendPanl *c = cardOf(w, 20003);
        QVERIFY(c);
        QCOMPARE(c->XB(), QStringLiteral("性别:男 年龄:36岁"));
        QCOMPARE(c->DZ(), QStringLiteral("中国 广东 深圳 南山"));
        QVERIFY(!w->ButtonNext->isEnabled());
    }

    // Two keywords that would change the query if they were pasted into its text. The user count
    // is taken before the extra row goes in, so at the end it must be exactly one higher: the new
    // user is there and nobody was deleted.
    void keywordIsOnlyAValue()
    {
        MainFixture f;
        QVERIFY(f.startA());
        TAddFrendForm *w = AddFrendForm();
        f.main->TransPanelCZ->click();
        const QVariant users = f.value(QStringLiteral("SELECT COUNT(*) FROM ZkUsers"));
        // The doubled quote is SQL's way to write one quote, so the stored name is 50%' OR 1=1 --X
        // and contains the first keyword letter for letter. One card means it was compared as
        // text; a condition that is true for everybody would bring up other users as well.
        f.sql(QStringLiteral("INSERT INTO ZkUsers(ID,NC) VALUES(40100,'50%'' OR 1=1 --X')"));
        search(w, QStringLiteral("%' OR 1=1 --"));
        QCOMPARE(w->Cards().size(), 1);
        QVERIFY(cardOf(w, 40100));
        search(w, QStringLiteral("'; DELETE FROM ZkUsers --"));
        QCOMPARE(w->Cards().size(), 0);
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM ZkUsers")).toInt(), users.toInt() + 1);
    }

    // The steps build on each other: the follow of 20003 leaves the row and the message that the
    // message centre and the second attempt then rely on. Keep their order.
    void followFromCards()
    {
        MainFixture f;
        QVERIFY(f.startA());
        TAddFrendForm *w = AddFrendForm();
        f.main->TransPanelCZ->click();

        search(w, QStringLiteral("20001"));
        TFrendPanl *own = cardOf(w, 20001);
        QVERIFY(own);
        // Counts the AddFrend requests so far. Following oneself must be refused before anything
        // is sent, so the number is the same after the click and no dialog has been opened.
        const int sent = int(f.trace(QStringLiteral("AddFrend")).size());
        own->Button1->click();
        QCOMPARE(tips.value(0), QStringLiteral("不能对自己进行关注!"));
        QVERIFY(!w->LastDialog);
        QCOMPARE(int(f.trace(QStringLiteral("AddFrend")).size()), sent);

        search(w, QStringLiteral("20003"));
        TFrendPanl *c = cardOf(w, 20003);
        QVERIFY(c);
        c->Button1->click();
        TSetAddFrendForm *d = w->LastDialog;
        QVERIFY(d);
        QVERIFY(d->isVisible());
        QCOMPARE(d->TargetID, 20003);
        QCOMPARE(d->LabelNC->text(), QStringLiteral("小张"));
        QCOMPARE(d->ComboBox1->currentText(), QStringLiteral("朋友"));
        QCOMPARE(d->ComboBox1->count(), 2);
        QVERIFY(d->LabeledEdit1->isEnabled());
        d->LabeledEdit1->setText(QStringLiteral("你好"));
        d->ButtonOK->click();
        QCOMPARE(tips.last(), QStringLiteral("关注成功!"));
        // Joins two columns so that one comparison covers both: 501 is the folder 朋友 that the
        // dialog had selected, and 小张 is the name stored with the follow.
        QCOMPARE(f.value(QStringLiteral("SELECT GrpID||'/'||BZName FROM ZkFrnds WHERE UseID=20001 AND FrdID=20003"))
                     .toString(),
                 QStringLiteral("501/小张"));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE CKLB=4 AND FYID=20001 AND CKID=20003 "
                                        "AND FYSJ='朋友'"))
                     .toInt(),
                 1);

        // What C's message centre shows for it: the message, not editable.
        const QString msg = f.value(QStringLiteral("SELECT MSG FROM MSGTable WHERE CKLB=4 AND CKID=20003")).toString();
        // The view gets nothing but the stored MSG and the sender's id, so the 你好 read from the
        // dialog below must have travelled inside MSG.
        TFriendRequestView v;
        v.Msg = msg;
        v.UID = 20001;
        ShowAddFriendProc()(v);
        TSetAddFrendForm *centre = nullptr;
        // The follow dialog opened from the card is a TSetAddFrendForm too, but its target is
        // 20003. The target 20001 together with visibility picks out the one opened for the
        // request.
        for (TSetAddFrendForm *x : MainFixture::windows<TSetAddFrendForm>())
            if (x->TargetID == 20001 && x->isVisible())
                centre = x;
        QVERIFY(centre);
        QCOMPARE(centre->LabeledEdit1->text(), QStringLiteral("你好"));
        QVERIFY(!centre->LabeledEdit1->isEnabled());
        QCOMPARE(centre->RequestText, QStringLiteral("小张"));

        // Twice: the server says so and writes nothing.
        c->Button1->click();
        // The dialog opens again for somebody already followed; the refusal comes only after OK.
        // The message count must still be 1, not 2.
        w->LastDialog->ButtonOK->click();
        QCOMPARE(tips.last(), QStringLiteral("曾经关注过对方!!"));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE CKLB=4 AND CKID=20003")).toInt(), 1);

        // Blocked either way.
        f.sql(QStringLiteral("INSERT INTO ZkBlack(UseID,FrdID) VALUES(20001,40200),(40201,20001)"));
        f.sql(QStringLiteral("INSERT INTO ZkUsers(ID,NC) VALUES(40200,'黑一'),(40201,'黑二')"));
        // One user for each direction: 20001 has blocked 40200, and 40201 has blocked 20001. The
        // two cases give different texts, so mixing up the columns of ZkBlack would show here.
        for (const auto &[id, text] : {qMakePair(40200, QStringLiteral("已将对方拉黑,关注失败!")),
                                       qMakePair(40201, QStringLiteral("已被对方拉黑,关注失败!"))}) {
            search(w, QString::number(id));
            cardOf(w, id)->Button1->click();
            w->LastDialog->ButtonOK->click();
            QCOMPARE(tips.last(), text);
        }
        QVERIFY(
            !f.value(QStringLiteral("SELECT 1 FROM ZkFrnds WHERE UseID=20001 AND FrdID IN (40200,40201)")).isValid());
    }

    // A stranger's card and follow dialog show the stranger's own head, however small the stored
    // picture, and a user without a birthday shows no empty age.
    void strangersShowTheirHeadAndNoEmptyAge()
    {
        MainFixture f;
        QVERIFY(f.started);
        // Only 2x2 pixels, while the check reads the pixel at (30, 30) of the label. That point is
        // blue only if the picture was enlarged to fill the head.
        QImage blue(2, 2, QImage::Format_RGB32);
        blue.fill(QColor(0, 0, 255));
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        QVERIFY(blue.save(&buf, "PNG"));
        f.sql(QStringLiteral("INSERT INTO ZkUsers(ID,NC,XB,CSDate) VALUES(40300,'路人','女',0),(40301,'路人乙','男',"
                             "19900101)"));
        f.sql(QStringLiteral("INSERT INTO ZkHeadPic(UID,GR,Pic,Crc,ATime) VALUES(40300,'G',?1,1,1)"), {png});
        QVERIFY(f.startA());
        TAddFrendForm *w = AddFrendForm();
        f.main->TransPanelCZ->click();
        search(w, QStringLiteral("路人"));
        TFrendPanl *c = cardOf(w, 40300);
        QVERIFY(c);
        auto middle = [](QLabel *l) { return l->pixmap().toImage().pixelColor(30, 30); };
        QCOMPARE(middle(c->Image1), QColor(0, 0, 255));
        QCOMPARE(c->LabelXB->text(), QStringLiteral("性别:女"));
        // Compares only the text before the number, so the check does not depend on which age is
        // worked out for 19900101.
        QVERIFY(cardOf(w, 40301)->LabelXB->text().startsWith(QStringLiteral("性别:男 年龄:")));
        for (TFrendPanl *card : w->Cards())
            QVERIFY2(!card->LabelXB->text().contains(QStringLiteral("年龄:岁")), qPrintable(card->LabelXB->text()));
        QTest::mouseClick(c->Button1, Qt::LeftButton);
        QVERIFY(w->LastDialog);
        QCOMPARE(middle(w->LastDialog->Image1), QColor(0, 0, 255));
    }

    // Following from a card or from a row of the main window's lists: the follows count and the
    // follows list grow together.
    void theFollowsCountAgreesWithTheList()
    {
        MainFixture f;
        QVERIFY(f.started);
        f.sql(QStringLiteral("INSERT INTO ZkUsers(ID,NC,XB) VALUES(40310,'路人丙','女'),(40311,'路人丁','男')"));
        QVERIFY(f.startA());
        // Refreshes the count, opens the follows tab and waits for its list, then returns the pair
        // of count and rows. Both numbers are read at the same moment, so a difference between
        // them is not a matter of timing.
        auto follows = [&f] {
            f.main->RefreshFollows();
            f.main->ShowPeopleTab(1);
            MainFixture::pump([&f] { return f.main->SearchLists[0] != nullptr; });
            return qMakePair(f.main->LabelGZS->text().toInt(), f.main->SearchLists[0]->Count());
        };
        // The starting numbers are measured, not written down, so the users whom 20001 already
        // follows do not matter. Each follow below must add one to both halves of the pair.
        const auto before = follows();
        TAddFrendForm *w = AddFrendForm();
        f.main->TransPanelCZ->click();
        search(w, QStringLiteral("40310"));
        cardOf(w, 40310)->Button1->click();
        w->LastDialog->ButtonOK->click();
        QCOMPARE(tips.last(), QStringLiteral("关注成功!"));
        const auto fromCard = follows();
        QCOMPARE(fromCard, qMakePair(before.first + 1, before.second + 1));
        // The second way to follow needs a row in one of the main window's lists, so 40311 is
        // first added to folder 502 by hand. FollowRowClick returns its message directly, which is
        // why tips is not read here.
        TZkQQGroup *work = FindFriendGroupByID(false, 502);
        work->AddUser(40311, QStringLiteral("路人丁"), QString(), QString(), 0, 5);
        QCOMPARE(f.main->FollowRowClick(work->FindUser(40311, work->XXLB)), QStringLiteral("关注成功!"));
        QCOMPARE(follows(), qMakePair(fromCard.first + 1, fromCard.second + 1));
    }

    // A follow from a card shows in the main window at once: its count and its follows list, which
    // is open on the people page, both grow, with nothing else done.
    void aFollowFromACardShowsAtOnce()
    {
        MainFixture f;
        QVERIFY(f.started);
        f.sql(QStringLiteral("INSERT INTO ZkUsers(ID,NC,XB) VALUES(40320,'路人戊','女')"));
        QVERIFY(f.startA());
        QTest::mouseClick(f.main->LabelGZS, Qt::LeftButton);
        QVERIFY(MainFixture::pump([&f] { return f.main->SearchLists[0] != nullptr; }));
        TZkQQGroup *list = f.main->SearchLists[0];
        // Lets updates that are still on their way finish before the starting numbers are read; a
        // late one would otherwise look like the effect of the follow.
        MainFixture::idle(100);
        const int count = f.main->LabelGZS->text().toInt();
        const int rows = list->Count();
        TAddFrendForm *w = AddFrendForm();
        f.main->TransPanelCZ->click();
        search(w, QStringLiteral("40320"));
        QTest::mouseClick(cardOf(w, 40320)->Button1, Qt::LeftButton);
        QVERIFY(w->LastDialog);
        QTest::mouseClick(w->LastDialog->ButtonOK, Qt::LeftButton);
        QCOMPARE(tips.last(), QStringLiteral("关注成功!"));
        // Waits only, without calling RefreshFollows or ShowPeopleTab: the follow itself has to
        // trigger the update. The list is read from SearchLists[0] again each time and tested for
        // null, because a refresh may put another list in its place.
        QVERIFY(MainFixture::pump([&] { return f.main->LabelGZS->text().toInt() == count + 1; }));
        QVERIFY(
            MainFixture::pump([&] { return f.main->SearchLists[0] && f.main->SearchLists[0]->Count() == rows + 1; }));
        QVERIFY(f.main->SearchLists[0]->FindUser(40320, f.main->SearchLists[0]->XXLB));
        // Count and list come from one source.
        QCOMPARE(f.main->LabelGZS->text().toInt(), f.main->SearchLists[0]->Count());
    }

    // Answers are queued before the click that needs them, in the order the dialogs appear: the
    // input form first, then a warning if the name is refused.
    void newFolder()
    {
        MainFixture f;
        QVERIFY(f.startA());
        TAddFrendForm *w = AddFrendForm();
        f.main->TransPanelCZ->click();
        search(w, QStringLiteral("20003"));
        cardOf(w, 20003)->Button1->click();
        TSetAddFrendForm *d = w->LastDialog;
        QVERIFY(d);
        // Counts the RunSql requests so far. A forbidden character, a blank name and a name that
        // already exists must all leave this number unchanged.
        const int runs = int(f.trace(QStringLiteral("RunSql")).size());

        typeInto(f.script, QStringLiteral("请输入一个分组"), QStringLiteral("a,b"));
        f.script.expect(QStringLiteral("分组名称中不能含有 ,'?& 等符号!"), Dialogs::IdOk);
        QVERIFY(!d->NewGroupClick());
        typeInto(f.script, QStringLiteral("请输入一个分组"), QStringLiteral("   "));
        QVERIFY(!d->NewGroupClick());
        // Moves the selection off 朋友 first, so that the comparison below can only hold if entering
        // the existing name selects that folder again.
        d->ComboBox1->setCurrentIndex(1);
        typeInto(f.script, QStringLiteral("请输入一个分组"), QStringLiteral("朋友"));
        QVERIFY(d->NewGroupClick());
        QCOMPARE(d->ComboBox1->currentText(), QStringLiteral("朋友"));
        QCOMPARE(int(f.trace(QStringLiteral("RunSql")).size()), runs);

        typeInto(f.script, QStringLiteral("请输入一个分组"), QStringLiteral("供应商"));
        QVERIFY(d->NewGroupClick());
        QCOMPARE(d->ComboBox1->currentText(), QStringLiteral("供应商"));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM ZkGroup WHERE UseID=20001 AND GName='供应商'")).toInt(),
                 1);
        QVERIFY(f.script.allUsed());

        // The new folder is one the server files the follow under.
        d->ButtonOK->click();
        QCOMPARE(tips.last(), QStringLiteral("关注成功!"));
        QCOMPARE(f.value(QStringLiteral("SELECT g.GName FROM ZkFrnds r JOIN ZkGroup g ON g.ID=r.GrpID WHERE "
                                        "r.UseID=20001 AND r.FrdID=20003"))
                     .toString(),
                 QStringLiteral("供应商"));
    }

    // A card's width is (600 - 4 * 3) / 3 = 196, with four gaps around three columns. Its height
    // is (300 - 3 * 3) / 2 = 145, rounded down from 145.5.
    void cardGrid()
    {
        // Three columns, two rows, a 3-pixel gap.
        QCOMPARE(CardRect(QSize(600, 300), 0, 0, 3, 2, 0), QRect(3, 3, 196, 145));
        // Index 4 falls in column 4 % 3 = 1 and row 4 / 3 = 1. One step is the card plus a gap,
        // 199 across and 148 down, so the card starts at (202, 151).
        QCOMPARE(CardRect(QSize(600, 300), 0, 0, 3, 2, 4), QRect(3 + 199, 3 + 148, 196, 145));
        QWidget parent;
        parent.resize(600, 300);
        TFrendPanl card(&parent);
        // Bytes that are no picture are refused, yet the card still has a head to paint. A card
        // that has an id but no name shows the bare number, without brackets.
        QVERIFY(!card.SetHeadFromStream(QByteArray("not a picture")));
        QVERIFY(!card.HeadMap().isNull());
        card.SetID(7);
        QCOMPARE(card.LabelNC->text(), QStringLiteral("7"));
    }

private:
    QStringList tips;
};

// The moc output is included below because the Q_OBJECT class is defined in this .cpp and not in a
// header.
QUELBO_TEST_MAIN(TestContactSearch)
#include "test_contactsearch.moc"
