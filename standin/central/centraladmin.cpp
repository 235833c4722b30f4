/*
 * Serves three administration requests and two payment pages over HTTP. handlesWord and
 * handlesPage tell whether a request belongs here; handleWord and handlePage carry it out. The
 * words check their parameters and a check code before they use the database, and refusals also go
 * out with status 200. Database work runs inside withEngine, whose lambdas leave their result in
 * captured variables for the reply sent afterwards. An order links the two halves: orderWord
 * stores it in ZkOrder with FKOK 0, and handlePage later sets FKOK to 1 and books the amount in
 * Qb_CZXF.
 */
#include "central/centraladmin.h"

#include "centralserver.h"
#include "clock.h"
#include "gbk.h"
#include "httpcomm.h"
#include "httpcommon.h"
#include "idhashcrc.h"
#include "schemautil.h"
#include "sharedsecrets.h"
#include "tsqlengine.h"
#include "txguard.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <cmath>
#include <httplib.h>

using namespace StandinHttp;

namespace {

// Table definitions that prepare() hands to SchemaUtil::ensure; the statements below rely on these
// column names.
const char *const kColumns[] = {
    "Qb_CZXF(ID INTEGER PRIMARY KEY AUTOINCREMENT, QbID INTEGER, UID INTEGER, LX TEXT, JE REAL DEFAULT 0,"
    " RQ TEXT, BZ TEXT, BGDT TEXT, DT TEXT)",
    "ZkOrder(ID INTEGER PRIMARY KEY AUTOINCREMENT, QbID INTEGER, UID INTEGER, DDBH TEXT, JE REAL DEFAULT 0,"
    " ZT INTEGER DEFAULT 0, RQ TEXT, OrderID TEXT, FKOK INTEGER DEFAULT 0)",
    // The sign-ups of the last hour, for their limits; older ones go with the next sign-up.
    "Standin_SignUps(ID INTEGER PRIMARY KEY AUTOINCREMENT, IP TEXT, SJHM TEXT, YZYX TEXT, DT TEXT)",
};

// Sign-ups an hour from one peer address, with one mobile number, with one e-mail address.
constexpr int SignUpsPerAddress = 5;
constexpr int SignUpsPerMobile = 3;
constexpr int SignUpsPerMail = 3;

// Without an AM/PM mark, Qt's "hh" counts 24 hours, so these fixed-width texts sort in time order.
QString nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Creates an unpaid order and answers its number and amount. The number contains the row's
// identity, so the row is inserted first and given its OrderID by an update in the same
// transaction.
void orderWord(CentralServer &server, const httplib::Request &req, httplib::Response &res)
{
    bool okShop = false, okUser = false, okAmount = false;
    const qint64 shop = param(req, "QbID").toLongLong(&okShop);
    const qint64 user = param(req, "UID").toLongLong(&okUser);
    const double amount = param(req, "DXJE").toDouble(&okAmount);
    if (!okShop || !okUser || !okAmount)
        return sendText(res, 200, QStringLiteral("订单参数错误"));
    // The digest is taken over the parsed number, not the text sent: a QbID of "007" is checked as
    // "7".
    if (MD5HexUtf8(QString::number(shop) + TopUpSaltText()).compare(param(req, "CrCMA"), Qt::CaseInsensitive) != 0)
        return sendText(res, 200, QStringLiteral("订单校验错误"));
    if (!(amount > 0) || amount > 100000)
        return sendText(res, 200, QStringLiteral("充值金额错误"));
    QString orderId;
    server.withEngine([&](tsql::Engine &e) {
        TxGuard tx(e);
        const tsql::ExecResult r =
            tx.exec(QStringLiteral("INSERT INTO ZkOrder(QbID,UID,JE,RQ,FKOK) VALUES(?1,?2,?3,?4,0)"),
                    {shop, user, amount, nowText()});
        if (!r.ok)
            return;
        // The identity is padded to at least 6 digits: row 42 ends in 000042, while row 1234567
        // keeps all 7.
        const QString id = QStringLiteral("QB%1%2")
                               .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))
                               .arg(r.lastIdentity, 6, 10, QLatin1Char('0'));
        tx.exec(QStringLiteral("UPDATE ZkOrder SET OrderID=?1, DDBH=?1 WHERE ID=?2"), {id, r.lastIdentity});
        // orderId is set only after a successful commit, so an order that was not stored is never
        // answered with a number.
        if (tx.commit())
            orderId = id;
    });
    if (orderId.isEmpty())
        return sendText(res, 200, QStringLiteral("订单生成失败"));
    send(res, 200, sealedUtf8(QStringLiteral("%1,%2").arg(orderId, QString::number(amount, 'f', 2))), true);
}

// Creates an account unless the address, mobile number or e-mail has reached its limit for the
// last hour. Counting, choosing the ID and both inserts share one transaction, and id stays 0
// unless it commits.
void signUpWord(CentralServer &server, const httplib::Request &req, httplib::Response &res)
{
    const QString nc = param(req, "NC"), mm = param(req, "MM");
    if (nc.isEmpty() || mm.size() < 6)
        return sendText(res, 200, QStringLiteral("注册信息不完整"), true);
    if (SignUpCheckCode(nc, mm).compare(param(req, "JMMM"), Qt::CaseInsensitive) != 0)
        return sendText(res, 200, QStringLiteral("注册校验错误"), true);
    static const QRegularExpression mobile(QStringLiteral("^1[1-9][0-9]{9}$"));
    if (!mobile.match(param(req, "SJHM")).hasMatch())
        return sendText(res, 200, QStringLiteral("手机号码错误"), true);
    const QString address = QString::fromStdString(req.remote_addr);
    // Limits are counted on the trimmed, lower-case address, so a change of case does not start a
    // new count; ZkUsers keeps the text as sent.
    const QString mail = param(req, "YZYX").trimmed().toLower();
    qint64 id = 0;
    bool tooMany = false;
    server.withEngine([&](tsql::Engine &e) {
        const QDateTime now = Clock::now();
        TxGuard tx(e);
        // Rows an hour old or older go before the count, so the query below needs no time
        // condition. The cutoff has the same format as the stored DT, which makes the text
        // comparison a time comparison.
        tx.exec(QStringLiteral("DELETE FROM Standin_SignUps WHERE DT<=?1"),
                {now.addSecs(-3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
        // In SQLite a comparison yields 1 or 0, so each SUM counts the matching rows. Over an
        // empty table SUM is NULL, which COALESCE turns into 0.
        const tsql::ExecResult n = tx.exec(QStringLiteral("SELECT COALESCE(SUM(IP=?1),0), COALESCE(SUM(SJHM=?2),0), "
                                                          "COALESCE(SUM(YZYX=?3),0) FROM Standin_SignUps"),
                                           {address, param(req, "SJHM"), mail});
        const QVariantList counts = n.sets.value(0).rows.value(0);
        if (counts.value(0).toInt() >= SignUpsPerAddress || counts.value(1).toInt() >= SignUpsPerMobile ||
            counts.value(2).toInt() >= SignUpsPerMail) {
            tooMany = n.ok;
            return;
        }
        const tsql::ExecResult m = tx.exec(QStringLiteral("SELECT MAX(ID) FROM ZkUsers"));
        // Account numbers start at 10010: an empty table gives max(10010, 0 + 1) = 10010, and a
        // highest ID of 10025 gives 10026.
        const qint64 next = std::max<qint64>(10010, m.sets.value(0).rows.value(0).value(0).toLongLong() + 1);
        tx.exec(QStringLiteral("INSERT INTO ZkUsers(ID,MM,NC,LinkQbID,BDZTAndZYID,SJHM,YZYX,XB,SR,SZD) "
                               "VALUES(?1,?2,?3,0,'',?4,?5,?6,?7,?8)"),
                {next, MD5Hex(Gbk::encode(mm)), nc, param(req, "SJHM"), param(req, "YZYX"), param(req, "XB"),
                 param(req, "SR").toLongLong(), param(req, "SZD")});
        // Written together with the account, so refused or failed sign-ups do not use up the
        // limit.
        tx.exec(QStringLiteral("INSERT INTO Standin_SignUps(IP,SJHM,YZYX,DT) VALUES(?1,?2,?3,?4)"),
                {address, param(req, "SJHM"), mail, now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
        if (tx.commit())
            id = next;
    });
    if (tooMany)
        return sendText(res, 200, QStringLiteral("注册过于频繁,请一小时后再试"), true);
    if (!id)
        return sendText(res, 200, QStringLiteral("注册失败"), true);
    send(res, 200, sealedUtf8(QString::number(id)), true);
}

// The published version of a client kind: read, or with CZLX=SET replaced by MyVer.
void versionWord(CentralServer &server, const httplib::Request &req, httplib::Response &res)
{
    const QString kind = param(req, "PubCPBS"), ver = param(req, "MyVer");
    // The digest covers MyVer for reads as well, so a reader must hash the same MyVer text it
    // sends, even an empty one.
    if (kind.isEmpty() ||
        MD5HexUtf8(kind + VersionSaltText() + ver).compare(param(req, "JMMM"), Qt::CaseInsensitive) != 0)
        return sendText(res, 200, QStringLiteral("版本校验错误"), true);
    const bool set = param(req, "CZLX").compare(QLatin1String("SET"), Qt::CaseInsensitive) == 0;
    if (set && ver.trimmed().isEmpty())
        return sendText(res, 200, QStringLiteral("版本号错误"), true);
    bool ok = false;
    QString published;
    server.withEngine([&](tsql::Engine &e) {
        if (set) {
            tsql::ExecResult r = e.execNative(QStringLiteral("UPDATE SoftVer SET Ver=?1 WHERE QbBS=?2"), {ver, kind});
            // No row was updated, so this kind has no version yet and gets its first row.
            if (r.ok && r.rowsAffected == 0)
                r = e.execNative(QStringLiteral("INSERT INTO SoftVer(QbBS,Ver) VALUES(?1,?2)"), {kind, ver});
            ok = r.ok;
            published = ver;
            return;
        }
        const tsql::ExecResult r = e.execNative(QStringLiteral("SELECT Ver FROM SoftVer WHERE QbBS=?1"), {kind});
        ok = r.ok;
        // A kind without a row reads as an empty text with ok still true; the caller gets an empty
        // version, not an error.
        published = r.sets.value(0).rows.value(0).value(0).toString();
    });
    if (!ok)
        return sendText(res, 200, QStringLiteral("版本读写失败"), true);
    send(res, 200, sealedUtf8(published), true);
}

} // namespace

namespace CentralAdmin {

bool prepare(tsql::Engine &engine, QString *error)
{
    return SchemaUtil::ensure(engine, kColumns, int(std::size(kColumns)), error);
}

bool handlesWord(const QString &lx)
{
    return lx.compare(QLatin1String("QbXiaoFei"), Qt::CaseInsensitive) == 0 ||
           lx.compare(QLatin1String("ZhuCeMiravoHM"), Qt::CaseInsensitive) == 0 ||
           lx.compare(QLatin1String("GetSetCPBSVer"), Qt::CaseInsensitive) == 0;
}

// Whatever is not one of the two words tested here is treated as a sign-up, so call this only
// after handlesWord accepted lx.
void handleWord(CentralServer &server, const httplib::Request &req, httplib::Response &res, const QString &lx)
{
    if (lx.compare(QLatin1String("QbXiaoFei"), Qt::CaseInsensitive) == 0)
        return orderWord(server, req, res);
    if (lx.compare(QLatin1String("GetSetCPBSVer"), Qt::CaseInsensitive) == 0)
        return versionWord(server, req, res);
    signUpWord(server, req, res);
}

// Unlike the words, page names are compared case-sensitively and must arrive in lower case.
bool handlesPage(const QString &page)
{
    return page == QLatin1String("form_6_2_frontconsume.aspx") || page == QLatin1String("alipaysendrecv.aspx");
}

// HMAC-SHA256 in lower-case hex over "order&amount". The amount is signed as text, so "12.5" and
// "12.50" give different signatures.
QString paymentSignature(const QString &secret, const QString &order, const QString &amount)
{
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash((order + u'&' + amount).toUtf8(), secret.toUtf8(), QCryptographicHash::Sha256)
            .toHex());
}

// Looks the order up and, if it is unpaid, the amount fits and the signature matches, marks it
// paid and books the top-up. Each outcome only changes text, which is sent as one page at the end.
void handlePage(CentralServer &server, const httplib::Request &req, httplib::Response &res, const QString &page)
{
    const QString orderId = param(req, "DDHM");
    const double sent = param(req, "JE").toDouble();
    // This page sends hundredths: 1250 means 12.50. The signature below still covers JE as sent,
    // before the division.
    const double amount = page == QLatin1String("form_6_2_frontconsume.aspx") ? sent / 100.0 : sent;
    const QByteArray expected = paymentSignature(server.options().paymentSecret, orderId, param(req, "JE")).toLatin1();
    const QByteArray sign = param(req, "Sign").toLower().toLatin1();
    // Compared in full whatever differs, so the time taken tells nothing of the signature.
    bool signedByProvider = sign.size() == expected.size();
    // Collects the differing bits of all bytes; it stays 0 only when both signatures are equal.
    unsigned char diff = 0;
    for (qsizetype i = 0; signedByProvider && i < sign.size(); ++i)
        diff |= static_cast<unsigned char>(sign[i] ^ expected[i]);
    signedByProvider = signedByProvider && diff == 0;
    QString text = QStringLiteral("订单不存在");
    server.withEngine([&](tsql::Engine &e) {
        const tsql::ExecResult r =
            e.execNative(QStringLiteral("SELECT QbID, UID, JE, FKOK FROM ZkOrder WHERE OrderID=?1"), {orderId});
        if (!r.ok || r.sets.isEmpty() || r.sets.first().rows.isEmpty())
            return;
        const QVariantList row = r.sets.first().rows.first();
        if (row.value(3).toInt() == 1) {
            text = QStringLiteral("订单已支付");
            return;
        }
        // JE is a floating-point value, so equality allows half a hundredth: for 12.50, 12.504
        // passes and 12.51 does not.
        if (std::abs(row.value(2).toDouble() - amount) > 0.005) {
            text = QStringLiteral("支付金额错误");
            return;
        }
        // The order's page: the payment itself is the provider's, confirmed by its signed request.
        if (!signedByProvider) {
            text = QStringLiteral("等待支付平台确认");
            return;
        }
        const QString now = nowText();
        TxGuard tx(e);
        // FKOK=0 in the condition makes the update itself decide who pays the order. A repeated
        // confirmation changes no row and leaves before the booking below, so the amount is
        // credited once.
        const tsql::ExecResult paid =
            tx.exec(QStringLiteral("UPDATE ZkOrder SET FKOK=1, ZT=1 WHERE OrderID=?1 AND FKOK=0"), {orderId});
        if (paid.ok && paid.rowsAffected != 1) {
            text = QStringLiteral("订单已支付");
            return;
        }
        // Books the amount stored with the order, not the one in the request, which may differ
        // within the tolerance.
        tx.exec(QStringLiteral("INSERT INTO Qb_CZXF(QbID,UID,LX,JE,RQ,BZ,BGDT,DT) "
                               "VALUES(?1,?2,'短信',?3,?4,'短信充值',?4,?4)"),
                {row.value(0), row.value(1), row.value(2), now});
        // Not stored: the order stays unpaid.
        text = tx.commit() ? QStringLiteral("支付成功") : QStringLiteral("支付失败");
    });
    res.status = 200;
    res.set_content(QStringLiteral("<html><body><h3>%1</h3></body></html>").arg(text.toHtmlEscaped()).toStdString(),
                    "text/html; charset=utf-8");
}

} // namespace CentralAdmin
