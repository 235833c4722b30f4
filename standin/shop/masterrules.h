#pragma once
// The shop server's rules for the master tables: the hierarchy code JGBM of goods, partners and
// staff (parent code + fixed-width sibling number), pinyin codes, members' points and levels kept
// from their points rows, and the refusal to delete goods or partners that documents still name.
#include <QString>

namespace tsql {
class Engine;
}

namespace MasterRules {
// Digits of one level of a hierarchy code: room for 999,999 rows below one category.
constexpr int CodeWidth = 6;
// Triggers and indexes (at every open).
bool install(tsql::Engine &engine, QString *error);
// Gives every row of a tree table its canonical code, siblings in their present code order.
bool recode(tsql::Engine &engine, const QString &table, QString *error = nullptr);
} // namespace MasterRules
