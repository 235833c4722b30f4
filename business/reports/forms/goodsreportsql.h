#pragma once
// The statements of the goods-movement reports (sales, purchases and their returns): each report is
// a row of values; every statement is built from the row, the tile, the find edit's choice and the
// period. Typed keywords go through the one quoting helper.
#include <QString>

struct GoodsReportKind {
    QString FormName, Caption;
    int Right = 0;
    QString Prefixes;     // "'XS','TH'"
    QString DocPrefixes;  // "XS,TH": documents the report opens
    QString ReturnPrefix; // the document list shows these documents' amounts negative (empty: none)
    bool Minus = false;   // line sums signed -FX (else FX)
    bool Returns = false; // a return report: the flow reads stored figures, the list shows ZY
    QString Word;         // run-title word
    QString Tile1Caption, Tile1Hint, Tile1Column;
    QString RyaCaption, JeCaption, YsyfCaption, JefCaption, FlowRyaCaption;
    QString FlowLabel, TotalsLabel; // bold labels of the flow and the goods-totals pages
    QString PaperKey;
    QString WordOut, WordIn; // flow direction word for FX below 1, and for the rest
};

// The four reports: 0 sales, 1 purchases, 2 sales returns, 3 purchase returns.
const GoodsReportKind &GoodsReportKindOf(int Index);

namespace GoodsReportSql {

// The find edit's choice: an item (Id, IsItem), a category (Id, not IsItem), a keyword, nothing.
struct Choice {
    qint32 Id = 0;
    bool IsItem = true;
    QString Keyword; // trimmed
};

// The query of a tile (0 goods, 1 partner, 2 salesman, 3 maker, 4 branch, 5 documents).
QString Main(const GoodsReportKind &K, int Tile, const Choice &C, int From, int To, bool ZeroPrice = false);
// The goods totals of one row of tiles 1 to 4 (empty on the other tiles).
QString Totals(const GoodsReportKind &K, int Tile, const QString &DimId, int From, int To);
// The condition naming the documents of one row of tiles 1 to 4 (empty on the other tiles).
QString DimensionFilter(int Tile, const QString &DimId);
// The lines of one goods item, with Filter when given.
QString Flow(const GoodsReportKind &K, const QString &GoodsId, const QString &Filter, int From, int To);
// "<word>查询: 日期 <from> 至 <to>" and the tile's word on tiles 1 to 5.
QString RunTitle(const GoodsReportKind &K, int Tile, int From, int To);

} // namespace GoodsReportSql
