/*
 * Holds the calculations, the posted text and the SQL behind the three opening-balance pages, with
 * no access to a form or the database. PageNumber makes the document number that the stock queries
 * take as a parameter and the partner and account queries match by its first six characters. Kept
 * edits go through BatchText into one semicolon-separated text, where a signed balance is sent as
 * an amount and a direction. The account queries multiply the two to get the sign back.
 */
#include "qclrsteps.h"

#include "qorlistid.h"
#include "sqlquote.h"
#include "textfmt.h"

#include <QStringList>
#include <cmath>

namespace QCLRSteps {

// Uses the C locale, so "1,234" is not a number and gives 0, as do empty text, "nan" and "inf".
// Surrounding blanks are ignored.
double Num(const QString &Text)
{
    bool ok = false;
    const double v = Text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// "95" gives 95, while "95.5", "-1" and "256" all give 0, so a wrong entry never wraps around into
// another rate.
quint8 DiscountByte(const QString &Text)
{
    bool ok = false;
    const int v = Text.trimmed().toInt(&ok);
    return ok && v >= 0 && v <= 255 ? quint8(v) : 0;
}

// Fifteen significant digits hide binary noise: 0.1 + 0.2 becomes "0.3".
QString NumText(double V)
{
    return QString::number(V, 'g', 15);
}

QString PageNumber(int Page, qint64 Branch)
{
    // Branch 12 gives QC0001000000012. The remainder keeps the number at fifteen characters, so
    // branch 1000000012 gives the same text.
    if (Page == 1)
        return QStringLiteral("QC0001%1").arg(Branch % 1000000000, 9, 10, QLatin1Char('0'));
    return QStringLiteral("QC%1").arg(Page, 4, 10, QLatin1Char('0'));
}

namespace {
QString fixed2(double V)
{
    return TextFmt::moneyText(V);
}
} // namespace

// The first record holds the page, the final flag, the document number and page-specific data,
// then the column names; each kept edit follows after a semicolon. Ids without data of the
// expected type are skipped.
QString BatchText(int Page, bool Final, const QString &DocNo, qint64 Branch, const QString &Maker,
                  const QString &MakerId, const TQorListID &Edits)
{
    const int final = Final ? 1 : 0;
    QString text;
    if (Page == 1)
        text = QStringLiteral("1,%1,%2,%3,%4,%5;ML_ID,SL,YDJ,ZKB,DJ,JE")
                   .arg(final)
                   .arg(DocNo)
                   .arg(Branch)
                   .arg(Maker, MakerId);
    else if (Page == 2)
        text = QStringLiteral("2,%1,%2,%3,%4;RYAID,YSYFJE,FX").arg(final).arg(DocNo, Maker, MakerId);
    else
        text = QStringLiteral("3,%1,%2;ID,JE,FX").arg(final).arg(DocNo);
    for (const QString &id : Edits.IDs()) {
        const auto *d = Edits.GetDataAs<TQCDat>(id);
        if (!d)
            continue;
        if (Page == 1) {
            // Commas separate the fields, so those inside the attribute text are replaced by a
            // caret, on a copy that leaves the kept edit unchanged.
            QString attr = d->Attr;
            attr.replace(QLatin1Char(','), QLatin1Char('^'));
            text += QStringLiteral(";%1,%2,%3,%4,%5,%6,%7")
                        .arg(id, fixed2(d->Quantity), fixed2(d->FirstPrice))
                        .arg(d->Discount)
                        .arg(fixed2(d->SecondPrice), fixed2(d->Amount), attr);
        } else if (Page == 2) {
            // The larger side wins and is not reduced by the other: 30 against 50 sends 50 with
            // direction -1. Equal amounts send 0 with direction 0.
            const double in = d->FirstPrice, out = d->SecondPrice;
            const double amount = in > out ? in : out > in ? out : 0.0;
            const int fx = in > out ? 1 : out > in ? -1 : 0;
            text += QStringLiteral(";%1,%2,%3").arg(id, fixed2(amount)).arg(fx);
        } else {
            // The sign moves into the direction: -20 is sent as 20 with -1.
            const double v = d->FirstPrice;
            text += QStringLiteral(";%1,%2,%3").arg(id, fixed2(std::abs(v))).arg(v > 0 ? 1 : v < 0 ? -1 : 0);
        }
    }
    return text;
}

bool NetPartner(double &Receivable, double &Payable)
{
    if (Receivable == 0 || Payable == 0)
        return false;
    // 100 and 30 become 70 and 0; 30 and 100 become 0 and 70. Two equal amounts become 0 and 0,
    // which still counts as a change.
    const double d = Receivable - Payable;
    if (d > 0) {
        Receivable = d;
        Payable = 0;
    } else {
        Receivable = 0;
        Payable = -d;
    }
    return true;
}

// The document and branch conditions belong to the join, so goods without a saved line still
// appear with empty figures; in WHERE they would drop out. A category takes in the goods whose
// JGBM starts with its own, and 0 means all categories.
QString StockSql(const QString &DocNo, qint64 Branch, int Category)
{
    const QString head =
        QStringLiteral("SELECT PID=B.ID,ML_ID=A.ID,ZC_ID=TM,ZC_MC=MC,A.GG,QT=ALLQT,A.DW,SL,YDJ,ZKB,DJ,JE "
                       "FROM ML_ZCA A LEFT JOIN ZC_SF B ON A.ID=B.ML_ID AND DJID='%1' AND B.CKID=%2 ")
            .arg(Sql::esc(DocNo), Sql::num(Branch));
    if (Category != 0)
        return head + QStringLiteral("WHERE JGBM LIKE (SELECT JGBM FROM ML_ZCA WHERE ID=%1)+'%' AND IsMJ=1")
                          .arg(Sql::num(Category));
    return head + QStringLiteral("WHERE IsMJ=1");
}

// A positive GoodsId wins and Text is then ignored. CHARINDEX looks for the literal text, so a
// percent sign typed by the user is no wildcard.
QString StockFindSql(const QString &DocNo, qint64 Branch, int GoodsId, const QString &Text)
{
    const QString head = QStringLiteral("SELECT A.ID ML_ID,TM ZC_ID,MC ZC_MC,A.GG,A.DW,SL,YDJ,ZKB,DJ,JE FROM ML_ZCA A "
                                        "LEFT JOIN ZC_SF B ON A.ID=B.ML_ID AND DJID='%1' AND B.CKID=%2 ")
                             .arg(Sql::esc(DocNo), Sql::num(Branch));
    if (GoodsId > 0)
        return head + QStringLiteral("WHERE A.ID=%1 AND IsMJ=1").arg(Sql::num(GoodsId));
    // PY and the texts may be null: the item is found by what it has
    return head + QStringLiteral("WHERE IsMJ=1 AND CHARINDEX('%1',ISNULL(A.TM,'')+','+ISNULL(A.MC,'')+','+"
                                 "ISNULL(A.GG,'')+','+ISNULL(A.PY,''))>0")
                      .arg(Sql::esc(Text));
}

QString PartnerSql(int Category)
{
    const QString head = QStringLiteral("SELECT A.ID,A.DWMC,A.XM,A.Phone,YSYFJE-JEF YSYFJE,FX FROM RY_GYS A LEFT JOIN "
                                        "DANJU B ON A.ID=B.RYAID AND LEFT(DJID,6)='QC0002' ");
    if (Category != 0)
        return head + QStringLiteral("WHERE JGBM LIKE (SELECT JGBM FROM RY_GYS WHERE ID=%1)+'%' AND IsMJ=1")
                          .arg(Sql::num(Category));
    return head + QStringLiteral("WHERE IsMJ=1");
}

QString PartnerFindSql(int PartnerId, const QString &Text)
{
    const QString head = QStringLiteral("SELECT A.ID,A.DWMC,A.XM,A.Phone,YSYFJE,FX FROM RY_GYS A LEFT JOIN DANJU B ON "
                                        "A.ID=B.RYAID AND LEFT(DJID,6)='QC0002' ");
    if (PartnerId > 0)
        return head + QStringLiteral("WHERE ID=%1").arg(Sql::num(PartnerId));
    // STR makes the id part of the searched text, so a partner can also be found by number.
    return head + QStringLiteral("WHERE IsMJ=1 AND CHARINDEX('%1',STR(A.ID)+','+ISNULL(A.DWMC,'')+','+ISNULL(A.XM,'')+"
                                 "','+ISNULL(A.PY,'')+','+ISNULL(A.Phone,''))>0")
                      .arg(Sql::esc(Text));
}

// The last nine characters of the document number hold the account id, which ties each balance to
// its account. The left join keeps accounts that have no balance yet.
QString AccountSql()
{
    return QStringLiteral("SELECT A.ID,MC,YXZH,XM,KHH,JE*FX JE FROM ML_JSZH A LEFT JOIN XJYHMX B ON "
                          "A.ID=RIGHT(DJID,9) AND LEFT(DJID,6)='QC0003' ORDER BY A.ID");
}

QString AccountFindSql(int AccountId, const QString &Text)
{
    const QString head = QStringLiteral("SELECT A.ID,MC,YXZH,XM,KHH,JE*FX JE FROM ML_JSZH A LEFT JOIN XJYHMX B ON "
                                        "A.ID=RIGHT(DJID,9) AND LEFT(DJID,6)='QC0003' ");
    if (AccountId > 0)
        return head + QStringLiteral("WHERE A.ID=%1 ORDER BY A.ID").arg(Sql::num(AccountId));
    return head + QStringLiteral("WHERE CHARINDEX('%1',A.MC+','+ISNULL(A.YXZH,'')+','+ISNULL(A.XM,'')+','+"
                                 "ISNULL(A.KHH,'')+','+ISNULL(A.PY,''))>0 ORDER BY A.ID")
                      .arg(Sql::esc(Text));
}

} // namespace QCLRSteps
