/*
 * Turns edited fields into one UPDATE statement and runs it. ProfileChanges puts the marked
 * columns into save order and adds the region parts, ProfileUpdateSql builds the statement, and
 * RunFieldUpdate sends it and reports the result. The functions share no changing state.
 */
#include "profilefields.h"

#include "gbk.h"
#include "zkpubfun.h"
#include "zkweb.h"

#include <QStringList>

QString FieldUpdateSql(const QString &Table, const QList<TFieldUpdate> &Fields, qint64 ID)
{
    // An empty text tells the caller that there is nothing to send.
    if (Fields.isEmpty())
        return {};
    QStringList set, decl, values;
    // The three lists grow together, so each declared parameter meets its own value by position.
    for (const TFieldUpdate &f : Fields)
        AddSqlParam(f.Column, f.Value, set, decl, values);
    // Joined by hand: a typed "%1" must stay text.
    return QStringLiteral("exec sp_executesql N'UPDATE ") + Table + QStringLiteral(" SET ") + set.join(u',') +
           QStringLiteral(" WHERE ID=") + QString::number(ID) + QStringLiteral("',N'") + decl.join(u',') +
           QStringLiteral("',") + values.join(u',');
}

QString ProfileUpdateSql(const QList<TFieldUpdate> &Fields, qint64 ID)
{
    return FieldUpdateSql(QStringLiteral("ZkUsers"), Fields, ID);
}

// "A B C" gives Guo A, Seng B, Shi C and an empty QuXan; repeated blanks count as one. An empty
// Region leaves Guo as stored but empties the other three.
QList<TFieldUpdate> RegionPartFields(const QString &Region)
{
    const QStringList parts = Region.split(u' ', Qt::SkipEmptyParts);
    QList<TFieldUpdate> out;
    if (!parts.isEmpty())
        out.append({QStringLiteral("Guo"), parts.first()});
    out.append({QStringLiteral("Seng"), parts.value(1)});
    out.append({QStringLiteral("Shi"), parts.value(2)});
    out.append({QStringLiteral("QuXan"), parts.value(3)});
    return out;
}

const QStringList &ProfileSaveOrder()
{
    static const QStringList order = {
        QStringLiteral("JinYinXM"), QStringLiteral("XinQuAH"), QStringLiteral("GeRenSM"),
        QStringLiteral("XB"),       QStringLiteral("XueXing"), QStringLiteral("XueLi"),
        QStringLiteral("QingGan"),  QStringLiteral("CSDate"),  QStringLiteral("NC"),
        QStringLiteral("XM"),       QStringLiteral("EnName"),  QStringLiteral("SuoSuXY"),
        QStringLiteral("ZhiYie"),   QStringLiteral("ZhiWu"),   QStringLiteral("XueXiao"),
        QStringLiteral("DHHM"),     QStringLiteral("PHID"),    QStringLiteral("GRNetAdress"),
        QStringLiteral("Email"),    QStringLiteral("Company"), QStringLiteral("Adress"),
        QStringLiteral("SuoZaiDi"), QStringLiteral("GuXiang"), QStringLiteral("YouBian")};
    return order;
}

// A marked column missing from ProfileSaveOrder is silently left out, so a new column must be
// added there too. An empty value is still saved, because being marked is what counts.
QList<TFieldUpdate> ProfileChanges(const QHash<QString, QString> &Marked)
{
    QList<TFieldUpdate> out;
    for (const QString &c : ProfileSaveOrder()) {
        const auto it = Marked.constFind(c);
        if (it == Marked.constEnd())
            continue;
        out.append({c, it.value()});
        if (c == QLatin1String("SuoZaiDi"))
            out += RegionPartFields(it.value());
    }
    return out;
}

// Error may be null and is left untouched on success.
bool RunFieldUpdate(const QString &Sql, QString *Error)
{
    TCrcDec dec;
    WebCallText(Sql, QString(), QStringLiteral("RunSql"), dec);
    if (dec.Flag == 0)
        return true;
    if (Error) {
        *Error = Gbk::decode(dec.Text).trimmed();
        if (Error->isEmpty())
            *Error = QStringLiteral("保存失败!");
    }
    return false;
}
