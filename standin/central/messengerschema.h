#pragma once
// The messenger's tables of the central service: users' profile columns, friends and their
// groups, chat groups with their folders, members and sub-groups, the black list, follows,
// messages and stored heads.
#include "tsqlengine.h"

namespace MessengerSchema {
bool create(tsql::Engine &engine, QString *error);
// The messenger's procedures (dbo.GuanZhuPeople), on every connection.
void attach(tsql::Engine &engine);
// Columns of a messenger table the web words may name; empty for an unknown table.
QStringList columns(tsql::Engine &engine, const QString &table);
} // namespace MessengerSchema
