#include "shop/clientrules.h"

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

// Documents and their lines: posted by the server, reversed by the client (Enabled, FX), deleted
// only by the data procedures.
const char *const kDocuments[] = {"DANJU",     "ZC_SF",      "ZC_DH", "XJYHMX",   "FCXM_SF", "HY_JFInfo",
                                  "ZC_SF_XLH", "ZC_SF_YSCM", "ZC_PC", "ZC_PC_ML", "BSBYCE",  "ZC_SF_PHZBQ",
                                  nullptr};

const QString kRefused = QStringLiteral("错误:不允许的数据库操作");

} // namespace

QString refusal(int action, const char *first, const char *second, const char *db)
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
    if (!named(first, kDocuments))
        return {};
    if (action == SQLITE_DELETE)
        return QStringLiteral("错误:单据不能删除,请使用红冲");
    if (action == SQLITE_UPDATE && second && qstricmp(second, "DJID") == 0)
        return QStringLiteral("错误:单据编号不能修改");
    // a document's amounts are what its post stored: its lines', its partner's and the member's
    static const char *const amounts[] = {"JE", "YSYFJE", "JEF", "JEZK", "ZDZK", "JF", "BDQK", nullptr};
    if (action == SQLITE_UPDATE && qstricmp(first, "DANJU") == 0 && named(second, amounts))
        return QStringLiteral("错误:单据金额不能修改");
    if (action == SQLITE_INSERT && qstricmp(first, "DANJU") == 0)
        return QStringLiteral("错误:单据只能通过保存单据提交");
    return {};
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
               .arg(when, itemsOf.arg(QStringLiteral("OLD.RYAID"), cardBalance(QStringLiteral("OLD.RYAID"), QStringLiteral("I.ML_ID"))),
                    itemsOf.arg(QStringLiteral("NEW.RYAID"), cardBalance(QStringLiteral("NEW.RYAID"), QStringLiteral("I.ML_ID"))));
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
    for (const char *const *t = kDocuments; *t; ++t)
        if (table.compare(QLatin1String(*t), Qt::CaseInsensitive) == 0)
            return true;
    return table.startsWith(QLatin1String("standin_"), Qt::CaseInsensitive);
}

} // namespace ClientRules
