// A character GBK cannot hold (an emoji), typed, pasted or composed with the input method into a text
// field of the client, is refused at the field with a tip and the rest of the text is saved whole,
// with no "?"; a text that comes past the fields is not sent, and the clerk is told why.
#include "../business/masterdata/masterfixture.h"
#include "appstestutil.h"
#include "dxqfunit.h"
#include "gbktextguard.h"
#include "hpkcunit.h"
#include "inplaceedit.h"
#include "qorctrls.h"
#include "stringexgrid.h"
#include "zyglunit.h"

#include "testmain.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
const QString kEmoji = QStringLiteral("\U0001F600");

enum Way { Key, Paste, InputMethod };

void commit(QWidget *Field, const QString &Text)
{
    QInputMethodEvent typed;
    typed.setCommitString(Text);
    QApplication::sendEvent(Field, &typed);
}

void put(QWidget *Field, Way How, const QString &Text)
{
    switch (How) {
    case Key:
        QTest::sendKeyEvent(QTest::Click, Field, Qt::Key_unknown, Text, Qt::NoModifier);
        break;
    case Paste:
        QGuiApplication::clipboard()->setText(Text);
        QTest::keyClick(Field, Qt::Key_V, Qt::ControlModifier);
        break;
    case InputMethod:
        commit(Field, Text);
        break;
    }
}

QString fieldText(QWidget *Field)
{
    if (auto *line = qobject_cast<QLineEdit *>(Field))
        return line->text();
    return static_cast<QPlainTextEdit *>(Field)->toPlainText();
}

// Every character GBK holds, as the codec reads each of its codes back: ASCII from the blank on, and
// each double-byte code that comes back as the same bytes.
QString gbkRepertoire()
{
    QString all;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        all += QChar(c);
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            QByteArray code;
            code.append(char(lead)).append(char(trail));
            QStringDecoder dec("GBK");
            const QString one = dec.decode(code);
            QStringEncoder enc("GBK");
            if (!dec.hasError() && enc.encode(one) == code && !enc.hasError())
                all += one;
        }
    return all;
}

bool focusIn(QWidget *Page, QWidget *Field)
{
    Page->show();
    Page->activateWindow();
    if (!QTest::qWaitForWindowActive(Page))
        return false;
    Field->setFocus();
    return Field->hasFocus();
}
} // namespace

class TestUnheldText : public QObject
{
    Q_OBJECT
private slots:
    void refusedAtTheField_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("how");
        QTest::newRow("goods name, key") << "goods" << int(Key);
        QTest::newRow("goods name, input method") << "goods" << int(InputMethod);
        QTest::newRow("SMS text, key") << "sms" << int(Key);
        QTest::newRow("SMS text, paste") << "sms" << int(Paste);
        QTest::newRow("SMS text, input method") << "sms" << int(InputMethod);
        QTest::newRow("staff name, paste") << "staff" << int(Paste);
    }
    // The clerk types 样品, then the emoji one way, then 乙, and saves.
    void refusedAtTheField()
    {
        QFETCH(QString, form);
        QFETCH(int, how);
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        THPKCForm goods;
        TDXQFForm sms;
        TZYGLForm staff;
        QWidget *page = nullptr;
        QWidget *field = nullptr;
        std::function<void()> save;
        QString stored;
        if (form == QLatin1String("goods")) {
            page = &goods;
            goods.show();
            goods.QorTreeView1->setCurrentItem(treeNode(goods.QorTreeView1, QStringLiteral("食品饮料")));
            goods.bsSkinSpeedButton1->click();
            QVERIFY(goods.DetailOpen);
            goods.SetEditText(QStringLiteral("GG"), QStringLiteral("小"));
            goods.SetEditText(QStringLiteral("GG"), QStringLiteral("小"));
            goods.SetEditText(QStringLiteral("DW"), QStringLiteral("个"));
            goods.SetEditText(QStringLiteral("TM"), QStringLiteral("6900000000077"));
            field = goods.Edits.value(QStringLiteral("MC"));
            save = [&] { QTest::mouseClick(goods.bsSkinSpeedButtonSave, Qt::LeftButton); };
            stored = QStringLiteral("SELECT MC FROM ML_ZCA WHERE TM='6900000000077'");
        } else if (form == QLatin1String("sms")) {
            page = &sms;
            field = sms.MsgMemo1;
            save = [&] {
                DialogScript dialogs;
                dialogs.expect(QStringLiteral("草稿保存成功"), Dialogs::IdOk);
                sms.ButtonDraft->click();
            };
            stored = QStringLiteral("SELECT VAL FROM ML_SMS WHERE LX='保存草稿'");
        } else {
            page = &staff;
            staff.show();
            staff.QorTreeView1->setCurrentItem(staff.QorTreeView1->topLevelItem(0));
            staff.bsSkinSpeedButton4->click();
            QVERIFY(staff.EditPanelOpen);
            field = staff.Fields.value(QStringLiteral("XM"));
            save = [&] { staff.bsSkinSpeedButtonSave->click(); };
            stored = QStringLiteral("SELECT XM FROM RY_ZiYuan WHERE XM LIKE '样品%'");
        }
        QVERIFY(field);
        QVERIFY(focusIn(page, field));
        commit(field, QStringLiteral("样品"));
        fx.tips.clear();
        put(field, Way(how), kEmoji);
        QCOMPARE(fieldText(field), QStringLiteral("样品"));
        QCOMPARE(fx.tips, QStringList{QStringLiteral("不能输入【%1】，系统的文字编码(GBK)不支持该字符").arg(kEmoji)});
        // the field goes on taking what GBK holds, where the cursor was
        put(field, Way(how), QStringLiteral("乙"));
        QCOMPARE(fieldText(field), QStringLiteral("样品乙"));
        save();
        QVERIFY2(fx.shop.shopRows(stored) == QStringList{QStringLiteral("样品乙")}, qPrintable(fx.tips.join(u'|')));
    }

    // Enter, Shift+Enter, a Tab where the box takes one and a pasted list keep their lines in every
    // multi-line box the clerk can type into (the send page's text and numbers, the reminder text);
    // an emoji is still refused there with its tip.
    void newLinesPassEveryMultiLineBox()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        TDXQFForm sms;
        QList<QWidget *> boxes;
        for (QPlainTextEdit *e : sms.findChildren<QPlainTextEdit *>())
            if (!e->isReadOnly())
                boxes << e;
        for (QTextEdit *e : sms.findChildren<QTextEdit *>())
            if (!e->isReadOnly())
                boxes << e;
        QVERIFY(boxes.contains(sms.MsgMemo1) && boxes.contains(sms.MsgMemo2) && boxes.contains(sms.MsgMemo3));
        for (QWidget *box : std::as_const(boxes)) {
            const QString at = box->objectName().isEmpty() ? QString::number(boxes.indexOf(box)) : box->objectName();
            for (QWidget *p = box; p; p = p->parentWidget())
                if (p->parentWidget() == sms.RzPageControl1)
                    sms.RzPageControl1->setCurrentWidget(p);
            QVERIFY2(focusIn(&sms, box), qPrintable(at));
            auto *plain = qobject_cast<QPlainTextEdit *>(box);
            auto *rich = qobject_cast<QTextEdit *>(box);
            const auto text = [&] { return plain ? plain->toPlainText() : rich->toPlainText(); };
            if (plain)
                plain->clear();
            else
                rich->clear();
            fx.tips.clear();
            QTest::keyClicks(box, QStringLiteral("13800138000"));
            QTest::keyClick(box, Qt::Key_Return);
            QTest::keyClicks(box, QStringLiteral("13900139000"));
            QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
            commit(box, QStringLiteral("会员"));
            QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
            commit(box, QStringLiteral("八折"));
            QString typed = QStringLiteral("13800138000\n13900139000\n会员\n八折");
            QCOMPARE(text(), typed);
            if (!(plain ? plain->tabChangesFocus() : rich->tabChangesFocus())) {
                QTest::keyClick(box, Qt::Key_Tab);
                typed += u'\t';
                QCOMPARE(text(), typed);
            }
            put(box, Paste, QStringLiteral("\n13700137000\r\n13600136000\n"));
            typed += QStringLiteral("\n13700137000\n13600136000\n");
            QCOMPARE(text(), typed);
            QVERIFY2(fx.tips.isEmpty(), qPrintable(at + u':' + fx.tips.join(u'|')));
            put(box, Key, kEmoji);
            QCOMPARE(text(), typed);
            QCOMPARE(fx.tips,
                     QStringList{QStringLiteral("不能输入【%1】，系统的文字编码(GBK)不支持该字符").arg(kEmoji)});
            // a line with an emoji pasted is refused whole, and the line breaks around it stay
            fx.tips.clear();
            put(box, Paste, QStringLiteral("a\n") + kEmoji + QStringLiteral("\nb"));
            QCOMPARE(text(), typed);
            QCOMPARE(fx.tips.size(), 1);
        }
    }

    // The numbers typed one a line, each line ended with Enter, are counted one by one and kept one a
    // line.
    void numbersTypedOneALine()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        TDXQFForm sms;
        QVERIFY(focusIn(&sms, sms.MsgMemo2));
        QTest::keyClicks(sms.MsgMemo2, QStringLiteral("13800138000"));
        QTest::keyClick(sms.MsgMemo2, Qt::Key_Return);
        QTest::keyClicks(sms.MsgMemo2, QStringLiteral("13900139000"));
        QTest::keyClick(sms.MsgMemo2, Qt::Key_Return);
        QTest::keyClicks(sms.MsgMemo2, QStringLiteral("13700137000"));
        QCOMPARE(sms.LabelHMGS->text(), QStringLiteral("共计号码:3个"));
        QVERIFY(fx.tips.isEmpty());
        QTest::mouseClick(sms.ButtonKeepNumbers, Qt::LeftButton);
        QCOMPARE(fx.tips, QStringList{QStringLiteral("已完成暂存号码,下次打开仍可使用")});
        QCOMPARE(
            fx.one(QStringLiteral("SELECT VAL FROM ML_SMS WHERE LX='暂存号码'")).remove(u'\r').split(u'\n'),
            QStringList({QStringLiteral("13800138000"), QStringLiteral("13900139000"), QStringLiteral("13700137000")}));
    }

    // Every character GBK holds passes every kind of box whole, typed in one go with the input
    // method: a field of the client, a plain line edit and either multi-line editor under the guard,
    // and a grid's cell editor.
    void everyGbkCharacterPasses()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        const QString all = gbkRepertoire();
        QVERIFY2(all.size() > 21000, qPrintable(QString::number(all.size())));
        QWidget page;
        auto *lay = new QVBoxLayout(&page);
        auto *qor = new TQorEdit(&page);
        auto *line = new QLineEdit(&page);
        auto *plain = new QPlainTextEdit(&page);
        auto *rich = new QTextEdit(&page);
        rich->setAcceptRichText(false);
        for (QWidget *w : std::initializer_list<QWidget *>{qor, line, plain, rich}) {
            lay->addWidget(w);
            GuardGbkText(w);
        }
        qor->setMaxLength(32767);
        line->setMaxLength(32767);
        for (QWidget *w : std::initializer_list<QWidget *>{qor, line, plain, rich}) {
            QVERIFY(focusIn(&page, w));
            const bool multi = w == plain || w == rich;
            const QString typed = multi ? QStringLiteral("\t") + all + QStringLiteral("\n") + all : all;
            commit(w, typed);
            const QString now = w == qor     ? qor->text()
                                : w == line  ? line->text()
                                : w == plain ? plain->toPlainText()
                                             : rich->toPlainText();
            QVERIFY2(now == typed, w->metaObject()->className());
        }
        // a grid's cell editor, opened by the first key typed into the cell
        TStringExGrid grid;
        grid.SetColCount(2);
        grid.SetRowCount(2);
        grid.SetOptions(grid.Options() | goEditing);
        grid.resize(300, 120);
        QVERIFY(focusIn(&grid, &grid));
        QTest::keyClick(&grid, Qt::Key_A);
        TInplaceEdit *cell = grid.InplaceEditor();
        QVERIFY(cell && cell->hasFocus());
        commit(cell, all);
        QCOMPARE(cell->text(), QStringLiteral("a") + all);
        QCOMPARE(grid.Cells(1, 1), QStringLiteral("a") + all);
        QVERIFY2(fx.tips.isEmpty(), qPrintable(fx.tips.value(0)));
        // and it still refuses what GBK cannot hold
        commit(cell, kEmoji);
        QCOMPARE(grid.Cells(1, 1), QStringLiteral("a") + all);
        QCOMPARE(fx.tips, QStringList{QStringLiteral("不能输入【%1】，系统的文字编码(GBK)不支持该字符").arg(kEmoji)});
    }

    // A text the program put into a field is not checked there: its save is kept from the server,
    // in words, rather than stored with "?".
    void requestWithUnheldTextNotSent()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        THPKCForm goods;
        goods.show();
        QVERIFY(QTest::qWaitForWindowExposed(&goods));
        goods.QorTreeView1->setCurrentItem(treeNode(goods.QorTreeView1, QStringLiteral("食品饮料")));
        goods.bsSkinSpeedButton1->click();
        QVERIFY(goods.DetailOpen);
        goods.SetEditText(QStringLiteral("MC"), QStringLiteral("样品") + kEmoji);
        goods.SetEditText(QStringLiteral("GG"), QStringLiteral("小"));
        goods.SetEditText(QStringLiteral("DW"), QStringLiteral("个"));
        goods.SetEditText(QStringLiteral("TM"), QStringLiteral("6900000000078"));
        OkToAll boxes;
        QTest::mouseClick(goods.bsSkinSpeedButtonSave, Qt::LeftButton);
        QVERIFY2(boxes.seen.contains(TGbkTextGuard::UnsentText.arg(kEmoji)),
                 qPrintable(boxes.seen.join(u'|') + u'|' + fx.tips.join(u'|')));
        QCOMPARE(fx.one(QStringLiteral("SELECT COUNT(*) FROM ML_ZCA WHERE TM='6900000000078' OR MC LIKE '样品%'")),
                 QStringLiteral("0"));
        QVERIFY(goods.DetailOpen);
        // the next request goes as ever
        goods.SetEditText(QStringLiteral("MC"), QStringLiteral("样品"));
        QTest::mouseClick(goods.bsSkinSpeedButtonSave, Qt::LeftButton);
        QCOMPARE(fx.one(QStringLiteral("SELECT MC FROM ML_ZCA WHERE TM='6900000000078'")), QStringLiteral("样品"));
    }
};

QUELBO_TEST_MAIN(TestUnheldText)
#include "test_unheldtext.moc"
