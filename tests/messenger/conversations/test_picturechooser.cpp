// The chat window's 发送图片 opens the real file dialog (Qt's own, as without a native one): a
// folder's pictures are listed, named and sized in Chinese, and the filter offers Chinese names.
#include "talkfixture.h"
#include "testmain.h"
#include "uilocale.h"
#include "widgetseams.h"

#include <QComboBox>
#include <QFileDialog>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

class TestPictureChooser : public QObject
{
    Q_OBJECT
private slots:
    void chooserListsTheFoldersPictures()
    {
        TalkFixture fx;
        QVERIFY(fx.login(QStringLiteral("10001")));
        TTalkForm *w = fx.open<TTalkForm>(10002, QStringLiteral("店员"));
        // Clicked as a user does, on the window on the screen (a dialog waits for its owner there).
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTemporaryDir dir;
        for (const char *name : {"pic.png", "CAP.JPG", "notes.txt"}) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(500, 'x'));
        }
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("相册")));
        InstallChineseUi();
        InstallWidgetSeams();
        QStringList listed, filters;
        QString type, size, folderType;
        bool seen = false;
        // Browsing to the folder, then Cancel.
        QTimer::singleShot(0, this, [&] {
            auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!d)
                return;
            seen = true;
            // closed whatever was found, so that a failure does not leave the test waiting
            const auto close = qScopeGuard([d] { d->reject(); });
            filters = d->nameFilters();
            d->setViewMode(QFileDialog::Detail);
            d->setDirectory(dir.path());
            auto *view = d->findChild<QTreeView *>();
            QAbstractItemModel *list = view->model();
            QTRY_VERIFY_WITH_TIMEOUT(list->rowCount(view->rootIndex()) >= 2, 10000);
            for (int i = 0; i < list->rowCount(view->rootIndex()); ++i) {
                const QModelIndex row = list->index(i, 0, view->rootIndex());
                listed << row.data().toString();
                if (row.data().toString() == QStringLiteral("相册"))
                    folderType = list->index(i, 2, view->rootIndex()).data().toString();
                if (row.data().toString() == QLatin1String("pic.png")) {
                    size = list->index(i, 1, view->rootIndex()).data().toString();
                    type = list->index(i, 2, view->rootIndex()).data().toString();
                }
            }
        });
        QTest::mouseClick(w->bsSkinSpeedButton4, Qt::LeftButton);
        Dialogs::setBackend({});
        QLocale::setDefault(QLocale::c());
        QVERIFY(seen);
        listed.sort();
        QCOMPARE(listed, (QStringList{QStringLiteral("CAP.JPG"), QStringLiteral("pic.png"), QStringLiteral("相册")}));
        QCOMPARE(filters.first(), QStringLiteral("图片文件 (*.jpg *.bmp *.gif *.png)"));
        QCOMPARE(filters.last(), QStringLiteral("所有文件 (*)"));
        // Not the system's English ("PNG image", "500 bytes", "Folder").
        QCOMPARE(type, QStringLiteral("PNG 图像"));
        QCOMPARE(size, QStringLiteral("500 字节"));
        QCOMPARE(folderType, QStringLiteral("文件夹"));
    }
};

QUELBO_TEST_MAIN(TestPictureChooser)
#include "test_picturechooser.moc"
