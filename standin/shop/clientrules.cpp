#include "shop/clientrules.h"

#include "shop/ledgerrules.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <initializer_list>
#include <sqlite3.h>

namespace ClientRules {

namespace {

bool named(const char *name, const char *const *list)
{
    for (; *list; ++list)
        if (name && qstricmp(name, *list) == 0)
            return true;
    return false;
}

// The engine's tables (its catalogue, sequences, defaults and objects) and the server's own.
bool closedTable(const char *table)
{
    return table && (qstrnicmp(table, "standin_", 8) == 0 || qstrnicmp(table, "sqlite_", 7) == 0 ||
                     qstrnicmp(table, "tsql_", 5) == 0);
}

// A right a form checks before it writes: number and sub-right mask (sub-right i is bit 7-i).
struct Right {
    int number;
    quint8 mask;
};
constexpr quint8 kFirst = 0x80, kSecond = 0x40, kThird = 0x20, kFourth = 0x10, kFifth = 0x08;

enum Action : unsigned { Ins = 1, Upd = 2, Del = 4 };

// What a client statement may write: a table, the columns it may set (an update's SET, an insert's
// column list: every other column of a new row keeps its default), the rows it may write (a
// condition on the row, OLD of an update or a delete, NEW of an insert: checked by the grants'
// triggers) and the rights of the forms that write them, any one of which will do (none: every
// staff member's, as the log line each form writes). A table or column named nowhere is closed;
// a grant naming no columns covers every column.
struct Grant {
    const char *table;
    unsigned actions;
    std::initializer_list<const char *> columns;
    std::initializer_list<Right> rights;
    const char *rows = nullptr;
};

// the document forms' 保存, each of which may add the cash category of its own kind
// clang-format off
#define DOCUMENT_SAVES                                                                                                 \
    {2, kFirst}, {3, kFirst}, {7, kFirst}, {8, kFirst}, {9, kFirst}, {10, kFirst}, {16, kFirst}, {17, kFirst},         \
    {18, kFirst}, {19, kFirst}, {20, kFirst}, {24, kFirst}, {51, kFirst}, {54, kFirst}
// what the member page and the card holder's dialog write of a member, and 往来单位 of a partner
#define MEMBER_DETAILS                                                                                                 \
    "DWMC", "XM", "HYKH", "HYXB", "Phone", "ZJPhone", "CSRQGL", "CSRQNL", "Bank", "Email", "ZJHM", "Address", "QQ",    \
    "HYDJ", "IsHY"
#define PARTNER_DETAILS "DWMC", "XM", "Phone", "ZJPhone", "Bank", "Email", "QQ", "Address"
#define GOODS_DETAILS "MC", "GG", "DW", "TM", "CD", "KCSX", "KCXX", "KCZQ", "ZBYJ"
#define STAFF_DETAILS                                                                                                  \
    "XM", "XB", "CSDate", "CSDateNL", "WHCD", "ZY", "Phone", "ZJPhone", "SFIP", "BYXX", "HOME", "EMAIL", "QQ", "ZW",   \
    "INQY", "OUTQY"
// clang-format on

const Grant kGrants[] = {
    // goods: 货品库存 新增/保存/移动/停用/删除 (a goods item or a category); prices also 销售定价's
    // 保存; the document forms mark the attributes their lines carry (SRXLH)
    {"ML_ZCA", Ins, {"PID", "IsMJ", GOODS_DETAILS}, {{6, kFirst}, {6, kSecond}}},
    {"ML_ZCA", Upd, {"DJ1", "DJ2", "DJ3", "DJ4", "DJ5", "DJ6", "JHJ"}, {{6, kSecond}, {22, kFirst}}},
    {"ML_ZCA", Upd, {"PID", "JGBM"}, {{6, kSecond}, {6, kFourth}}},
    {"ML_ZCA", Upd, {"Stop"}, {{6, kSecond}, {6, kFifth}}},
    {"ML_ZCA", Upd, {GOODS_DETAILS, "SRXLH"}, {{6, kFirst}, {6, kSecond}}},
    {"ML_ZCA", Del, {}, {{6, kThird}}},
    // Members: the member page adds a member and saves a member's details with no right of its
    // own, and so does the card holder's dialog; its list stops and removes members. A partner
    // who is no member is 往来单位's: added by its 新增 (a category too), saved by its 保存 (which
    // also turns one into a member on the member page).
    {"RY_GYS", Ins, {"PID", "IsMJ", MEMBER_DETAILS, "CPH"}, {}, "NEW.IsHY IS 1 AND NEW.IsMJ IS 1"},
    {"RY_GYS", Ins, {"PID", "IsMJ", PARTNER_DETAILS}, {{5, kFirst}}},
    {"RY_GYS", Upd, {MEMBER_DETAILS}, {}, "OLD.IsHY IS 1 AND OLD.IsMJ IS 1 AND NEW.IsHY IS 1"},
    {"RY_GYS", Upd, {"HYStop", "IsHY"}, {{5, kFirst}, {5, kSecond}, {23, kFirst}}, "OLD.IsHY IS 1 AND OLD.IsMJ IS 1"},
    {"RY_GYS", Upd, {MEMBER_DETAILS}, {{5, kSecond}}},
    {"RY_GYS", Upd, {"PID", "JGBM"}, {{5, kSecond}, {5, kFourth}}},
    {"RY_GYS", Upd, {"Stop"}, {{5, kSecond}, {5, kFifth}}},
    {"RY_GYS", Del, {}, {{5, kThird}}},
    // staff: 职员管理 新增/保存/调职/删除 (a staff member or a department; levels, a new one's too,
    // and rights: the administrator's, below)
    {"RY_ZiYuan", Ins, {"PID", "IsMJ", STAFF_DETAILS, "GLJB"}, {{4, kFirst}, {4, kSecond}}},
    // a staff member's own colour (ledgerrules.cpp: his own row), the default branch the rights' editor sets
    {"RY_ZiYuan", Upd, {"Color"}, {}},
    {"RY_ZiYuan", Upd, {"DefaultCKH"}, {{1, kSecond}, {4, kSecond}}},
    {"RY_ZiYuan", Upd, {STAFF_DETAILS, "PID", "JGBM", "GLJB"}, {{4, kFirst}, {4, kSecond}, {4, kFifth}}},
    {"RY_ZiYuan", Del, {}, {{4, kThird}}},
    // branches: 分店管理 新增/保存/删除/停用 (its 保存 adds a new one too)
    {"ML_CK", Ins, {"PID", "IsMJ", "MC", "Phone", "Adress"}, {{14, kFirst}, {14, kSecond}}},
    {"ML_CK", Upd, {"MC", "Phone", "Adress", "Stop"}, {{14, kFirst}, {14, kSecond}, {14, kFourth}}},
    {"ML_CK", Del, {}, {{14, kThird}}},
    // member levels: 会员管理's 保存, as the points rate beside them (its rows by their numbers)
    {"ML_HYDJ", Ins | Upd, {"ID", "MC", "DJFS", "TXH"}, {{23, kFirst}}},
    {"ML_HYDJ", Del, {}, {{23, kFirst}}},
    // card items: 持卡消费项目 新增/保存/删除/停用 (its 保存 adds a new one too)
    {"ML_FCXM", Ins, {"MC", "DW", "DJ"}, {{50, kFirst}, {50, kSecond}}},
    {"ML_FCXM", Upd, {"MC", "DW", "DJ", "Stop"}, {{50, kFirst}, {50, kSecond}, {50, kFourth}}},
    {"ML_FCXM", Del, {}, {{50, kThird}}},
    // carriers: 物流快递 保存 (its rows by their numbers)
    {"ML_HYGS", Ins | Upd, {"ID", "DWMC", "XM", "Phone", "ZJPhone", "Address", "BZ"}, {{25, kFirst}}},
    {"ML_HYGS", Del, {}, {{25, kFirst}}},
    // settlement accounts: the accounts page names them with no right of its own and deletes them
    // with a 删除 only the level holding every right has (their opening balances are the openings'
    // page's, through its own request)
    {"ML_JSZH", Ins | Upd, {"MC", "YXZH", "XM", "KHH"}, {}},
    {"ML_JSZH", Del, {}, {{0, 0}}},
    // cash categories and expense items: the pickers of the forms add and delete them with no
    // right of their own; the expense items' pinyin codes follow their names at every start
    {"ML_XJYHLB", Ins, {"MC", "LX"}, {}},
    {"ML_XJYHLB", Del, {}, {}},
    {"ML_KM", Ins, {"MC"}, {}},
    {"ML_KM", Upd, {"PY"}, {}},
    {"ML_KM", Del, {}, {}},
    // the settings the forms keep (ledgerrules.cpp: which, and the points rate's right)
    {"SysIni", Ins | Upd, {"MC", "QZ"}, {}},
    // the company: its page saves it with no right of its own
    {"GS_Info", Upd, {"DWMC", "LeiBie", "XM", "SJHM", "Phone", "Address"}, {}},
    // text messages: the SMS page keeps its texts with no right of its own; what it sends, and
    // how that went, is 高级权限's 短信群发
    {"ML_SMS", Ins | Upd, {"LX", "XMMC", "VAL"}, {}},
    {"ML_SMS", Del, {}, {}},
    {"Send_SMS", Ins, {"UID", "XM", "SL", "VAL", "HM", "QM"}, {{1, kFifth}}},
    {"Send_SMS", Upd, {"IsOK", "DJ", "ErrTxt"}, {{1, kFifth}}},
    // the log: every form writes its lines (in the session's own name: sessionTriggers); the log
    // page clears them with its 清空
    {"WorkLog", Ins, {"ID", "UID", "DT", "Txt", "LogType"}, {}},
    {"WorkLogA", Del, {}, {{43, kSecond}}},
    // Stored documents. Of a stored one a client's statement sets only the columns its forms set;
    // what values they may take, and the supervisor's 红冲 a reversal needs, is the ledger rules'
    // part (ledgerrules.cpp): the summary, a stock-take's end, an order's state and delivered
    // quantities, the reversal, the line order's upgrade, the opening rows' prices.
    {"DANJU", Upd, {"ZY", "FX", "Enabled", "HCR"}, {}},
    {"DANJU", Upd, {"IsOver"}, {{21, kFirst}}},
    // an order's state: its own forms, and the bills made from it
    {"DANJU", Upd, {"DDBH"}, {{3, kFirst}, {10, kFirst}, {2, kFirst}, {7, kFirst}}},
    {"ZC_SF", Upd, {"FX", "Enabled", "IDF", "DJ", "JE", "CKJ"}, {}},
    {"ZC_DH", Upd, {"YFSL"}, {DOCUMENT_SAVES}},
    {"XJYHMX", Upd, {"FX", "Enabled"}, {}},
    {"BSBYCE", Upd, {"FX", "Enabled"}, {}},
    {"FCXM_SF", Upd, {"Enabled"}, {}},
    {"ZC_SF_XLH", Upd, {"Enabled"}, {}},
    {"ZC_SF_YSCM", Upd, {"Enabled"}, {}},
    {"ZC_SF_PHZBQ", Upd, {"Enabled"}, {}},
    // a member's points rows: a sale's, a return's, an adjustment, a clearing (ledgerrules.cpp)
    {"HY_JFInfo", Ins, {"ID", "DT", "ReJF", "FX", "BZ", "DJID", "YXKY", "YXLJ"}, {}},
    {"HY_JFInfo", Upd, {"FX"}, {}},
};
#undef MEMBER_DETAILS
#undef PARTNER_DETAILS
#undef GOODS_DETAILS
#undef STAFF_DETAILS
#undef DOCUMENT_SAVES

// Documents, their lines and the rows that follow them: posted by the server, deleted only by
// the data procedures.
const char *const kDocuments[] = {"DANJU",      "ZC_SF", "ZC_DH",    "XJYHMX", "FCXM_SF",     "HY_JFInfo", "ZC_SF_XLH",
                                  "ZC_SF_YSCM", "ZC_PC", "ZC_PC_ML", "BSBYCE", "ZC_SF_PHZBQ", nullptr};

bool sameName(const char *a, const char *b)
{
    return a && b && qstricmp(a, b) == 0;
}

const QString kRefused = QStringLiteral("错误:不允许的数据库操作");
const QString kNotDeleted = QStringLiteral("错误:单据不能删除,请使用红冲");
const QString kNumberKept = QStringLiteral("错误:单据编号不能修改");
const QString kAmountKept = QStringLiteral("错误:单据金额不能修改");
const QString kOnlyPosted = QStringLiteral("错误:单据只能通过保存单据提交");
const QString kNoRight = QStringLiteral("错误:您未获得此操作的权限");

// What the server derives and no client statement writes: the stock figures, and a member's
// points as the points rows add up.
bool derived(int action, const char *table, const char *column)
{
    if (qstricmp(table, "ML_CKKC") == 0)
        return true;
    static const char *const points[] = {"HYJF", "LJJF", nullptr};
    return action == SQLITE_UPDATE && qstricmp(table, "RY_GYS") == 0 && named(column, points);
}

bool covers(const Grant &g, unsigned act, const char *column)
{
    // an insert's columns and an update's rows are the triggers' part (grantTriggers)
    return act != Upd || g.columns.size() == 0 ||
           std::any_of(g.columns.begin(), g.columns.end(), [&](const char *c) { return sameName(c, column); });
}

// Why a write no grant names, or one without the right of any form that writes it, is refused.
QString ungranted(unsigned act, const char *table, const char *column, const Caller &caller)
{
    bool granted = false;
    for (const Grant &g : kGrants) {
        if (!sameName(g.table, table) || !(g.actions & act) || !covers(g, act, column))
            continue;
        granted = true;
        if (g.rights.size() == 0 || std::any_of(g.rights.begin(), g.rights.end(), [&](const Right &r) {
                return caller.has && caller.has(r.number, r.mask);
            }))
            return {};
    }
    if (granted)
        return kNoRight;
    if (named(table, kDocuments)) {
        if (act == Del)
            return kNotDeleted;
        if (act == Ins)
            return kOnlyPosted;
        if (column && qstricmp(column, "DJID") == 0)
            return kNumberKept;
        // a document's amounts are what its post stored: its lines', its partner's and the member's
        static const char *const amounts[] = {"JE", "YSYFJE", "JEF", "JEZK", "ZDZK", "JF", "BDQK", "DJ", "SL", nullptr};
        if (named(column, amounts))
            return kAmountKept;
    }
    return kRefused;
}

} // namespace

QString refusal(int action, const char *first, const char *second, const Caller &caller)
{
    switch (action) {
    case SQLITE_READ:
        return closedTable(first) ? kRefused : QString();
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        break;
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
        return kRefused;
    default:
        return {};
    }
    if (!first || closedTable(first))
        return kRefused;
    if (derived(action, first, second))
        return kRefused;
    const unsigned act = action == SQLITE_INSERT ? Ins : action == SQLITE_UPDATE ? Upd : Del;
    // the schema upgrade fills what it added itself: a new table's rows, a new column's values
    if (caller.upgrade && caller.added && caller.added(first, act == Upd ? second : nullptr))
        return {};
    return ungranted(act, first, second, caller);
}

QStringList ruleWords()
{
    QStringList out;
    for (const QString &w : {kRefused, kNotDeleted, kNumberKept, kAmountKept, kOnlyPosted, kNoRight})
        out << w.mid(3);
    return out << LedgerRules::reversedText() << LedgerRules::rightsTexts();
}

namespace {

// Whether the caller holds a right of the grant's forms, as its trigger asks.
QString heldSql(const Grant &g)
{
    if (g.rights.size() == 0)
        return QStringLiteral("1");
    QStringList any;
    for (const Right &r : g.rights)
        any << QStringLiteral("standin_client_may(%1,%2)").arg(r.number).arg(r.mask);
    return u'(' + any.join(QStringLiteral(" OR ")) + u')';
}

bool listed(const Grant &g, const QString &column)
{
    return std::any_of(g.columns.begin(), g.columns.end(),
                       [&](const char *c) { return column.compare(QLatin1String(c), Qt::CaseInsensitive) == 0; });
}

// A default the trigger can compare with: a number, a quoted text or none. One the server computes
// as the row is written (a time stamp) is left to it.
bool literal(const QString &fallback)
{
    static const QRegularExpression re(QStringLiteral("^\\(*(-?[0-9]+(\\.[0-9]+)?|'([^']|'')*'|NULL)\\)*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return fallback.isEmpty() || re.match(fallback.trimmed()).hasMatch();
}

// A default as the column stores it (a default of '0' is the number 0 in a number column): by
// the affinity SQLite gives the declared type.
QString stored(const Column &c)
{
    const QString type = c.type.toUpper();
    const QString fallback = c.fallback.trimmed();
    const char *as = type.contains(QLatin1String("INT")) ? "INTEGER"
                     : type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) ||
                             type.contains(QLatin1String("TEXT"))
                         ? "TEXT"
                     : type.isEmpty() || type.contains(QLatin1String("BLOB")) ? nullptr
                     : type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) ||
                             type.contains(QLatin1String("DOUB"))
                         ? "REAL"
                         : "NUMERIC";
    return as ? QStringLiteral("CAST(%1 AS %2)").arg(fallback, QLatin1String(as)) : fallback;
}

// The new row keeps the defaults of the columns the grant does not name.
QString defaultsKept(const Grant &g, const QList<Column> &columns)
{
    QStringList kept;
    if (g.columns.size() == 0)
        return QStringLiteral("1");
    for (const Column &c : columns) {
        if (c.key || listed(g, c.name) || !literal(c.fallback))
            continue;
        const QString fallback = c.fallback.trimmed();
        kept << (fallback.isEmpty() || fallback.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0
                     ? QStringLiteral("NEW.\"%1\" IS NULL").arg(c.name)
                     : QStringLiteral("COALESCE(NEW.\"%1\"=%2,0)").arg(c.name, stored(c)));
    }
    return kept.isEmpty() ? QStringLiteral("1") : kept.join(QStringLiteral(" AND "));
}

QString rowsSql(const Grant &g)
{
    return g.rows ? u'(' + QLatin1String(g.rows) + u')' : QStringLiteral("1");
}

QString refusingRow(const QString &name, const QString &event, const QString &table, const QString &when)
{
    return QStringLiteral("CREATE TEMP TRIGGER %1 BEFORE %2 ON main.\"%3\" WHEN standin_client_text() AND (%4) BEGIN "
                          "SELECT RAISE(ABORT,'%5'); END")
        .arg(name, event, table, when, kRefused.mid(3));
}

} // namespace

QStringList grantTriggers(const std::function<QList<Column>(const QString &table)> &columnsOf)
{
    QStringList tables;
    for (const Grant &g : kGrants)
        if (!tables.contains(QLatin1String(g.table), Qt::CaseInsensitive))
            tables << QLatin1String(g.table);
    QStringList out;
    for (const QString &t : std::as_const(tables)) {
        const QString ins = QStringLiteral("standin_grant_ins_") + t, upd = QStringLiteral("standin_grant_upd_") + t,
                      del = QStringLiteral("standin_grant_del_") + t;
        for (const QString &name : {ins, upd, del})
            out << QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(name);
        const QList<Column> columns = columnsOf(t);
        if (columns.isEmpty())
            continue;
        QList<const Grant *> inserts, updates, deletes;
        for (const Grant &g : kGrants) {
            if (t.compare(QLatin1String(g.table), Qt::CaseInsensitive) != 0)
                continue;
            if (g.actions & Ins)
                inserts << &g;
            if (g.actions & Upd)
                updates << &g;
            if (g.actions & Del)
                deletes << &g;
        }
        // a new row: one grant covers it whole, its right, its condition and its columns
        QStringList anyInsert;
        for (const Grant *g : std::as_const(inserts))
            anyInsert << QStringLiteral("(%1 AND %2 AND %3)").arg(heldSql(*g), rowsSql(*g), defaultsKept(*g, columns));
        if (!inserts.isEmpty())
            out << refusingRow(ins, QStringLiteral("INSERT"), t,
                               QStringLiteral("NOT (%1)").arg(anyInsert.join(QStringLiteral(" OR "))));
        // a changed column: a grant covering it on this row, where a grant of it names rows
        QStringList changes;
        for (const Column &c : columns) {
            QStringList covering;
            bool ofRows = false;
            for (const Grant *g : std::as_const(updates)) {
                if (g->columns.size() != 0 && !listed(*g, c.name))
                    continue;
                ofRows = ofRows || g->rows;
                covering << QStringLiteral("(%1 AND %2)").arg(heldSql(*g), rowsSql(*g));
            }
            if (ofRows)
                changes << QStringLiteral("(NEW.\"%1\" IS NOT OLD.\"%1\" AND NOT (%2))")
                               .arg(c.name, covering.join(QStringLiteral(" OR ")));
        }
        if (!changes.isEmpty())
            out << refusingRow(upd, QStringLiteral("UPDATE"), t, changes.join(QStringLiteral(" OR ")));
        QStringList anyDelete;
        bool deleteRows = false;
        for (const Grant *g : std::as_const(deletes)) {
            deleteRows = deleteRows || g->rows;
            anyDelete << QStringLiteral("(%1 AND %2)").arg(heldSql(*g), rowsSql(*g));
        }
        if (deleteRows)
            out << refusingRow(del, QStringLiteral("DELETE"), t,
                               QStringLiteral("NOT (%1)").arg(anyDelete.join(QStringLiteral(" OR "))));
    }
    return out;
}

QStringList sessionTriggers()
{
    // the line's number follows the staff member's own lines
    return {
        QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS standin_log_own AFTER INSERT ON main.WorkLog WHEN "
                       "standin_client_text() AND NEW.UID IS NOT standin_client_staff() BEGIN UPDATE WorkLog SET "
                       "UID=standin_client_staff(),ID=(SELECT COALESCE(MAX(ID),0)+1 FROM main.WorkLog WHERE "
                       "UID=standin_client_staff() AND rowid<>NEW.rowid) WHERE rowid=NEW.rowid; END"),
        // and the copy the log page reads, whichever of the two triggers runs first
        QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS standin_log_own_page AFTER INSERT ON main.WorkLogA WHEN "
                       "standin_client_text() AND NEW.UID IS NOT standin_client_staff() BEGIN UPDATE WorkLogA SET "
                       "UID=standin_client_staff() WHERE rowid=NEW.rowid; END"),
    };
}

namespace {

// A member's available points, as the member's record counts them.
QString pointsOf(const QString &member)
{
    return QStringLiteral("(SELECT COALESCE(SUM(FX*ReJF),0) FROM main.HY_JFInfo WHERE ID=%1 AND COALESCE(YXKY,1)<>0)")
        .arg(member);
}

// What one points row adds to its member's available points.
QString pointsRow(const QString &row)
{
    return QStringLiteral("(CASE WHEN COALESCE(%1.YXKY,1)<>0 THEN COALESCE(%1.FX,0)*COALESCE(%1.ReJF,0) ELSE 0 END)")
        .arg(row);
}

// A holder's balance of a card item over the enabled rows of the holder's card documents.
QString cardBalance(const QString &holder, const QString &item)
{
    return QStringLiteral("(SELECT COALESCE(SUM(F.FX*F.SL*F.Enabled),0) FROM main.FCXM_SF F WHERE F.ML_ID=%2 AND "
                          "F.DJID IN (SELECT DJID FROM main.DANJU WHERE RYAID=%1))")
        .arg(holder, item);
}

QString holderOf(const QString &row)
{
    return QStringLiteral("(SELECT RYAID FROM main.DANJU WHERE DJID=%1.DJID)").arg(row);
}

// Notes a holder's item before a client's statement changes it, with its balance then.
QString touch(const QString &holder, const QString &item)
{
    return QStringLiteral("INSERT OR IGNORE INTO standin_card_touched(Holder,Item,Before) SELECT %1,%2,%3 "
                          "WHERE %1 IS NOT NULL;")
        .arg(holder, item, cardBalance(holder, item));
}

} // namespace

QStringList balanceTriggers()
{
    const QString spent = QStringLiteral("积分不够!");
    const QString reversed = QStringLiteral("会员积分已被使用,红冲后积分将小于0,不能红冲");
    QStringList out;
    // Points: a change that lowers a member's points leaves them at or above zero.
    out << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS standin_points_ins AFTER INSERT ON main.HY_JFInfo WHEN "
                          "%1<0 AND %2<-1e-9 BEGIN SELECT RAISE(ABORT,'%3'); END")
               .arg(pointsRow(QStringLiteral("NEW")), pointsOf(QStringLiteral("NEW.ID")), spent);
    out << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS standin_points_upd AFTER UPDATE ON main.HY_JFInfo WHEN "
                          "(%1<-1e-9 AND (%2<%3 OR NEW.ID IS NOT OLD.ID)) OR (NEW.ID IS NOT OLD.ID AND %3>0 AND "
                          "%4<-1e-9) BEGIN SELECT RAISE(ABORT,'%5'); END")
               .arg(pointsOf(QStringLiteral("NEW.ID")), pointsRow(QStringLiteral("NEW")),
                    pointsRow(QStringLiteral("OLD")), pointsOf(QStringLiteral("OLD.ID")), reversed);
    out << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS standin_points_own BEFORE UPDATE OF HYJF ON main.RY_GYS "
                          "WHEN NEW.HYJF<-1e-9 AND NEW.HYJF<OLD.HYJF BEGIN SELECT RAISE(ABORT,'%1'); END")
               .arg(spent);
    // Cards: the holders and items a client's statement changes are noted with their balance
    // before; the batch is checked as a whole at its end (a reversal lowers and raises in turn).
    out << QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS standin_card_touched(Holder INTEGER, Item INTEGER, Before "
                          "REAL, PRIMARY KEY(Holder,Item))");
    const QString when = QStringLiteral("standin_client_text()");
    out << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS standin_card_ins BEFORE INSERT ON main.FCXM_SF WHEN %1 "
                          "BEGIN %2 END")
               .arg(when, touch(holderOf(QStringLiteral("NEW")), QStringLiteral("NEW.ML_ID")));
    out << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS standin_card_upd BEFORE UPDATE ON main.FCXM_SF WHEN %1 "
                          "BEGIN %2 %3 END")
               .arg(when, touch(holderOf(QStringLiteral("OLD")), QStringLiteral("OLD.ML_ID")),
                    touch(holderOf(QStringLiteral("NEW")), QStringLiteral("NEW.ML_ID")));
    out << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS standin_card_del BEFORE DELETE ON main.FCXM_SF WHEN %1 "
                          "BEGIN %2 END")
               .arg(when, touch(holderOf(QStringLiteral("OLD")), QStringLiteral("OLD.ML_ID")));
    const QString itemsOf = QStringLiteral(
        "INSERT OR IGNORE INTO standin_card_touched(Holder,Item,Before) SELECT %1,I.ML_ID,%2 FROM (SELECT DISTINCT "
        "ML_ID FROM main.FCXM_SF WHERE DJID=OLD.DJID) I WHERE %1 IS NOT NULL;");
    out << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS standin_card_holder BEFORE UPDATE OF RYAID,DJID ON "
                          "main.DANJU WHEN %1 BEGIN %2 %3 END")
               .arg(when,
                    itemsOf.arg(QStringLiteral("OLD.RYAID"),
                                cardBalance(QStringLiteral("OLD.RYAID"), QStringLiteral("I.ML_ID"))),
                    itemsOf.arg(QStringLiteral("NEW.RYAID"),
                                cardBalance(QStringLiteral("NEW.RYAID"), QStringLiteral("I.ML_ID"))));
    return out;
}

QString cardCheckSql()
{
    return QStringLiteral("SELECT (SELECT MC FROM main.ML_FCXM WHERE ID=T.Item) FROM temp.standin_card_touched T WHERE "
                          "%1<-1e-9 AND %1<T.Before-1e-9 LIMIT 1")
        .arg(cardBalance(QStringLiteral("T.Holder"), QStringLiteral("T.Item")));
}

QString cardCheckDoneSql()
{
    return QStringLiteral("DELETE FROM temp.standin_card_touched");
}

QString cardRefusal(const QString &item)
{
    return QStringLiteral("项目【%1】的卡内余额将小于0,不能修改").arg(item);
}

bool documentTable(const QString &table)
{
    const QByteArray name = table.toLatin1();
    return named(name.constData(), kDocuments) || qstricmp(name.constData(), "ML_CKKC") == 0 ||
           closedTable(name.constData());
}

} // namespace ClientRules
