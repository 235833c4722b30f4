/*
 * Checks how a form tracks unsaved changes, answers a close request and reacts to resizing.
 * Marking a form modified puts its object name into one shared list, which the close path also
 * updates, so that list is emptied between tests. The close test runs one body over a table of
 * flags and scripted dialog answers, then checks the question asked, the callback order and who
 * owns the form afterwards.
 */
#include "qorjcunit.h"
#include "testsupport.h"

#include <QTest>
#include "testmain.h"

namespace panels {
// Stands in for the translucent tile panel; the base form finds it by class name.
class TAlphaPanel : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};
} // namespace panels

class TestCtlaJcForm : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after every test function and data row; a refused close leaves
    // "StockForm" listed, which would otherwise carry over into the next row.
    void cleanup() { DirtyForms().clear(); }

    void dirtyListKeepsOneEntryPerForm()
    {
        TQORJCForm a, b;
        // The list stores object names, so they are set before the first SetModified call.
        a.setObjectName("SaleForm");
        b.setObjectName("BuyForm");
        QVERIFY(!a.Modified);
        QCOMPARE(a.OptionBits, 0u);
        QVERIFY(a.CanClose);
        a.SetModified(true);
        a.SetModified(true);
        b.SetModified(true);
        QCOMPARE(DirtyForms(), QStringList({"SaleForm", "BuyForm"}));
        QVERIFY(AnyFormUnsaved());
        b.SetModified(false);
        b.SetModified(false); // not listed: only the flag changes
        QCOMPARE(DirtyForms(), QStringList({"SaleForm"}));
        DirtyForms()[0] = "SALEFORM"; // lookups ignore letter case
        a.SetModified(false);
        QVERIFY(!AnyFormUnsaved());
    }

    void optionBitsWrapAt32()
    {
        TQORJCForm f;
        f.OptionBits = 0x2;
        // Bit numbers are taken modulo 32: 33 means bit 1, which 0x2 has set, and 32 means bit 0,
        // which is clear. Setting 32 therefore gives 0x3, and clearing 1 leaves 0x1.
        QVERIFY(f.GetOptionBit(33));
        QVERIFY(!f.GetOptionBit(32));
        f.SetOptionBit(32, true);
        QCOMPARE(f.OptionBits, 0x3u);
        f.SetOptionBit(1, false);
        QCOMPARE(f.OptionBits, 0x1u);
    }

    void confirmClose_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("canClose");
        QTest::addColumn<int>("answer"); // 0: no question expected
        QTest::addColumn<bool>("closed");
        QTest::newRow("clean") << false << true << 0 << true;
        QTest::newRow("modified, ok") << true << true << int(Dialogs::IdOk) << true;
        QTest::newRow("modified, cancel") << true << true << int(Dialogs::IdCancel) << false;
        // A false CanClose blocks the close even after OK; the question is still asked because the
        // form is modified.
        QTest::newRow("loading, ok") << true << false << int(Dialogs::IdOk) << false;
        QTest::newRow("loading, clean") << false << false << 0 << false;
    }
    void confirmClose()
    {
        QFETCH(bool, modified);
        QFETCH(bool, canClose);
        QFETCH(int, answer);
        QFETCH(bool, closed);
        DialogScript dialogs;
        if (answer)
            dialogs.expect(QStringLiteral("数据未保存,确定关闭吗?"), answer);
        QWidget page;
        auto *form = new TQORJCForm(&page);
        form->setObjectName("StockForm");
        int ownClose = 0;
        bool modifiedInOwnClose = true;
        form->SavedOnClose = [&](QObject *sender, TCloseAction &) {
            QCOMPARE(sender, form);
            ++ownClose;
            // The flag is sampled inside the callback, since only its value at that moment shows
            // whether the base step had already reset it.
            modifiedInOwnClose = form->Modified;
        };
        form->SetModified(modified);
        form->CanClose = canClose;
        QCOMPARE(ConfirmCloseForm(form), closed);
        QVERIFY(dialogs.allUsed());
        if (answer)
            QCOMPARE(dialogs.seen(), QStringList{QStringLiteral("消息|数据未保存,确定关闭吗?")});
        // A completed close detaches the form without deleting it, so the test deletes it below;
        // after a refused close it still belongs to page, which destroys it.
        QCOMPARE(form->parentWidget() == nullptr, closed);
        QCOMPARE(ownClose, closed ? 1 : 0);
        if (closed)
            QVERIFY(!modifiedInOwnClose); // the base step runs first
        QCOMPARE(DirtyForms().contains("StockForm"), modified && !closed);
        if (closed)
            delete form;
    }

    void resizeRepaintsPanelsButNotNestedOnes()
    {
        TQORJCForm form;
        auto *top = new panels::TAlphaPanel(&form);
        auto *box = new QWidget(&form);
        auto *tabs = new QWidget(box);
        auto *deep = new panels::TAlphaPanel(tabs);
        auto *inner = new panels::TAlphaPanel(top);
        // The search passes through plain widgets, so deep is found two levels down, but it stops
        // at a panel, so inner below top is left out.
        QCOMPARE(AlphaPanelsBelow(&form), (QList<QWidget *>{top, deep}));
        Q_UNUSED(inner);
        int resized = 0;
        form.SavedOnResize = [&](QObject *) { ++resized; };
        form.resize(300, 200);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.resize(320, 240);
        // Showing the form can deliver a resize event as well, so the check asks for at least one
        // call instead of an exact number.
        QTRY_VERIFY(resized >= 1);
    }
};

QUELBO_TEST_MAIN(TestCtlaJcForm)
#include "test_ctla_jcform.moc"
