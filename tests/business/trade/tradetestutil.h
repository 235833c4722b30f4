#pragma once
// Goods items as the pick lists hand them to the document forms, and a started sales order, for
// the trade tests.
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "tradeedits.h"
#include "xsddunit.h"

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
