#pragma once
// Small steps the goods document forms share on their find edits and line grids.
#include <QRect>
#include <QString>
#include <memory>

class TMyXML;
class TQorExGrid;
class TQorFindEdit;
namespace PubVar {
struct TGoods;
}

namespace TradeEdits {

// A choice from an edit's drop-down: text without a new search, Tag, caret at the end, list closed.
void TakeItem(TQorFindEdit *Edit, const QString &Text, qint32 Id);
// Refills an edit's drop-down with one item per record (Field, carrying ID) and shows it.
void FillEditList(TQorFindEdit *Edit, const TMyXML &Doc, const QString &Field);
// A goods record of a look-up reply (PID, ID, TM, MC, GG, DW, DJ1), texts cut to their widths.
std::unique_ptr<PubVar::TGoods> GoodsOf(const TMyXML &Doc, int I);
// The grid's pick list with the goods of Doc, shown under Rect when not empty.
void ShowGoodsList(TQorExGrid *Grid, const TMyXML &Doc, const QRect &Rect);
// The goods chosen from the grid's pick list (nullptr when none).
const PubVar::TGoods *ChosenGoods(TQorExGrid *Grid);
// The OK/Cancel question of the save checks; true on OK.
bool AskOk(const QString &Text);
// Empties an edit without starting a search; Tag 0.
void ClearEdit(TQorFindEdit *Edit);

} // namespace TradeEdits
