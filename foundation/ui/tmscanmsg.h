#pragma once
// Tells a barcode scanner's key bursts from typing by key timing alone. The host offers every
// qualifying key-down (HostKeyDown, or install the detector as the application's event filter);
// a burst ends as a scanned code (OnTaoMaOutPut), at once when the scanner's Enter closes it, or is
// replayed, in order, as typed keys.
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class SeamTimer;

// One scanned barcode: Sender is the form that owned the window that received the keys, or null.
using TTaoMaOutPut = std::function<void(QObject *Sender, const QString &TM)>;

struct TScanKeyRec {
    quint8 Shifted = 0; // Shift was the only modifier
    quint16 Key = 0;    // virtual-key code
    quint32 Time = 0;   // tick of the key
    bool InCode = true; // an Enter inside a burst is kept for replay but is not part of the code
    // What the user typed, so a replay gives back exactly that text.
    int QtKey = 0;
    Qt::KeyboardModifiers Modifiers;
    QString Text;
    // The control the key was typed into: a held key is given back there, not to whatever has
    // the focus by the time the burst ends.
    QPointer<QWidget> Target;
};

class TTMScanMsg : public QObject
{
    Q_OBJECT
public:
    explicit TTMScanMsg(QObject *owner = nullptr);
    ~TTMScanMsg() override;

    quint32 CheckJGTime = 80;
    TTaoMaOutPut OnTaoMaOutPut;
    // Whether the form that owns the typed-into control takes scanned codes; a burst no one takes
    // is typing and is given back to the control. Unset: every form takes them.
    std::function<bool(QObject *Form)> TakesCodes;
    bool InterceptKeys = true;

    // Takes one key-down. Never refuses: a key that does not fit the pending burst ends that burst
    // first (reported or replayed at once), so no key is lost and none overtakes an earlier one.
    bool AcceptScanKey(QWidget *Handle, quint16 Key, Qt::KeyboardModifiers Shift, const QKeyEvent *typed = nullptr);
    void FlushScanBuffer();
    // Ends the pending burst at once, whatever its timing: the host calls it before a mouse press
    // is delivered, so keys typed just before a click land where they were typed.
    void FlushBeforeClick();
    // Delivers one key to the control it was typed into (or to the focused control inside it, such
    // as a grid's cell editor) as a key press and release; the host lets it through.
    void ReplayKey(const TScanKeyRec &rec);

    // The host's step for one key press: true when the key was taken and must not be delivered.
    bool HostKeyDown(QObject *receiver, QKeyEvent *ev);
    int bufferedCount() const;
    bool hasHeldKeys() const;
    SeamTimer *keyTimer() const { return KeyTimer; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Ends the burst now: a scan when it is long and came at scanner speed, typing otherwise.
    // queueNext queues the key that ended it once the burst is out of the buffer and before it is
    // handled.
    void endBurst(const std::function<void()> &queueNext = {});
    bool isScannerBurst() const;
    void appendKey(QWidget *Handle, quint16 Key, Qt::KeyboardModifiers Shift, const QKeyEvent *typed, quint32 now,
                   bool inCode);
    int codeKeyCount() const;
    int codeKeyCount(size_t Keys) const;
    // The keys of the pending burst's code: up to the Enter that closes it, or all.
    size_t burstLength() const;
    // Keys are being given back, or the program waits on the server: keys typed now wait.
    bool Busy() const;

    SeamTimer *KeyTimer = nullptr;
    mutable std::recursive_mutex BufferLock;
    std::vector<std::unique_ptr<TScanKeyRec>> KeyBuffer;
    quint32 LastKeyTime = 0;
    quint32 FirstKeyTime = 0;
    QPointer<QWidget> FocusHandle;
    int ReplayDepth = 0; // keys being given back, whose handling may wait on the server
};

// Virtual-key code of a Qt key event (0 for keys the detector does not know).
quint16 VkFromKeyEvent(const QKeyEvent *ev);
// The keys the host offers: 13, 32, 41-45, 47-228, 230-255.
bool IsScanQualifyingKey(quint16 vk);
// Character a key contributes to a scanned code.
QChar ScanCharOfVk(quint16 vk);
// Delphi-style Trim: blanks and control characters off both ends.
QString TrimControl(const QString &s);

QWidget *ControlFromHandle(QWidget *Handle);
// Nearest business form (or window) up the parent chain, starting with the control itself.
QWidget *OwningForm(QWidget *Control);
bool FocusInsideControl(QWidget *Control);
