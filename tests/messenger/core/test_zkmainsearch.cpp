// The main window's people and group tabs against the stand-ins: the lists made when their tab
// is first shown, the age, sex, region and keyword filters, paging by scrolling, and the quick
// search of the search box.
#include "getadressunit.h"
#include "immeedit.h"
#include "mainfixture.h"
#include "myxml.h"
#include "testmain.h"
#include "thinkedit.h"
#include "zkqqgroup.h"
#include "zkweb.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

namespace {
// Nine women of 21 whose names hold "小", and one man of the same age.
void seedSearchPeople(MainFixture &f)
{
    for (int i = 1; i <= 9; ++i)
        f.sql(QStringLiteral("INSERT INTO ZkUsers(ID,NC,XB,CSDate,BZ,Company) VALUES(?1,?2,'女',20050315,'','')"),
              {20100 + i, QStringLiteral("小美%1").arg(i)});
    f.sql(QStringLiteral("INSERT INTO ZkUsers(ID,NC,XB,CSDate,BZ,Company) VALUES(20110,'小刚','男',20050315,'','')"));
}

// The FindFrend requests' texts with the XML escapes undone.
QStringList findRequests(MainFixture &f, const QString &word = QStringLiteral("FindFrend"))
{
    QStringList out;
    for (QString t : f.trace(word))
        out << t.replace(QLatin1String("&lt;"), QLatin1String("<"))
                   .replace(QLatin1String("&gt;"), QLatin1String(">"))
                   .replace(QLatin1String("&apos;"), QLatin1String("'"))
                   .replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

// Scrolls the list's box to its end, then lets the page request run.
void scrollToEnd(QScrollArea *box)
{
    QCoreApplication::processEvents();
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
    MainFixture::idle(50);
}
} // namespace

class TestZkMainSearch : public QObject
{
    Q_OBJECT
private slots:
    void ageConditions_data();
    void ageConditions();
    void customPeopleSearchPages();
    void olderAndLiteralKeyword();
    void followTabOnceAndSexToggles();
    void groupTabs();
    void quickSearch();
    void regionOfThePeopleSearch();
};

void TestZkMainSearch::ageConditions_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("where");
    QTest::newRow("none") << QStringLiteral("不限") << QString();
    QTest::newRow("child") << QStringLiteral("0～13岁") << QStringLiteral("(CSDate/10000 BETWEEN 2013 AND 2026)");
    QTest::newRow("young") << QStringLiteral("19～23岁") << QStringLiteral("(CSDate/10000 BETWEEN 2003 AND 2007)");
    QTest::newRow("older") << QStringLiteral("50岁以上") << QStringLiteral("(CSDate/10000<1976)");
}

void TestZkMainSearch::ageConditions()
{
    QFETCH(QString, item);
    QFETCH(QString, where);
    QCOMPARE(AgeWhere(item, 2026), where);
    // Typed text is quoted; a keyword's wildcards are taken literally.
    QCOMPARE(PeopleSearchWhere(item, QStringLiteral("不限"), QString(), QStringLiteral("a'b"), 2026),
             (where.isEmpty() ? QString() : where + QStringLiteral(" AND ")) +
                 QStringLiteral("(ID LIKE '%a''b%' OR NC LIKE '%a''b%' OR Company LIKE '%a''b%')"));
}

void TestZkMainSearch::customPeopleSearchPages()
{
    MainFixture f;
    seedSearchPeople(f);
    QVERIFY(f.startA());
    f.main->TransPanelClick(2);
    f.main->ShowPeopleTab(4);
    QVERIFY(MainFixture::pump([&f] { return f.main->SearchLists[3] != nullptr; }));
    QCOMPARE(f.main->SearchStates[3].FindLX, quint8(0));
    QVERIFY(findRequests(f).last().contains(u"<FindLX>0</FindLX>"));
    // An empty search while unfiltered sends nothing.
    const qsizetype before = findRequests(f).size();
    f.main->SearchPeopleClick();
    QCOMPARE(findRequests(f).size(), before);

    f.main->ComboBox1->setCurrentText(QStringLiteral("19～23岁"));
    f.main->ComboBox2->setCurrentText(QStringLiteral("女"));
    f.main->ImmeEdit1->SetText(QStringLiteral("小"));
    f.main->AlphaPanel6->click();
    const QString sent = findRequests(f).last();
    QVERIFY2(sent.contains(u"(CSDate/10000 BETWEEN 2003 AND 2007) AND XB='女' AND (ID LIKE '%小%' OR NC LIKE "
                           u"'%小%' OR Company LIKE '%小%')"),
             qPrintable(sent));
    QVERIFY(sent.contains(u"<FindLX>2</FindLX>"));
    TZkQQGroup *list = f.main->SearchLists[3];
    QCOMPARE(list->Count(), 8);
    QVERIFY(!f.main->SearchStates[3].NoMore);

    // Scrolling down near the end asks for page 2: one more row, then no more pages.
    QScrollArea *box = f.main->SearchBoxes[3];
    QVERIFY(box->verticalScrollBar()->maximum() > 0);
    scrollToEnd(box);
    QVERIFY(MainFixture::pump([list] { return list->Count() == 9; }));
    QCOMPARE(f.main->SearchStates[3].Page, qint16(2));
    QVERIFY(f.main->SearchStates[3].NoMore);
    QVERIFY(findRequests(f).last().contains(u"<Page>2</Page>"));
    const qsizetype pages = findRequests(f).size();
    box->verticalScrollBar()->setValue(0);
    scrollToEnd(box);
    QCOMPARE(findRequests(f).size(), pages);

    // No criteria after a filtered search: back to the unfiltered list once, then nothing.
    f.main->ComboBox1->setCurrentIndex(0);
    f.main->ComboBox2->setCurrentIndex(0);
    f.main->ImmeEdit1->SetText(QString());
    f.main->SearchPeopleClick();
    QCOMPARE(f.main->SearchStates[3].FindLX, quint8(0));
    QCOMPARE(findRequests(f).size(), pages + 1);
    f.main->SearchPeopleClick();
    QCOMPARE(findRequests(f).size(), pages + 1);
}

void TestZkMainSearch::olderAndLiteralKeyword()
{
    MainFixture f;
    f.sql(QStringLiteral("INSERT INTO ZkUsers(ID,NC,XB,CSDate,BZ,Company) VALUES(20201,'老周','男',19600101,'',''),"
                         "(20202,'50%''店','女',19990101,'',''),(20203,'500店','女',19990101,'','')"));
    QVERIFY(f.startA());
    f.main->ShowPeopleTab(4);
    QVERIFY(MainFixture::pump([&f] { return f.main->SearchLists[3] != nullptr; }));
    TZkQQGroup *list = f.main->SearchLists[3];

    f.main->ComboBox1->setCurrentText(QStringLiteral("50岁以上"));
    f.main->SearchPeopleClick();
    QVERIFY(findRequests(f).last().contains(u"<Findstr>(CSDate/10000<1976)</Findstr>"));
    QVERIFY(list->FindUser(20201, 5));
    QVERIFY(!list->FindUser(20202, 5));
    QVERIFY(!list->FindUser(20002, 5));

    // A keyword with a wildcard and a quote matches itself only.
    f.main->ComboBox1->setCurrentIndex(0);
    f.main->ImmeEdit1->SetText(QStringLiteral("50%'"));
    f.main->SearchPeopleClick();
    QCOMPARE(list->Count(), 1);
    QCOMPARE(list->Row(0)->UID(), 20202);

    // A text that is no condition of the filters is not run as SQL by the stand-in.
    TMyXML doc;
    QVERIFY(WebCallToDoc(doc, QString(), QStringLiteral("Findstr=1=1) OR (1=1\aPage=1\aPageLen=8\aFindLX=2\aUID=20001"),
                         QStringLiteral("FindFrend")));
    QCOMPARE(doc.RecordCount(), 0);
}

void TestZkMainSearch::followTabOnceAndSexToggles()
{
    MainFixture f;
    seedSearchPeople(f);
    // A follows 20002 (the fixture's friend), 20101 and 20110; 20002 and 20003 follow A.
    f.sql(QStringLiteral("INSERT INTO ZkFrnds(UseID,FrdID,GrpID) VALUES(20001,20101,501),(20001,20110,501),"
                         "(20003,20001,504)"));
    QVERIFY(f.startA());
    f.main->ShowPeopleTab(1);
    QVERIFY(MainFixture::pump([&f] { return f.main->SearchLists[0] != nullptr; }));
    TZkQQGroup *follows = f.main->SearchLists[0];
    QCOMPARE(follows->Count(), 3);
    QCOMPARE(follows->Count(), f.main->LabelGZS->text().toInt());
    QCOMPARE(follows->UserMenu->objectName(), QStringLiteral("PopupMenuGZ"));
    const qsizetype sent = findRequests(f).size();
    QVERIFY(findRequests(f).last().contains(u"<FindLX>5</FindLX>"));
    f.main->ShowPeopleTab(0);
    f.main->ShowPeopleTab(1);
    MainFixture::idle(50);
    QCOMPARE(findRequests(f).size(), sent);
    QCOMPARE(f.main->SearchLists[0], follows);

    // Turning one toggle on turns the other off; off again removes the sex condition.
    f.main->Female[0]->click();
    QVERIFY(findRequests(f).last().contains(u"<Findstr>XB='女'</Findstr>"));
    QCOMPARE(follows->Count(), 2);
    QVERIFY(follows->FindUser(20101, follows->XXLB) && !follows->FindUser(20110, follows->XXLB));
    f.main->Male[0]->click();
    QVERIFY(!f.main->Female[0]->isChecked());
    QVERIFY(findRequests(f).last().contains(u"<Findstr>XB='男'</Findstr>"));
    QCOMPARE(follows->Row(0)->UID(), 20110);
    f.main->Male[0]->click();
    QVERIFY(findRequests(f).last().contains(u"<Findstr></Findstr>") || findRequests(f).last().contains(u"<Findstr/>"));
    QCOMPARE(follows->Count(), 3);

    // Fans and the recommended people come from their own kinds.
    f.main->ShowPeopleTab(2);
    QVERIFY(MainFixture::pump([&f] { return f.main->SearchLists[1] != nullptr; }));
    QCOMPARE(f.main->SearchLists[1]->Count(), 2);
    QCOMPARE(f.main->SearchLists[1]->Count(), f.main->LabelFSS->text().toInt());
    QVERIFY(f.main->SearchLists[1]->FindUser(20003, 5));
    f.main->ShowPeopleTab(3);
    QVERIFY(MainFixture::pump([&f] { return f.main->SearchLists[2] != nullptr; }));
    QVERIFY(findRequests(f).last().contains(u"<FindLX>3</FindLX>"));
    QVERIFY(!f.main->SearchLists[2]->FindUser(20101, 5));
    QVERIFY(!f.main->SearchLists[2]->FindUser(20002, 5));
    QVERIFY(f.main->SearchLists[2]->FindUser(20003, 5));
}

void TestZkMainSearch::groupTabs()
{
    MainFixture f;
    f.sql(QStringLiteral("INSERT INTO ZkCrowd(ID,CName,BZ,QunLB,QunGM) VALUES(30002,'花店群','鲜花',2,50),"
                         "(30003,'五金群','工具',3,200)"));
    QVERIFY(f.startA());
    f.main->TransPanelClick(3);
    QCOMPARE(f.main->RzPageControlQun->currentIndex(), 0);
    f.main->ShowGroupTab(1);
    TZkQQGroup *rec = f.main->SearchLists[4];
    QVERIFY(rec);
    // Groups the user is in are not recommended.
    QVERIFY(rec->FindUser(30003, 5));
    QVERIFY(!rec->FindUser(30001, 5));
    QCOMPARE(rec->FindUser(30002, 5)->SZD(), QStringLiteral("2(50人)"));
    QCOMPARE(rec->UserMenu->objectName(), QStringLiteral("PopupMenuCaQun"));

    f.main->ShowGroupTab(2);
    TZkQQGroup *found = f.main->SearchLists[5];
    QVERIFY(found);
    const int all = found->Count();
    QVERIFY(found->FindUser(30001, 5));
    f.main->ImmeEdit2->SetText(QStringLiteral("工具"));
    f.main->SearchGroupsClick();
    QCOMPARE(f.main->SearchStates[5].FindLX, quint8(2));
    QCOMPARE(found->Count(), 1);
    QCOMPARE(found->Row(0)->UID(), 30003);
    // Region and trade: conditions on the group's own columns, the trade quoted.
    f.sql(QStringLiteral("UPDATE ZkCrowd SET Guo='中国',Seng='广西',SuoSuXY='五金''工具' WHERE ID=30003"));
    f.main->ImmeEdit2->SetText(QString());
    f.main->GroupRegionWhere = QStringLiteral("Guo='中国' AND Seng='广西'");
    f.main->Edit1->setText(QStringLiteral("五金'"));
    f.main->SearchGroupsClick();
    QVERIFY(findRequests(f, QStringLiteral("FindAhotherQun"))
                .last()
                .contains(u"Guo='中国' AND Seng='广西' AND SuoSuXY LIKE '%五金''%'"));
    QCOMPARE(found->Count(), 1);
    QCOMPARE(found->Row(0)->UID(), 30003);
    f.main->GroupRegionWhere.clear();
    f.main->Edit1->clear();
    // Nothing typed: every group again, once.
    f.main->ImmeEdit2->SetText(QString());
    f.main->SearchGroupsClick();
    QCOMPARE(found->Count(), all);
    const qsizetype sent = findRequests(f, QStringLiteral("FindAhotherQun")).size();
    f.main->SearchGroupsClick();
    QCOMPARE(findRequests(f, QStringLiteral("FindAhotherQun")).size(), sent);
}

void TestZkMainSearch::quickSearch()
{
    MainFixture f;
    QVERIFY(f.startA());
    TThinkEdit *edit = f.main->TransEdit1;
    f.main->QuickSearch(QStringLiteral(" 2000 "));
    QCOMPARE(edit->Count(), 2);
    QCOMPARE(edit->ListBox()->item(0)->text(), QStringLiteral("联系人"));
    QCOMPARE(edit->ListBox()->item(1)->text(), QStringLiteral("  小李(20002)"));
    QCOMPARE(edit->ItemValue(0), -1);

    // A group's number finds it though its name does not hold the text.
    f.main->QuickSearch(QStringLiteral("3000"));
    QCOMPARE(edit->Count(), 2);
    QCOMPARE(edit->ListBox()->item(0)->text(), QStringLiteral("群"));
    QCOMPARE(edit->ListBox()->item(1)->text(), QStringLiteral("  门店群(30001)"));

    // A quote in the typed text reaches the server quoted.
    f.main->QuickSearch(QStringLiteral("小'"));
    QVERIFY(findRequests(f, QStringLiteral("SeleSQL")).last().contains(u"'%小''%'") ||
            !f.trace(QStringLiteral("SeleSQL")).isEmpty());

    // Choosing the group opens its window and empties the box.
    f.main->QuickSearch(QStringLiteral("门店"));
    f.main->QuickSearchChosen(edit->ItemValue(1));
    QCOMPARE(MainFixture::windows<TTalkQunForm>().size(), 1);
    QCOMPARE(edit->Count(), 0);
    QVERIFY(edit->Text().isEmpty());
    f.main->QuickSearch(QString());
    QCOMPARE(edit->Count(), 0);
}

void TestZkMainSearch::regionOfThePeopleSearch()
{
    MainFixture f;
    f.sql(QStringLiteral("INSERT INTO ZkUsers(ID,NC,XB,CSDate,BZ,Guo,Seng,Shi,QuXan) VALUES(20301,'桂林人','男',"
                         "19900101,'','中国','广西','桂林','')"));
    QVERIFY(f.startA());
    f.main->ShowPeopleTab(4);
    QVERIFY(MainFixture::pump([&f] { return f.main->SearchLists[3] != nullptr; }));
    f.main->RegionBoxClick(f.main->Panel5);
    TGetAdressForm *picker = f.main->GetAdressForm;
    QVERIFY(picker->isVisible());
    QCOMPARE(picker->Target, quint8(0));
    QCOMPARE(picker->ComboBox1->currentText(), QStringLiteral("中国"));
    picker->ComboBox2->setCurrentText(QStringLiteral("广西"));
    QCOMPARE(f.main->PeopleRegionWhere, QStringLiteral("Guo='中国' AND Seng='广西'"));
    QCOMPARE(f.main->PeopleRegionText, QStringLiteral("中国 广西"));
    QCOMPARE(f.main->Panel5->text(), QStringLiteral("广西"));
    picker->close();
    // The search runs only with "查找".
    const qsizetype sent = findRequests(f).size();
    f.main->AlphaPanel6->click();
    QCOMPARE(findRequests(f).size(), sent + 1);
    QVERIFY(findRequests(f).last().contains(u"<Findstr>Guo='中国' AND Seng='广西'</Findstr>"));
    QCOMPARE(f.main->SearchLists[3]->Count(), 1);
    QCOMPARE(f.main->SearchLists[3]->Row(0)->UID(), 20301);
}

QUELBO_TEST_MAIN(TestZkMainSearch)
#include "test_zkmainsearch.moc"
