#include "shop/ledgerrules.h"

namespace LedgerRules {

namespace {

// The trigger texts raise these; the server answers them after "错误:".
const QString kReversedText = QStringLiteral("单据已红冲");
const QString kRefusedText = QStringLiteral("不允许的数据库操作");
const QString kNoRightText = QStringLiteral("您未获得此操作的权限");

const QString kClient = QStringLiteral("standin_client_text()");

QString raise(const QString &words)
{
    return QStringLiteral("BEGIN SELECT RAISE(ABORT,'%1'); END").arg(words);
}

// A trigger that refuses in words a change a client's text makes of the table where the condition holds.
QString refusing(const QString &name, const QString &event, const QString &table, const QString &when,
                 const QString &words)
{
    return QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 BEFORE %2 ON main.%3 WHEN %4 AND (%5) %6")
        .arg(name, event, table, kClient, when, raise(words));
}

// One trigger whose checks are made in the order given, each refusing in its own words: the
// triggers of one table fire in no order the server can rely on.
QString refusingInTurn(const QString &name, const QString &event, const QString &table,
                       const QList<QPair<QString, QString>> &checks)
{
    QString body;
    for (const auto &[when, words] : checks)
        body += QStringLiteral(" SELECT RAISE(ABORT,'%1') WHERE %2;").arg(words, when);
    return QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 BEFORE %2 ON main.%3 WHEN %4 BEGIN%5 END")
        .arg(name, event, table, kClient, body);
}

// A trigger that notes the document whose part a client's text reversed (or turned), for the check of
// its batch as a whole.
QString noting(const QString &name, const QString &event, const QString &table, const QString &when,
               const QString &document)
{
    return QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER %2 ON main.%3 WHEN %4 AND (%5) BEGIN INSERT OR "
                          "IGNORE INTO standin_reversing(DJID) VALUES(COALESCE(%6,'')); END")
        .arg(name, event, table, kClient, when, document);
}

QString anyChanged(const QStringList &columns)
{
    QStringList changed;
    for (const QString &c : columns)
        changed << QStringLiteral("NEW.%1 IS NOT OLD.%1").arg(c);
    return changed.join(QStringLiteral(" OR "));
}

// A row's reversal columns change, and not to reversed (0).
QString notToZero(const QStringList &columns)
{
    QStringList zero;
    for (const QString &c : columns)
        zero << QStringLiteral("NEW.%1 IS 0").arg(c);
    return QStringLiteral("(%1) AND NOT (%2)").arg(anyChanged(columns), zero.join(QStringLiteral(" AND ")));
}

QString kindOf(const QString &row)
{
    return QStringLiteral("upper(substr(%1.DJID,1,2))").arg(row);
}

// Two money values the same to the cent.
QString same(const QString &a, const QString &b)
{
    return QStringLiteral("abs(COALESCE(%1,0)-COALESCE(%2,0))<0.005").arg(a, b);
}

// The points a stored document pays for: the shop's points rate times what it is owed or took; an
// exchange's points are paid for by its cash part only.
QString paidPoints(const QString &document)
{
    return QStringLiteral(
               "(SELECT COALESCE((SELECT CAST(QZ AS REAL) FROM main.SysIni WHERE MC='定价积分系数' AND trim(QZ)<>''),1)"
               "*(CASE WHEN upper(substr(DJID,1,2))='JF' THEN max(COALESCE(JEF,0),0) ELSE "
               "max(COALESCE(YSYFJE,0),COALESCE(JEF,0)) END) FROM main.DANJU WHERE DJID=%1)")
        .arg(document);
}

const QString kOpeningText = QStringLiteral("期初单据不能红冲");
const QString kReverseRightText = QStringLiteral("您未获得红冲权限");
const QString kAdjustRightText = QStringLiteral("您未获得积分调整权限");
const QString kClearRightText = QStringLiteral("您未获得积分清零权限");
const QString kServersFlagText = QStringLiteral("期初完成标志只能由期初保存设置");

} // namespace

QStringList triggers()
{
    QStringList out;
    out << QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS standin_reversing(DJID TEXT PRIMARY KEY)");

    // A document's header: a reversed one stays as it is; a standing one is reversed whole (FX and
    // Enabled to 0, its reverser named then), a stock-take ends, an order's state is 执行中 or
    // 已完成. The summary is free.
    const QString headColumns = QStringLiteral("FX,Enabled,HCR,IsOver,DDBH");
    out << refusing(QStringLiteral("standin_head_reversed"), QStringLiteral("UPDATE OF ") + headColumns,
                    QStringLiteral("DANJU"),
                    QStringLiteral("OLD.Enabled IS 0 AND (%1)")
                        .arg(anyChanged({QStringLiteral("FX"), QStringLiteral("Enabled"), QStringLiteral("HCR"),
                                         QStringLiteral("IsOver"), QStringLiteral("DDBH")})),
                    kReversedText);
    out << refusing(
        QStringLiteral("standin_head"), QStringLiteral("UPDATE OF ") + headColumns, QStringLiteral("DANJU"),
        QStringLiteral("OLD.Enabled IS NOT 0 AND ((%1) OR (NEW.HCR IS NOT OLD.HCR AND NEW.Enabled IS NOT 0) OR "
                       "(NEW.IsOver IS NOT OLD.IsOver AND NOT (NEW.IsOver IS 1 AND %2='PC')) OR (NEW.DDBH IS NOT "
                       "OLD.DDBH AND NOT (NEW.DDBH IN ('执行中','已完成') AND %2 IN ('XD','DH'))))")
            .arg(notToZero({QStringLiteral("FX"), QStringLiteral("Enabled")}), kindOf(QStringLiteral("OLD"))),
        kRefusedText);

    // An opening document changes only through its own page's saves (a reversal is the
    // supervisor's named for it: the check of the batch as a whole).
    out << refusing(QStringLiteral("standin_head_opening"), QStringLiteral("UPDATE OF FX,Enabled,HCR"),
                    QStringLiteral("DANJU"),
                    QStringLiteral("%1='QC' AND (%2)")
                        .arg(kindOf(QStringLiteral("OLD")),
                             anyChanged({QStringLiteral("FX"), QStringLiteral("Enabled"), QStringLiteral("HCR")})),
                    kOpeningText);
    for (const char *t : {"ZC_SF", "XJYHMX"})
        out << refusing(
            QStringLiteral("standin_opening_%1").arg(QLatin1String(t)), QStringLiteral("UPDATE OF FX,Enabled"),
            QLatin1String(t),
            QStringLiteral("%1='QC' AND (%2)")
                .arg(kindOf(QStringLiteral("OLD")), anyChanged({QStringLiteral("FX"), QStringLiteral("Enabled")})),
            kOpeningText);
    // The openings' finished flags are set by their final saves, never by a client's statement.
    const QString flags = QStringLiteral("('QC0001','QC0002','QC0003')");
    out << refusing(QStringLiteral("standin_opening_flag_ins"), QStringLiteral("INSERT"), QStringLiteral("SysIni"),
                    QStringLiteral("upper(trim(NEW.MC)) IN %1").arg(flags), kServersFlagText);
    out << refusing(QStringLiteral("standin_opening_flag_upd"), QStringLiteral("UPDATE"), QStringLiteral("SysIni"),
                    QStringLiteral("upper(trim(OLD.MC)) IN %1 OR upper(trim(NEW.MC)) IN %1").arg(flags),
                    kServersFlagText);
    out << refusing(QStringLiteral("standin_opening_flag_del"), QStringLiteral("DELETE"), QStringLiteral("SysIni"),
                    QStringLiteral("upper(trim(OLD.MC)) IN %1").arg(flags), kServersFlagText);

    // Goods lines: reversed, their order's upgrade (IDF from the row's own id, or from the id it
    // was saved over), an opening row's prices from its list price and discount once.
    const QString openingPrice = QStringLiteral("OLD.YDJ*OLD.ZKB/100");
    out << refusing(
        QStringLiteral("standin_line"), QStringLiteral("UPDATE OF FX,Enabled,IDF,DJ,JE,CKJ"), QStringLiteral("ZC_SF"),
        QStringLiteral("(%1) OR (NEW.IDF IS NOT OLD.IDF AND NOT ((OLD.IDF IS NULL AND NEW.IDF IS OLD.ID) OR "
                       "(COALESCE(OLD.BakID,0)>0 AND NEW.IDF IS OLD.BakID))) OR ((%2) AND NOT (%3='QC' AND "
                       "COALESCE(OLD.DJ,0)=0 AND COALESCE(OLD.YDJ,0)<>0 AND %4 AND %5 AND %6))")
            .arg(notToZero({QStringLiteral("FX"), QStringLiteral("Enabled")}),
                 anyChanged({QStringLiteral("DJ"), QStringLiteral("JE"), QStringLiteral("CKJ")}),
                 kindOf(QStringLiteral("OLD")), same(QStringLiteral("NEW.DJ"), openingPrice),
                 same(QStringLiteral("NEW.JE"), openingPrice + QStringLiteral("*OLD.SL")),
                 same(QStringLiteral("NEW.CKJ"), QStringLiteral("OLD.YDJ"))),
        kRefusedText);
    // An order's delivered quantity stays within its ordered one.
    out << refusing(
        QStringLiteral("standin_order_line"), QStringLiteral("UPDATE OF YFSL"), QStringLiteral("ZC_DH"),
        QStringLiteral("NEW.YFSL IS NOT OLD.YFSL AND NOT (NEW.YFSL>=0 AND NEW.YFSL<=COALESCE(OLD.SL,0)+1e-9)"),
        kRefusedText);
    // Cash lines, card rows and the goods' attribute rows are only reversed; a points row only
    // with its document.
    out << refusing(QStringLiteral("standin_cash_line"), QStringLiteral("UPDATE OF FX,Enabled"),
                    QStringLiteral("XJYHMX"), notToZero({QStringLiteral("FX"), QStringLiteral("Enabled")}),
                    kRefusedText);
    for (const char *t : {"FCXM_SF", "ZC_SF_XLH", "ZC_SF_YSCM", "ZC_SF_PHZBQ"})
        out << refusing(QStringLiteral("standin_disabled_%1").arg(QLatin1String(t)),
                        QStringLiteral("UPDATE OF Enabled"), QLatin1String(t), notToZero({QStringLiteral("Enabled")}),
                        kRefusedText);
    out << refusing(
        QStringLiteral("standin_points_reversed"), QStringLiteral("UPDATE OF FX"), QStringLiteral("HY_JFInfo"),
        QStringLiteral("NEW.FX IS NOT OLD.FX AND NOT (NEW.FX IS 0 AND COALESCE(OLD.DJID,'')<>'')"), kRefusedText);

    // Points rows a client adds, as its forms add them: an adjustment (of the accumulated points
    // only, never below none) with the right for it, a clearing with its right, points earned once
    // by a standing member on a stored sale or exchange within what it paid for, and the points a
    // stored sales return of the member takes back, once and within what it returned.
    const QString adjust = QStringLiteral("NEW.BZ='积分调整'");
    const QString clear = QStringLiteral("NEW.BZ='积分清零'");
    const QString standing =
        QStringLiteral("EXISTS(SELECT 1 FROM main.RY_GYS WHERE ID=NEW.ID AND IsHY=1 AND HYStop=0)");
    const QString ofDocument = QStringLiteral(
        "COALESCE(NEW.DJID,'')<>'' AND EXISTS(SELECT 1 FROM main.DANJU WHERE DJID=NEW.DJID AND Enabled=1 AND RYAID IS "
        "NEW.ID AND upper(substr(DJID,1,2)) IN (%1)) AND NOT EXISTS(SELECT 1 FROM main.HY_JFInfo WHERE DJID=NEW.DJID "
        "AND FX=NEW.FX AND BZ=NEW.BZ) AND NEW.ReJF<=%2+1e-6 AND %3");
    const QString paid = paidPoints(QStringLiteral("NEW.DJID"));
    const QString earned = QStringLiteral("NEW.BZ='消费积分' AND NEW.FX IS 1 AND ") +
                           ofDocument.arg(QStringLiteral("'XS','JF'"), paid, standing);
    const QString returned = QStringLiteral("NEW.BZ='退货积分' AND NEW.FX IS -1 AND ") +
                             ofDocument.arg(QStringLiteral("'TH'"), paid, standing);
    const QString accumulated =
        QStringLiteral("(SELECT COALESCE(SUM(FX*ReJF),0) FROM main.HY_JFInfo WHERE ID=NEW.ID AND COALESCE(YXLJ,1)<>0)");
    // a row of a shape the forms never send is refused as such, before the rights its kind needs
    const QString malformed =
        QStringLiteral("typeof(NEW.ReJF) NOT IN ('integer','real') OR NEW.ReJF<0 OR NEW.FX IS NULL OR NEW.FX NOT IN "
                       "(-1,0,1) OR (%1 AND (COALESCE(NEW.YXKY,1)<>0 OR COALESCE(NEW.DJID,'')<>'' OR (NEW.FX IS -1 AND "
                       "NEW.ReJF>%5+1e-6))) OR (%2 AND (NEW.FX IS NOT -1 OR COALESCE(NEW.YXLJ,1)<>0)) OR (NEW.FX IS 1 "
                       "AND NEW.ReJF>0 AND NOT %1 AND NOT (%3)) OR (NEW.FX IS -1 AND NEW.ReJF>0 AND NOT %1 AND NOT %2 "
                       "AND NOT (%4))")
            .arg(adjust, clear, earned, returned, accumulated);
    const QString mayNot = QStringLiteral(" AND NOT standin_client_may(%1,%2)");
    const auto document = [&](const QString &row, const QString &kind, int right) {
        return QStringLiteral("%1 AND upper(substr(NEW.DJID,1,2))='%2'").arg(row, kind) +
               mayNot.arg(right).arg(kDocumentMask);
    };
    out << refusingInTurn(
        QStringLiteral("standin_points_row"), QStringLiteral("INSERT"), QStringLiteral("HY_JFInfo"),
        {{QStringLiteral("(%1)").arg(malformed), kRefusedText},
         {adjust + mayNot.arg(kAdjustRight).arg(kAdjustMask), kAdjustRightText},
         {clear + mayNot.arg(kClearRight).arg(kClearMask), kClearRightText},
         {document(QStringLiteral("NEW.BZ='消费积分'"), QStringLiteral("XS"), kSaleRight), kNoRightText},
         {document(QStringLiteral("NEW.BZ='消费积分'"), QStringLiteral("JF"), kExchangeRight), kNoRightText},
         {document(QStringLiteral("NEW.BZ='退货积分'"), QStringLiteral("TH"), kReturnRight), kNoRightText}});

    // The settings the forms write: the points rate, the receipt printer's format and copies.
    const QString settings = QStringLiteral("('定价积分系数','小票打印格式号','小票联数说明')");
    out << refusing(QStringLiteral("standin_settings_ins"), QStringLiteral("INSERT"), QStringLiteral("SysIni"),
                    QStringLiteral("NEW.MC IS NULL OR NEW.MC NOT IN %1").arg(settings), kRefusedText);
    out << refusing(QStringLiteral("standin_settings_upd"), QStringLiteral("UPDATE OF MC,QZ"), QStringLiteral("SysIni"),
                    QStringLiteral("(%1) AND (OLD.MC IS NULL OR OLD.MC NOT IN %2 OR NEW.MC IS NOT OLD.MC)")
                        .arg(anyChanged({QStringLiteral("MC"), QStringLiteral("QZ")}), settings),
                    kRefusedText);
    // A partner who is no member is added by 往来单位's 新增 (the member page adds members).
    out << refusing(
        QStringLiteral("standin_partner_new"), QStringLiteral("INSERT"), QStringLiteral("RY_GYS"),
        QStringLiteral("COALESCE(NEW.IsHY,0)<>1 AND NOT standin_client_may(5,128) AND NOT standin_client_may(5,64)"),
        kNoRightText);
    // A staff member's colour is his own to choose.
    out << refusing(QStringLiteral("standin_own_colour"), QStringLiteral("UPDATE OF Color"),
                    QStringLiteral("RY_ZiYuan"),
                    QStringLiteral("NEW.Color IS NOT OLD.Color AND OLD.ID IS NOT standin_client_staff() AND NOT "
                                   "standin_client_may(4,64)"),
                    kRefusedText);

    // The points rate that bounds what a document pays for is the member page's to set, as its
    // adjustments are.
    const QString rate = QStringLiteral("'定价积分系数'");
    const QString member = mayNot.arg(kAdjustRight).arg(kAdjustMask);
    out << refusing(QStringLiteral("standin_points_rate_ins"), QStringLiteral("INSERT"), QStringLiteral("SysIni"),
                    QStringLiteral("NEW.MC=%1").arg(rate) + member, kRefusedText);
    out << refusing(QStringLiteral("standin_points_rate_upd"), QStringLiteral("UPDATE OF MC,QZ"),
                    QStringLiteral("SysIni"),
                    QStringLiteral("(OLD.MC=%1 OR NEW.MC=%1) AND (%2)")
                            .arg(rate, anyChanged({QStringLiteral("MC"), QStringLiteral("QZ")})) +
                        member,
                    kRefusedText);
    out << refusing(QStringLiteral("standin_points_rate_del"), QStringLiteral("DELETE"), QStringLiteral("SysIni"),
                    QStringLiteral("OLD.MC=%1").arg(rate) + member, kRefusedText);

    // A member's points are the sum of the rows; a new member holds none.
    out << refusing(QStringLiteral("standin_member_points"), QStringLiteral("INSERT"), QStringLiteral("RY_GYS"),
                    QStringLiteral("COALESCE(NEW.HYJF,0)<>0 OR COALESCE(NEW.LJJF,0)<>0"), kRefusedText);

    // What a reversal touched, for the check of the batch as a whole.
    out << noting(QStringLiteral("standin_reversing_head"), QStringLiteral("UPDATE OF FX,Enabled"),
                  QStringLiteral("DANJU"), anyChanged({QStringLiteral("FX"), QStringLiteral("Enabled")}),
                  QStringLiteral("NEW.DJID"));
    for (const char *t : {"ZC_SF", "XJYHMX"})
        out << noting(QStringLiteral("standin_reversing_%1").arg(QLatin1String(t)),
                      QStringLiteral("UPDATE OF FX,Enabled"), QLatin1String(t),
                      anyChanged({QStringLiteral("FX"), QStringLiteral("Enabled")}), QStringLiteral("NEW.DJID"));
    out << noting(QStringLiteral("standin_reversing_points"), QStringLiteral("UPDATE OF FX"),
                  QStringLiteral("HY_JFInfo"), anyChanged({QStringLiteral("FX")}), QStringLiteral("NEW.DJID"));
    out << noting(QStringLiteral("standin_reversing_card"), QStringLiteral("UPDATE OF Enabled"),
                  QStringLiteral("FCXM_SF"), anyChanged({QStringLiteral("Enabled")}), QStringLiteral("NEW.DJID"));
    for (const char *t : {"ZC_SF_XLH", "ZC_SF_YSCM", "ZC_SF_PHZBQ"})
        out << noting(QStringLiteral("standin_reversing_%1").arg(QLatin1String(t)), QStringLiteral("UPDATE OF Enabled"),
                      QLatin1String(t), anyChanged({QStringLiteral("Enabled")}),
                      QStringLiteral("(SELECT DJID FROM main.ZC_SF WHERE ID=NEW.SFID)"));
    return out;
}

QString partReversalSql()
{
    const QString reversed = QStringLiteral("(FX IS 0 AND Enabled IS 0)");
    QString sql =
        QStringLiteral("SELECT R.DJID FROM temp.standin_reversing R WHERE NOT EXISTS(SELECT 1 FROM main.DANJU WHERE "
                       "DJID=R.DJID AND %1) OR EXISTS(SELECT 1 FROM main.ZC_SF WHERE DJID=R.DJID AND NOT %1) OR "
                       "EXISTS(SELECT 1 FROM main.XJYHMX WHERE DJID=R.DJID AND NOT %1) OR EXISTS(SELECT 1 FROM "
                       "main.HY_JFInfo WHERE DJID=R.DJID AND FX IS NOT 0) OR EXISTS(SELECT 1 FROM main.FCXM_SF WHERE "
                       "DJID=R.DJID AND Enabled IS NOT 0)")
            .arg(reversed);
    for (const char *t : {"ZC_SF_XLH", "ZC_SF_YSCM", "ZC_SF_PHZBQ"})
        // from the document's lines: an attribute table is read by its lines' ids only
        sql += QStringLiteral(" OR EXISTS(SELECT 1 FROM main.ZC_SF S JOIN main.%1 A ON A.SFID=S.ID WHERE S.DJID=R.DJID "
                              "AND A.Enabled IS NOT 0)")
                   .arg(QLatin1String(t));
    return sql + QStringLiteral(" LIMIT 1");
}

QString reverserSql()
{
    return QStringLiteral("SELECT R.DJID FROM temp.standin_reversing R JOIN main.DANJU D ON D.DJID=R.DJID WHERE "
                          "D.Enabled IS 0 AND NOT standin_reverser_may(R.DJID,D.HCR) LIMIT 1");
}

QString reverserRefusal()
{
    return kReverseRightText;
}

QString partReversalDoneSql()
{
    return QStringLiteral("DELETE FROM temp.standin_reversing");
}

QString partReversalRefusal()
{
    return kRefusedText;
}

QString reversedText()
{
    return kReversedText;
}

QStringList rightsTexts()
{
    // (a points adjustment or clearing refused for its right is told by the member page itself)
    return {kOpeningText, kReverseRightText, kServersFlagText, kNoRightText};
}

} // namespace LedgerRules
