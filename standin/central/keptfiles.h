#pragma once
// The files the central service keeps for its rows (offline files, the disks' and groups' files,
// chat pictures): in one folder beside its database, the owner's only. A content is written under
// a temporary name, synced, given its kept name and the folder synced, all before its row is
// committed; a row that cannot be committed takes its file with it. A start removes the
// temporaries and every kept file without a row (a crash between the two steps).
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

class CentralServer;
namespace httplib {
struct Response;
} // namespace httplib
namespace StandinHttp {
struct UploadPartRequest;
} // namespace StandinHttp

class KeptFiles
{
public:
    enum class Failure { None, Full, Other };
    // The words a failed keep is refused with: a full disk says so.
    static QString refusal(Failure f);
    // A full disk when the database's error is one.
    static Failure failureOf(const QString &dbError);

    // Makes (or takes) the folder, the owner's only.
    bool open(const QString &folder, QString *error);
    QString folder() const { return m_folder; }
    QString path(const QString &name) const;

    // A new empty temporary in the folder, its name begun with prefix; empty with the failure.
    QString newTemp(const QString &prefix, Failure *failure);
    // Appends n bytes to a temporary; a temporary that could not take them all is removed.
    Failure append(const QString &temp, const char *data, qint64 n);
    // Syncs the temporary to the disk and gives it the kept name (replacing what an earlier run
    // left there), then syncs the folder. The temporary is removed when that fails.
    Failure place(const QString &temp, const QString &name);
    // The content of one kept name under another too, synced.
    Failure duplicate(const QString &from, const QString &name);
    void remove(const QString &nameOrPath);
    // Removes the temporaries and each kept file (a name of these prefixes) that kept() refuses.
    void sweep(const QStringList &prefixes, const std::function<bool(const QString &name)> &kept);
    // The files of the folder whose names start with prefix.
    QStringList names(const QString &prefix) const;

    // An upload in parts, chained by a token the first part's reply gives.
    struct Chain {
        qint64 account = 0;
        qint64 target = 0;
        QString path; // its temporary
        qint64 size = 0;
        QString mm; // the account's password digest when the upload began: a changed one ends it
        QDateTime lastPart;
    };
    struct Uploads {
        explicit Uploads(const QString &prefix) : tempPrefix(prefix) {}
        const QString tempPrefix; // of the chains' temporaries
        std::mutex lock;
        QHash<QString, Chain> chains;
    };
    enum class Part { Refused, More, Last };
    // Takes one part of a chain of u into its temporary: Refused (answered), More (the chain's
    // token answered), or Last with the whole chain in chain (its temporary to be placed or
    // removed by the caller). A part the disk cannot take ends its chain, temporary and all.
    Part takePart(Uploads &u, CentralServer &central, qint64 account, const StandinHttp::UploadPartRequest &part,
                  qint64 sizeLimit, httplib::Response &res, Chain &chain);
    // Drops the chain of token when it is the account's; false when u has no such chain.
    bool abandon(Uploads &u, qint64 account, const QString &token);
    // Ends the chains of u begun under a password account no longer has, and (any account) those
    // whose next part is overdue, with their temporaries.
    void endUploads(Uploads &u, CentralServer &central, qint64 account);

    Uploads offline{QStringLiteral("offline-chain-")}, shared{QStringLiteral("file-chain-")};
    std::mutex pictures; // a picture account's room is checked and taken in one step

private:
    QString m_folder;
};
