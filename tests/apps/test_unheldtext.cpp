// A character GBK cannot hold (an emoji), typed, pasted or composed with the input method into a text
// field of the client, is refused at the field with a tip and the rest of the text is saved whole,
// with no "?"; a text that comes past the fields is not sent, and the clerk is told why.
#include "../business/masterdata/masterfixture.h"
#include "appstestutil.h"
#include "dxqfunit.h"
#include "gbktextguard.h"
#include "hpkcunit.h"
#include "zyglunit.h"

#include "testmain.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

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
