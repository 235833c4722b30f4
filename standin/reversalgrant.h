#pragma once
// A supervisor's grant of one reversal: made by the central service once the supervisor's
// account and password passed, checked by the shop's own server. Both hold the shop's secret and
// nothing else in common, so the grant is a keyed digest over the supervisor's staff id, the
// document number and the time it ends, which the shop server recomputes. The supervisor's
// password never reaches the shop server.
#include <QString>
#include <optional>

namespace ReversalGrant {

// How long a grant is good for, in seconds.
inline constexpr qint64 kLifetimeSecs = 120;
// The name of the shop server's request parameter and of the central service's word.
inline constexpr char kWord[] = "HCSQ";

// "staff.end.nonce.digest": a grant of staffId reversing docNo, good until end (seconds since the
// epoch); each one made differs.
QString make(const QString &secret, int staffId, const QString &docNo, qint64 end);

struct Parts {
    int staff = 0;
    qint64 end = 0;
};
// The staff id and end of a well-formed grant, spelled as made; its digest is not checked.
std::optional<Parts> parse(const QString &grant);
// Whether grant is the one the secret makes for docNo (whatever its end).
bool matches(const QString &secret, const QString &grant, const QString &docNo);

} // namespace ReversalGrant
