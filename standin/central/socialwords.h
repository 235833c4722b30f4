#pragma once
// The messenger's words for making groups and following people (MakeQun, AddFrend) and the
// extra columns of a people search (NN, DZ).
#include <QList>
#include <QPair>
#include <QString>

namespace httplib {
struct Response;
} // namespace httplib
namespace tsql {
struct ExecResult;
} // namespace tsql

class CentralServer;

namespace SocialWords {
using FieldList = QList<QPair<QString, QString>>;
// False when lx is none of this file's words.
bool handle(CentralServer &central, qint64 account, const FieldList &fields, httplib::Response &res, const QString &lx);
// The users whose number or nickname holds Keyword (bound as a value, never part of the text).
tsql::ExecResult findByKeyword(CentralServer &central, const QString &Keyword);
// Adds NN (age this year; empty without a birth date) and DZ (place parts joined by blanks) to
// a people result of ZkUsers columns CSDate, Guo, Seng, Shi, QuXan.
void addAgeAndPlace(tsql::ExecResult &r);
} // namespace SocialWords
