#pragma once
// The central service's word HCSQ: the grant of one reversal by a supervisor of a shop, given
// when the supervisor's account and password pass the check the business client already makes
// (reversalgrant.h).
namespace httplib {
struct Request;
struct Response;
} // namespace httplib
class CentralServer;

namespace ReversalWord {
// Fields ID (the supervisor's account), MM (its password digest), QbID and DJID, for a caller
// with a session; answers the sealed grant, or a refusal in words.
void handle(CentralServer &central, const httplib::Request &req, httplib::Response &res, qint64 caller);
} // namespace ReversalWord
