#pragma once
// Tells the clerk when something they asked for could not reach the server: one message for the
// requests of one click or key, after that work is over, unless the work told them itself (a
// save's own "数据未提交" message). Requests nobody asked for (polls with no key or click since
// the last message) stay quiet, and so do failures within QuietMs of the last message.
#include <QObject>

class TUnreachableNotice : public QObject
{
public:
    // Watches the gateway for the life of the object.
    explicit TUnreachableNotice(QObject *Owner);
    ~TUnreachableNotice() override;

    static const QString Text;
    static const QString Caption;
    // After a message, failures this soon are not told again.
    static constexpr int QuietMs = 2000;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void requestFailed();
    void tell();
    bool m_pending = false;
    bool m_asked = false; // a key or click since the last message
    qint64 m_toldAt = -1; // when the last message was closed
};
