// The login dialog built from the messenger's own controls: a remembered account with a stored
// head shows the 20 px head in the account box and the 80 px head in the avatar panel, and its
// remembered-account list has picture rows 34 px high.
#include "messengerfixture.h"
#include "zkmenuitem.h"

#include "testmain.h"
#include <QBuffer>
#include <QMenu>

class TestZkLoginLook : public QObject
{
    Q_OBJECT
private slots:
    void rememberedAccountShowsItsHeads();
    void presenceAndDeleteMenus();
};

void TestZkLoginLook::rememberedAccountShowsItsHeads()
{
    MessengerFixture f;
    QImage head(120, 120, QImage::Format_ARGB32);
    head.fill(QColor(200, 30, 40));
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    head.save(&buf, "PNG");
    {
        TLocalDb db;
        QCOMPARE(db.Open(f.root.file(QStringLiteral("Dat/UserInfo.mdb"))), TLocalDb::Opened);
        db.SaveLoginUser(10002, QStringLiteral("王小明"), QStringLiteral("123456"), true);
        QVERIFY(db.SaveHeadToDb(png, 10002, TLocalDb::KindAccount));
    }
    TZkLoginForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.InputAccount(), QStringLiteral("10002"));
    // The account box: the 20 px head in its picture column.
    QCOMPARE(form.CombBoxEditUseID->SaveBmp().size(), QSize(20, 20));
    const QImage box = form.CombBoxEditUseID->PictureImage->pixmap().toImage();
    QCOMPARE(box.pixelColor(box.width() / 2, box.height() / 2), QColor(200, 30, 40));
    // The avatar panel: the 80 px head.
    QCOMPARE(form.TPPanel1->IconBmp().size(), QSize(80, 80));
    QCOMPARE(form.TPPanel1->Picture().pixelColor(40, 40), QColor(200, 30, 40));
    // The remembered accounts.
    form.ShowUserList();
    QTRY_VERIFY(form.PopupMenuUSLIST->isVisible());
    auto *item = qobject_cast<TMenuItem *>(form.PopupMenuUSLIST->actions().value(0));
    QVERIFY(item);
    QCOMPARE(item->Caption(), QStringLiteral("10002(王小明)"));
    QCOMPARE(item->ListHeight, 34);
    QCOMPARE(item->IconWidth, 30);
    QVERIFY(item->RowWidget());
    QCOMPARE(item->RowWidget()->height(), 34);
    QVERIFY(grabNotBlank(&form, QStringLiteral("login_heads")));
    form.PopupMenuUSLIST->close();
}

void TestZkLoginLook::presenceAndDeleteMenus()
{
    MessengerFixture f;
    {
        TLocalDb db;
        QCOMPARE(db.Open(f.root.file(QStringLiteral("Dat/UserInfo.mdb"))), TLocalDb::Opened);
        db.SaveLoginUser(10002, QStringLiteral("王小明"), QStringLiteral("123456"), true);
        db.SaveLoginUser(10003, QStringLiteral("李丽"), QString(), false);
    }
    TZkLoginForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The presence items only change the hidden panel's picture.
    QCOMPARE(form.PopupMenuZT->actions().size(), 4);
    QCOMPARE(form.NLKL->Caption(), QStringLiteral("离开"));
    QVERIFY(!form.LoginState->isVisible());
    const QImage before = form.LoginState->Picture();
    form.NLKL->trigger();
    QVERIFY(form.LoginState->Picture() != before);
    form.NWZX->trigger();
    QCOMPARE(form.LoginState->Picture(), before);
    // Delete mode: a click on a row asks, then the account is gone and the list rebuilt.
    QCOMPARE(form.PopupMenuDEL->actions().size(), 2);
    form.ShowLoginUser(10002, false);
    QCOMPARE(form.InputAccount(), QStringLiteral("10002"));
    DialogScript script;
    script.expect(QStringLiteral("确定要删除帐号 10002(王小明) 吗"), Dialogs::IdOk);
    form.DelUseID->trigger();
    QVERIFY(form.DeleteMode());
    QTRY_VERIFY(form.PopupMenuUSLIST->isVisible());
    TMenuItem *row = nullptr;
    for (QAction *a : form.PopupMenuUSLIST->actions())
        if (a->text() == QStringLiteral("10002(王小明)"))
            row = qobject_cast<TMenuItem *>(a);
    QVERIFY(row && row->RowWidget());
    QTest::mouseClick(row->RowWidget(), Qt::LeftButton);
    QTRY_VERIFY(script.allUsed());
    QTRY_VERIFY(!form.Db.User(10002));
    QVERIFY(!form.DeleteMode());
    QCOMPARE(form.InputAccount(), QString()); // 10002 was the account in the box: the fields empty
    // Choose mode again afterwards.
    form.ShowUserList();
    QTRY_VERIFY(form.PopupMenuUSLIST->isVisible());
    QCOMPARE(form.PopupMenuUSLIST->actions().size(), 1);
    auto *other = qobject_cast<TMenuItem *>(form.PopupMenuUSLIST->actions().first());
    QVERIFY(other && other->RowWidget());
    QTest::mouseClick(other->RowWidget(), Qt::LeftButton);
    QTRY_COMPARE(form.InputAccount(), QStringLiteral("10003"));
    QCOMPARE(form.Db.UserCount(), 1);
}

QUELBO_TEST_MAIN(TestZkLoginLook)
#include "test_zkloginlook.moc"
