#pragma once
// SQL texts of the cash documents. Every typed or read value goes through Sql::.
#include <QString>

struct CashKind;

namespace CashSql {

// The kind's three categories, inserted when the kind has none yet.
QString SeedCategories(const CashKind &Kind);
// Line type-ahead: categories of one kind, settlement accounts.
QString CategoryLookup(const QString &Text, const QString &CategoryKind);
QString AccountLookup(const QString &Text);
// Departments (RY_ZiYuan rows with IsMJ 0) by name or pinyin.
QString DepartmentLookup(const QString &Text);
QString DepartmentTree();
// The id of the kind's category named exactly Name (no row when there is none).
QString CategoryId(const QString &Name, const QString &CategoryKind);
// The id of the settlement account named exactly Name, created when missing.
QString FindOrCreateAccount(const QString &Name);
// A saved document's lines as the entry page and the view frame reload them.
QString Lines(const CashKind &Kind, const QString &DocNo);
QString ViewHeader(const CashKind &Kind, const QString &DocNo);
QString List(const CashKind &Kind, int From, int To, const QString &Keyword);

} // namespace CashSql
