#pragma once
// Goods items as the pick lists hand them to the document forms, for the trade tests.
#include "pubvarunit.h"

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
