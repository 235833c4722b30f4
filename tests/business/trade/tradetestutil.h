#pragma once
// Goods items as the pick lists hand them to the document forms, and a started sales order, for
// the trade tests.
#include "clock.h"
#include "dataunit.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorjcunit.h"
#include "rights.h"
#include "tmscanmsg.h"
#include "tradeedits.h"
#include "xsddunit.h"

#include <QApplication>
#include <QTest>

inline PubVar::TGoods testGoods(int Id, const QString &TM, const QString &MC, const QString &GG, const QString &DW,
                                double DJ)
{
    PubVar::TGoods g;
    g.ID = Id;
    g.ML_ID = 1;
    g.TM = TM;
    g.MC = MC;
    g.GG = GG;
    g.DW = DW;
    g.DJ = DJ;
    return g;
}

// The demo shop's 蓝牙耳机 (goods 11) at its list price.
inline PubVar::TGoods earphones()
{
    return testGoods(11, QStringLiteral("6901234567891"), QStringLiteral("蓝牙耳机"), QStringLiteral("标准版"),
                     QStringLiteral("副"), 199);
}

// An order for the demo shop's 晨光超市 taken by 李丽: one line of 蓝牙耳机 (goods 11) at Price.
inline void startOrder(TXSDDForm &Form, double Price)
{
    Form.show();
    Form.AttrKind = 0;
    TradeEdits::TakeItem(Form.QorLabeledWLDW, QStringLiteral("晨光超市"), 10);
    TradeEdits::TakeItem(Form.QorLabeledYWY, QStringLiteral("李丽"), 4);
    Form.QorExGrid1->FocusCell(1, 1);
    Form.AddGoodsLine(testGoods(11, QStringLiteral("6901234567891"), QStringLiteral("蓝牙耳机"),
                                QStringLiteral("标准版"), QStringLiteral("副"), Price));
}

// A person types about ten keys a second: slower than a scanner, fast enough to be held.
constexpr int kPersonKeyGap = 100;

// Each key to the control that has the focus when it is pressed, Gap apart on the test clock
// (a person's pace, or 8 ms: a barcode scanner's).
inline void typeKeysAt(const QString &Text, int Gap)
{
    for (const QChar c : Text) {
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        Clock::advance(Gap);
        QCoreApplication::processEvents();
    }
}

// A click on the cell of column Col in Row, where a person's pointer lands on it: on the cell's
// editor once the cell is entered.
inline void clickGridCell(TQorExGrid *G, const QString &Col, int Row)
{
    const int c = G->IndexOfColName(Col);
    QVERIFY2(c >= 0, qPrintable(Col));
    const QRect r = G->CellRect(c, Row);
    QVERIFY2(!r.isEmpty(), qPrintable(Col));
    QWidget *on = G->viewport()->childAt(r.center());
    if (on)
        QTest::mouseClick(on, Qt::LeftButton, {}, on->mapFrom(G->viewport(), r.center()));
    else
        QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, r.center());
}

// The demo shop as the document forms are typed into: warehouse 1, the administrator with every
// right, cash the one account, and no serial numbers, line attributes or line discounts.
inline void useTypingSettings()
{
    DataForm->DefaultWarehouseId = 1;
    DataForm->UserName = QStringLiteral("系统管理员");
    RightsKind = QStringLiteral("2");
    PubVar::AccountList() = {{QStringLiteral("现金"), 1}};
    PubVar::Flags().SerialNumbersOn = false;
    PubVar::Flags().LineAttrColumn = 0;
    PubVar::Flags().SalesLineDiscountOn = false;
    PubVar::Flags().PurchaseLineDiscountOn = false;
    FirstBizDateCache = 0;
}

// The barcode scanner's detector watching every key while it lives, handing a scanned code to
// the form as the main window hands it over.
struct FormScanner {
    TTMScanMsg Scanner;
    FormScanner()
    {
        Scanner.OnTaoMaOutPut = [](QObject *Form, const QString &Code) {
            if (auto *f = qobject_cast<TQORJCForm *>(Form); f && f->OnScanCode)
                f->OnScanCode(f, Code);
        };
        qApp->installEventFilter(&Scanner);
    }
    ~FormScanner() { qApp->removeEventFilter(&Scanner); }
    FormScanner(const FormScanner &) = delete;
    FormScanner &operator=(const FormScanner &) = delete;
};
