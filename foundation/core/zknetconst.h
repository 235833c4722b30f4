#pragma once
// The 37-byte message header of the relay and session sockets, its check word, and the
// receive state that cuts a byte stream back into messages.
#include "idhashcrc.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

struct TNetHead {
    std::uint16_t Check = 0;
    std::uint32_t BodyCrc = 0;
    std::uint16_t BodyLen = 0;
    std::uint8_t Cmd = 0;
    std::int32_t TargetID = 0;
    std::int32_t UserID = 0;
    std::int32_t Param1 = 0;
    std::int32_t Param2 = 0;
    std::int32_t Param3 = 0;
    std::int32_t SeqNo = 0;
    std::int32_t PicCrc = 0;

    static constexpr int Size = 37;
    QByteArray toBytes() const;
    void write(char *bytes) const;                // exactly Size bytes
    static TNetHead fromBytes(const char *bytes); // exactly Size bytes
};

std::uint16_t CalcHeadCheck(const TNetHead &header);
bool HeadCheckOK(const TNetHead &header);
// Header (with BodyCrc, BodyLen and Check filled) followed by the body.
QByteArray BuildNetMessage(TNetHead header, const QByteArray &body);

struct TRecnInfo {
    TNetHead Head;
    std::uint16_t Total = 0;
    std::uint16_t Count = 0;
    TByte Data;
    bool idle() const { return Count == Total; }
};

bool RecnBegin(TRecnInfo &recn, const TNetHead &header);
bool RecnAppend(TRecnInfo &recn, const TByte &chunk);
bool BufToStr(QByteArray &s, const TByte &buffer, std::uint16_t offset, std::uint16_t len);
bool DeleteBytes(TByte &bytes, std::uint16_t index, std::uint16_t count);

struct TNetMessage {
    TNetHead Head;
    QByteArray Body;
};

// Cuts a socket's byte stream into whole messages. Bytes after a complete message are kept for
// the next one; a header with a bad check word is skipped; a body longer than the cap drops the
// connection's state instead of allocating without bound.
class TNetReader
{
public:
    explicit TNetReader(int maxBody = 65535) : m_maxBody(maxBody) {}
    // Appends bytes and returns every message completed by them, in order.
    QList<TNetMessage> feed(const QByteArray &bytes);
    int badHeaders() const { return m_badHeaders; }
    int pending() const { return int(m_buffer.size()); }
    // Bytes held for the message not yet complete: its header's part, or its whole body once the
    // header is in (the body is reserved in full then).
    int held() const { return int(m_buffer.size()) + (m_inBody ? int(m_recn.Data.size()) : 0); }
    void reset();

private:
    QByteArray m_buffer;
    TRecnInfo m_recn;
    bool m_inBody = false;
    int m_maxBody;
    int m_badHeaders = 0;
};

// Login globals shared by the business client's modules.
extern QString LoginAccount;
extern qint64 LoginAccountNo;
extern QString LoginPassword;
QString ExeDir();
extern const QString ClientProductKey;

// "host:port" of an endpoint setting (QUELBO_WEB and the like); false when it is not one.
bool SplitHostPort(const QString &value, QString &host, int &port);
// Processes events until flag is true or timeoutMs pass (by the clock seam).
void WaitForFlag(const bool &flag, int timeoutMs);

// Commands of the relay session, as the business client and the relay speak them.
namespace Relay {
enum Cmd : std::uint8_t {
    cmdLogin = 1,
    cmdKicked = 2,
    cmdLoginOK = 4,
    cmdLoginConflict = 5,
    cmdLoginBadPassword = 6,
    cmdLoginLocked = 7,
    cmdHeartbeat = 38,
    cmdServerReady = 39,
    cmdServerInfo = 40,
    cmdBindAccount = 41,
    cmdUnbound = 42,
};
} // namespace Relay
