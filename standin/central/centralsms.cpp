/*
 * Serves one paid SMS request. The sealed body becomes a node of fields, the sender is proven by
 * password and by a salted digest, and the shop binding, numbers and text are checked before any
 * money is touched. One transaction then writes a negative Qb_CZXF row and the outgoing message.
 * The refusals made here are plain text with status 200, while success is the sealed unit price,
 * so the status alone doesn't tell them apart. The table from prepare must exist before handle can
 * file a message.
 */
#include "central/centralsms.h"

#include "centralserver.h"
#include "gbk.h"
#include "httpcommon.h"
#include "idhashcrc.h"
#include "qornode.h"
#include "schemautil.h"
#include "sharedsecrets.h"
#include "tsqlengine.h"
#include "txguard.h"

#include <QDateTime>
#include <cmath>
#include <httplib.h>

using namespace StandinHttp;

namespace CentralSms {

namespace {
const char *const kOutbox[] = {
    "Standin_SmsOut(ID INTEGER PRIMARY KEY AUTOINCREMENT, QbID INTEGER, UserID INTEGER, DHHM TEXT, SMS TEXT,"
    " FSQM TEXT, DSDT INTEGER DEFAULT 0, DT TEXT)",
};

// The charge is computed from count, so it must equal the comma-separated parts. Empty parts are
// kept, so a trailing comma adds one and fails; duplicates pass and are paid for twice.
bool validNumbers(const QString &dhhm, qint64 count)
{
    const QStringList numbers = dhhm.split(u',');
    if (numbers.size() != count)
        return false;
    for (const QString &n : numbers) {
        if (n.size() != 11 || !n.startsWith(u'1'))
            return false;
        for (QChar c : n)
            if (c < u'0' || c > u'9')
                return false;
    }
    return true;
}
} // namespace

bool prepare(tsql::Engine &engine, QString *error)
{
    return SchemaUtil::ensure(engine, kOutbox, int(std::size(kOutbox)), error);
}

// The whole send gets one rate, not a rate per band: 999 numbers cost 119.88, 1000 cost 100.00.
double PricePerMessage(qint64 Count)
{
    return Count < 1000 ? 0.12 : Count < 10000 ? 0.10 : 0.09;
}

void handle(CentralServer &server, const httplib::Request &req, httplib::Response &res)
{
    QString text;
    if (!unseal(req, res, text))
        return;
    TQORNode n;
    n.SetText(text);
    QString user, shop, count, dhhm, sms, fsqm, dsdt, logMm, mm;
    try {
        user = n.GetValue(QStringLiteral("UserID"));
        shop = n.GetValue(QStringLiteral("QbID"));
        count = n.GetValue(QStringLiteral("HMCount"));
        dhhm = n.GetValue(QStringLiteral("DHHM"));
        sms = n.GetValue(QStringLiteral("SMS"));
        fsqm = n.GetValue(QStringLiteral("FSQM"));
        dsdt = n.GetValue(QStringLiteral("DSDT"));
        logMm = n.GetValue(QStringLiteral("LogUserMM"));
        mm = n.GetValue(QStringLiteral("MM"));
    } catch (const NodeDecodeError &) {
        return sendText(res, 200, QStringLiteral("请求格式错误"));
    }
    // Text that isn't a number turns into 0, which the later <= 0 tests refuse for shop and count.
    const qint64 userId = user.toLongLong(), shopId = shop.toLongLong(), hm = count.toLongLong();
    // The sender's password counts as a login of the account.
    std::optional<CentralServer::Account> a;
    switch (server.checkPassword(userId, MD5Hex(Gbk::encode(logMm)), QString::fromStdString(req.remote_addr), &a)) {
    case LoginRules::Locked:
        return sendText(res, 200, CentralServer::lockedText());
    case LoginRules::BadPassword:
        return sendText(res, 200, QStringLiteral("帐号或密码错误"));
    case LoginRules::Accepted:
        break;
    }
    // The digest covers UserID as the text that was sent, not the parsed number.
    if (mm.compare(MD5HexUtf8(logMm + SmsSaltText() + user), Qt::CaseInsensitive) != 0)
        return sendText(res, 200, QStringLiteral("帐号或密码错误"));
    if (shopId <= 0 || a->shopId != shopId)
        return sendText(res, 200, QStringLiteral("帐号未绑定到该Quelbo"));
    if (hm <= 0 || !validNumbers(dhhm, hm))
        return sendText(res, 200, QStringLiteral("号码错误"));
    if (sms.isEmpty())
        return sendText(res, 200, QStringLiteral("短信内容为空"));
    const double price = PricePerMessage(hm);
    // Clears binary residue so that the ledger gets whole cents.
    const double charge = std::round(double(hm) * price * 100) / 100;
    QString refusal;
    server.withEngine([&](tsql::Engine &e) {
        TxGuard tx(e);
        const tsql::ExecResult b =
            tx.exec(QStringLiteral("SELECT IFNULL(SUM(JE),0) FROM Qb_CZXF WHERE QbID=?1 AND LX='短信'"), {shopId});
        const double balance = b.ok ? b.sets.value(0).rows.value(0).value(0).toDouble() : 0;
        // The tolerance lets a balance equal to the charge pass when summing doubles lands a hair
        // below it. A failed query is refused too.
        if (!b.ok || balance + 1e-9 < charge) {
            refusal = QStringLiteral("短信余额不足");
            return;
        }
        const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        const tsql::ExecResult c = tx.exec(
            QStringLiteral("INSERT INTO Qb_CZXF(QbID,UID,LX,JE,RQ,BZ,DT) VALUES(?1,?2,'短信',?3,?4,'短信发送',?4)"),
            {shopId, userId, -charge, now});
        const tsql::ExecResult o =
            tx.exec(QStringLiteral(
                        "INSERT INTO Standin_SmsOut(QbID,UserID,DHHM,SMS,FSQM,DSDT,DT) VALUES(?1,?2,?3,?4,?5,?6,?7)"),
                    {shopId, userId, dhhm, sms, fsqm, dsdt.toLongLong(), now});
        // Commit is reached only when both inserts worked, so a charge isn't committed without its
        // message.
        if (!c.ok || !o.ok || !tx.commit())
            refusal = QStringLiteral("发送失败");
    });
    if (!refusal.isEmpty())
        return sendText(res, 200, refusal);
    send(res, 200, sealedGbk(QString::number(price, 'f', 2)));
}

} // namespace CentralSms
