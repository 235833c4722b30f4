#pragma once
// SQL texts of the goods documents. Every typed, scanned or read value goes through Sql::.
#include <QList>
#include <QString>

namespace TradeSql {

// Type-ahead look-ups (at most 20 rows) and scans (one row).
QString PartnerLookup(const QString &Text, bool WithCard);
QString StaffLookup(const QString &Text);
// Col: ColIndex 1 code, 2 name, 3 model (GG); empty for other columns.
QString GoodsLookup(int Col, const QString &Text);
QString GoodsScan(const QString &Code);
// How many goods items carry Code (TM or TMF), stopped ones included.
QString GoodsWithCode(const QString &Code);
// 1 when goods item Id carries Code (an empty one for an item without code), else 0.
QString GoodsCarriesCode(int Id, const QString &Code);
QString MemberCard(const QString &Code);

QString CashCategory(const QString &Name, const QString &Kind);
QString Stock(int GoodsId, int WarehouseId);
QString CostPrice(int GoodsId, int Date, double Qty);
QString MarkGoodsAttr(int Kind, int GoodsId);
QString MemberPoints(int PartnerId, int Points, const QString &DocNo, int FX = 1,
                     const QString &Note = QStringLiteral("消费积分"));
QString BillLines(int FXF, const QString &DocNo);
// The stored lines without goods id and attribute (the purchase return's reload).
QString BillLinesPlain(int FXF, const QString &DocNo);
// Price and discount of a returned goods item for a customer at a date ("price,discount").
QString ReturnPrice(int GoodsId, int Date, int CustomerId);
// The server's cost of a returned line.
QString ReturnCost(int GoodsId, int Date, int CustomerId, double NetPrice);
// The documents of one partner with a prefix in a period (the returns' related list).
QString RelatedList(int PartnerId, const QString &Prefix, int From, int To);
// Price protection: the protectable incoming lines, the saved lines beside the lines they protect,
// the list.
QString ProtectableLines(int GoodsId, int SupplierId, double Qty);
QString ProtectedLines(const QString &DocNo);
QString ProtectionList(int From, int To, const QString &Keyword);
// The id of the partner named exactly Name.
QString PartnerIdByName(const QString &Name);
QString BillList(const QString &Prefix, int From, int To, const QString &Keyword);
// The returns' list: no order number, SecondSort adds CreateDT to the date order.
QString ReturnList(const QString &Prefix, int From, int To, const QString &Keyword, bool SecondSort);
QString OrderList(int From, int To, const QString &Keyword, const QString &State,
                  const QString &Prefix = QStringLiteral("XD"));
QString OrderNoOf(const QString &DocNo);
// A reversed delivery gives its quantities back to its order (lines of one goods item summed,
// not below 0) and reopens the order when a line is short again.
QString ReopenOrder(const QString &OrderNo, const QString &BillNo);
QString ViewHeader(const QString &DocNo);
QString ViewLines(const QString &DocNo);
QString PartnerAddress(int PartnerId);
QString UnitNames();

// Sales order.
QString OrderLines(const QString &DocNo);
QString OrderViewLines(const QString &DocNo);
QString ForceComplete(const QString &DocNo);
QString EnabledDeliveries(const QString &OrderNo);
// The stored lines of a bill made from an order (FXF -1 a delivery, 1 a receipt).
QString DeliveryLines(const QString &DocNo, int FXF = -1);
// After a delivery, one batch: each delivered line raises YFSL of its goods' order lines by its own
// quantity, capped at what was ordered, and the order is completed only when no line is short.
// Relative updates: two deliveries of one order at once both count.
struct DeliveredLine {
    int GoodsId = 0;
    double Qty = 0;
};
QString DeliveredQty(const QString &OrderNo, const QList<DeliveredLine> &Lines);

// Line attributes in stock.
// Attribute values in stock; Branch 0 counts every branch, another only that branch's movements.
QString SerialsInStock(int GoodsId, int Branch = 0);
QString ColoursInStock(int GoodsId, int Branch = 0);
QString SizesInStock(int GoodsId, const QString &Colour, int Branch = 0);
QString BatchesInStock(int GoodsId, int Branch = 0);
QString SavedAttrs(int LineId);

} // namespace TradeSql
