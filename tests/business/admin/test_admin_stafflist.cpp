// The staff page's list against the demo shop: printed to a PDF and previewed with a paper change,
// exported to a workbook, refused without the rights; and the published-version gesture on its
// title, which changes the version row of the central stand-in.
#include "../reports/reportstestutil.h"
#include "adminfixture.h"
#include "bandreport.h"
#include "idhashcrc.h"
#include "inifile.h"
#include "inputunit.h"
#include "jhexcelunit.h"
#include "mainunit.h"
#include "pubfununit.h"
#include "qorctrls.h"
#include "qrdjcxb.h"
#include "shopserver.h"
#include "tsqlengine.h"
#include "zknetconst.h"
#include "zyglunit.h"

#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTest>
#include "testmain.h"

namespace {
// Matches the name exactly at any depth of the tree and takes the first hit. The QVERIFY returns
// from this helper alone, so when a name is missing the calling test goes on with the department
// that was current before.
void selectDepartment(TZYGLForm &page, const QString &name)
{
    const QList<QTreeWidgetItem *> found = page.QorTreeView1->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY(!found.isEmpty());
    page.QorTreeView1->setCurrentItem(found.first());
}

// Delivers one press to the title label. The triggering button is fixed as the right one, while
// the buttons argument says what is held down at that moment, so a chord is expressed through
// buttons and keys. sendEvent is synchronous: dialogs that the press opens have been answered by
// the time this returns, so they must be scripted beforehand.
void pressTitle(TZYGLForm &page, Qt::MouseButtons buttons, Qt::KeyboardModifiers keys)
{
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(2, 2), page.Label1->mapToGlobal(QPointF(2, 2)), Qt::RightButton,
                  buttons, keys);
    QCoreApplication::sendEvent(page.Label1, &e);
}

// Read directly from the central database after the accepted change and again after the refused
// one, so both checks look at the stored value and not at a copy held by the client.
const QString kVersionRow = QStringLiteral("SELECT Ver FROM SoftVer WHERE QbBS='QuelboE客户端'");
} // namespace

// Each test builds its own AdminFixture and its own page, so database changes do not carry over.
// What does outlive a test is the set of static hooks, which cleanup resets, and the temporary
// directory, which lasts as long as the test object.
class TestAdminStaffList : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // Runs after every test function, also after a failed one. The hooks hold lambdas that capture
    // locals of the test by reference, such as the printed flag and the preview list, so they have
    // to go before anything else can call them.
    void cleanup()
    {
        TBandReport::PrintHook() = nullptr;
        TBandReport::PreviewHook() = nullptr;
        ExcelOpenHook() = nullptr;
        FreePrintServices();
    }

    // One page serves the whole sequence: an empty department, the PDF, the preview with its paper
    // change, the workbook, and last the login without rights. The order matters, because the
    // later steps rely on the sales department still being selected and on the tips gathered so
    // far.
    void printPreviewAndExport()
    {
        AdminFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        // Pins the date that the report prints; the text check below expects exactly 2026年03月05日.
        FakeClock clock(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
        // Adds a department without staff before the page is built, so that the tree can offer it
        // and the print button meets an empty list.
        fx.shop.servers().shop().withEngine([](tsql::Engine &e) {
            e.execNative(
                QStringLiteral("INSERT INTO RY_ZiYuan(ID,PID,IsMJ,JGBM,XM,OUTQY) VALUES(90,0,0,'0090','采购部',0)"));
        });
        TZYGLForm page;
        page.show();
        bool printed = false;
        // With a hook in place the button's report ends up here instead of at a printer. The flag
        // staying false shows that the empty list was stopped before printing.
        TBandReport::PrintHook() = [&](TBandReport *) { printed = true; };
        selectDepartment(page, QStringLiteral("采购部"));
        page.bsSkinSpeedButton2->click();
        QVERIFY(!printed);
        QCOMPARE(fx.tips, QStringList{QStringLiteral("没有可打印的记录！")});
        selectDepartment(page, QStringLiteral("销售部"));

        const QString pdf = dir.filePath(QStringLiteral("staff.pdf"));
        // Swaps the hook for one that writes the same report to a file. The QVERIFY leaves only
        // the lambda; the text checks that follow would then fail on the absent PDF.
        TBandReport::PrintHook() = [&](TBandReport *r) { QVERIFY(r->PrintToPdf(pdf)); };
        page.bsSkinSpeedButton2->click();
        const QString text = squeezedText(pdfText(pdf));
        for (const QString want :
             {"职员管理", "打印日期:2026年03月05日", "职员号", "职务", "王小明", "13800000003", "李丽"})
            QVERIFY2(text.contains(want), qPrintable(want + QStringLiteral(" in ") + text));
        // These captions belong to the cells for use on screen, and the printed list has to leave
        // them out.
        for (const QString button : {"授权", "绑定", "调职", "详情", "在职"})
            QVERIFY2(!text.contains(button), qPrintable(button));

        // The preview's paper button: the new paper is kept and the list previewed again on it.
        QList<QWidget *> previews;
        // The hook receives each preview widget and the test only collects the pointers, so it
        // also has to delete them, which qDeleteAll does once the paper check is over.
        TBandReport::PreviewHook() = [&](QWidget *w) { previews << w; };
        page.bsSkinSpeedButton3->click();
        QCOMPARE(previews.size(), 1);
        DialogScript dialogs;
        // The lambda stands for the user: it works on the open dialog and its return value becomes
        // the dialog's result. Entry 1 of the combo box is the one that later shows up as A4横放.
        dialogs.expectForm(QStringLiteral("报表纸张设置"), [](QDialog *d) {
            static_cast<TSetPaperForm *>(d)->ComboBox2->setCurrentIndex(1);
            return int(QDialog::Accepted);
        });
        QVERIFY(QRDJCXB->OnSetPaper(previews.first()));
        // The repeated preview may arrive only after control returns to the event loop, so this
        // waits for the second widget instead of comparing at once.
        QTRY_COMPARE(previews.size(), 2);
        QCOMPARE(page.PaperSetting, QStringLiteral("A4横放"));
        // The choice must be in the ini file as well as in the page's field, since the field is
        // lost with the page.
        QCOMPARE(DataForm->IniFile->ReadString(QStringLiteral("本地数据"), QStringLiteral("职员管理纸张"), {}),
                 QStringLiteral("A4横放"));
        qDeleteAll(previews);

        // The workbook: title with the department, the listed columns, mobile numbers as text.
        QStringList opened;
        ExcelOpenHook() = [&](const QString &f) { opened << f; };
        const QString xlsx = dir.filePath(QStringLiteral("职员管理导出.xlsx"));
        // Queued before the click, because the file dialog is answered while click() is still
        // running. The name given here is the one that the open hook must report, exactly once.
        dialogs.expect(QStringLiteral("另存为"), Dialogs::IdOk, xlsx);
        page.bsSkinSpeedButton5->click();
        QCOMPARE(opened, QStringList{xlsx});
        QVERIFY(dialogs.allUsed());
        // A workbook is a zip archive, and its text cells are kept in sharedStrings.xml while
        // plain numbers stay in the sheet itself. Finding 13800000003 here therefore proves that
        // the mobile number was written as text. The step needs an unzip program on the machine.
        const QString strings = runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, "xl/sharedStrings.xml"});
        for (const QString want : {"职员管理 - 销售部", "手机", "王小明", "13800000003", "13800000004"})
            QVERIFY2(strings.contains(want), qPrintable(want + QStringLiteral(" in ") + strings));
        QVERIFY(!strings.contains(QStringLiteral("详情")));

        // Someone without the rights gets the tips and nothing is printed.
        QVERIFY(fx.loginAs(3));
        // Replaces the PDF hook. The flag is still false from the empty department, so a print
        // that slipped through would be the first thing to set it.
        TBandReport::PrintHook() = [&](TBandReport *) { printed = true; };
        page.bsSkinSpeedButton2->click();
        page.bsSkinSpeedButton5->click();
        QVERIFY(!printed);
        // Looks for the tips with contains, because the list still holds the earlier tip about the
        // empty department.
        QVERIFY(fx.tips.contains(QStringLiteral("您未获得打印权限")));
        QVERIFY(fx.tips.contains(QStringLiteral("您未获得导出权限")));
    }

    void publishedVersionGesture()
    {
        AdminFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        // Gives the prompt a known version; the dialog script below expects 0.1 inside the label
        // text.
        ServerVersionText = QStringLiteral("0.1");
        TZYGLForm page;
        page.show();
        const Qt::KeyboardModifiers all = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
        DialogScript dialogs;
        // Anything less than all three keys and both buttons is an ordinary press (no dialog).
        pressTitle(page, Qt::LeftButton | Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier);
        pressTitle(page, Qt::RightButton, all);
        QVERIFY(dialogs.seen().isEmpty());

        // QVERIFY cannot be used in a lambda that returns a value, so a wrong prompt or a wrong
        // prefilled version is answered with Rejected. The success message queued next then stays
        // unused and allUsed() reports the failure.
        dialogs.expectForm(QStringLiteral("输入"), [](QDialog *d) {
            auto *f = static_cast<TInputForm *>(d);
            if (f->Label1->text() != QStringLiteral("服务器版本为:0.1,请输入新的版本号") ||
                f->Edit1->text() != TDataForm::ExeVersionText())
                return int(QDialog::Rejected);
            f->Edit1->setText(QStringLiteral("2.5"));
            return int(QDialog::Accepted);
        });
        dialogs.expect(QStringLiteral("版本号设置成功!"), Dialogs::IdOk);
        pressTitle(page, Qt::LeftButton | Qt::RightButton, all);
        QVERIFY2(dialogs.allUsed(), qPrintable(dialogs.unused().join(u',')));
        QCOMPARE(fx.shop.centralRows(kVersionRow), QStringList{QStringLiteral("2.5")});

        // The service reads it back, and refuses a change whose check code does not fit.
        TCrcDec got;
        // With an empty version argument the call reads instead of writes: flag 0 and the stored
        // 2.5 come back.
        GetSetServerVersion(ClientProductKey, QStringLiteral("1"), QString(), got);
        QCOMPARE(got.Flag, 0);
        QCOMPARE(QString::fromUtf8(got.Text), QStringLiteral("2.5"));
        THttpClient client;
        const THttpResult r = client.Get(
            WebBase + QStringLiteral("SQLForm.aspx?LX=GetSetCPBSVer&PubCPBS=%1&MyVer=7.0&"
                                     "JMMM=%2&CZLX=SET")
                          .arg(HttpFormEncode(ClientProductKey), MD5HexUtf8(ClientProductKey + QStringLiteral("7.0"))));
        // A refusal is still a successful HTTP exchange, so Ok holds here and the verdict has to
        // be taken from the flag in the body.
        QVERIFY(r.Ok);
        TCrcDec refused;
        CheckCrcPrefix(r.Body, refused);
        QCOMPARE(refused.Flag, 1);
        // The request asked for 7.0; the row still reading 2.5 shows that the refusal came before
        // any write.
        QCOMPARE(fx.shop.centralRows(kVersionRow), QStringList{QStringLiteral("2.5")});
    }
};

QUELBO_TEST_MAIN(TestAdminStaffList)
#include "test_admin_stafflist.moc"
