// Print settings against the demo shop: a kind's template variants, the choice stored at once as
// the whole digit string (the card documents' two kinds together), the copies note saved on
// demand, and a write the server never got answered with a tip.
#include "banbenmanage.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "httpcomm.h"
#include "mainunit.h"
#include "pageregistry.h"
#include "printtemplates.h"
#include "pubfunutil.h"
#include "qorcheckbox.h"
#include "qorctrls.h"
#include "reportpages.h"
#include "setprintunit.h"
#include "testsupport.h"

#include "testmain.h"
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>

// Each test builds its own form, but they share one demo shop session and the globals
// PrintOptions, ShopOptions, ReceiptCopiesText and the shop address. A test therefore sets the
// globals it depends on before it creates the form. Results are checked on both sides: in the
// form's controls, and in the shop's own table through stored(). The tips observer catches failure
// messages, so a write that fails shows up as an entry in the list.
class TestSetPrint : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    QStringList tips;

    // Asks the shop database itself, so a value held just in the form's memory cannot pass. A
    // missing row and an empty value both come back as an empty string. Name goes into the
    // statement unescaped and must not hold a quote.
    QString stored(const char *Name)
    {
        return s->shopRows(QStringLiteral("SELECT QZ FROM SysIni WHERE MC='%1'").arg(QString::fromUtf8(Name))).value(0);
    }

private slots:
    void initTestCase()
    {
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        LoadPrintTemplates();
        // The observer captures this, which is why cleanupTestCase removes it before the session
        // goes.
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
    }
    void cleanupTestCase()
    {
        SetTipObserver({});
        s.reset();
    }

    void variantsStoredAtOnce()
    {
        PrintOptions = "0";
        ShopOptions.SetIndustryVariant(0);
        TSetPrintForm f;
        f.show();
        QVERIFY(f.KindButtons.at(17)->isHidden()); // 持卡消费模板 only for the card shops
        QCOMPARE(f.KindButtons.at(11)->text(), QStringLiteral("进货退货单模板"));
        f.KindButtons.at(11)->click();
        QCOMPARE(f.RzPageControl1->currentWidget(), f.SecondPage);
        QVERIFY(f.VariantBoxes.at(0)->Checked());
        // Button 11 leads to templates 120 to 127: the index plus one, times ten, is the number of
        // variant 0.
        QCOMPARE(f.VariantBoxes.at(0)->Caption(), PrintTemplateName(120));
        // A variant whose template has no name must have its box hidden, and a named one must be
        // shown.
        for (int i = 0; i < 8; ++i)
            QVERIFY2(!f.VariantBoxes.at(i)->isHidden() == (PrintTemplateName(qint16(120 + i)) != "未定义"),
                     qPrintable(QString::number(i) + PrintTemplateName(qint16(120 + i))));
        f.VariantClicked(3);
        // The digit at a kind's index is its variant. From "0", choosing 3 for kind 11 pads
        // positions 1 to 10 with zeros and puts the 3 at position 11, twelve digits in all.
        QCOMPARE(PrintOptions, QStringLiteral("000000000003"));
        QCOMPARE(stored("小票打印格式号"), QStringLiteral("000000000003"));
        QVERIFY(f.VariantBoxes.at(3)->Checked() && !f.VariantBoxes.at(0)->Checked());
        f.bsSkinSpeedButtonSave->click();
        QCOMPARE(f.RzPageControl1->currentIndex(), 0);

        ShopOptions.SetIndustryVariant(5);
        f.hide();
        // The form is hidden and asked for its show step again before the button for the new
        // industry variant is expected.
        f.RequestShowStep();
        f.show();
        QVERIFY(!f.KindButtons.at(17)->isHidden());
        f.KindButtons.at(17)->click();
        f.VariantClicked(2);
        // Kind 17 writes its digit at positions 17 and 18, since the card documents' two kinds go
        // together. The 3 at position 11 must survive, with zeros filling 12 to 16.
        QCOMPARE(stored("小票打印格式号"), QStringLiteral("0000000000030000022"));
        QVERIFY(tips.isEmpty());
        ShopOptions.SetIndustryVariant(0);
    }

    void copiesNote()
    {
        ReceiptCopiesText = QStringLiteral("(白存根|红收款|黄客户)");
        TSetPrintForm f;
        f.show();
        QCOMPARE(f.QorLabeledEdit1->text(), ReceiptCopiesText);
        QVERIFY(!f.SpeedButtonPOST->isEnabled());
        f.QorLabeledEdit1->setText(QStringLiteral("  O'Neil|红联  "));
        QVERIFY(f.SpeedButtonPOST->isEnabled());
        f.SpeedButtonPOST->click();
        // The spaces at both ends are trimmed before saving, and the quote arrives as typed.
        QCOMPARE(stored("小票联数说明"), QStringLiteral("O'Neil|红联"));
        QVERIFY(!f.SpeedButtonPOST->isEnabled());
        f.QorLabeledEdit1->setText(QString());
        f.SpeedButtonPOST->click();
        QCOMPARE(stored("小票联数说明"), QString());

        // the server gone: a tip, and the note can be saved again
        tips.clear();
        // The real port and address are kept, because the stored() checks and the later saves need
        // them back.
        const int port = ShopServerPort;
        const QString base = ShopBaseUrl;
        ShopServerPort = 1;
        ShopBaseUrl = QStringLiteral("http://127.0.0.1:1/");
        f.QorLabeledEdit1->setText(QStringLiteral("(白|红)"));
        f.SpeedButtonPOST->click();
        QCOMPARE(tips.size(), 1);
        // A failed save must leave the button enabled, so that the click after the server returns
        // can send the same note without retyping.
        QVERIFY(f.SpeedButtonPOST->isEnabled());
        f.KindButtons.at(0)->click();
        f.VariantClicked(1);
        QCOMPARE(tips.size(), 2);
        ShopServerPort = port;
        ShopBaseUrl = base;
        f.SpeedButtonPOST->click();
        QCOMPARE(stored("小票联数说明"), QStringLiteral("(白|红)"));
    }

    // Opened from the system page before anything was printed in this run: every kind's
    // variants are listed by name.
    void templatesListedBeforeAnyPrint()
    {
        FreePrintTemplates();
        // Guards run in reverse order, also when a check fails and returns early: the main form
        // goes first, then the docked forms and the registry, and the templates are loaded again
        // last.
        auto reload = qScopeGuard([] { LoadPrintTemplates(); });
        PrintOptions = "0";
        PageRegistry::Clear();
        RegisterReportPages();
        auto forms = qScopeGuard([] {
            PageRegistry::DestroyForms();
            PageRegistry::Clear();
        });
        TMainForm w;
        w.resize(890, 610);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TNavButton *system = w.TopButtons.at(2);
        QTest::mouseClick(system, Qt::LeftButton, {}, system->rect().center());
        TNavButton *open = w.PageButtons.value(QStringLiteral("打印设置"));
        QVERIFY(open && open->isVisible());
        QTest::mouseClick(open, Qt::LeftButton, {}, open->rect().center());
        auto *f = qobject_cast<TSetPrintForm *>(w.DockedForm(QStringLiteral("打印设置")));
        QVERIFY(f && f->isVisible());
        for (const char *kind : {"进货退货单模板", "销售单模板", "现金银行模板"}) {
            QPushButton *b = nullptr;
            // The button is looked up by its caption, so this test does not depend on the index of
            // a kind.
            for (QPushButton *k : std::as_const(f->KindButtons))
                if (k->text() == QString::fromUtf8(kind))
                    b = k;
            QVERIFY2(b, kind);
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
            QCOMPARE(f->RzPageControl1->currentWidget(), f->SecondPage);
            int shown = 0;
            for (TQorCheckBox *box : std::as_const(f->VariantBoxes))
                if (box->isVisible()) {
                    ++shown;
                    QVERIFY2(!box->Caption().isEmpty() && box->Caption() != QStringLiteral("未定义"), kind);
                }
            // Without this count a page with all its boxes hidden would pass the name check
            // unnoticed.
            QVERIFY2(shown > 0, kind);
            // Goes back to the page of kinds, where the next button can be clicked.
            QTest::mouseClick(f->bsSkinSpeedButtonSave, Qt::LeftButton);
        }
    }
};

QUELBO_TEST_MAIN(TestSetPrint)
#include "test_setprint.moc"
