#pragma once
// The messenger's local account database (Dat/UserInfo.mdb, SQLite): the accounts that logged in
// on this machine with nickname, remembered password (scrambled), hidden-login choice, last login
// time and heads, and per account the cached heads and names of friends and groups. Every value
// is bound, never formatted into the statement; UID is unique in every table.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <optional>

// A message row of the server as its receiver names it: its ID and the token it was stored with.
struct TTakenMsg {
    qint64 ID = 0;
    QString Token;
};

// A fetched row kept on this machine from its fetch until the user opened or dismissed it, so that
// a program that dies meanwhile shows it again at its next start. Key names it locally.
struct TKeptMsg {
    qint64 Key = 0;
    qint64 ID = 0;
    QString Token;
    int XXLB = 0, CKLB = 0, FYID = 0, CKID = 0, ZQID = 0;
    QString FYXM, FYSJ, MSG;
    QDateTime FYDT;
    int Gone = 0; // older chat texts of its conversation no longer kept (still in its history)
};

struct TLoginUserRow {
    qint64 UID = 0;
    QString MC;
    QString MM; // scrambled
    int HideLog = 1;
    int CRC = 0;
    QDateTime LogDT;
    QByteArray PIC, P80, P60, P40, P20;
};

class QSqlDatabase;

class TLocalDb
{
public:
    // Kinds of GetHead and SaveHeadToDb: friends, groups, own accounts.
    enum Kind { KindFriend = 0, KindGroup = 1, KindAccount = 3 };

    TLocalDb();
    ~TLocalDb();
    TLocalDb(const TLocalDb &) = delete;
    TLocalDb &operator=(const TLocalDb &) = delete;

    enum OpenResult { Opened, CannotCreateFile, CannotCreateTable };
    // Opens (or creates, owner-only) the file; on a failure the database runs in memory.
    OpenResult Open(const QString &path);
    bool InMemory() const { return m_inMemory; }
    QString ConnectionName() const { return m_name; }

    static QString ScramblePassword(const QString &text);
    static QString UnscramblePassword(const QString &text);

    int UserCount() const;
    std::optional<TLoginUserRow> User(qint64 uid) const; // exactly one row, else none
    qint64 LatestUid() const;                            // 0 when the table is empty
    QList<TLoginUserRow> Users() const;                  // most recent first
    void SaveLoginUser(qint64 uid, const QString &nick, const QString &password, bool remember);
    void DeleteUser(qint64 uid);
    void DeleteAllUsers();
    void SetHideLog(qint64 uid, int hideLog);
    // Frend<uid> and MyQun<uid>, when missing.
    bool CreateAccountTables(qint64 uid);
    void SetCurrentAccount(qint64 uid);

    // The last message row the account took from the server (ID 0: none yet; no token: kept by an
    // older build, named by its ID alone), named with each fetch.
    TTakenMsg LastTakenMsg(qint64 uid) const;
    // The tokens of the rows the account was shown (those taken within about a year), so that a
    // row handed out again, by this database or by an older copy of it, is shown once.
    QSet<QString> ShownMsgTokens(qint64 uid);
    // Rows shown, the rows kept until they are opened (their keys filled in) and the last row
    // taken, together or not at all.
    bool SaveTakenMsgs(qint64 uid, const TTakenMsg &last, const QStringList &shown, QList<TKeptMsg> *kept = nullptr);
    // At most this many chat texts stay kept per account, the newest, and the newest of every
    // conversation; an older one leaves and is counted on its conversation's oldest staying row.
    static constexpr int KeptBound = 500;
    static bool BoundKeptMsgs(QSqlDatabase &db, qint64 uid);
    // The account's kept rows in the order they were fetched.
    QList<TKeptMsg> KeptMsgs(qint64 uid) const;
    // The rows the user opened or dismissed.
    bool DropKeptMsgs(const QList<qint64> &keys);

    // An integer column of the account's row (kind 3) or of a friend's row (kind 0); Default when none.
    int LookupInt(Kind kind, const QString &field, qint64 uid, int Default) const;
    // Sets an integer column of exactly one row; false otherwise.
    bool UpdateInt(Kind kind, qint64 uid, const QString &field, qint64 value);
    // The remark name of a friend in the account's cache table (bound, never pasted).
    bool SetFriendName(qint64 account, qint64 uid, const QString &name);
    // Stores a PNG head: kinds 0 and 1 in 60, 40, 20 px, kind 3 also as received and 80 px.
    bool SaveHeadToDb(const QByteArray &png, qint64 uid, Kind kind);
    // The head of one row: true with the picture when the column holds one; the default head
    // of that size (false) when no single row matches; false, Bitmap untouched, when empty.
    bool GetHead(QImage &bitmap, int kind, int size, qint64 uid) const;
    // The stored bytes of many heads with one query per 500 ids: ids without a row are left
    // out, a row with an empty column maps to an empty array; nothing for a kind or size
    // GetHead refuses.
    QHash<qint64, QByteArray> HeadBytes(int kind, int size, const QList<qint64> &uids) const;
    static QImage DefaultHead(bool group, int size);
    static QImage ScaleHead(const QImage &source, int size);

private:
    QString table(Kind kind) const;
    static bool knownField(const QString &field);

    QString m_name;
    bool m_inMemory = false;
    qint64 m_account = 0;
};
