#pragma once
// The central service's administration words: the SMS top-up order (QbXiaoFei) with the stand-in
// payment pages that mark an order paid, the account sign-up (ZhuCeMiravoHM) and the published
// client version (GetSetCPBSVer).
#include <QString>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib
namespace tsql {
class Engine;
}
class CentralServer;

namespace CentralAdmin {
// Adds the order and movement columns these words use (at every open).
bool prepare(tsql::Engine &engine, QString *error);
bool handlesWord(const QString &lx);
void handleWord(CentralServer &server, const httplib::Request &req, httplib::Response &res, const QString &lx);
// The payment provider's pages ("form_6_2_frontconsume.aspx", "alipaysendrecv.aspx"): the
// order's page, and its confirmation when the request carries the provider's signature (Sign):
// the order is paid once, for its amount. Without a good signature nothing is credited.
bool handlesPage(const QString &page);
// The signature the payment stand-in puts on its confirmation of order DDHM for amount JE (the
// texts as sent), made with its secret.
QString paymentSignature(const QString &secret, const QString &order, const QString &amount);
void handlePage(CentralServer &server, const httplib::Request &req, httplib::Response &res, const QString &page);
} // namespace CentralAdmin
