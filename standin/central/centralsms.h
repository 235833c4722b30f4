#pragma once
// The central service's SendSMS word: checks the sender, charges the shop's SMS balance by the
// price table and files the message in Standin_SmsOut, the stand-in for the SMS gateway.
#include <QString>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib
namespace tsql {
class Engine;
}
class CentralServer;

namespace CentralSms {
bool prepare(tsql::Engine &engine, QString *error);
// Price of one message for a send of Count numbers.
double PricePerMessage(qint64 Count);
void handle(CentralServer &server, const httplib::Request &req, httplib::Response &res);
} // namespace CentralSms
