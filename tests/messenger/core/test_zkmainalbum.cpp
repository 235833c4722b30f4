// The main window's "相册": the own album opens with the own head, name and signature, and a
// second click raises the same window.
#include "gerenxcform.h"
#include "mainfixture.h"
#include "testmain.h"
#include "tppanel.h"

#include <QLabel>
#include <QPushButton>

class TestZkMainAlbum : public QObject
{
    Q_OBJECT

private slots:
    void ownAlbumFromTheMainWindow()
    {
        MainFixture f;
        QVERIFY(f.startA());
        f.main->AlphaPanel5->click();
        MainFixture::idle(50);
        auto *album = qobject_cast<TGeRenXCForm *>(FindFormOf(QStringLiteral("TGeRenXCForm"), 20001, 0));
        QVERIFY(album && album->isVisible());
        QCOMPARE(album->LabelNC_HM->text(), QStringLiteral("小王(20001)"));
        QCOMPARE(album->LabelFTilte->text(), f.main->LabelBZ->text());
        QCOMPARE(album->Caption(), QStringLiteral("小王的相册"));
        QCOMPARE(album->LabelXPNum->text(), QStringLiteral("共0张照片"));
        QVERIFY(album->bsSkinSpeedButton9->isEnabled());
        f.main->AlphaPanel5->click();
        MainFixture::idle(50);
        int windows = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            windows += qobject_cast<TGeRenXCForm *>(w) ? 1 : 0;
        QCOMPARE(windows, 1);
    }
};

QUELBO_TEST_MAIN(TestZkMainAlbum)
#include "test_zkmainalbum.moc"
