#pragma once
// Rights registry and checks. Every business form registers one numbered right with up to eight
// sub-rights; a staff member's rights are one byte per right number, kept on the shop server.
// Blob as read (LX=4): byte 0 the level (0 none, 1 per right, 2 all), byte n the sub-rights of
// right n. As written (LX=6): exactly 256 bytes, byte n-1 for right n. Sub-right i of a right's
// list is bit 7-i. Numbers and sub-right positions are stored in blobs: never move them.
#include "idhashcrc.h"

#include <QString>
#include <QStringList>

class QObject;

struct TRightRegistry {
    QStringList FormNames;
    QStringList Captions;
    QStringList Numbers;
    QStringList Kinds; // stored, never read
    QStringList SubRights;
};

extern TRightRegistry RightRegistry;
extern int RightsHighestNumber;
extern QString RightsUsedMask; // 256 characters, character n "1" when number n is registered
extern QString RightsDuplicateName;
extern bool RightsRegistryOK;

// Session copies for the logged-in user, replaced at each login.
extern QString RightsKind; // "0", "1" or "2"
extern TByte UserRights;   // as read: level byte, then one byte per right number
constexpr bool AllRightsSwitch = true;

// Out of range (above 256 as unsigned 16-bit, negatives included) or zero is reported and skipped;
// a number registered twice is remembered in RightsDuplicateName / RightsRegistryOK.
void RegisterRight(const QString &formName, const QString &caption, int number, const QString &subRights, int kind = 0);
// The lowest number not registered (257 when all are), and the main window's message for a
// duplicate registration.
int LowestFreeRightNumber();
QString RightsDuplicateMessage();
// Empties the registry (tests and a fresh start).
void ClearRightRegistry();

// The logged-in user's sub-right of the right registered under the control's object name.
bool HasRight(const QObject *control, const QString &subRight);
bool HasRightByName(const QString &formName, const QString &subRight);
// The same test for another staff member, whose blob is read from the shop server: 0 or 1.
int UserHasRight(const QObject *form, const QString &subRight, int staffId);
int UserHasRightByName(const QString &formName, const QString &subRight, int staffId);
// The test over a blob as read (level byte first); allSwitch lets level 2 grant without the bytes.
bool RightsBlobGrants(const TByte &blob, const QString &formName, const QString &subRight, bool allSwitch);

// Bit routines of the rights editor.
QString ByteToBits(int value, int width);
QString ByteBitsText(const TByte &bytes, int index);
int BitsToInt(const QString &text);
// The bit of a registered form's sub-right (0 when unknown or beyond the eighth).
quint8 SubRightMask(const QString &formName, const QString &subRight);

// The refusal text shown at a control: "您未获得" + what + "权限" (e.g. "您未获得保存权限").
QString NoRightTip(const QString &what);

// The rights of the shipped forms, in number order; a form registers its own entry at creation.
struct TStandardRight {
    int Number;
    const char *FormName;
    const char *Caption; // UTF-8
    const char *SubRights;
};
extern const TStandardRight StandardRights[];
extern const int StandardRightCount;
// Registers the shipped entry of a form; False when the form has none.
bool RegisterStandardRight(const QString &formName);
