#pragma once
// One running instance per program and account. The first instance serves a channel named
// from the program and the account that answers its window handle; a later start for the
// same account finds it there, brings that window forward and ends.
#include <QString>
#include <QtGlobal>

// "FAB678BB-9123-8125-7664-" + program file name with its extension replaced by "Map-" + suffix.
QString RunMappingName(const QString &programPath, const QString &suffix);

// Opens (or creates, holding handle 0) this program's mapping for suffix.
void OpenRunMapping(const QString &suffix);
void CloseRunMapping();
// True when another instance holds suffix (it was brought forward; end this one). False when
// this instance is now the registered one. handedOver (when given) tells whether that other
// instance answered the call to the front.
bool RegisterRunningInstance(quint32 ownHandle, const QString &suffix, bool *handedOver = nullptr);
// Brings the instance of programPath (this program when empty) for suffix forward; True when
// one was found. Creates nothing.
bool ActivateRunningInstance(const QString &programPath, const QString &suffix);
