#include "shop/masterrules.h"

#include "tsqlengine.h"

#include <QMap>

namespace MasterRules {

namespace {

struct TreeTable {
    const char *table;
    const char *name; // the name column the pinyin code follows
};
const TreeTable kTrees[] = {{"ML_ZCA", "MC"}, {"RY_GYS", "DWMC"}};

// The triggers of one tree table. The next code below a parent: the parent's code and one more
// than the highest sibling number (siblings share one width, so the highest code is the highest
// number and the (PID,JGBM) index answers it).
QStringList treeTriggers(const QString &t)
{
    const QString w = QString::number(CodeWidth);
    const QString parentCode = QStringLiteral("COALESCE((SELECT JGBM FROM %1 WHERE ID=NEW.PID),'')").arg(t);
    const QString nextNo =
        QStringLiteral("(1+COALESCE((SELECT CAST(substr(MAX(JGBM),-%2) AS INTEGER) FROM %1 WHERE PID=NEW.PID AND"
                       " ID IS NOT NEW.ID AND JGBM<>''),0))")
            .arg(t, w);
    const QString next = parentCode + QStringLiteral("||printf('%0") + w + QStringLiteral("d',") + nextNo + u')';
    const QString full = QStringLiteral("%1>%2").arg(nextNo, QStringLiteral("9").repeated(CodeWidth));
    return {
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_JGBM_Full BEFORE INSERT ON %1 WHEN %2"
                       " BEGIN SELECT RAISE(ABORT,'该类别下的项目已满,不能再增加'); END")
            .arg(t, full),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_JGBM_Ins AFTER INSERT ON %1"
                       " WHEN NEW.JGBM IS NULL OR NEW.JGBM='' BEGIN UPDATE %1 SET JGBM=%2 WHERE ID=NEW.ID; END")
            .arg(t, next),
        // A category cannot go below itself or its own descendants; a full parent takes nobody.
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_JGBM_Loop BEFORE UPDATE OF PID ON %1"
                       " WHEN NEW.PID IS NOT OLD.PID AND (NEW.PID=OLD.ID OR (length(OLD.JGBM)>0 AND"
                       " substr((SELECT JGBM FROM %1 WHERE ID=NEW.PID),1,length(OLD.JGBM))=OLD.JGBM))"
                       " BEGIN SELECT RAISE(ABORT,'不能移动到自己的下级'); END")
            .arg(t),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_JGBM_MoveFull BEFORE UPDATE OF PID ON %1"
                       " WHEN NEW.PID IS NOT OLD.PID AND %2"
                       " BEGIN SELECT RAISE(ABORT,'该类别下的项目已满,不能再增加'); END")
            .arg(t, full),
        // The moved row and its whole subtree take the new code in the same statement.
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_JGBM_Move AFTER UPDATE OF PID ON %1"
                       " WHEN NEW.PID IS NOT OLD.PID BEGIN UPDATE %1 SET JGBM=%2 WHERE ID=NEW.ID;"
                       " UPDATE %1 SET JGBM=(SELECT JGBM FROM %1 WHERE ID=NEW.ID)||substr(JGBM,length(OLD.JGBM)+1)"
                       " WHERE ID<>NEW.ID AND length(OLD.JGBM)>0 AND substr(JGBM,1,length(OLD.JGBM))=OLD.JGBM; END")
            .arg(t, next),
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1_PID_JGBM ON %1(PID,JGBM)").arg(t),
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1_JGBM ON %1(JGBM)").arg(t),
    };
}

QStringList pinyinTriggers(const QString &t, const QString &name)
{
    return {
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_PY_Ins AFTER INSERT ON %1 WHEN NEW.PY IS NULL OR NEW.PY=''"
                       " BEGIN UPDATE %1 SET PY=dbo_hztopy(COALESCE(NEW.%2,'')) WHERE ID=NEW.ID; END")
            .arg(t, name),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_PY_Name AFTER UPDATE OF %2 ON %1 WHEN NEW.%2 IS NOT OLD.%2"
                       " BEGIN UPDATE %1 SET PY=dbo_hztopy(COALESCE(NEW.%2,'')) WHERE ID=NEW.ID; END")
            .arg(t, name),
    };
}

// Accumulated points count the rows whose YXLJ is not 0, available points those whose YXKY is
// not 0 (an unset flag counts); the level follows the accumulated points.
QString pointsOf(const QString &id)
{
    return QStringLiteral("UPDATE RY_GYS SET LJJF=(SELECT COALESCE(SUM(FX*ReJF),0) FROM HY_JFInfo WHERE ID=%1 AND"
                          " COALESCE(YXLJ,1)<>0), HYJF=(SELECT COALESCE(SUM(FX*ReJF),0) FROM HY_JFInfo WHERE ID=%1 AND"
                          " COALESCE(YXKY,1)<>0) WHERE ID=%1;"
                          " UPDATE RY_GYS SET HYDJ=COALESCE((SELECT MAX(ID) FROM ML_HYDJ WHERE DJFS<=RY_GYS.LJJF),0)"
                          " WHERE ID=%1 AND IsHY=1;")
        .arg(id);
}

const QString kAllLevels = QStringLiteral(
    "UPDATE RY_GYS SET HYDJ=COALESCE((SELECT MAX(ID) FROM ML_HYDJ WHERE DJFS<=RY_GYS.LJJF),0) WHERE IsHY=1;");

QStringList pointsTriggers()
{
    QStringList out = {
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS HY_JFInfo_Ins AFTER INSERT ON HY_JFInfo BEGIN %1 END")
            .arg(pointsOf(QStringLiteral("NEW.ID"))),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS HY_JFInfo_Del AFTER DELETE ON HY_JFInfo BEGIN %1 END")
            .arg(pointsOf(QStringLiteral("OLD.ID"))),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS HY_JFInfo_Upd AFTER UPDATE ON HY_JFInfo BEGIN %1 %2 END")
            .arg(pointsOf(QStringLiteral("OLD.ID")), pointsOf(QStringLiteral("NEW.ID"))),
        QStringLiteral("CREATE INDEX IF NOT EXISTS HY_JFInfo_ID ON HY_JFInfo(ID)"),
        // a document's points rows: its reversal, and the check that a bill's points are earned once
        QStringLiteral("CREATE INDEX IF NOT EXISTS HY_JFInfo_DJID ON HY_JFInfo(DJID)"),
    };
    for (const char *ev : {"INSERT", "UPDATE", "DELETE"})
        out << QStringLiteral("CREATE TRIGGER IF NOT EXISTS ML_HYDJ_%1 AFTER %1 ON ML_HYDJ BEGIN %2 END")
                   .arg(QLatin1String(ev), kAllLevels);
    return out;
}

QStringList deleteGuards()
{
    QStringList out = {
        QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS ML_ZCA_InUse BEFORE DELETE ON ML_ZCA WHEN"
            " EXISTS(SELECT 1 FROM ZC_SF WHERE ML_ID=OLD.ID) OR EXISTS(SELECT 1 FROM ZC_DH WHERE ML_ID=OLD.ID)"
            " OR EXISTS(SELECT 1 FROM ML_HG WHERE ML_ID=OLD.ID) OR EXISTS(SELECT 1 FROM ZC_SHMX WHERE"
            " ML_ID=OLD.ID) BEGIN SELECT RAISE(ABORT,'货品已有单据使用,不能删除'); END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS RY_GYS_InUse BEFORE DELETE ON RY_GYS WHEN"
                       " EXISTS(SELECT 1 FROM DANJU WHERE RYAID=OLD.ID) OR EXISTS(SELECT 1 FROM DANJU WHERE"
                       " RYBID=OLD.ID) BEGIN SELECT RAISE(ABORT,'往来单位已有单据,不能删除'); END"),
        // The goods' look-ups and listings scan this narrow copy of the searched columns instead
        // of the wide rows.
        QStringLiteral("CREATE INDEX IF NOT EXISTS ML_ZCA_Find ON ML_ZCA(PY,TM,MC,GG,TMF,DW,IsMJ,Stop)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS DANJU_RYAID ON DANJU(RYAID)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS DANJU_RYBID ON DANJU(RYBID)"),
        // Covering: a listing's stock and its total come from the index alone.
        QStringLiteral("CREATE INDEX IF NOT EXISTS ML_CKKC_Goods ON ML_CKKC(ML_ID,CKID,KC)"),
        // the reports read cash lines by their document (documents by date: the shop schema's index)
        // every post looks for its PGUID among all documents
        QStringLiteral("CREATE INDEX IF NOT EXISTS DANJU_PGUID ON DANJU(PGUID)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS XJYHMX_DJID ON XJYHMX(DJID)"),
    };
    out << QStringLiteral("CREATE TRIGGER IF NOT EXISTS ML_FCXM_InUse BEFORE DELETE ON ML_FCXM WHEN"
                          " EXISTS(SELECT 1 FROM FCXM_SF WHERE ML_ID=OLD.ID)"
                          " BEGIN SELECT RAISE(ABORT,'项目已有单据使用,不能删除'); END");
    // A reversal never leaves a card's money or uses below zero: a document whose rows added to an
    // item (a top-up) is not disabled while the holder's other rows of the item add up to less
    // than nothing. Checked against the document's whole net, so a use whose cash part was added
    // and taken in one document reverses as before.
    out << QStringLiteral("CREATE TRIGGER IF NOT EXISTS FCXM_SF_Reversal BEFORE UPDATE OF Enabled ON FCXM_SF WHEN"
                          " OLD.Enabled=1 AND NEW.Enabled=0 AND (SELECT COALESCE(SUM(FX*SL),0) FROM FCXM_SF WHERE"
                          " DJID=OLD.DJID AND ML_ID=OLD.ML_ID)>1e-9 AND (SELECT COALESCE(SUM(S.FX*S.SL*S.Enabled),0)"
                          " FROM FCXM_SF S WHERE S.ML_ID=OLD.ML_ID AND S.DJID<>OLD.DJID AND S.DJID IN (SELECT DJID FROM"
                          " DANJU WHERE RYAID=(SELECT RYAID FROM DANJU WHERE DJID=OLD.DJID)))<-1e-9"
                          " BEGIN SELECT RAISE(ABORT,'卡内余额已被消费,红冲后将小于0,不能红冲'); END");
    // the goods' movements are found by the stock report's index (its own first column)
    for (const char *t : {"ZC_DH", "ML_HG", "ZC_SHMX", "FCXM_SF"})
        out << QStringLiteral("CREATE INDEX IF NOT EXISTS %1_MLID ON %1(ML_ID)").arg(QLatin1String(t));
    // a document's card rows and its lines' attribute rows: its reversal, and the check that it was whole
    out << QStringLiteral("CREATE INDEX IF NOT EXISTS FCXM_SF_DJID ON FCXM_SF(DJID)");
    for (const char *t : {"ZC_SF_XLH", "ZC_SF_YSCM", "ZC_SF_PHZBQ"})
        out << QStringLiteral("CREATE INDEX IF NOT EXISTS %1_SFID ON %1(SFID)").arg(QLatin1String(t));
    return out;
}

} // namespace

bool install(tsql::Engine &engine, QString *error)
{
    QStringList all;
    for (const TreeTable &t : kTrees)
        all << treeTriggers(QLatin1String(t.table)) << pinyinTriggers(QLatin1String(t.table), QLatin1String(t.name));
    all << pinyinTriggers(QStringLiteral("ML_CK"), QStringLiteral("MC"))
        << pinyinTriggers(QStringLiteral("ML_FCXM"), QStringLiteral("MC"))
        << pinyinTriggers(QStringLiteral("ML_XJYHLB"), QStringLiteral("MC"))
        << pinyinTriggers(QStringLiteral("ML_JSZH"), QStringLiteral("MC")) << pointsTriggers() << deleteGuards();
    for (const QString &s : std::as_const(all)) {
        const tsql::ExecResult r = engine.execNative(s);
        if (!r.ok) {
            if (error)
                *error = r.error + QStringLiteral(": ") + s;
            return false;
        }
    }
    return true;
}

bool recode(tsql::Engine &engine, const QString &table, QString *error)
{
    const tsql::ExecResult rows =
        engine.execNative(QStringLiteral("SELECT ID,PID FROM %1 ORDER BY JGBM,ID").arg(table));
    if (!rows.ok || rows.sets.isEmpty()) {
        if (error)
            *error = rows.error;
        return false;
    }
    QMap<qint64, QList<qint64>> children;
    for (const QVariantList &r : rows.sets.first().rows)
        children[r.value(1).toLongLong()] << r.value(0).toLongLong();
    // Parents first, so every child reads its parent's new code.
    QList<QPair<qint64, QString>> queue{{0, QString()}};
    QMap<qint64, QString> codes;
    while (!queue.isEmpty()) {
        const auto [parent, code] = queue.takeFirst();
        int n = 0;
        for (qint64 id : children.value(parent)) {
            if (codes.contains(id) || id == parent)
                continue;
            const QString c = code + QStringLiteral("%1").arg(++n, CodeWidth, 10, QLatin1Char('0'));
            codes.insert(id, c);
            queue << qMakePair(id, c);
        }
    }
    for (auto it = codes.cbegin(); it != codes.cend(); ++it) {
        const tsql::ExecResult r =
            engine.execNative(QStringLiteral("UPDATE %1 SET JGBM=?1 WHERE ID=?2").arg(table), {it.value(), it.key()});
        if (!r.ok) {
            if (error)
                *error = r.error;
            return false;
        }
    }
    return true;
}

} // namespace MasterRules
