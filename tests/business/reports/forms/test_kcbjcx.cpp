// The stock and price look-up against the demo shop: found through the main window's search entry
// point, prices shown by sub-right, pages of 65 rows loaded as the grid scrolls, and typed input
// taken literally.
#include "clock.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "kcbjcxunit.h"
#include "pageregistry.h"
#include "qorexgrid.h"
#include "reportpages.h"
#include "rights.h"
#include "testsupport.h"

#include "testmain.h"
#include <QTest>

// One demo shop session and one fake clock serve the whole class, and Qt Test runs the private
// slots in the order they stand here. A test that searches makes its own TKCBJCXForm, drives it
// with SearchKeyword and ScrollToBottom and reads the answer from QorExGrid1. What a test writes
// to the shop stays there: failedPageIsAskedAgain pages through the goods pagesOf65 inserted. It
// also stops the servers for good, so a test that needs answers belongs before it.
class TestKCBJCX : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    std::unique_ptr<FakeClock> clock;

    static bool shown(TQorExGrid *G, const char *Col) { return !G->IsColumnHiddenByName(QLatin1String(Col)); }

private slots:
    void initTestCase()
    {
        clock = std::make_unique<FakeClock>();
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        DataForm->DefaultWarehouseId = 1;
        RightsKind = "2";
    }

    void cleanupTestCase()
    {
        // Takes down in the reverse order of initTestCase: forms and page entries while the
        // session is still alive, the clock last.
        PageRegistry::DestroyForms();
        PageRegistry::Clear();
        s.reset();
        clock.reset();
    }

    void registeredAsReport()
    {
        RegisterReportPages();
        const PageEntry *e = PageRegistry::Find(PageTable::Reports, QStringLiteral("库存报价查询"));
        QVERIFY(e);
        QVERIFY(e->BeforeDocking);
        for (const char *c : {"现金银行报表", "经营净利润报表", "单据红冲报表"})
            QVERIFY2(PageRegistry::Find(PageTable::Reports, QString::fromUtf8(c)), c);
    }

    void pricesByRights()
    {
        TKCBJCXForm f;
        f.resize(1000, 500);
        f.ApplyPriceRights();
        f.show();
        f.SearchKeyword(QStringLiteral("P60"));
        TQorExGrid *g = f.QorExGrid1;
        QCOMPARE(g->LineCount, 1);
        QCOMPARE(g->GetCellFloat("KC", 1), 3.0);
        QCOMPARE(g->GetCellFloat("DJ1", 1), 4999.0);
        QCOMPARE(g->GetCellFloat("DJ2", 1), 4899.0);
        QCOMPARE(g->GetCellFloat("DJ3", 1), 4799.0);
        QCOMPARE(g->GetCellFloat("CKJ", 1), 4200.0);
        QVERIFY(shown(g, "CKJ"));
        QVERIFY(shown(g, "DJ2") && shown(g, "DJ3"));
        // two member levels: the other two columns stay hidden
        QVERIFY(!shown(g, "DJ4") && !shown(g, "DJ5"));
        QCOMPARE(g->ColByName("DJ2")->Caption(), QStringLiteral("会员价|普通会员"));
        QCOMPARE(g->ColByName("DJ3")->Caption(), QStringLiteral("会员价|金卡会员"));
        // The member captions have two levels, split at the bar, so the header is 36 high; with
        // those columns hidden it falls to 18.
        QCOMPARE(g->HeaderHeight, 36);

        // a user without either sub-right
        RightsKind = "1";
        UserRights.clear();
        f.ApplyPriceRights();
        // ApplyPriceRights has already settled the columns, so the global goes back before the
        // checks: a failing check returns at once and would leave kind 1 to the later tests.
        RightsKind = "2";
        QVERIFY(!shown(g, "CKJ"));
        QVERIFY(!shown(g, "DJ2") && !shown(g, "DJ3"));
        QCOMPARE(g->HeaderHeight, 18);
    }

    void pinyinAndNullPinyin()
    {
        TKCBJCXForm f;
        f.SearchKeyword(QStringLiteral("HWSJ"));
        QCOMPARE(f.QorExGrid1->LineCount, 1);
        // In SQL a NULL joined to or compared with text gives NULL, which could drop the goods
        // from the answer; P60 must be found without the pinyin code.
        s->shopRows("UPDATE ML_ZCA SET PY=NULL WHERE ID=10");
        f.SearchKeyword(QStringLiteral("P60"));
        QCOMPARE(f.QorExGrid1->LineCount, 1);
        s->shopRows("UPDATE ML_ZCA SET PY='HWSJP60' WHERE ID=10");
    }

    void literalKeywords_data()
    {
        QTest::addColumn<QString>("keyword");
        // A quote would end an SQL string, and % and [ ] are LIKE wildcards: unescaped, [a] stands
        // for the single letter a.
        QTest::newRow("quote") << QStringLiteral("O'Neil");
        QTest::newRow("percent") << QStringLiteral("50%");
        QTest::newRow("bracket") << QStringLiteral("[a]");
        QTest::newRow("long") << QString(60, QLatin1Char('x'));
    }

    void literalKeywords()
    {
        QFETCH(QString, keyword);
        TKCBJCXForm f;
        f.SearchKeyword(QStringLiteral("P60"));
        QCOMPARE(f.QorExGrid1->LineCount, 1);
        f.SearchKeyword(keyword);
        // an answered query: the old row is gone
        QCOMPARE(f.QorExGrid1->LineCount, 0);
    }

    void pagesOf65()
    {
        // Exactly one full page, PG000 to PG064. A full page cannot tell that nothing follows, so
        // the end shows only when page 2 comes back empty.
        for (int i = 0; i < 65; ++i)
            s->shopRows(QStringLiteral("INSERT INTO ML_ZCA(TM,MC,GG,DW,PY,Stop,IsMJ,DJ1) "
                                       "VALUES('PG%1','翻页货品%1','','个','FYHP',0,1,1)")
                            .arg(i, 3, 10, QLatin1Char('0')));
        TKCBJCXForm f;
        f.SearchKeyword(QStringLiteral("翻页货品"));
        QCOMPARE(f.QorExGrid1->LineCount, 65);
        QVERIFY(!f.LastPage);
        f.ScrollToBottom();
        QCOMPARE(f.PageNo, 2);
        QVERIFY(f.LastPage);
        QCOMPARE(f.QorExGrid1->LineCount, 65);
        // the empty page ended the paging: no third request
        f.ScrollToBottom();
        QCOMPARE(f.PageNo, 2);
    }

    void failedPageIsAskedAgain()
    {
        TKCBJCXForm f;
        f.SearchKeyword(QStringLiteral("翻页货品"));
        QCOMPARE(f.QorExGrid1->LineCount, 65);
        s->servers().stop();
        f.ScrollToBottom();
        // The page number moves on only with an answer: it stays 1 and PageLoading is dropped, so
        // a later scroll can ask for page 2 again.
        QCOMPARE(f.PageNo, 1);
        QVERIFY(!f.QorExGrid1->PageLoading);
        QCOMPARE(f.QorExGrid1->LineCount, 65);
    }
};

QUELBO_TEST_MAIN(TestKCBJCX)
#include "test_kcbjcx.moc"
