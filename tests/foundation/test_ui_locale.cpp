// Qt's own buttons, file dialog and date controls speak Chinese once the program installed its
// locale; the program's own number and date texts stay as they were.
#include "dialogs.h"
#include "qorctrls.h"
#include "textfmt.h"
#include "uilocale.h"

#include "testmain.h"
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {
// Number and date texts made by the program's own formatter. The test takes them before and after
// the locale change, so a formatter that began to follow the default locale would show up as a
// difference.
QStringList ownTexts()
{
    const QDateTime at(QDate(2026, 12, 1), QTime(8, 5, 9));
    return {TextFmt::floatToStr(1234.5),     TextFmt::fixed(30, 2),
            TextFmt::fixed(-1234567.125, 3), TextFmt::dateText(at.date()),
            TextFmt::dateTimeText(at),       QString::number(TextFmt::strToFloatDef(QStringLiteral("1234.5")))};
}
} // namespace

class TestUiLocale : public QObject
{
    Q_OBJECT
private slots:
    void qtTextsChineseOwnTextsUnchanged();
    void fileDialogDatesInChinese();
    void fileFiltersInQtsFormInChinese_data();
    void fileFiltersInQtsFormInChinese();
};

void TestUiLocale::qtTextsChineseOwnTextsUnchanged()
{
    // Must be taken before the locale is installed, or both lists would carry the same change and
    // the comparison would prove nothing.
    const QStringList before = ownTexts();
    InstallChineseUi();

    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    QMessageBox yesNo;
    yesNo.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Only the first character counts, since a translation may add a shortcut letter after the
    // word.
    QCOMPARE(yesNo.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')).left(1), QStringLiteral("是"));

    QFileDialog files;
    // The buttons exist as child widgets only in Qt's own dialog; with a native one there would be
    // nothing to find.
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    QStringList buttons;
    for (QAbstractButton *b : files.findChild<QDialogButtonBox *>()->buttons())
        buttons << b->text().remove(QLatin1Char('&'));
    QVERIFY2(buttons.join(QLatin1Char(',')).contains(QStringLiteral("取消")), qPrintable(buttons.join(',')));
    QVERIFY2(!buttons.join(QLatin1Char(',')).contains(QStringLiteral("Cancel")), qPrintable(buttons.join(',')));

    // A date control without a format of its own: year first, no English month.
    TQorDatePicker picker;
    picker.setDate(QDate(2026, 12, 1));
    const QString shown = picker.findChild<QLineEdit *>()->text();
    QVERIFY2(shown.startsWith(QStringLiteral("2026")), qPrintable(shown));
    QVERIFY2(!shown.contains(QStringLiteral("Dec")), qPrintable(shown));

    QCOMPARE(ownTexts(), before);
    QCOMPARE(ownTexts().first(), QStringLiteral("1234.5"));
    // The default locale belongs to the whole process, so it goes back to C for the tests that
    // follow.
    QLocale::setDefault(QLocale::c());
}

void TestUiLocale::fileDialogDatesInChinese()
{
    InstallChineseUi();
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("a.txt")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QFileDialog files(nullptr, QString(), dir.path());
    files.setOption(QFileDialog::DontUseNativeDialog);
    ShowDatesInOwnLocale(&files);
    files.setViewMode(QFileDialog::Detail);
    // QFileDialog has no proxy model unless one is set, so a non-null result shows that
    // ShowDatesInOwnLocale put one in.
    QAbstractItemModel *list = files.proxyModel();
    QVERIFY(list);
    const QTreeView *view = files.findChild<QTreeView *>();
    QVERIFY(view);
    // The file model reads the folder in the background, so the row for a.txt arrives some time
    // after the dialog is built.
    QTRY_VERIFY(list->rowCount(view->rootIndex()) > 0);
    // Column 3 of Qt's file model is the date of the last change, after name, size and type.
    const QModelIndex row = list->index(0, 3, view->rootIndex());
    const QString shown = row.data().toString();
    // "2026/12/15 13:15", not "15 Dec 2026 13:15"
    QVERIFY2(shown.startsWith(QString::number(QDate::currentDate().year())), qPrintable(shown));
    QVERIFY2(!shown.contains(QLocale::c().monthName(QDate::currentDate().month(), QLocale::ShortFormat)),
             qPrintable(shown));
    QLocale::setDefault(QLocale::c());
}

void TestUiLocale::fileFiltersInQtsFormInChinese_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("shown");
    // Names and patterns separated by bars become Qt's form: entries joined by two semicolons,
    // patterns in brackets parted by blanks. The English picture names give way to one built from
    // the extension, so (*.jpg) reads JPG 图片. Opening adds an entry for all files at the end.
    QTest::newRow("chat picture") << "图片文件(*.jpg,*.bmp,*.gif,*.png)|*.jpg;*.bmp;*.gif;*.png|JPEG Image File "
                                     "(*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp|GIF Image File(*.gif)|*.gif"
                                  << true
                                  << "图片文件 (*.jpg *.bmp *.gif *.png);;JPG 图片 (*.jpg);;BMP 图片 (*.bmp);;GIF 图片 "
                                     "(*.gif);;所有文件 (*)";
    QTest::newRow("space wall") << "All (*.png;*.jpg;*.jpeg;*.bmp)|*.png;*.jpg;*.jpeg;*.bmp|Portable Network Graphics "
                                   "(*.png)|*.png"
                                << true << "图片文件 (*.png *.jpg *.jpeg *.bmp);;PNG 图片 (*.png);;所有文件 (*)";
    // Input already in Qt's form gets the same renaming. The extension decides the name: *.jpeg
    // gives JPEG 图片, where *.jpg gives JPG 图片.
    QTest::newRow("Qt's form already") << "All (*.png *.jpg *.jpeg *.bmp);;JPEG Image File (*.jpeg)" << true
                                       << "图片文件 (*.png *.jpg *.jpeg *.bmp);;JPEG 图片 (*.jpeg);;所有文件 (*)";
    // When saving, no entry for all files is added.
    QTest::newRow("own name kept") << "Quelbo备份文件(*.QBK)|*.QBK" << false << "Quelbo备份文件 (*.QBK)";
    QTest::newRow("saving a picture") << "JPEG (*.jpg)" << false << "JPG 图片 (*.jpg)";
    // The given All entry becomes 所有文件 (*), and no second one is added after it.
    QTest::newRow("every file already") << "文本号码(*.txt)|*.txt|All|*.*" << true << "文本号码 (*.txt);;所有文件 (*)";
    // An empty filter stays empty even for opening; the entry for all files is added only to a
    // list that has something in it.
    QTest::newRow("none") << "" << true << "";
}

void TestUiLocale::fileFiltersInQtsFormInChinese()
{
    QFETCH(QString, given);
    QFETCH(bool, open);
    QFETCH(QString, shown);
    QCOMPARE(Dialogs::qtFileFilter(given, open), shown);
}

QUELBO_TEST_MAIN(TestUiLocale)
#include "test_ui_locale.moc"
