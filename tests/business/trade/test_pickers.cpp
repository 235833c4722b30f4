// The pop-up pickers against the demo shop: a double click chooses the first row as it chooses
// any other, for the partner, the staff and the goods picker alike.
#include "dataunit.h"
#include "demoshopsession.h"
#include "pickers.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "rights.h"
#include "testsupport.h"

#include "testmain.h"
#include <QScopeGuard>
#include <QTest>

class TestPickers : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;

private slots:
    void initTestCase()
    {
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        RightsKind = QStringLiteral("2");
    }

    void cleanupTestCase()
    {
        DestroyPickers();
        s.reset();
    }

    void doubleClickChoosesAnyRow_data()
    {
        QTest::addColumn<QString>("picker");
        for (const char *p : {"partner", "staff", "goods"})
            QTest::newRow(p) << QString::fromLatin1(p);
    }

    // Opened again and again under an edit, its list with the focus and its first row current: a
    // double click on a row, the first one too, puts that row's name in the edit and closes the
    // picker, every time.
    void doubleClickChoosesAnyRow()
    {
        QFETCH(QString, picker);
        QWidget owner;
        owner.resize(600, 400);
        auto *edit = new TQorFindEdit(&owner);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        TPickerForm *p = nullptr;
        QString nameCol;
        if (picker == QLatin1String("partner")) {
            TSeleWldwForm::Instance().SetTargetEdit(edit);
            p = &TSeleWldwForm::Instance();
            nameCol = QStringLiteral("DWMC");
        } else if (picker == QLatin1String("staff")) {
            TSeleYWYForm::Instance().Mode = 1;
            TSeleYWYForm::Instance().SetTargetEdit(edit);
            p = &TSeleYWYForm::Instance();
            nameCol = QStringLiteral("XM");
        } else {
            TSeleSPForm::Instance().SetTargetEdit(edit);
            p = &TSeleSPForm::Instance();
            nameCol = QStringLiteral("MC");
        }
        auto hide = qScopeGuard([p] { p->hide(); });
        for (int row : {1, 1, 2, 1}) {
            edit->clear();
            p->ShowUnder(edit);
            QVERIFY(QTest::qWaitForWindowExposed(p));
            p->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(p));
            TQorExGrid *g = p->QorExGrid1;
            QVERIFY2(g->LineCount >= 2, qPrintable(picker));
            g->setFocus();
            g->SetRow(1);
            const QString name = g->GetCell(nameCol, row);
            QVERIFY(!name.isEmpty());
            const int col = g->IndexOfColName(nameCol);
            // through the window, where the clicks land on whatever shows at that point
            QTest::mouseDClick(p->windowHandle(), Qt::LeftButton, {},
                               g->viewport()->mapTo(p, g->CellRect(col, row).center()));
            QVERIFY2(edit->text().startsWith(name),
                     qPrintable(QStringLiteral("row %1: \"%2\" for %3").arg(row).arg(edit->text(), name)));
            QVERIFY(!p->isVisible());
        }
    }
};

QUELBO_TEST_MAIN(TestPickers)
#include "test_pickers.moc"
