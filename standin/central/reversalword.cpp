/*
 * Gives a caller with a session the sealed grant for one reversal, on a supervisor's word. The
 * body is unsealed and read into four fields, the supervisor's password is checked, and his
 * binding to the named shop is confirmed before the grant is made for that one document. Each step
 * answers and returns on refusal, so later steps may rely on the earlier ones.
 */
#include "central/reversalword.h"

#include "centralserver.h"
#include "clock.h"
#include "httpcommon.h"
#include "qornode.h"
#include "reversalgrant.h"

#include <httplib.h>

using namespace StandinHttp;

namespace ReversalWord {

void handle(CentralServer &central, const httplib::Request &req, httplib::Response &res, qint64 caller)
{
    if (caller <= 0)
        return sendText(res, 200, QStringLiteral("已经过期"), true);
    QString text;
    if (!unseal(req, res, text))
        return;
    TQORNode n;
    n.SetText(text);
    QString who, proof, shop, doc;
    try {
        who = n.GetValue(QStringLiteral("ID"));
        proof = n.GetValue(QStringLiteral("MM"));
        shop = n.GetValue(QStringLiteral("QbID"));
        doc = n.GetValue(QStringLiteral("DJID")).trimmed();
    } catch (const NodeDecodeError &) {
        return sendText(res, 400, QStringLiteral("错误:请求格式错误"));
    }
    // the same check, under the same lockout, as the supervisor dialog's own
    std::optional<CentralServer::Account> a;
    switch (central.checkPassword(who.toLongLong(), proof, QStringLiteral("#%1").arg(caller), &a)) {
    case LoginRules::Locked:
        return sendText(res, 403, QStringLiteral("错误:") + CentralServer::lockedText());
    case LoginRules::BadPassword:
        return sendText(res, 403, QStringLiteral("错误:帐号或密码错误!"));
    case LoginRules::Accepted:
        break;
    }
    const int shopId = shop.toInt();
    // Only Accepted gets here, and a must be filled by then. A QbID that is no number becomes 0
    // and is refused.
    if (shopId <= 0 || a->shopId != shopId || a->boundStaffId <= 0 || !central.genuinelyBound(*a))
        return sendText(res, 403, QStringLiteral("错误:您不是本Quelbo的绑定成员，不能授权！"));
    const std::optional<CentralServer::ShopInfo> s = central.shop(shopId);
    const qint64 end = Clock::now().toSecsSinceEpoch() + ReversalGrant::kLifetimeSecs;
    // An unknown shop and a blank DJID both leave the grant empty, which is refused below.
    const QString grant =
        s && !doc.isEmpty() ? ReversalGrant::make(s->pubPassword, a->boundStaffId, doc, end) : QString();
    if (grant.isEmpty())
        return sendText(res, 403, QStringLiteral("错误:授权失败"));
    send(res, 200, sealedGbk(grant));
}

} // namespace ReversalWord
