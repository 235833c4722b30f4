/*
 * Exercises several form controls by sending them simulated mouse, key and help events, then
 * reading their public state and rendered pixels. Each test slot builds its own widgets, so no
 * control is carried from one slot to the next. Callbacks such as OnClick and OnChange are set to
 * lambdas that count or record calls, and those records are compared after the input. The balloon
 * test moves its time by hand through a FakeClock instead of waiting. Hints painted by the edit
 * controls are checked by comparing whole pictures taken with and without the hint.
 */
#include "controltestutil.h"
#include "fromproperty.h"
#include "msgeditunit.h"
#include "qorcheckbox.h"
#include "qorcheckboxf.h"
#include "seleiconunit.h"
#include "testsupport.h"
#include "tooltiputil.h"

#include "testmain.h"
#include <QEnterEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolTip>
#include <stdexcept>

namespace {
// Leaves DrawWindowBackground out of the render flags, so bg stays visible wherever the control
// paints nothing and a sampled pixel shows its drawing on a known ground.
QImage over(QWidget *w, const QColor &bg)
{
    QImage img(w->size(), QImage::Format_ARGB32);
    img.fill(bg);
    w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}
} // namespace

class TestCheckBox : public QObject
{
    Q_OBJECT
private slots:
    void groupOfThree()
    {
        QWidget panel;
        panel.resize(300, 40);
        TQorCheckBox *box[3];
        for (int i = 0; i < 3; ++i) {
            box[i] = new TQorCheckBox(&panel);
            box[i]->move(i * 90, 0);
            // A shared non-zero GroupIndex makes these three boxes exclude each other: checking
            // one clears whichever was checked before.
            box[i]->GroupIndex = 1;
            box[i]->SetCaption(QStringLiteral("选项%1").arg(i + 1));
        }
        auto *loner = new TQorCheckBox(&panel); // group 0 never takes part
        loner->SetChecked(true);
        int clicks = 0;
        // Set on box[0] alone, so checking the other boxes from code cannot add to clicks.
        box[0]->OnClick = [&](QObject *) { ++clicks; };
        box[1]->SetChecked(true);
        box[2]->SetChecked(true);
        QVERIFY(!box[1]->Checked());
        // A click must follow the same group rule as SetChecked: box[2] was checked last and has
        // to be cleared now, while loner keeps its mark.
        QTest::mouseClick(box[0], Qt::LeftButton, {}, QPoint(5, 16));
        QVERIFY(box[0]->Checked());
        QVERIFY(!box[2]->Checked());
        QVERIFY(loner->Checked());
        QCOMPARE(clicks, 1);
        // Without IsDanXuan a click on a checked box unchecks it (through the caption too).
        QTest::mouseClick(box[0]->Label, Qt::LeftButton);
        QVERIFY(!box[0]->Checked());
        QCOMPARE(clicks, 2);
        // With IsDanXuan it stays checked.
        box[1]->IsDanXuan = true;
        // The first click checks box[1]; without IsDanXuan the second would uncheck it again.
        QTest::mouseClick(box[1], Qt::LeftButton, {}, QPoint(5, 16));
        QTest::mouseClick(box[1], Qt::LeftButton, {}, QPoint(5, 16));
        QVERIFY(box[1]->Checked());
        loner->SetChecked(false);
        QVERIFY(box[1]->Checked());

        enter(box[2]);
        QVERIFY(!box[2]->MouseAway);
        // The hovered box is outlined in red, the others in grey.
        const QImage hovered = over(box[2], Qt::white);
        // 19 / 2 is 9 in integer division, so both pictures are sampled at pixel (2, 9). The two
        // outline colours differ in the red channel only, 255 against 76.
        QCOMPARE(hovered.pixelColor(2, (32 - 13) / 2), QColor(255, 71, 80));
        QCOMPARE(over(box[0], Qt::white).pixelColor(2, (32 - 13) / 2), QColor(76, 71, 80));
        saveAndCheck(&panel, QStringLiteral("checkboxes"));
    }

    void labelCheckBox()
    {
        TQorCheckBoxF f;
        f.setText(QStringLiteral("记住密码"));
        f.GroupIndex = 1;
        f.IsDanXuan = true;
        QVERIFY(!f.CheckMark.isNull());
        int clicks = 0;
        f.OnClick = [&](QObject *) { ++clicks; };
        // Two clicks in a row must toggle on and then off, and each must reach OnClick, even
        // though IsDanXuan is set.
        QTest::mouseClick(&f, Qt::LeftButton, {}, QPoint(5, 10));
        QVERIFY(f.Checked());
        QTest::mouseClick(&f, Qt::LeftButton, {}, QPoint(5, 10));
        QVERIFY(!f.Checked()); // group and radio mode are stored only
        QCOMPARE(clicks, 2);
        f.SetChecked(true);
        saveAndCheck(&f, QStringLiteral("checkboxf"));
        f.setEnabled(false);
        saveAndCheck(&f, QStringLiteral("checkboxf_disabled"));
    }

    void placeholders()
    {
        TMsgMemo memo;
        memo.resize(200, 80);
        memo.Hint = QStringLiteral("请输入备注");
        int changes = 0;
        memo.OnChange = [&](QObject *) { ++changes; };
        const QImage withHint = memo.grab().toImage();
        QVERIFY(imageNotBlank(withHint));
        withHint.save(testArtifactDir() + QStringLiteral("/ctlb_msgmemo.png"));
        memo.setPlainText(QStringLiteral("x"));
        // Checked before clear(), so the count covers just the one edit made by setPlainText.
        QCOMPARE(changes, 1);
        memo.clear();
        const QImage cleared = memo.grab().toImage();
        // Emptying the text must bring the hint back exactly as it was first painted, so the two
        // pictures are compared pixel for pixel.
        QCOMPARE(cleared, withHint);
        memo.Hint.clear();
        // With the hint gone the empty memo has to look different, which proves that the earlier
        // picture really contained the hint and not just a frame.
        QVERIFY(memo.grab().toImage() != withHint);

        TMsgComboBox combo;
        combo.resize(150, 24);
        combo.addItems({QStringLiteral("现金"), QStringLiteral("刷卡")});
        // Adding items to an empty QComboBox selects the first one, so the selection is cleared
        // here to leave the box empty for its hint.
        combo.setCurrentIndex(-1);
        combo.Hint = QStringLiteral("付款方式");
        const QImage hint = combo.grab().toImage();
        hint.save(testArtifactDir() + QStringLiteral("/ctlb_msgcombo.png"));
        combo.Hint.clear();
        QVERIFY(combo.grab().toImage() != hint);
    }

    void tooltip()
    {
        QObject notAWidget;
        bool threw = false;
        try {
            TToolTip bad(&notAWidget);
        } catch (const std::invalid_argument &e) {
            // Both the exception type and its exact text count: another message leaves threw
            // false, and another exception type is not caught here.
            threw = QString::fromUtf8(e.what()) == QStringLiteral("TToolTip's owner must be a 'TWinControl' type.");
        }
        QVERIFY(threw);

        FakeClock clock;
        QWidget form;
        form.resize(300, 200);
        auto *edit = new QLineEdit(&form);
        edit->setGeometry(20, 50, 120, 22);
        edit->setToolTip(QStringLiteral("会员卡号"));
        form.show();
        TToolTip tip(&form);
        QCOMPARE(tip.Interval, 2000u);
        tip.Alignment = taCenter;
        tip.PopupAtControl(edit, ttInformationIcon, QStringLiteral("提示"), QStringLiteral("请输入会员卡号"));
        QVERIFY(tip.Shown);
        QVERIFY(tip.Handle()->isVisible());
        // The edit is 120 by 22 pixels, so with taCenter the balloon points at its middle, (60,
        // 11), given in screen coordinates.
        QCOMPARE(tip.Handle()->anchor(), edit->mapToGlobal(QPoint(60, 11)));
        QVERIFY(tip.HintSuppressed(edit));
        // The event that normally makes Qt show a widget's tooltip. It is sent twice, once while
        // the balloon is up and once after it has gone, with opposite results expected.
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(edit, &help);
        QVERIFY(!QToolTip::isVisible()); // the edit's own hint is held back
        saveAndCheck(tip.Handle(), QStringLiteral("balloon"));

        clock.advance(1500);
        // The first balloon would end at 2000 ms. Showing it again at 1500 restarts the interval,
        // so it is still up at 3000 and goes at 3500.
        tip.ShowAtControl(edit); // showing again keeps it up another two seconds
        clock.advance(1500);
        QVERIFY(tip.Shown);
        clock.advance(500);
        QVERIFY(!tip.Shown);
        QVERIFY(!tip.Handle()->isVisible());
        QVERIFY(!tip.HintSuppressed(edit));
        QCoreApplication::sendEvent(edit, &help);
        QVERIFY(QToolTip::isVisible());
        // QToolTip is shared by the whole application, so it is taken down before the balloon is
        // tested further.
        QToolTip::hideText();

        tip.Alignment = taRight;
        // An Interval of 0 means no time limit: the balloon is still up after ten seconds.
        tip.Interval = 0;
        tip.ShowAtWindow(edit);
        QCOMPARE(tip.Handle()->anchor(), edit->mapToGlobal(QPoint(120, 11)));
        clock.advance(10000);
        QVERIFY(tip.Shown);
        // A given point is used as it stands: Alignment is still taRight, yet the anchor is
        // exactly (40, 40).
        tip.PopupAtPoint(QPoint(40, 40), ttWarningIcon, QStringLiteral("注意"), QStringLiteral("库存不足"));
        QCOMPARE(tip.Handle()->anchor(), QPoint(40, 40));
        QCOMPARE(tip.Title(), QStringLiteral("注意"));
        QCOMPARE(tip.Text(), QStringLiteral("库存不足"));
    }

    void iconList()
    {
        TSeleIconForm f;
        QList<int> got;
        f.OnIconSelected = [&](int a, int b, int index) { got = {a, b, index}; };
        // An index of -1 asks for no particular icon, and the list then starts on row 0. The first
        // two arguments are kept and handed back through OnIconSelected.
        f.ShowFor(3, 7, -1);
        QCOMPARE(f.bsSkinListBox1->count(), 6);
        // Captions count from 1 while rows count from 0, so row 5 reads as number 6.
        QCOMPARE(f.bsSkinListBox1->item(5)->text(), QStringLiteral("第 6 个图标"));
        QCOMPARE(f.bsSkinListBox1->currentRow(), 0);
        QVERIFY(f.x() >= 2);
        saveAndCheck(&f, QStringLiteral("seleicon"));
        f.bsSkinListBox1->setCurrentRow(4);
        // Calls the click handler directly. It reports the zero-based current row, here 4,
        // together with the 3 and 7 from ShowFor, and then hides the form.
        f.bsSkinListBox1ListBoxClick();
        QCOMPARE(got, QList<int>({3, 7, 4}));
        QVERIFY(!f.isVisible());
        // The same form must open again after a choice has hidden it.
        f.ShowFor(1, 1, 2);
        QTest::keyClick(&f, Qt::Key_Escape);
        QVERIFY(!f.isVisible());
        for (int i = 0; i < 6; ++i)
            QVERIFY(!TSeleIconForm::IconPicture(i).isNull());
    }

    void fromProperty()
    {
        TFromProperty p;
        QVERIFY(p.CanReSize && p.MaxButton && p.MinButton && p.CloseButton);
        QVERIFY(p.Picture().isNull());
        QPixmap pic(4, 4);
        pic.fill(Qt::red);
        p.SetPicture(pic);
        // Reads through the meta-object to check that the picture is available as a property under
        // this name. A missing property would give an empty pixmap and fail the size check.
        QCOMPARE(p.property("Picture").value<QPixmap>().size(), QSize(4, 4));
    }
};

// The class has Q_OBJECT and is defined in a .cpp, so the moc output has to be included below,
// after the class definition.
QUELBO_TEST_MAIN(TestCheckBox)
#include "test_ctlb_checkbox.moc"
