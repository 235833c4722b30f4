#include "shop/clientrules.h"

#include "shop/ledgerrules.h"

#include <QStringList>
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

bool serversOwn(const char *table)
{
    return table && qstrnicmp(table, "standin_", 8) == 0;
}

// Documents, their lines and the rows that follow them: posted by the server, deleted only by
// the data procedures. Of a stored one a client's own statement sets only the columns its forms
// set (the allow-list): the summary, a stock-take's end, an order's state and delivered
// quantities, the reversal, the line order's upgrade and the opening rows' prices. What values
// they may take is the ledger rules' part (ledgerrules.cpp).
struct Guarded {
    const char *table;
    const char *const *columns; // the columns a client's statement may set
};
const char *const kHeadColumns[] = {"ZY", "IsOver", "DDBH", "FX", "Enabled", "HCR", nullptr};
const char *const kLineColumns[] = {"FX", "Enabled", "IDF", "DJ", "JE", "CKJ", nullptr};
const char *const kOrderColumns[] = {"YFSL", nullptr};
const char *const kReversed[] = {"FX", "Enabled", nullptr};
const char *const kPointsColumns[] = {"FX", nullptr};
const char *const kDisabled[] = {"Enabled", nullptr};
const char *const kNone[] = {nullptr};
const Guarded kDocuments[] = {
    {"DANJU", kHeadColumns}, {"ZC_SF", kLineColumns},       {"ZC_DH", kOrderColumns}, {"XJYHMX", kReversed},
    {"FCXM_SF", kDisabled},  {"HY_JFInfo", kPointsColumns}, {"ZC_SF_XLH", kDisabled}, {"ZC_SF_YSCM", kDisabled},
    {"ZC_PC", kNone},        {"ZC_PC_ML", kNone},           {"BSBYCE", kReversed},    {"ZC_SF_PHZBQ", kDisabled},
};

const Guarded *guarded(const char *table)
{
    for (const Guarded &g : kDocuments)
        if (table && qstricmp(table, g.table) == 0)
            return &g;
    return nullptr;
}

const QString kRefused = QStringLiteral("错误:不允许的数据库操作");
const QString kNotDeleted = QStringLiteral("错误:单据不能删除,请使用红冲");
const QString kNumberKept = QStringLiteral("错误:单据编号不能修改");
const QString kAmountKept = QStringLiteral("错误:单据金额不能修改");
const QString kOnlyPosted = QStringLiteral("错误:单据只能通过保存单据提交");

// What the server derives and no client statement writes: the stock figures, and a member's
// points as the points rows add up.
bool derived(int action, const char *table, const char *column)
{
    if (qstricmp(table, "ML_CKKC") == 0)
        return true;
    static const char *const points[] = {"HYJF", "LJJF", nullptr};
    return action == SQLITE_UPDATE && qstricmp(table, "RY_GYS") == 0 && named(column, points);
}

} // namespace

QString refusal(int action, const char *first, const char *second, const char *db, bool upgrade)
{
    Q_UNUSED(db);
    switch (action) {
    case SQLITE_READ:
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        if (serversOwn(first))
            return kRefused;
        break;
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
        return kRefused;
    default:
        return {};
    }
    if (action == SQLITE_READ || !first)
        return {};
    if (derived(action, first, second))
        return kRefused;
    const Guarded *g = guarded(first);
    if (!g)
        return {};
    if (action == SQLITE_DELETE)
        return kNotDeleted;
    // points rows the client's forms add are checked row by row (ledgerrules.cpp)
    if (action == SQLITE_INSERT)
        return qstricmp(first, "HY_JFInfo") == 0 ? QString() : kOnlyPosted;
    if (upgrade || named(second, g->columns))
        return {};
    if (second && qstricmp(second, "DJID") == 0)
        return kNumberKept;
    // a document's amounts are what its post stored: its lines', its partner's and the member's
    static const char *const amounts[] = {"JE", "YSYFJE", "JEF", "JEZK", "ZDZK", "JF", "BDQK", "DJ", "SL", nullptr};
    if (named(second, amounts))
        return kAmountKept;
    return kRefused;
}

QStringList ruleWords()
{
    QStringList out;
    for (const QString &w : {kRefused, kNotDeleted, kNumberKept, kAmountKept, kOnlyPosted})
        out << w.mid(3);
    return out << LedgerRules::reversedText();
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
    return guarded(name.constData()) || qstricmp(name.constData(), "ML_CKKC") == 0 ||
           table.startsWith(QLatin1String("standin_"), Qt::CaseInsensitive);
}

} // namespace ClientRules
