#pragma once
// The stock-take form's steps that need no page of their own: its SQL texts, the creation and
// draft packets, the check states of the category tree as the scope stores them, the goods
// list's state for its leaf and the count page's search.
#include <QString>

class TQorExGrid;
class TQorTreeCheck;

namespace HPPCSteps {

struct ScopeHeader {
    QString DocNo;      // the stem "PC"+date or the number of the stock-take adjusted
    QString Goods;      // comma list of the chosen goods ids
    QString Categories; // CheckedCategories
    QString BranchName;
    int Branch = 0;
    int CutOff = 0; // yyyymmdd
    QString Maker;
    QString MakerId;
    QString Counter;
    int CounterId = 0;
};

// The list of stock-takes of a period, with or without a keyword (number or counter).
QString ListSql(int From, int To, const QString &Keyword);
// The count lines of a stock-take.
QString LinesSql(const QString &DocNo);
// Goods with movements in the branch: of a category subtree (Node above 0) or all (0).
QString CategoryGoodsSql(int Node, int Branch);
// The ids of the same, for a category, and of the goods outside every category.
QString CategoryIdsSql(int Node, int Branch);
QString LooseIdsSql(int Branch);

// The creation packet (LX=76): one header record.
QString ScopePacket(const ScopeHeader &H);
// The draft packet (LX=75): a record per line whose IsChange is "1", in row order.
QString DraftPacket(const TQorExGrid *Grid);

// "id-state" of every childless node in tree order whose state is not 1, joined with ",".
QString CheckedCategories(const TQorTreeCheck *Tree);
// The stored text's states back onto the nodes of those ids (cascaded, no event).
void RestoreCategoryChecks(TQorTreeCheck *Tree, const QString &Stored);
// 1 when no line with a GG text is checked, 2 when all such lines are, 3 otherwise.
int GoodsCheckState(const TQorExGrid *Grid);
// The first filled line from Start whose TM, MC or GG contains Text (case-sensitive); 0 when none.
int FindLine(const TQorExGrid *Grid, const QString &Text, int Start);

} // namespace HPPCSteps
