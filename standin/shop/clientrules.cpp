#include "shop/clientrules.h"

#include "shop/ledgerrules.h"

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

// What a client statement may write: a table, the columns an update may set (none listed: every
// column), and the rights of the forms that write them, any one of which will do (none: every
// staff member's, as the log line each form writes). A table or column named nowhere is closed.
struct Grant {
    const char *table;
    unsigned actions;
    std::initializer_list<const char *> columns;
    std::initializer_list<Right> rights;
};

// the document forms' 保存, each of which may add the cash category of its own kind
// clang-format off
#define DOCUMENT_SAVES                                                                                                 \
    {2, kFirst}, {3, kFirst}, {7, kFirst}, {8, kFirst}, {9, kFirst}, {10, kFirst}, {16, kFirst}, {17, kFirst},         \
    {18, kFirst}, {19, kFirst}, {20, kFirst}, {24, kFirst}, {51, kFirst}, {54, kFirst}
// clang-format on

const Grant kGrants[] = {
    // goods: 货品库存 新增/保存/移动/停用/删除; prices also 销售定价's 保存
    {"ML_ZCA", Ins, {}, {{6, kFirst}, {6, kSecond}}},
    {"ML_ZCA", Upd, {"DJ1", "DJ2", "DJ3", "DJ4", "DJ5", "DJ6", "JHJ"}, {{6, kSecond}, {22, kFirst}}},
    {"ML_ZCA", Upd, {"PID", "JGBM"}, {{6, kSecond}, {6, kFourth}}},
    {"ML_ZCA", Upd, {"Stop"}, {{6, kSecond}, {6, kFifth}}},
    {"ML_ZCA", Upd, {}, {{6, kFirst}, {6, kSecond}}},
    {"ML_ZCA", Del, {}, {{6, kThird}}},
    // partners and members: 往来单位 新增/保存/移动/停用/删除, 会员管理 保存
    // (the member page saves a member's details and adds a member with no right of its own; a
    // new partner who is no member is 往来单位's 新增: ledgerrules.cpp)
    {"RY_GYS", Ins, {}, {}},
    {"RY_GYS",
     Upd,
     {"DWMC", "XM", "HYKH", "HYXB", "Phone", "ZJPhone", "CSRQGL", "CSRQNL", "Bank", "Email", "ZJHM", "Address", "QQ",
      "HYDJ", "IsHY", "CPH"},
     {}},
    {"RY_GYS", Upd, {"PID", "JGBM"}, {{5, kSecond}, {5, kFourth}}},
    {"RY_GYS", Upd, {"Stop"}, {{5, kSecond}, {5, kFifth}}},
    {"RY_GYS", Upd, {}, {{5, kFirst}, {5, kSecond}, {23, kFirst}}},
    {"RY_GYS", Del, {}, {{5, kThird}}},
    // staff: 职员管理 新增/保存/调职/删除 (levels and rights: the administrator's, below)
    {"RY_ZiYuan", Ins, {}, {{4, kFirst}, {4, kSecond}}},
    // a staff member's own colour (ledgerrules.cpp: his own row), the default branch the rights' editor sets
    {"RY_ZiYuan", Upd, {"Color"}, {}},
    {"RY_ZiYuan", Upd, {"DefaultCKH"}, {{1, kSecond}, {4, kSecond}}},
    {"RY_ZiYuan", Upd, {}, {{4, kFirst}, {4, kSecond}, {4, kFifth}}},
    {"RY_ZiYuan", Del, {}, {{4, kThird}}},
    // branches: 分店管理 新增/保存/删除/停用 (its 保存 adds a new one too)
    {"ML_CK", Ins, {}, {{14, kFirst}, {14, kSecond}}},
    {"ML_CK", Upd, {}, {{14, kFirst}, {14, kSecond}, {14, kFourth}}},
    {"ML_CK", Del, {}, {{14, kThird}}},
    // member levels: 会员管理's 保存, as the points rate beside them
    {"ML_HYDJ", Ins | Upd | Del, {}, {{23, kFirst}}},
    // card items: 持卡消费项目 新增/保存/删除/停用 (its 保存 adds a new one too)
    {"ML_FCXM", Ins, {}, {{50, kFirst}, {50, kSecond}}},
    {"ML_FCXM", Upd, {}, {{50, kFirst}, {50, kSecond}, {50, kFourth}}},
    {"ML_FCXM", Del, {}, {{50, kThird}}},
    // carriers: 物流快递 保存
    {"ML_HYGS", Ins | Upd | Del, {}, {{25, kFirst}}},
    // settlement accounts: the accounts page names them with no right of its own and deletes them
    // with a 删除 only the level holding every right has (their opening balances are the openings'
    // page's, through its own request)
    {"ML_JSZH", Ins | Upd, {"MC", "YXZH", "XM", "KHH", "PY"}, {}},
    {"ML_JSZH", Del, {}, {{0, 0}}},
    // cash categories and expense items: the pickers of the forms add and delete them with no
    // right of their own, their pinyin codes follow their names at every start
    {"ML_XJYHLB", Ins | Upd | Del, {"MC", "LX", "PY"}, {}},
    {"ML_KM", Ins | Upd | Del, {"MC", "PY"}, {}},
    // the settings the forms keep (ledgerrules.cpp: which, and the points rate's right)
    {"SysIni", Ins | Upd, {"MC", "QZ"}, {}},
    // the company: its page saves it with no right of its own
    {"GS_Info", Upd, {"DWMC", "LeiBie", "XM", "SJHM", "Phone", "Address"}, {}},
    // text messages: the SMS page keeps its texts with no right of its own; what it sends, and
    // how that went, is 高级权限's 短信群发
    {"ML_SMS", Ins | Upd | Del, {}, {}},
    {"Send_SMS", Ins | Upd, {}, {{1, kFifth}}},
    // the log: every form writes its lines; the log page clears them with its 清空
    {"WorkLog", Ins, {}, {}},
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
    {"HY_JFInfo", Ins, {}, {}},
    {"HY_JFInfo", Upd, {"FX"}, {}},
};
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

// Why a write no grant names, or one without its form's right, is refused.
QString ungranted(unsigned act, const char *table, const char *column, const Caller &caller)
{
    for (const Grant &g : kGrants) {
        if (!sameName(g.table, table) || !(g.actions & act))
            continue;
        if (act == Upd && g.columns.size() > 0 &&
            std::none_of(g.columns.begin(), g.columns.end(), [&](const char *c) { return sameName(c, column); }))
            continue;
        if (g.rights.size() == 0 || std::any_of(g.rights.begin(), g.rights.end(), [&](const Right &r) {
                return caller.has && caller.has(r.number, r.mask);
            }))
            return {};
        return kNoRight;
    }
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
