#pragma once
// SQL texts of the goods stock documents (transfer, assembly, loss and overflow). Typed text goes
// through Sql::esc / Sql::like, numbers through Sql::num.
#include <QString>

namespace StockDocSql {

// Branch type-ahead; Outlets: only the branch rows (IsMJ=1) as the transfer asks.
QString BranchLookup(const QString &Text, bool Outlets);
// Goods lines reloaded after a save (FXF side) and the view frames' lines.
QString TransferLines(const QString &DocNo);
QString TransferViewLines(const QString &DocNo);
QString AssemblyLines(int FXF, const QString &DocNo);
QString LossOverflowLines(int FXF, const QString &DocNo);
QString LossOverflowViewLines(const QString &DocNo);
// View headers.
QString BranchViewHeader(const QString &DocNo);
QString LossOverflowViewHeader(const QString &DocNo);
// Lists of a prefix and period, with a keyword or without.
QString TransferList(int From, int To, const QString &Keyword);
QString AssemblyList(int From, int To, const QString &Keyword);
QString LossOverflowList(const QString &Prefix, int From, int To, const QString &Keyword);
// Goods categories in structure-code order (the category picker).
QString Categories();

} // namespace StockDocSql
