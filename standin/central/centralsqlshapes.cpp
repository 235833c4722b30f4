#include "central/centralsqlshapes.h"

#include "tsqllexer.h"

#include <QStringList>

namespace CentralSqlShapes {

namespace {

// %n: a number (signed), %s: a string literal; everything else must match token for token.
const char *const kShapes[] = {
    // Staff bindings, SMS history, regions (record lists)
    "SELECT BDZTAndZYID,ID FROM ZkUsers WHERE LinkQbID=%n",
    "SELECT TOP 300 BGDT,LX,JE,CASE WHEN LX='短信' AND JE>0 THEN '短信充值' ELSE '发送短信' END AS BZ FROM Qb_CZXF "
    "WHERE QbID=%n ORDER BY DT DESC",
    "SELECT ID,NameJC FROM XZQuYu WHERE PID=%n ORDER BY Sort",
    // Single values
    "SELECT SUM(JE) JE FROM Qb_CZXF WHERE QbID=%n AND LX='短信'",
    "SELECT FKOK FROM ZkOrder WHERE OrderID=%s",
    "SELECT Ver FROM SoftVer WHERE QbBS=%s",
    "SELECT QbBBMannage FROM ZkQbServer WHERE QbID=%n",
    // Statements
    "UPDATE ZkQbServer SET QbBBMannage=%s WHERE QbID=%n",
    "UPDATE ZkQbServer SET QbDWMC=%s,QbDWFZR=%s,QbLXDH=%s,QbDWDZ=%s WHERE QbID=%n",
    "UPDATE ZkUsers SET LinkQbID=0 WHERE LinkQbID=(SELECT MUID FROM ZkQbServer WHERE QbID=%n) AND ID<>LinkQbID",
    "UPDATE ZkUsers SET MM=%s WHERE ID=%n",
    "IF NOT EXISTS(SELECT * FROM SoftVer WHERE QbBS=%s) INSERT SoftVer(QbBS,Ver) VALUES(%s,%s)",
    // The authoriser's check (record list)
    "SELECT LinkQbID,QbZYID FROM ZkUsers WHERE ID=%n AND MM=%s",
};

bool tokens(const QString &text, QList<tsql::Token> &out)
{
    QString error;
    out.clear();
    if (!tsql::tokenize(text, &out, &error))
        return false;
    while (!out.isEmpty() && out.last().kind == tsql::Token::End)
        out.removeLast();
    return true;
}

bool sameToken(const tsql::Token &a, const tsql::Token &b)
{
    if (a.kind != b.kind)
        return false;
    if (a.kind == tsql::Token::Ident)
        return a.text.compare(b.text, Qt::CaseInsensitive) == 0;
    return a.text == b.text;
}

bool matches(const QList<tsql::Token> &shape, const QList<tsql::Token> &sql)
{
    qsizetype j = 0;
    for (qsizetype i = 0; i < shape.size(); ++i) {
        const tsql::Token &t = shape.at(i);
        const bool placeholder = t.isOp("%") && i + 1 < shape.size() && shape.at(i + 1).kind == tsql::Token::Ident;
        if (placeholder) {
            const QString kind = shape.at(++i).text;
            if (kind == QLatin1String("n")) {
                if (j < sql.size() && sql.at(j).isOp("-"))
                    ++j;
                if (j >= sql.size() || sql.at(j).kind != tsql::Token::Number)
                    return false;
            } else if (j >= sql.size() || sql.at(j).kind != tsql::Token::String) {
                return false;
            }
            ++j;
            continue;
        }
        if (j >= sql.size() || !sameToken(t, sql.at(j)))
            return false;
        ++j;
    }
    return j == sql.size();
}

const QList<QList<tsql::Token>> &shapes()
{
    static const QList<QList<tsql::Token>> all = [] {
        QList<QList<tsql::Token>> list;
        for (const char *s : kShapes) {
            QList<tsql::Token> t;
            tokens(QString::fromUtf8(s), t);
            list << t;
        }
        return list;
    }();
    return all;
}

} // namespace

bool isClientShape(const QString &sql)
{
    QList<tsql::Token> t;
    if (!tokens(sql, t) || t.isEmpty())
        return false;
    for (const QList<tsql::Token> &shape : shapes())
        if (matches(shape, t))
            return true;
    return false;
}

bool touchesSecrets(const QString &sql)
{
    QList<tsql::Token> t;
    if (!tokens(sql, t))
        return true;
    bool star = false, table = false;
    for (const tsql::Token &k : std::as_const(t)) {
        if (k.kind == tsql::Token::Ident || k.kind == tsql::Token::QuotedIdent) {
            const QString name = k.text.section(u'.', -1);
            if (name.compare(QLatin1String("MM"), Qt::CaseInsensitive) == 0 ||
                name.compare(QLatin1String("PubPassword"), Qt::CaseInsensitive) == 0)
                return true;
            if (name.compare(QLatin1String("ZkUsers"), Qt::CaseInsensitive) == 0 ||
                name.compare(QLatin1String("ZkQbServer"), Qt::CaseInsensitive) == 0)
                table = true;
        }
        if (k.isOp("*"))
            star = true;
    }
    return star && table;
}

} // namespace CentralSqlShapes
