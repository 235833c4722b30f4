#pragma once
// The messenger's tables of the central service: users' profile columns, friends and their
// groups, chat groups with their folders, members and sub-groups, the black list, follows,
// messages and stored heads.
#include "tsqlengine.h"

namespace MessengerSchema {
bool create(tsql::Engine &engine, QString *error);
// The messenger's procedures (dbo.GuanZhuPeople), on every connection.
void attach(tsql::Engine &engine);
// Whether owner has put other on the black list (ZkBlack: UseID blocks FrdID): 1 blocked, 0 not,
// -1 when the check itself failed (a caller refuses then, as if blocked).
int blocks(tsql::Engine &engine, qint64 owner, qint64 other);
// The same for several owners (ids below 1 and other itself are nobody): 1 when any blocks other.
int anyBlocks(tsql::Engine &engine, const QList<qint64> &owners, qint64 other);
// Whether the message rows carry their tokens (Token): not when an older database could not be
// brought up to date (a full disk at the start).
bool rowTokens(tsql::Engine &engine);
// Whether the message rows keep their senders' identities (SendID): not when an older database could
// not be brought up to date; its messages are stored as older clients' are.
bool sendIds(tsql::Engine &engine);
// What a sender hears when a person who blocked it is offered a file.
QString blockedFileText();
// Columns of a messenger table the web words may name; empty for an unknown table.
QStringList columns(tsql::Engine &engine, const QString &table);
} // namespace MessengerSchema
