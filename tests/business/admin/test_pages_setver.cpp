// The shop options page against the demo shop: load, variant switch with its switch reset, the
// central row, the shared flags and the rights note.
#include "banbenmanage.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "httpcomm.h"
#include "msgeditunit.h"
#include "pageregistry.h"
#include "pubvarunit.h"
#include "qorcheckbox.h"
#include "rights.h"
#include "setverunit.h"
#include "shellpages.h"
#include "testsupport.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include "testmain.h"

namespace {
// Reads the central row itself and not ShopOptions, so it shows what was really saved. Without a
// row the result is an empty string.
QString storedOptions(DemoShopSession &s)
{
    return s.centralRows(QStringLiteral("SELECT QbBBMannage FROM ZkQbServer WHERE QbID=%1").arg(CurrentShopId))
        .value(0);
}

// What the main window does after login: the shop's string into ShopOptions and the flags.
void loadOptions(DemoShopSession &s, const QString &text)
{
    // The text goes into the central row first and is then read back through DataForm, so the
    // page, ShopOptions and the shared flags all start from the same stored value.
    s.centralRows(QStringLiteral("UPDATE ZkQbServer SET QbBBMannage='%1' WHERE QbID=%2").arg(text).arg(CurrentShopId));
    ShopOptions.SetOptionText(DataForm->QueryScalar(
        QStringLiteral("SELECT QbBBMannage FROM ZkQbServer WHERE QbID=%1").arg(CurrentShopId), false));
    ApplyOptionFlags(ShopOptions);
}

// Gives null when the page is not registered or its form is of another class; the caller verifies
// the pointer.
TSetVerForm *optionsPage()
{
    const PageEntry *e = PageRegistry::Find(PageTable::System, QStringLiteral("参数设置"));
    return e ? qobject_cast<TSetVerForm *>(e->Form()) : nullptr;
}
} // namespace

class TestPagesSetVer : public QObject
{
    Q_OBJECT
private slots:
    // RightsKind is set for every test because the one about the rights note leaves it at 1.
    void init()
    {
        PageRegistry::Clear();
        RegisterShellPages();
        RightsKind = QStringLiteral("2");
    }
    // ShopOptions is shared by the whole program, so it goes back to a default object once the
    // forms are gone.
    void cleanup()
    {
        PageRegistry::DestroyForms();
        ShopOptions = TBanBenManage();
    }

    // Takes a saved variant 4 to variant 2 through the page and follows the result into the
    // central row, the text in memory, the shared flags and the page when shown again.
    void switchingVariantResetsAndStores()
    {
        TempRoot root;
        DemoShopSession s;
        QVERIFY2(s.ok(), qPrintable(s.error()));
        // Maternal and infant: line discounts, batches and milk deposit on; prompts 11 and 13.
        loadOptions(s, QStringLiteral("04110110001010000000"));
        TSetVerForm *f = optionsPage();
        QVERIFY(f);
        f->show();
        QCOMPARE(f->MsgComboBox2->currentIndex(), 4);
        QCOMPARE(f->RzPageControl1->currentIndex(), 4);
        QVERIFY(f->QorCheckBoxPHZB1->Checked() && f->QorCheckBoxLFJC->Checked() && f->QorCheckBoxXS3->Checked());
        QVERIFY(f->QorCheckBoxFKC->Checked() && f->QorCheckBoxFKCTS->Checked() && f->QorCheckBoxDJXGHJG->Checked());
        QVERIFY(!f->bsSkinSpeedButtonSave->isEnabled());
        QVERIFY(f->MsgComboBox2->isEnabled());
        QVERIFY(f->Label12->text().isEmpty());

        // To apparel with colour/size and the sales line discount.
        f->MsgComboBox2->setCurrentIndex(2);
        // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex,
        // so the signal is sent by hand.
        emit f->MsgComboBox2->activated(2);
        QCOMPARE(f->RzPageControl1->currentIndex(), 2);
        QVERIFY(f->bsSkinSpeedButtonSave->isEnabled());
        f->QorCheckBoxCMYS->Toggle();
        // The sales discount was on in the old variant. Toggling gives on again only because the
        // switch of variant has turned it off first.
        f->QorCheckBoxXS1->Toggle();
        f->bsSkinSpeedButtonSave->click();

        // Counting from 1, characters 1 and 2 hold the variant, 04 before and 02 now. The
        // discounts in 3 and 4 were both set and only 3 is back; 6 and 7, batches and milk
        // deposit, are cleared; 8 is the colour and size option just ticked; the prompts in 11 and
        // 13 stay as they were.
        const QString expected = QStringLiteral("02100001001010000000");
        QCOMPARE(storedOptions(s), expected);
        QCOMPARE(ShopOptions.OptionText, expected);
        const PubVar::LineFlags &fl = PubVar::Flags();
        // The flags are read straight after the save, without another load, so the save itself has
        // to bring them up to date.
        QVERIFY(fl.SalesLineDiscountOn && !fl.PurchaseLineDiscountOn);
        QVERIFY(fl.ColourSizeOn && !fl.BatchExpiryOn && !fl.MilkDepositOn && !fl.SerialNumbersOn);
        QCOMPARE(int(fl.LineAttrColumn), 2);
        QVERIFY(!f->bsSkinSpeedButtonSave->isEnabled());

        // Shown again: the stored variant's page, batches and deposit off.
        f->hide();
        // Showing the page again fills it from the stored options, which confirms the saved text
        // from the reading side.
        f->show();
        QCOMPARE(f->MsgComboBox2->currentIndex(), 2);
        QVERIFY(f->QorCheckBoxCMYS->Checked() && f->QorCheckBoxXS1->Checked() && !f->QorCheckBoxJH1->Checked());
        QVERIFY(!ShopOptions.GetBatchExpiry() && !ShopOptions.GetMilkDeposit());
        QVERIFY(grabNotBlank(f, QStringLiteral("pages_setver")));
    }

    // Each row gives the stored text, the variant to choose and the text that the page should then
    // build. The first two characters are the variant and must match the number chosen.
    void savedTextPerVariant_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("expected");
        // Electronics stores no line discounts; general drops the service trade.
        QTest::newRow("to electronics") << "00110000000000000000" << 1 << "01000000000000000000";
        // Character 9 holds the service trade, here 3. It becomes 0 in the general variant, while
        // the discounts in 3 and 4 and the prompt in 11 are kept.
        QTest::newRow("card to general") << "05110000301000000000" << 0 << "00110000001000000000";
        QTest::newRow("card keeps trade") << "05000000300000000000" << 5 << "05000000300000000000";
        // Clearing negative stock clears its prompt.
        QTest::newRow("no negative stock") << "00000000001000000000" << 0 << "00000000010000000000";
    }
    // Works without a shop session: the options are set in memory, the form's handlers are called
    // directly, and BuildOptionText gives the text that is compared.
    void savedTextPerVariant()
    {
        QFETCH(QString, stored);
        QFETCH(int, variant);
        QFETCH(QString, expected);
        ShopOptions.SetOptionText(stored);
        ApplyOptionFlags(ShopOptions);
        TSetVerForm f;
        f.FormShow();
        if (stored.startsWith(QLatin1String("05")))
            QCOMPARE(f.ServiceTrade, 3);
        // Character 10 works the other way round: 0 means that negative stock is allowed.
        // Unticking the box therefore writes a 1 there and clears the prompt in 11, which moves
        // the single 1 one place to the left.
        if (QTest::currentDataTag() == QByteArray("no negative stock"))
            f.QorCheckBoxFKC->Toggle();
        f.MsgComboBox2->setCurrentIndex(variant);
        // Run by hand, since setting the index from code does not count as a user's choice. It is
        // also called when the index equals the stored variant, and must then leave the options
        // alone, as with the trade in 05.
        f.MsgComboBox2Change();
        QCOMPARE(f.BuildOptionText(), expected);
        if (QTest::currentDataTag() == QByteArray("no negative stock"))
            QVERIFY(!f.QorCheckBoxFKCTS->isEnabled());
    }

    // Combines a user without rights with a stored variant number that the page does not have.
    void rightsNoteAndStrayVariant()
    {
        RightsKind = QStringLiteral("1");
        UserRights = TByte(257, '\0');
        ShopOptions.SetOptionText(QStringLiteral("09")); // beyond the table
        TSetVerForm f;
        f.FormShow();
        QCOMPARE(f.Label12->text(), QStringLiteral("切换行业版本未授权"));
        QVERIFY(!f.MsgComboBox2->isEnabled() && !f.RzPageControl1->isEnabled());
        // The missing right locks the choice of variant and the pages belonging to it; the options
        // common to all variants can still be changed.
        QVERIFY(f.QorCheckBoxFKC->isEnabled() && f.QorCheckBoxCKJTS->isEnabled());
        // Variant 9 has no entry, so the combo box and the page control both fall back to 0 and
        // stay in step.
        QCOMPARE(f.MsgComboBox2->currentIndex(), 0);
        QCOMPARE(f.RzPageControl1->currentIndex(), 0);
    }
};

QUELBO_TEST_MAIN(TestPagesSetVer)
#include "test_pages_setver.moc"
