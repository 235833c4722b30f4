#pragma once
// Notices of the central service: the poll the main window runs (first after 10000 ms, then every
// 600000 ms), the list window beside the message button and the box of an important short text.
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QWidget>
#include <functional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QTextEdit;
class SeamTimer;

struct TQbMsgRec {
    QString LX; // at most 255 characters
    QString Link;
    int MSGDJ = 0;
};

class TQbMsgSigForm : public QWidget
{
    Q_OBJECT
public:
    explicit TQbMsgSigForm(const QString &Title, const QString &Text, QWidget *parent = nullptr);
    QLabel *LabelBT;
    QTextEdit *MsgMemo1;
    QString MessageText;
    // Shown at P as the notices' rule has it, moved clear of the controls of the open windows and
    // of the other notices, the keys staying where the clerk types.
    void ShowAt(const QPoint &P);
};

class TQbMsgForm : public QWidget
{
    Q_OBJECT
public:
    explicit TQbMsgForm(QWidget *parent = nullptr);
    ~TQbMsgForm() override;

    QPoint Anchor;
    // The screen rectangle of the button it was opened from (empty: none).
    QRect Origin;
    std::function<void(QObject *Sender)> OnListChanged;
    QListWidget *QorListBox1;
    SeamTimer *Timer1;
    // Every message box opened so far that is still open.
    QList<TQbMsgSigForm *> OpenBoxes() const;

    // 1 when listed, 0 when popped up at once or already listed or shown before.
    int AddMessage(const QString &LX, const QString &Link, int Level, const QString &Msg);
    // Shown at P as the notices' rule has it, moved clear of the other notices; it closes once the
    // pointer is neither inside it nor on its way there from Origin.
    void ShowAt(const QPoint &P);
    void ItemClick(int Row);
    void IgnoreClick();

protected:
    void enterEvent(QEnterEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    TQbMsgSigForm *openBox(const QString &Title, const QString &Text);
    void clearRecords();
    QSet<QString> m_seen; // every notice listed or shown so far
    bool m_entered = false;
};

// The main window's poll of "GetQbMsg". Blinking and anchoring are the main window's: it passes
// where the list goes and is told when the button should blink.
class TMessagePoll : public QObject
{
    Q_OBJECT
public:
    static constexpr int FirstDelayMs = 10000;
    static constexpr int IntervalMs = 600000;
    explicit TMessagePoll(QWidget *mainWindow);

    TQbMsgForm *List;
    SeamTimer *TimerReadMsg;
    // The screen point the list and boxes anchor to (main window right edge, button top).
    std::function<QPoint()> AnchorPoint;
    // The message button's screen rectangle: the pointer's way from it to the list.
    std::function<QRect()> ButtonRect;
    // Start (true) or stop (false) the message button's blinking.
    std::function<void(bool On)> SetBlinking;

    // Called at every show of the main window.
    void Start();
    void TimerReadMsgTimer();
    // The message button's mouse-enter.
    void MessageButtonEntered();
};
