/*
 * Drives the edit, date, tree and layout controls with synthetic mouse and key events, then reads
 * back their properties, geometry and painted pixels. Colours are given as integers with red in
 * the low byte and compared with QColor values taken from a grabbed picture. A labelled edit is
 * followed together with its label and button, which are separate widgets that must move, hide and
 * be disabled with it. Tests that depend on time use a FakeClock, and those that need real focus
 * or exposure wait for the window first.
 */
#include "clock.h"
#include "controltestutil.h"
#include "qorctrls.h"
#include "qordatetime.h"
#include "qordhbutton.h"
#include "sfcontorlunit.h"
#include "testsupport.h"

#include "testmain.h"
#include <QBoxLayout>
#include <QEnterEvent>
#include <QTest>

namespace {
// Sends the event straight to the widget, so the handler has run when this returns and the real
// pointer does not matter.
void hover(QWidget *w, bool in)
{
    if (in) {
        QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(w, &e);
    } else {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(w, &e);
    }
}

// Renders the widget on each call, even when it is hidden, so it shows the state of that moment.
// Image and widget coordinates agree only at a device pixel ratio of 1.
QColor px(QWidget *w, int x, int y)
{
    return QColor(w->grab().toImage().pixel(x, y));
}

// Counts its resize events, so that a layout test can tell one final placement from several
// intermediate ones.
class Sized : public QWidget
{
public:
    using QWidget::QWidget;
    int resizes = 0;

protected:
    void resizeEvent(QResizeEvent *) override { ++resizes; }
};
} // namespace

class TestCtlaEdits : public QObject
{
    Q_OBJECT
private slots:
    void coloursAndBorders()
    {
        // 13738062 is red 78, green 160, blue 209. The expected result fits each channel raised by
        // a third: 78 gives 104, 160 gives 213, and 209 would give 278 but stops at 255.
        QCOMPARE(LighterColor(13738062), 104 | (213 << 8) | (255 << 16));
        QWidget host;
        TQorEdit edit(&host);
        edit.setGeometry(10, 10, 120, 24);
        QCOMPARE(edit.BorderColor(), 13738062);
        QCOMPARE(edit.HIGHTBorderColor(), 16770171);
        // The two integers above as colours: 13738062 and 16770171 split into bytes, lowest first.
        const QColor border(78, 160, 209), hight(123, 228, 255);
        QCOMPARE(px(&edit, 0, 0), border);
        hover(&edit, true);
        QCOMPARE(px(&edit, 0, 0), hight);
        hover(&edit, false);

        edit.SetIsOutHightBorder(true);
        edit.SetBorderColor(13738062);
        // In this mode the highlight is the lighter form of the border colour and no longer the
        // fixed 16770171.
        QCOMPARE(edit.HIGHTBorderColor(), 104 | (213 << 8) | (255 << 16));
        QCOMPARE(px(&edit, 0, 0), border);
        // At rest the second pixel is plain background. On hover the highlight takes the outer
        // pixel and the normal border moves in to this one, so the frame becomes two pixels thick.
        QCOMPARE(px(&edit, 1, 1), edit.palette().color(QPalette::Base));
        hover(&edit, true);
        QCOMPARE(px(&edit, 0, 0), QColor(104, 213, 255));
        QCOMPARE(px(&edit, 1, 1), border);
        // The pointer still counts as inside here, so the flag alone must bring the normal border
        // back.
        edit.ShowHightColor = false;
        QCOMPARE(px(&edit, 0, 0), border);
    }

    // A read-only amount wider than its field (a saved bill's 应收金额 of 11111283.91) shows whole
    // in a smaller font, not scrolled to its last digits; a field being typed into keeps its font,
    // and a short amount its design font.
    void readOnlyNumberShownWhole()
    {
        TQorLabeledEdit e;
        e.resize(80, 24);
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        const QFont design = e.font();
        // The width left for text: the control less its text margins, less 4 pixels. It is a
        // lambda because the margins and the width can change during the test.
        const auto room = [&e] { return e.width() - e.textMargins().left() - e.textMargins().right() - 4; };
        e.setText("11111283.91");
        QCOMPARE(e.font(), design); // typed into: as it is
        e.setReadOnly(true);
        QVERIFY2(QFontMetrics(e.font()).horizontalAdvance(e.text()) <= room(),
                 qPrintable(QString::number(QFontMetrics(e.font()).horizontalAdvance(e.text()))));
        // QFontInfo reports the pixel size really used. QFont::pixelSize would be -1 for a font
        // set in points.
        QVERIFY(QFontInfo(e.font()).pixelSize() < QFontInfo(design).pixelSize());
        // With the cursor at the start the field shows the first digits.
        QCOMPARE(e.cursorPosition(), 0);
        e.setText("0.00");
        QCOMPARE(e.font(), design);
        e.setText("11111283.91");
        // The text stays the same and only the width grows, so a resize alone must also fit the
        // font again.
        e.resize(200, 24);
        QCOMPARE(e.font(), design);
    }

    void placeholderShowsUntilTyping()
    {
        TQorEdit edit;
        edit.resize(140, 24);
        // The empty field without a hint, as the base for comparison.
        const QImage plain = edit.grab().toImage();
        edit.SetHint(QStringLiteral("输入编号或名称"));
        QVERIFY(savedNotBlank(&edit, "qoredit_hint"));
        const QImage hinted = edit.grab().toImage();
        QVERIFY(hinted != plain);
        bool grey = false;
        for (int y = 0; y < hinted.height() && !grey; ++y)
            for (int x = 3; x < hinted.width() - 3 && !grey; ++x)
                grey = QColor(hinted.pixel(x, y)).red() < 200 && QColor(hinted.pixel(x, y)).red() > 60;
        QVERIFY(grey);
        edit.setText("1");
        QVERIFY(edit.grab().toImage() != hinted);
    }

    void labelledEditWithButton()
    {
        QWidget host;
        host.resize(400, 200);
        TQorLabeledEdit edit(&host);
        edit.EditLabel()->SetCaption(QStringLiteral("客户"));
        edit.SetLabelPosition(lpLeft);
        edit.setGeometry(100, 50, 150, 22);
        host.show(); // moves and resizes of a hidden widget arrive when it shows
        const QSize ls = edit.EditLabel()->size();
        // The label is a sibling of the edit, not its child, so its position is in the host's
        // coordinates and the edit has to move it along.
        QCOMPARE(edit.EditLabel()->parentWidget(), &host);
        // On the left there is a gap of 3 pixels, and the label is centred on the edit's height of
        // 22. Above, it starts at the edit's left side with the same gap.
        QCOMPARE(edit.EditLabel()->pos(), QPoint(100 - ls.width() - 3, 50 + (22 - ls.height()) / 2));
        edit.SetLabelPosition(lpAbove);
        QCOMPARE(edit.EditLabel()->pos(), QPoint(100, 50 - ls.height() - 3));
        edit.SetLabelPosition(lpLeft);

        edit.SetIsOutHightBorder(true);
        // The button and the outer highlight exclude each other: switching the button on clears
        // the highlight flag.
        edit.SetIsRightButton(true);
        QVERIFY(!edit.IsOutHightBorder());
        edit.SetIsOutHightBorder(true); // ignored while the button shows
        QVERIFY(!edit.IsOutHightBorder());
        host.show();
        QVERIFY(edit.RightButton()->isVisible());
        // The button is a square as high as the edit and sits outside it: 100 + 150 = 250 is the
        // first column past its right edge.
        QCOMPARE(edit.RightButton()->geometry(), QRect(250, 50, 22, 22));
        QVERIFY(edit.RightButton()->IsRightButton());
        int clicks = 0;
        edit.ButtonClick = [&](QObject *s) {
            // The handler is given the edit, not the button that was pressed. A failing QCOMPARE
            // leaves only this lambda, so the click would then not be counted either.
            QCOMPARE(s, &edit);
            ++clicks;
        };
        QTest::mouseClick(edit.RightButton(), Qt::LeftButton);
        QCOMPARE(clicks, 1);

        // Hovering the button lights its border and draws the line at the edit's right edge.
        hover(edit.RightButton(), true);
        QVERIFY(edit.RightLine);
        // Column 149 is the last one of the 150 wide edit, and column 21 the last one of the 22
        // wide button.
        QCOMPARE(px(&edit, 149, 10), QColor(123, 228, 255));
        QCOMPARE(px(edit.RightButton(), 21, 10), QColor(123, 228, 255));
        hover(edit.RightButton(), false);
        QVERIFY(!edit.RightLine);
        QCOMPARE(px(edit.RightButton(), 21, 10), QColor(78, 160, 209));

        // The border colour set on the edit is passed on to its button.
        edit.SetBorderColor(0x0000FF);
        QCOMPARE(edit.RightButton()->BordereColor(), 0x0000FF);
        QPixmap icon(10, 10);
        icon.fill(Qt::red);
        edit.SetButtonPng(icon);
        QCOMPARE(edit.ButtonPng().size(), QSize(10, 10));
        // Enabling and visibility must reach both companions. As siblings they would not get
        // either from Qt.
        edit.setEnabled(false);
        QVERIFY(!edit.EditLabel()->isEnabled() && !edit.RightButton()->isEnabled());
        edit.setEnabled(true);
        edit.hide();
        QVERIFY(!edit.EditLabel()->isVisible() && !edit.RightButton()->isVisible());
        edit.show();
        QVERIFY(edit.EditLabel()->isVisible() && edit.RightButton()->isVisible());
        edit.SetLabelCaptionEmpty(true);
        QCOMPARE(edit.EditLabel()->Caption(), QString());
        edit.EditLabel()->SetCaption(QStringLiteral("客户"));
        QVERIFY(savedNotBlank(&host, "labelededit"));
        QVERIFY(savedNotBlank(edit.RightButton(), "smallbutton"));
    }

    void dateTimeValue()
    {
        // The time is fixed because a value of 0 is replaced by the current time below. The 30
        // seconds show whether seconds are kept.
        FakeClock clock(QDateTime(QDate(2026, 3, 4), QTime(8, 15, 30)));
        TQORDateTime dt;
        int changes = 0;
        dt.OnChange = [&](QObject *) { ++changes; };
        // The number reads as year, month, day, hour and minute, twelve digits in all, which needs
        // 64 bits.
        QVERIFY(dt.SetDate(202401151030));
        QCOMPARE(dt.DateTimePicker1->date(), QDate(2024, 1, 15));
        QCOMPARE(dt.DateTimePicker1->text(), QStringLiteral("2024年01月15日"));
        QCOMPARE(dt.DateTimePicker2->text(), QStringLiteral("10时30分"));
        QCOMPARE(dt.Date(), 202401151030);
        // The exact count is left open, and the test asks only that the change was reported.
        QVERIFY(changes > 0);
        QVERIFY(!dt.SetDate(202413151030)); // month 13: refused, nothing changes
        QCOMPARE(dt.Date(), 202401151030);
        QVERIFY(dt.SetDate(0));
        // Zero stands for now. The number has no place for seconds and ends at 0815, while
        // DateTime still returns the 30 seconds.
        QCOMPARE(dt.Date(), 202603040815);
        QCOMPARE(dt.DateTime(), QDateTime(QDate(2026, 3, 4), QTime(8, 15, 30)));
        dt.SetTimeIsSecond(true);
        QCOMPARE(dt.DateTimePicker2->text(), QStringLiteral("08时15分30秒"));
        QVERIFY(dt.DateTimePicker2->width() >= 96);
        const int wide = dt.DateTimePicker2->width();
        dt.SetTimeIsSecond(false);
        QVERIFY(dt.DateTimePicker2->width() >= 72 && dt.DateTimePicker2->width() < wide);
        // QRect::right is the last column inside the rectangle, so adding 1 means that the two
        // parts touch without a gap.
        QCOMPARE(dt.DateTimePicker2->x(), dt.DateTimePicker1->geometry().right() + 1);
        QVERIFY(savedNotBlank(&dt, "qordatetime"));
    }

    void dateTimeActsAsOneField()
    {
        QWidget host;
        TQORDateTime dt(&host);
        host.show();
        host.activateWindow();
        // Key handling here depends on hasFocus, which a widget gets only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&host));
        QDateTimeEdit *date = dt.DateTimePicker1, *time = dt.DateTimePicker2;
        time->setFocus();
        // Field numbers go up in twos: hour and minute are 0 and 2, and the date ends with the day
        // at 4.
        TQORDateTime::SelectField(time, 2);
        QCOMPARE(TQORDateTime::CurrentField(time), 2);
        QTest::keyClick(time, Qt::Key_Right); // last time field: wraps to the year
        QVERIFY(date->hasFocus());
        QCOMPARE(TQORDateTime::CurrentField(date), 0);
        QTest::keyClick(date, Qt::Key_Left); // first date field: wraps to the minute
        QVERIFY(time->hasFocus());
        QCOMPARE(TQORDateTime::CurrentField(time), 2);
        TQORDateTime::SelectField(time, 0);
        // Left from the hour enters the date at its last field, the day, and Right from there
        // returns to the hour.
        QTest::keyClick(time, Qt::Key_Left);
        QVERIFY(date->hasFocus());
        QCOMPARE(TQORDateTime::CurrentField(date), 4);
        QTest::keyClick(date, Qt::Key_Right);
        QVERIFY(time->hasFocus());
        QCOMPARE(TQORDateTime::CurrentField(time), 0);
        date->setFocus();
        // Return in the date part moves on to the time, whichever date field is current.
        QTest::keyClick(date, Qt::Key_Return);
        QVERIFY(time->hasFocus());
    }

    // The factor is 300 / 400 = 0.75. In mode 0 the left side stays at 100 and the right edge goes
    // from 250 to 187.5, cut to 187, which leaves a width of 87. The left label stays at 56 and
    // the right one goes to 187 + 6 = 193.
    void proportionalLayout_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QRect>("control");
        QTest::addColumn<int>("leftLabelX");
        QTest::addColumn<int>("rightLabelX");
        // Parent 400 -> 300; control at 100, width 150; labels 40 wide with gaps 4 and 6. 112.5 rounds to 112.
        QTest::newRow("0 right edge scaled") << 0 << QRect(100, 10, 87, 20) << 56 << 193;
        // The left side becomes 75 and the width 112, so the right edge is 187 and the labels go
        // to 75 - 4 - 40 = 31 and 187 + 6 = 193.
        QTest::newRow("1 all scaled") << 1 << QRect(75, 10, 112, 20) << 31 << 193;
        // The control's distance of 150 to the parent's right edge is kept: 300 - 150 = 150 is the
        // new right edge and 75 the width. The right label stays at 256.
        QTest::newRow("2 right gap kept") << 2 << QRect(75, 10, 75, 20) << 31 << 256;
    }
    void proportionalLayout()
    {
        QFETCH(int, mode);
        QFETCH(QRect, control);
        QFETCH(int, leftLabelX);
        QFETCH(int, rightLabelX);
        FakeClock clock;
        QWidget parent;
        parent.resize(400, 100);
        auto *c = new Sized(&parent);
        c->setGeometry(100, 10, 150, 20);
        auto *l = new QWidget(&parent);
        l->setGeometry(56, 10, 40, 20);
        auto *r = new QWidget(&parent);
        r->setGeometry(256, 10, 40, 20);
        TSuoFangContorl sf;
        // Registered while the parent is still 400 wide, as these are the positions the scaling
        // starts from.
        sf.AddControl(c, l, r, quint8(mode));
        parent.resize(300, 100);
        c->resizes = 0;
        // Three requests, 1 ms apart. Nothing has moved at 2 ms and the controls are in place by 4
        // ms, so the requests are gathered and carried out later, not inside Relayout.
        sf.Relayout();
        Clock::advance(1);
        sf.Relayout();
        Clock::advance(1);
        sf.Relayout();
        QCOMPARE(c->geometry(), QRect(100, 10, 150, 20));
        Clock::advance(2);
        QCOMPARE(c->geometry(), control);
        QCOMPARE(l->x(), leftLabelX);
        QCOMPARE(r->x(), rightLabelX);
        // Leaves time for a leftover layout run to show up before the resizes are counted.
        Clock::advance(50);
        QVERIFY(c->resizes <= 1);
    }

    void treesAndPicker()
    {
        TQorTreeView tree;
        tree.resize(160, 120);
        // Red and green, with red in the low byte. The right line gets no colour here, so it is
        // expected in its default black.
        tree.TopLineColor = 0x0000FF;
        tree.LeftLineColor = 0x00FF00;
        auto *root = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("全部分类")});
        new QTreeWidgetItem(root, QStringList{QStringLiteral("饮料")});
        tree.expandAll();
        QVERIFY(savedNotBlank(&tree, "qortreeview"));
        QCOMPARE(px(&tree, 5, 0), QColor(255, 0, 0));
        QCOMPARE(px(&tree, 0, 50), QColor(0, 255, 0));
        QCOMPARE(px(&tree, 159, 50), QColor(0, 0, 0));

        TQorTreeCheck check;
        check.resize(160, 120);
        auto *all = check.AddCheckItem(nullptr, QStringLiteral("全部门店"));
        auto *one = check.AddCheckItem(all, QStringLiteral("一店"));
        check.AddCheckItem(all, QStringLiteral("二店"));
        check.expandAll();
        // One of two children is checked, which must leave the parent in the middle state.
        one->setCheckState(0, Qt::Checked);
        QCOMPARE(all->checkState(0), Qt::PartiallyChecked);
        QVERIFY(savedNotBlank(&check, "qortreecheck"));

        TQorDatePicker picker;
        picker.resize(120, 22);
        QCOMPARE(px(&picker, 0, 0), QColor(78, 160, 209));
        QVERIFY(savedNotBlank(&picker, "qordatepicker"));
    }

    // Labelled edits in a row of a layout: each gets its label above or to the left and its
    // picker button in a box of its own; nothing overlaps, every label shows its whole caption.
    void labelledEditsBoxedInLayouts()
    {
        QWidget host;
        auto *row = new QHBoxLayout(&host);
        auto *above = new TQorLabeledEdit(&host);
        above->EditLabel()->setText(QStringLiteral("整单折扣率"));
        above->SetIsRightButton(true);
        auto *left = new TQorLabeledEdit(&host);
        left->SetLabelPosition(lpLeft);
        left->EditLabel()->setText(QStringLiteral("联系电话"));
        auto *hidden = new TQorLabeledEdit(&host);
        hidden->EditLabel()->setText(QStringLiteral("配送"));
        // Hidden before the boxing, so the new box has to take over this state and must not show
        // an empty place in the row.
        hidden->setVisible(false);
        auto *bare = new TQorLabeledEdit(&host); // its caption comes from elsewhere
        auto *after = new QLabel(QStringLiteral("元"), &host);
        // The explicit list type is needed because the elements are pointers to different classes.
        for (QWidget *w : std::initializer_list<QWidget *>{above, left, hidden, bare, after})
            row->addWidget(w);
        BoxLabeledEdits(&host);
        BoxLabeledEdits(&host); // once only
        // The size hint is the tightest natural width, where an overlap or a cut caption would
        // show.
        host.resize(host.sizeHint());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(above->Boxed() && left->Boxed() && hidden->Boxed());
        // Four labelled edits give four boxes, and the plain label gets none. A second set made by
        // the repeated call would give more.
        QCOMPARE(host.findChildren<QWidget *>(QStringLiteral("Box")).size(), 4); // one each, made once
        // no caption: no label taking room, the box is the edit alone
        QVERIFY(!bare->EditLabel()->isVisible());
        QCOMPARE(bare->parentWidget()->height(), bare->height());
        for (TQorLabeledEdit *e : {above, left}) {
            // Label and edit now lie inside a box, so both are mapped to the host before they are
            // compared.
            const QRect label(e->EditLabel()->mapTo(&host, QPoint(0, 0)), e->EditLabel()->size());
            const QRect edit(e->mapTo(&host, QPoint(0, 0)), e->size());
            QVERIFY(!label.intersects(edit));
            QVERIFY(host.rect().contains(label));
            QVERIFY(e->EditLabel()->width() >= e->EditLabel()->fontMetrics().horizontalAdvance(e->EditLabel()->text()));
        }
        QVERIFY(above->EditLabel()->mapTo(&host, QPoint(0, 0)).y() < above->mapTo(&host, QPoint(0, 0)).y());
        QVERIFY(left->EditLabel()->mapTo(&host, QPoint(0, 0)).x() < left->mapTo(&host, QPoint(0, 0)).x());
        const QRect button(above->RightButton()->mapTo(&host, QPoint(0, 0)), above->RightButton()->size());
        QVERIFY(above->RightButton()->isVisible());
        QVERIFY(!button.intersects(QRect(left->parentWidget()->pos(), left->parentWidget()->size())));
        // a hidden edit hides its box, label and all; shown again, it takes its place
        QVERIFY(!hidden->parentWidget()->isVisible() && !hidden->EditLabel()->isVisible());
        // Only the edit is told to show. Its box has to follow, or the edit would stay invisible
        // inside a hidden parent.
        hidden->setVisible(true);
        QVERIFY(hidden->isVisible() && hidden->EditLabel()->isVisible());
    }
};

// The test class is declared in this .cpp, so its moc output is included right after this line.
QUELBO_TEST_MAIN(TestCtlaEdits)
#include "test_ctla_edits.moc"
