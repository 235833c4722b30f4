// The administration parts where the main window and the login dialog reach them, against the
// stand-ins after a real start-up: notices polled on the fake clock, the skin colour, the top-up
// page on its tab, the sign-up from the login and service set-up dialogs, and a binding sent
// over the login's own relay socket.
#include "shelltestutil.h"

#include "adminpages.h"
#include "adminutil.h"
#include "bangdingunit.h"
#include "centralserver.h"
#include "clock.h"
#include "qbmsgunit.h"
#include "qorexgrid.h"
#include "selecolounit.h"
#include "servicesetunit.h"
#include "shopserver.h"
#include "smstopupunit.h"
#include "smtp/smtpsink.h"
#include "transpanel.h"
#include "tsqlengine.h"
#include "usezcunit.h"
#include "vclcolor.h"
#include "zyglunit.h"

#include <QEnterEvent>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QStackedWidget>
#include "testmain.h"

namespace {
QString centralValue(ShellWorld &world, const QString &sql)
{
    QString out;
    world.servers->central().withEngine(
        [&](tsql::Engine &e) { out = e.execNative(sql).sets.value(0).rows.value(0).value(0).toString(); });
    return out;
}

QString shopValue(ShellWorld &world, const QString &sql)
{
    QString out;
    world.servers->shop().withEngine(
        [&](tsql::Engine &e) { out = e.exec(sql).sets.value(0).rows.value(0).value(0).toString(); });
    return out;
}

// Fills the sign-up dialog the way a person does, with the code read from the mail in the sink.
void scriptSignUp(DialogScript &script, SmtpSink &sink)
{
    script.expect(QStringLiteral("请登录你的邮箱获取验证码"), Dialogs::IdOk);
    script.expectForm(QStringLiteral("用户注册"), [&sink](QDialog *d) {
        auto *f = static_cast<TUserZCForm *>(d);
        f->QorLabeledEditNC->setText(QStringLiteral("小周"));
        f->QorLabeledEditMM->setText(QStringLiteral("secret9"));
        f->QorLabeledEditMMF->setText(QStringLiteral("secret9"));
        f->QorLabeledEditGL->setText(QStringLiteral("1990年05月06日"));
        f->QorLabeledEditSZD->setText(QStringLiteral("北京 海淀"));
        f->QorLabeledEditSJH->setText(QStringLiteral("13912345678"));
        f->QorLabeledEditYZYX->setText(QStringLiteral("zhou@example.com"));
        f->bsSkinSpeedButtonYZClick();
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("邮箱验证码为 (\\d{4})"))
                                              .match(sink.mails().isEmpty() ? QString() : sink.mails().last().data);
        if (!m.hasMatch())
            return int(QDialog::Rejected);
        f->QorLabeledEditYZ->setText(m.captured(1));
        f->TransPanelOKClick();
        f->TransPanelOK2->click();
        return f->result();
    });
}
} // namespace

class TestAdminAttach : public QObject
{
    Q_OBJECT

    static bool startUp(ShellWorld &world, TMainForm &w, DialogScript &script)
    {
        return startUpLoggedIn(world, w, script);
    }

private slots:
    void cleanup()
    {
        PageRegistry::DestroyForms();
        PageRegistry::Clear();
        AdminUtil::SetWebLinkOpener({});
    }

    void shownWindowPollsNoticesAndPaintsTheSkin()
    {
        ShellWorld world;
        world.servers->central().withEngine([](tsql::Engine &e) {
            e.execNative(QStringLiteral("INSERT INTO ZkQbMsg(CKID,Msg,MSGDJ,Link,LX) VALUES"
                                        "(10001,'系统维护',1,'今晚22点维护','短文'),"
                                        "(10001,'新品推荐',1,'http://example.com/ad','广告')"));
        });
        DialogScript script;
        TMainForm w;
        QVERIFY2(startUp(world, w, script), qPrintable(world.error));
        FakeClock clock;
        w.setGeometry(100, 100, 890, 610);
        w.show();
        QVERIFY(w.MessagePoll->TimerReadMsg->isActive());
        clock.advance(TMessagePoll::FirstDelayMs - 1);
        QVERIFY(w.MessagePoll->List->OpenBoxes().isEmpty());
        clock.advance(1);

        // The short text pops up at once beside the message button (moved clear of the controls in
        // the way), the advertisement is listed and the button blinks.
        const QList<TQbMsgSigForm *> boxes = w.MessagePoll->List->OpenBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first()->LabelBT->text(), QStringLiteral("系统维护"));
        QVERIFY(boxes.first()->isVisible());
        QVERIFY(boxes.first()->x() + boxes.first()->width() + 2 <= w.MessageAnchor().x() - 6);
        QCOMPARE(w.MessagePoll->List->QorListBox1->count(), 2); // with the demo shop's own notice
        QCOMPARE(w.MessagePoll->List->QorListBox1->item(0)->text(), QStringLiteral("新品推荐"));
        QVERIFY(w.QorDHButtonMSG->BlinkTimer->isActive());

        // Hovering the button shows the list beside the box; clicking the entry opens it and stops
        // the blinking.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(w.QorDHButtonMSG, &enter);
        TQbMsgForm *list = w.MessagePoll->List;
        QVERIFY(list->isVisible());
        QVERIFY(!list->frameGeometry().intersects(boxes.first()->frameGeometry()));
        QStringList opened;
        AdminUtil::SetWebLinkOpener([&](const QString &u) { opened << u; });
        list->ItemClick(0);
        QCOMPARE(opened, QStringList{QStringLiteral("http://example.com/ad")});
        QVERIFY(!w.QorDHButtonMSG->BlinkTimer->isActive());

        // Showing the window again does not put the next poll off; what it brings was all shown
        // before and comes neither to the list nor in a box again.
        clock.advance(TMessagePoll::IntervalMs - 1000);
        w.hide();
        w.show();
        clock.advance(1000);
        QCOMPARE(w.MessagePoll->List->QorListBox1->count(), 1);
        QCOMPARE(w.MessagePoll->List->OpenBoxes().size(), 1);

        // The skin colour: the second panel paints the top bar and is kept for the staff member.
        script.expectForm(QStringLiteral("更换皮肤"), [](QDialog *d) {
            static_cast<TSeleColoForm *>(d)->ChooseColour(1);
            return d->result();
        });
        QTest::mouseClick(w.TransPanelPF, Qt::LeftButton);
        QVERIFY(script.allUsed());
        QCOMPARE(w.Panel1->palette().color(QPalette::Window), VclColor::toQColor(14326294));
        QCOMPARE(shopValue(world, QStringLiteral("SELECT Color FROM RY_ZiYuan WHERE ID=1")),
                 QStringLiteral("14326294"));
        for (TQbMsgSigForm *b : w.MessagePoll->List->OpenBoxes())
            b->close();
    }

    // The demo shop's welcome comes with every poll (and every reconnect): it is listed once. The
    // list opens under the pointer resting on the message button and leaves the keys where the
    // clerk types; a click on "忽略" takes them neither.
    void noticeListedOnceLeavesTheKeys()
    {
        ShellWorld world;
        world.servers->central().withEngine([](tsql::Engine &e) {
            e.execNative(QStringLiteral("INSERT INTO ZkQbMsg(CKID,Msg,MSGDJ,Link,LX) VALUES"
                                        "(10001,'系统维护',1,'今晚22点维护','短文')"));
        });
        DialogScript script;
        TMainForm w;
        QVERIFY2(startUp(world, w, script), qPrintable(world.error));
        FakeClock clock;
        w.setGeometry(100, 100, 890, 610);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.ImmeEdit1->setFocus();
        clock.advance(TMessagePoll::FirstDelayMs);
        clock.advance(TMessagePoll::IntervalMs);
        clock.advance(TMessagePoll::IntervalMs);
        TQbMsgForm *list = w.MessagePoll->List;
        QCOMPARE(list->QorListBox1->count(), 1);
        QCOMPARE(list->QorListBox1->item(0)->text(), QStringLiteral("欢迎使用演示店"));
        // the short text popped up by itself, once, and the keys stayed where the clerk types
        QCOMPARE(list->OpenBoxes().size(), 1);
        QCoreApplication::processEvents();
        QTRY_COMPARE(QGuiApplication::focusWindow(), w.windowHandle());

        QTest::mouseMove(w.QorDHButtonMSG);
        QTRY_VERIFY(list->isVisible());
        // whatever the window system made of the show has come
        QCoreApplication::processEvents();
        QTRY_COMPARE(QGuiApplication::focusWindow(), w.windowHandle());
        QCOMPARE(QApplication::activeWindow(), &w);
        QCOMPARE(QApplication::focusWidget(), w.ImmeEdit1);
        // typed to the window that has the keys, at a person's pace past the scanner detector
        const auto type = [&clock](Qt::Key K) {
            QTest::keyClick(QGuiApplication::focusWindow(), K);
            clock.advance(200);
            QCoreApplication::processEvents();
        };
        type(Qt::Key_7);
        QCOMPARE(w.ImmeEdit1->text(), QStringLiteral("7"));

        QLabel *ignore = nullptr;
        for (QLabel *l : list->findChildren<QLabel *>())
            if (l->text().contains(QStringLiteral("忽略")))
                ignore = l;
        QVERIFY(ignore);
        QTest::mouseClick(ignore, Qt::LeftButton, {}, ignore->rect().center());
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(list->QorListBox1->count(), 0);
        QCoreApplication::processEvents();
        QTRY_COMPARE(QGuiApplication::focusWindow(), w.windowHandle());
        QCOMPARE(QApplication::activeWindow(), &w);
        type(Qt::Key_8);
        QCOMPARE(w.ImmeEdit1->text(), QStringLiteral("78"));
    }

    void topUpPageOnItsTab()
    {
        ShellWorld world;
        DialogScript script;
        TMainForm w;
        QVERIFY2(startUp(world, w, script), qPrintable(world.error));
        w.show();
        QVERIFY(w.TopButtons.at(3)->Caption() == QStringLiteral("充值付费"));
        emit w.TopButtons.at(3)->clicked();
        QCOMPARE(w.RzPageControl1->currentWidget(), static_cast<QWidget *>(w.TopUpPage));
        QTRY_COMPARE(w.TopUpPage->Label30->text(), QStringLiteral("50.00元"));
        QCOMPARE(SmsBalance, 50.0);
        // A double click on the balance reads it again.
        world.servers->central().withEngine([](tsql::Engine &e) {
            e.execNative(QStringLiteral("INSERT INTO Qb_CZXF(QbID,UID,LX,JE) VALUES(1,10001,'短信',-12.5)"));
        });
        QTest::mouseDClick(w.TopUpPage->Label30, Qt::LeftButton);
        QCOMPARE(w.TopUpPage->Label30->text(), QStringLiteral("37.50元"));
    }

    void signUpFillsTheLoginAndSetupDialogs()
    {
        ShellWorld world;
        QVERIFY2(world.ok(), qPrintable(world.error));
        const TMailAccount shipped = ServiceMailAccount();
        SmtpSink sink(shipped.User, shipped.Password);
        QVERIFY(sink.start());
        DataForm->IniFile->WriteString(QStringLiteral("Setup"), QStringLiteral("MailHost"),
                                       QStringLiteral("127.0.0.1"));
        DataForm->IniFile->WriteString(QStringLiteral("Setup"), QStringLiteral("MailPort"),
                                       QString::number(sink.port()));

        TMainForm w;
        DialogScript script;
        scriptSignUp(script, sink);
        emit w.Login->Label1->linkActivated(QStringLiteral("#"));
        QVERIFY2(script.allUsed(), qPrintable(script.seen().join(u'\n')));
        const QString account = w.Login->LabeledTXH->currentText();
        QVERIFY(account.toLongLong() > 0);
        QCOMPARE(w.Login->LabeledEditMM->text(), QStringLiteral("secret9"));
        QCOMPARE(centralValue(world, QStringLiteral("SELECT NC FROM ZkUsers WHERE ID=%1").arg(account)),
                 QStringLiteral("小周"));

        TServiceSetForm setup;
        QPushButton *signUp = nullptr;
        for (QPushButton *b : setup.findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("注册帐号"))
                signUp = b;
        QVERIFY(signUp);
        scriptSignUp(script, sink);
        signUp->click();
        QVERIFY(script.allUsed());
        QVERIFY(setup.LabeledTXH->text().toLongLong() > account.toLongLong());
        QCOMPARE(setup.LabeledEditMM->text(), QStringLiteral("secret9"));
        sink.stop();
    }

    void bindingTravelsOverTheLoginSocket()
    {
        ShellWorld world;
        DialogScript script;
        TMainForm w;
        QVERIFY2(startUp(world, w, script), qPrintable(world.error));
        RegisterAdminPages();
        w.show();
        auto *staff = static_cast<TZYGLForm *>(w.OpenPage(PageTable::System, QStringLiteral("职员管理")));
        QVERIFY(staff);
        int row = -1;
        for (int r = 1; r <= staff->QorExGrid1->LineCount; ++r)
            if (staff->QorExGrid1->GetCell(QStringLiteral("XM"), r) == QStringLiteral("李丽"))
                row = r;
        QVERIFY(row > 0);
        script.expectForm(QStringLiteral("绑定Miravo号"), [](QDialog *d) {
            auto *f = static_cast<TBangDingForm *>(d);
            f->QorLabeledTXID->setText(QStringLiteral("10009"));
            f->QorLabeledTXMM->setText(QStringLiteral("123456"));
            f->bsSkinSpeedButtonSaveClick();
            return f->result();
        });
        script.expect(QStringLiteral("【李丽】的绑定设置成功!"), Dialogs::IdOk);
        bool can = true;
        staff->QorExGrid1SelectCell(7, row, can);
        QVERIFY2(script.allUsed(), qPrintable(script.seen().join(u'\n')));
        QCOMPARE(staff->QorExGrid1->GetCell(QStringLiteral("TXID"), row), QStringLiteral("10009"));
        QCOMPARE(centralValue(world, QStringLiteral("SELECT BDZTAndZYID FROM ZkUsers WHERE ID=10009")),
                 QStringLiteral("1=4"));
    }
};

QUELBO_TEST_MAIN(TestAdminAttach)
#include "test_admin_attach.moc"
