#pragma once
// What the clerk sees of the gateway's trouble with a request they asked for.
// - No server: one message for the requests of one click or key, after that work is over, unless
//   the work said its own word about it (a tip such as "查询失败，请稍后再试", a box such as the
//   save's "数据未提交"), and never over a message box already up. Requests nobody asked for
//   (polls with no key or click since the last word) stay quiet, and so do failures within QuietMs
//   of the last message (keys typed on after it).
// - A long wait: once a request has waited WaitShownMs the wait cursor shows and the button the
//   clerk pressed for it is disabled, both until the request ends.
#include <QObject>
#include <QPointer>

class QAbstractButton;
class QWidget;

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
    void waiting(bool On);
    bool m_pending = false;
    bool m_asked = false;       // a key or click since the last word
    quint64 m_wordsAtInput = 0; // words shown up to the last key or click
    // the first failure not yet judged: whether it was asked for, and the words up to its input
    bool m_failed = false;
    bool m_failAsked = false;
    quint64 m_failWordsAtInput = 0;
    qint64 m_toldAt = -1;                // when the last message was closed
    QPointer<QAbstractButton> m_pressed; // the button of the last click or key
    bool m_waiting = false;
    QPointer<QAbstractButton> m_disabled; // the button disabled while a request waits
    QPointer<QWidget> m_focus;            // where the focus was before that
};
