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

namespace {

bool isName(const tsql::Token &t, const char *name)
{
    return (t.kind == tsql::Token::Ident || t.kind == tsql::Token::QuotedIdent) &&
           t.text.section(u'.', -1).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

bool isSecretTable(const tsql::Token &t)
{
    return isName(t, "ZkUsers") || isName(t, "ZkQbServer");
}

// A * of a select list ("SELECT *", "TOP 5 *", "DISTINCT *", ", *", "A.*"), not COUNT(*) or a product.
bool selectListStar(const QList<tsql::Token> &t, qsizetype i)
{
    if (!t.at(i).isOp("*") || i == 0)
        return false;
    const tsql::Token &before = t.at(i - 1);
    if (before.isWord("SELECT") || before.isWord("DISTINCT") || before.isOp(",") || before.isOp("."))
        return true;
    return before.kind == tsql::Token::Number && i >= 2 && t.at(i - 2).isWord("TOP");
}

// The FROM clause that belongs to the select list at i names a secret table at its own level.
bool starReadsSecretTable(const QList<tsql::Token> &t, qsizetype i)
{
    int depth = 0;
    qsizetype j = i + 1;
    for (; j < t.size(); ++j) {
        if (t.at(j).isOp("("))
            ++depth;
        else if (t.at(j).isOp(")") && --depth < 0)
            return false;
        else if (depth == 0 && t.at(j).isWord("FROM"))
            break;
    }
    depth = 0;
    for (++j; j < t.size(); ++j) {
        const tsql::Token &k = t.at(j);
        if (k.isOp("("))
            ++depth;
        else if (k.isOp(")") && --depth < 0)
            return false;
        else if (depth == 0 &&
                 (k.isWord("WHERE") || k.isWord("GROUP") || k.isWord("ORDER") || k.isWord("UNION") || k.isOp(";")))
            return false;
        else if (depth == 0 && isSecretTable(k))
            return true;
    }
    return false;
}

// Statements that name a password column and are still a caller's own business: a password
// proof, and (with the session of that account) setting one's own password.
const char *const kProofShapes[] = {
    "IF EXISTS(SELECT * FROM ZkUsers WHERE ID=%n AND MM=%s) UPDATE SoftVer SET Ver=%s WHERE QbBS=%s",
};

} // namespace

bool touchesSecrets(const QString &sql)
{
    QList<tsql::Token> t;
    if (!tokens(sql, t))
        return true;
    for (qsizetype i = 0; i < t.size(); ++i) {
        // The shop server's address and machine binding are the relay's and the server check's own.
        if (isName(t.at(i), "MM") || isName(t.at(i), "PubPassword") || isName(t.at(i), "PubIP") ||
            isName(t.at(i), "ServiceBSMac"))
            return true;
        if (selectListStar(t, i) && starReadsSecretTable(t, i))
            return true;
    }
    return false;
}

bool allowedForSession(const QString &sql, qint64 account)
{
    if (!touchesSecrets(sql) || isClientShape(sql))
        return true;
    QList<tsql::Token> t;
    if (!tokens(sql, t))
        return false;
    for (const char *shape : kProofShapes) {
        QList<tsql::Token> s;
        tokens(QString::fromUtf8(shape), s);
        if (matches(s, t))
            return true;
    }
    // UPDATE ZkUsers SET MM='...' WHERE ID=<the session's own account>
    QList<tsql::Token> own;
    tokens(QStringLiteral("UPDATE ZkUsers SET MM=%s WHERE ID=%1").arg(account), own);
    return account > 0 && matches(own, t);
}

} // namespace CentralSqlShapes
