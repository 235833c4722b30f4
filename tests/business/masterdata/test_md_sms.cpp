// "短信群发" against the demo shop and its central service (balance 50): the send flow with its
// log row, charge and outbox; refusals by the central service; stored texts.
#include "dxqfunit.h"
#include "gbk.h"
#include "inputunit.h"
#include "masterfixture.h"
#include "pubfununit.h"
#include "qorctrls.h"
#include "sharedsecrets.h"
#include "smspickers.h"
#include "smstopupunit.h"
#include "zknetconst.h"

#include "testmain.h"
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// Works the message page through its buttons and follows each send to four places: the tip or
// dialog, the shop's Send_SMS log, the central outbox Standin_SmsOut and the central charge rows
// in Qb_CZXF. The steps of the long send test build on each other, because text, numbers, log rows
// and balance carry over from one to the next. Dialog answers are queued in a DialogScript before
// the click that opens the dialog. The other tests cover a user without the right, and stored
// texts with number import.
class TestMdSms : public QObject
{
    Q_OBJECT
    static QString sendRow(MasterFixture &fx)
    {
        // Sorted by falling ID, so the result is the newest log row.
        return fx.one(QStringLiteral("SELECT SL,IsOK,DJ,ErrTxt,UID,VAL FROM Send_SMS ORDER BY ID DESC"));
    }
    static QString outCount(MasterFixture &fx)
    {
        // value(0) gives an empty string for an empty result, where indexing would assert.
        return fx.shop.centralRows(QStringLiteral("SELECT COUNT(*) FROM Standin_SmsOut")).value(0);
    }
    static QString balance(MasterFixture &fx)
    {
        // The balance is the sum of signed entries, so a test can lower it by inserting a negative
        // one.
        return fx.shop.centralRows(QStringLiteral("SELECT SUM(JE) FROM Qb_CZXF WHERE QbID=1 AND LX='短信'")).value(0);
    }

private slots:
    void sendFlow()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        // The name becomes the signature and so counts against the length limit checked below.
        CompanyCategory = QStringLiteral("演示商贸");
        TDXQFForm page;
        page.show();
        QCOMPARE(page.LabelDXYE->text(), QStringLiteral("短信余额（人民币）：50.00元"));
        QCOMPARE(SmsBalance, 50.0);
        QVERIFY(grabNotBlank(&page, QStringLiteral("sms_send_page")));

        // Length limit with the company name as signature.
        page.MsgMemo1->setPlainText(QString(64, u'字'));
        // 64 characters and a signature of 6 make 70 and leave none. The four-character company
        // name is counted as 6.
        QVERIFY(page.LabelZSMsg->text().contains(QStringLiteral("签名6字  还剩0字")));
        page.MsgMemo1->setPlainText(QString(65, u'字'));
        // 65 + 6 = 71, one over the limit.
        QVERIFY(page.LabelZSMsg->text().contains(QStringLiteral("超过1字")));
        page.MsgMemo2->setPlainText(QStringLiteral("13800138000"));
        page.ButtonSend->click();
        QCOMPARE(fx.tips.last(), QStringLiteral("短信内容超过规定长度,请重新编辑"));

        // Cleaning through the button: the lowest occurrence stays, the bad line goes.
        page.MsgMemo2->setPlainText(QStringLiteral("13800138000\n12345\n13800138000"));
        // Before cleaning, every line counts, including the short number and the repeated one.
        QCOMPARE(page.LabelHMGS->text(), QStringLiteral("共计号码:3个"));
        page.ButtonClean->click();
        QCOMPARE(page.MsgMemo2->toPlainText(), QStringLiteral("13800138000"));
        QCOMPARE(fx.tips.last(), QStringLiteral("已成功过滤了错号重号及非11位的号码!"));
        QCOMPARE(page.LabelHMGS->text(), QStringLiteral("共计号码:1个"));

        // Without the agreement nothing is logged.
        page.MsgMemo1->setPlainText(QStringLiteral("会员日全场八折"));
        page.MsgMemo2->setPlainText(QStringLiteral("13800138000\n13900139000"));
        page.ButtonSend->click();
        QCOMPARE(fx.tips.last(), QStringLiteral("请阅读短信发送《用户使用协议》并同意后才能发送短信"));
        // The refusal comes before the log is written, so not even a failed row exists.
        QCOMPARE(fx.one(QStringLiteral("SELECT COUNT(*) FROM Send_SMS")), QStringLiteral("0"));

        // A stored draft is emptied by the send.
        QVERIFY(page.SaveSmsText(QStringLiteral("保存草稿"), LoginAccount, QStringLiteral("草稿")));
        // From here on the agreement stays ticked for the later sends.
        page.QorCheckBoxSYXY->setChecked(true);
        {
            DialogScript dialogs;
            dialogs.expect(QStringLiteral("短信已成功提交到发送通道!"), Dialogs::IdOk);
            page.ButtonSend->click();
            QVERIFY2(dialogs.allUsed(), qPrintable(fx.tips.join(u';') + u'|' + dialogs.seen().join(u';')));
        }
        // Two numbers at 0.12 each, under the account number of the logged-in user.
        QCOMPARE(sendRow(fx), QStringLiteral("2\t1\t0.12\t成功提交\t%1\t会员日全场八折").arg(LoginAccountNo));
        // 50.00 - 2 * 0.12 = 49.76.
        QCOMPARE(page.LabelDXYE->text(), QStringLiteral("短信余额（人民币）：49.76元"));
        QCOMPARE(fx.one(QStringLiteral("SELECT VAL FROM ML_SMS WHERE LX='保存草稿'")), QString());
        // One outbox row holds both numbers, joined by a comma. The signature is kept apart from
        // the text, and 0 stands for a send without a set time.
        QCOMPARE(fx.shop.centralRows(QStringLiteral("SELECT DHHM,FSQM,DSDT,SMS FROM Standin_SmsOut")),
                 QStringList{QStringLiteral("13800138000,13900139000\t演示商贸\t0\t会员日全场八折")});
        // The text stays in the editor after a send although the stored draft was emptied.
        QCOMPARE(page.MsgMemo1->toPlainText(), QStringLiteral("会员日全场八折"));

        // A scheduled send counts the wall-clock time as UTC; a text with a quote is stored as typed.
        page.QorLabeledEditDSFS->setText(QStringLiteral("2025-01-02 03:04:05"));
        page.MsgMemo1->setPlainText(QStringLiteral("it's"));
        {
            DialogScript dialogs;
            dialogs.expect(QStringLiteral("短信已成功提交到发送通道!"), Dialogs::IdOk);
            page.ButtonSend->click();
        }
        // 2025-01-02 00:00 UTC is 1735776000, and 3:04:05 adds 11045 seconds. The machine's time
        // zone must not shift the result.
        QCOMPARE(fx.shop.centralRows(QStringLiteral("SELECT DSDT FROM Standin_SmsOut ORDER BY ID DESC")).value(0),
                 QStringLiteral("1735787045"));
        QCOMPARE(fx.one(QStringLiteral("SELECT VAL FROM Send_SMS ORDER BY ID DESC")), QStringLiteral("it's"));
        // Later sends would otherwise still carry this time.
        page.QorLabeledEditDSFS->clear();

        // A press while a send waits is ignored.
        const QString logged = fx.one(QStringLiteral("SELECT COUNT(*) FROM Send_SMS"));
        // Sets the flag by hand to stand for a send in progress. It must be cleared again, or the
        // sends below would be ignored as well.
        page.Sending = true;
        page.ButtonSend->click();
        page.Sending = false;
        QCOMPARE(fx.one(QStringLiteral("SELECT COUNT(*) FROM Send_SMS")), logged);

        // Balance 0.10: refused, nothing charged, the row marked, the footers leave it out.
        fx.shop.centralRows(QStringLiteral("INSERT INTO Qb_CZXF(QbID,UID,LX,JE) VALUES(1,10001,'短信',-49.42)"));
        QCOMPARE(balance(fx).toDouble(), 0.10);
        const QString sent = outCount(fx);
        {
            DialogScript dialogs;
            dialogs.expect(QStringLiteral("短信余额不足"), Dialogs::IdOk);
            page.ButtonSend->click();
            QVERIFY(dialogs.allUsed());
        }
        // A send refused by the central service is still logged, with IsOK 0, price 0 and the
        // reason. This differs from the page's own refusals above, which log nothing.
        QCOMPARE(fx.one(QStringLiteral("SELECT IsOK,DJ,ErrTxt FROM Send_SMS ORDER BY ID DESC")),
                 QStringLiteral("0\t0\t短信余额不足"));
        QCOMPARE(outCount(fx), sent);
        QCOMPARE(balance(fx).toDouble(), 0.10);
        page.ButtonReport->click();
        QCOMPARE(page.RzPageControl1->currentIndex(), int(TDXQFForm::PageLog));
        // Two successful sends and the refused one.
        QCOMPARE(page.QorExGrid1->LineCount, 3);
        // 2 + 2 numbers and 0.24 + 0.24 in charges; the refused row's two numbers are not added.
        QCOMPARE(page.QorExGrid1->GetSumText(QStringLiteral("SL")).toDouble(), 4.0);
        QCOMPARE(page.QorExGrid1->GetSumText(QStringLiteral("JE")).toDouble(), 0.48);
        QVERIFY(page.QorExGrid1->DrawFooter()); // the totals are shown, not only computed

        // A keyword filters one query only.
        page.QorLabeledWLDW->setText(QStringLiteral("会员日"));
        page.FindKeywordClick();
        // Only the first message contains the keyword; the other two rows hold the text with the
        // quote.
        QCOMPARE(page.QorExGrid1->LineCount, 1);
        // The page empties the field after the search, which is why the plain query below finds
        // all three rows again.
        QVERIFY(page.QorLabeledWLDW->text().isEmpty());
        page.ButtonQuery->click();
        QCOMPARE(page.QorExGrid1->LineCount, 3);
        bool can = true;
        // A click in column 9 opens the details of that row. The grid is told not to select the
        // cell.
        page.LogSelectCell(9, 1, can);
        QVERIFY(!can);
        QCOMPARE(page.RzPageControl1->currentIndex(), int(TDXQFForm::PageDetail));
        QVERIFY(page.LabelFSSL->text().startsWith(QStringLiteral("发送数量:")));
    }

    void sendNeedsTheRight()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        QVERIFY(fx.loginAs(4));
        // Checks the precondition: if this user had the right, the refusal below would be for some
        // other reason.
        QVERIFY(!HasRightByName(QStringLiteral("MainForm"), QStringLiteral("短信群发")));
        TDXQFForm page;
        page.show();
        page.MsgMemo1->setPlainText(QStringLiteral("会员日全场八折"));
        page.MsgMemo2->setPlainText(QStringLiteral("13800138000"));
        // Text, number and agreement are all in place, so only the missing right can stop the
        // send.
        page.QorCheckBoxSYXY->setChecked(true);
        page.ButtonSend->click();
        QCOMPARE(fx.tips.last(), QStringLiteral("您未获得短信群发权限"));
        QCOMPARE(fx.one(QStringLiteral("SELECT COUNT(*) FROM Send_SMS")), QStringLiteral("0"));
        QCOMPARE(fx.shop.centralRows(QStringLiteral("SELECT COUNT(*) FROM Standin_SmsOut")).value(0),
                 QStringLiteral("0"));
    }

    void storedTextsAndImport()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        TDXQFForm page;
        page.show();
        page.MsgMemo1->setPlainText(QStringLiteral("第一行\n第二行"));
        {
            DialogScript dialogs;
            dialogs.expect(QStringLiteral("草稿保存成功"), Dialogs::IdOk);
            page.ButtonDraft->click();
        }
        // The editor is emptied first, so the text seen after showing the page again can only come
        // from the stored draft.
        page.MsgMemo1->clear();
        page.hide();
        page.show();
        QCOMPARE(page.MsgMemo1->toPlainText(), QStringLiteral("第一行\n第二行"));

        // Templates: saved under a title with a quote, chosen from the picker, deleted there.
        {
            DialogScript dialogs;
            // The callback fills in the title while the input form is open; returning Accepted
            // stands for its OK button.
            dialogs.expectForm(QStringLiteral("输入"), [](QDialog *d) {
                static_cast<TInputForm *>(d)->Edit1->setText(QStringLiteral("O'Neil"));
                return int(QDialog::Accepted);
            });
            dialogs.expect(QStringLiteral("常用短信保存成功"), Dialogs::IdOk);
            page.ButtonSaveTemplate->click();
            QVERIFY2(dialogs.allUsed(), qPrintable(dialogs.seen().join(u';')));
        }
        QCOMPARE(fx.one(QStringLiteral("SELECT COUNT(*) FROM ML_SMS WHERE LX='常用短信' AND XMMC='O''Neil'")),
                 QStringLiteral("1"));
        // Empties the editor so that the text found there later must come from the picker.
        page.MsgMemo1->clear();
        {
            DialogScript dialogs;
            dialogs.expectForm(QStringLiteral("选择常用短信"), [&page](QDialog *) {
                bool can = true;
                // A click in column 2 chooses the template in that row and sets the form's result,
                // which is handed back to end the dialog.
                page.SeleCYDXForm->GridSelectCell(2, 1, can);
                return int(page.SeleCYDXForm->result());
            });
            page.ButtonTemplates->click();
            QVERIFY(dialogs.allUsed());
        }
        QCOMPARE(page.MsgMemo1->toPlainText(), QStringLiteral("第一行\n第二行"));
        {
            DialogScript dialogs;
            dialogs.expect(QStringLiteral("确定要删除常用短信【O'Neil】吗?"), Dialogs::IdOk);
            bool can = true;
            // Column 3 deletes instead of choosing. The page still owns the picker after it has
            // closed, so it can be used here without opening it again.
            page.SeleCYDXForm->GridSelectCell(3, 1, can);
            QVERIFY(!can);
        }
        QCOMPARE(page.SeleCYDXForm->QorExGrid1->GetCell(QStringLiteral("XMMC"), 1), QString());
        QCOMPARE(fx.one(QStringLiteral("SELECT COUNT(*) FROM ML_SMS WHERE LX='常用短信'")), QStringLiteral("0"));

        // TXT import: GBK, or UTF-8 with its mark.
        const QString gbkPath = fx.root.file(QStringLiteral("gbk.txt"));
        QFile f(gbkPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(Gbk::encode(QStringLiteral("张三 13800138000\r\n13900139000\r\n")));
        // Closing writes out the buffered bytes, which ImportNumbers needs when it opens the file
        // by its path.
        f.close();
        page.ImportNumbers(gbkPath);
        // The Windows line ends become plain ones and the last one leaves no empty line. The name
        // before the number is kept.
        QCOMPARE(page.MsgMemo2->toPlainText(), QStringLiteral("张三 13800138000\n13900139000"));
        const QString utf8Path = fx.root.file(QStringLiteral("utf8.txt"));
        QFile u(utf8Path);
        QVERIFY(u.open(QIODevice::WriteOnly));
        // The three leading bytes are the UTF-8 mark; the GBK file above has none.
        u.write("\xEF\xBB\xBF" + QStringLiteral("李四,13700137000").toUtf8());
        u.close();
        page.ImportNumbers(utf8Path);
        // The import replaces the earlier list instead of adding to it, and the mark does not show
        // up in the text.
        QCOMPARE(page.MsgMemo2->toPlainText(), QStringLiteral("李四,13700137000"));
        QCOMPARE(page.NumberCount, 1);
    }
};

QUELBO_TEST_MAIN(TestMdSms)
#include "test_md_sms.moc"
