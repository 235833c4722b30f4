#pragma once
// The SMS page's text rules without widgets: half-width folding, the number scan, cleaning and
// joining of the numbers box, the length counter, the schedule seconds, the reminder records and
// the reminder cycle texts.
#include <QString>
#include <QStringList>

// U+3000 to a blank, U+FF01..U+FF5E to their ASCII forms, everything else kept.
QString ToHalfWidth(const QString &Text);
// Numbers counted in the box's lines: digit runs ended by "," ";" or the line's end; other
// characters are skipped without ending a run.
int CountBoxNumbers(const QStringList &Lines);
// The same over the whole box text, a line break ending a run (no copies: it runs per keystroke).
int CountBoxNumbers(const QString &Box);
// Walks the lines from the last: keeps each 11-digit run starting with "1" once (its lowest
// occurrence), joined by ","; lines left without a number are dropped.
QStringList CleanNumbers(const QStringList &Lines);
QString JoinNumbers(const QStringList &Lines);
int CountNumbers(const QString &Joined);

// Signature length (+2 for the frame) and the remaining length of a 70-character message.
struct TSmsLength {
    int Text = 0;
    int Signature = 0;
    qint16 Remaining = 0;
};
TSmsLength SmsLength(const QString &Signature, const QString &Text);
QString SmsLengthText(const TSmsLength &L);

// Seconds of the wall-clock time counted as UTC; 0 for an empty text. Ok false when the text is
// no date-time.
qint64 ScheduleSeconds(const QString &Text, bool *Ok);

// Reminder rows of ML_SMS: "flag,recipient,time".
struct TReminderRow {
    bool On = false;
    QString Recipient;
    QString Time;
};
QString ReminderValue(const TReminderRow &Row);
// Flag the first field, time the last, recipient whatever lies between (commas included).
TReminderRow ReadReminderValue(const QString &Value);
// The birthday row's key: the flag and the days ahead ("0" when the text is no number).
QString BirthdayKey(bool On, const QString &DaysText);

// Reminder cycle texts: "每日 20时", "每周 星期日 0时", "每月 月末 23时".
const QStringList &CycleItems();
const QStringList &HourItems();
QStringList DayItems(const QString &Cycle);
struct TCycleText {
    QString Cycle;
    QString Day; // empty for "每日"
    QString Hour;
};
// False for a text of another shape (the picker then keeps its combos).
bool ParseCycleText(const QString &Text, TCycleText &Out);
QString CycleText(const TCycleText &C);
