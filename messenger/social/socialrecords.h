#pragma once
// The small writes of the social tables: one record each through InsertOneRec or
// UPOrInsertOneRec (likes through one fixed batch). None shows a message; failures reach the
// caller as False, -1 or a TRecordError carrying the service's reply.
#include <QString>
#include <stdexcept>

class TRecordError : public std::runtime_error
{
public:
    explicit TRecordError(const QString &Reply) : std::runtime_error(Reply.toStdString()), Text(Reply) {}
    QString Text;
};

bool AddExposeReport(int UID, const QString &Kind, const QString &Reason, qint64 RowID);
// Refusal (when given), below: the service's words when it refused the row (a blocked writer),
// empty for any other outcome.
// False without a request when Text is empty.
bool AddAlbumComment(const QString &Text, int UID, const QString &UserName, qint64 ThreadID, qint64 PhotoID,
                     QString *Refusal = nullptr);
// The new row id; -1 without a request when Text is empty, on an error or a reply that is no number.
qint64 AddFeedComment(const QString &Text, int UID, const QString &UserName, qint64 PostID, qint64 AnswerID,
                      const QString &AnswerName, QString *Refusal = nullptr);
// The batch's answer as a signed byte (positive: stored, -1: a repeated like); -1 when it failed.
// Failed (when given) tells a failed request from a repeated like.
qint8 AddFeedLike(int UID, qint64 PostID, bool *Failed = nullptr, QString *Refusal = nullptr);
qint64 AddFeedPost(const QString &Text, int UID, const QString &UserName, quint8 PicNum, qint64 OrigID);
// Hides a contact of a kind from the recent list (own account).
bool MarkContactDeleted(int ContactID, quint8 Kind);
// Hides a stored message for the own account; throws TRecordError with the reply on failure.
bool MarkMsgDeleted(qint64 MsgID);
// Records the own visit of a user's space; throws TRecordError with the reply on failure.
void RecordVisit(int VisitedID);
