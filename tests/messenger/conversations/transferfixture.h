/*
 * Holds both ends of a file transfer in one process and drives them by hand. Construction logs the
 * two sessions in one after the other and raises ready only when both succeed, so ready is checked
 * before anything else. setUp then gives a transfer its side's head CRC and receive folder,
 * makeFile supplies the payload, and tick moves the clock before running events.
 */
#pragma once
// Two messenger users (10001 sends, 10002 receives) logged in on the in-process stand-in, each
// with its session routing the address notices to the transfers, and helpers to run transfers.
#include "../core/messengerfixture.h"
#include "filetransfer.h"
#include "zksession.h"

#include <QFile>
#include <QRandomGenerator>

struct TransferEvents {
    QList<quint8> codes;
    bool finished = false;
    // The slots capture this, so the record must outlive the signals of t; with t as context the
    // connections end with it.
    void watch(FileTransfer &t)
    {
        QObject::connect(&t, &FileTransfer::TransferEvent, &t, [this](quint8 c) { codes << c; });
        QObject::connect(&t, &FileTransfer::Finished, &t, [this] { finished = true; });
    }
};

class TransferFixture : public MessengerFixture
{
public:
    TransferFixture()
    {
        if (!started)
            return;
        if (!logIn(a, QStringLiteral("10001")))
            return;
        // Each login can overwrite the process-wide MyHeadCrc, so it is copied before the second
        // login starts.
        crcA = ZkNetConst::MyHeadCrc;
        if (!logIn(b, QStringLiteral("10002")))
            return;
        crcB = ZkNetConst::MyHeadCrc;
        for (TZkSession *s : {&a, &b})
            QObject::connect(s, &TZkSession::FilePeerAddress, s,
                             [](qint32 uid, qint32 no, int port, int cmd, const QString &ip) {
                                 RouteFilePeerAddress(uid, no, port, quint8(cmd), ip);
                             });
        ready = true;
    }

    // A file of n pseudo-random bytes under the root.
    QString makeFile(const QString &name, qint64 n)
    {
        const QString path = root.file(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // Seeded by the size: two files of equal n hold the same bytes.
        QRandomGenerator gen{quint32(n)};
        QByteArray chunk(65536, '\0');
        for (qint64 done = 0; done < n;) {
            // For n = 100000 the passes write 65536, then 34464 bytes.
            const qint64 len = std::min<qint64>(chunk.size(), n - done);
            for (qint64 i = 0; i < len; ++i)
                chunk[i] = char(gen.generate() & 0xFF);
            f.write(chunk.constData(), len);
            done += len;
        }
        return path;
    }
    static QByteArray bytesOf(const QString &path)
    {
        QFile f(path);
        // A file that can't be opened reads the same as an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void setUp(FileTransfer &t, bool sender)
    {
        t.HeadCrc = sender ? crcA : crcB;
        t.RecvDir = root.file(sender ? QStringLiteral("10001/RecvFiles/") : QStringLiteral("10002/RecvFiles/"));
    }

    // One tick of the transfers' 500 ms timer, then the sockets have a moment.
    static void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            Clock::advance(500);
            settle(10);
        }
    }
    static void settle(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }

    // Destroyed before the base's members, so the servers outlive both sessions.
    TZkSession a, b;
    QString crcA, crcB;
    bool ready = false;
};
