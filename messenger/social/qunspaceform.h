#pragma once
// "群空间": one group's space. Its header, first members, fields and a bottom bar to send a
// message to the group, join or quit it and report it; the group's owner edits the fields and
// the group avatar.
#include "myunit.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class TSpaceWallPanel;
class TTPPanel;

// A member image's hint: "%s(%d)%s" with "-群主" (IsMange 2), "-管理员" (1) or nothing.
QString MemberHint(const QString &Name, qint64 UID, int IsMange);
// The nine group categories of the category menu.
QStringList GroupCategories();

class TQunSpaceForm : public TMyForm
{
    Q_OBJECT
public:
    explicit TQunSpaceForm(QWidget *parent = nullptr);

    TTPPanel *TPPanel1;
    QLabel *LabelNCHM;
    QLabel *LabelFTilte;           // the group's signature; a click edits it in edit mode
    QLabel *bsSkinQunGM;           // "n/m人"
    TSpaceWallPanel *Panel2;       // the photo wall ("QUNZPQ")
    QPushButton *bsSkinStdLabeCYS; // member count, opens the member list
    QLabel *ImageCY[6];
    QPushButton *SpeedButtonHG;       // level badge
    QPushButton *bsSkinStdLabelQunZu; // the owner, opens the owner's space
    QLabel *ImageQZ;
    QPlainTextEdit *bsSkinRichEditQJS;
    QLineEdit *EditQunLB;
    QLineEdit *EditDD;
    QLineEdit *EditDWMC;
    QLineEdit *EditLXDH;
    QLineEdit *EditSSHY;
    QLineEdit *EditQunWC;
    QLabel *bsSkinStdLabel3;    // creation date
    QPushButton *bsSkinButton3; // "编辑" / "保存"
    QPushButton *bsSkinButton1; // "取消"
    QWidget *Panel17;           // bottom bar
    QPushButton *Label19;       // "发送信息"
    QPushButton *Label20;       // "加入群" / "退出群"
    QPushButton *Label21;       // "举报该群"
    QMenu *PopupMenu1;          // report reasons
    QMenu *PopupMenuQLB = nullptr;

    bool OwnGroup = false;
    bool IsOwner = false;
    bool EditMode = false;
    QString OwnerNC;
    qint64 OwnerID = 0; // the owner label's Tag

    void SetSpaceGroup(const QString &Name, qint64 GroupID);
    void SetOwnGroup(bool Own);
    void SetIsOwner(bool Owner);
    void SetFieldsEditable(bool E);
    void LoadSummary();
    bool SaveSpace();

    void bsSkinButton3Click();
    void bsSkinButton1Click();
    void Label20Click();
    void Label19Click();
    void ReportClick(const QString &Reason);
    void EditQunLBClick();
    void CategoryItemClick(const QString &Caption);
    void LabelFTilteClick();
    void OpenMembers();
    void OpenOwnerSpace();
    void EditQunWCClick();
    void TPPanel1Click();
    void GroupHeadCropped(QObject *Editor);
    void GroupHeadPicked(TTPPanel *Panel);
    // Closed, or closing once its waiting request returns: no longer the group's window.
    bool Closing() const { return m_closeAsked || m_closed; }
    // The change mark of one of the eight fields (the list order of the update).
    bool FieldChanged(int Index) const;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void loadMembers();
    void loadMembership();
    void markChanged(QObject *Field);
    QList<QObject *> fields() const;
    // A request waits: a close asked for meanwhile happens when the last one returns.
    struct Busy {
        explicit Busy(TQunSpaceForm *F);
        ~Busy();
        QPointer<TQunSpaceForm> Form;
    };
    int m_busy = 0;
    bool m_closeAsked = false;
    bool m_closed = false;
};

// Opens (or raises) the space of a group: one window per group (ALX XXLB_Qun). A new window gets
// the group's 60-pixel head, name, signature and, with Role "群主", the owner's look (no bottom
// bar). The opener behind OpenGroupSpaceProc.
TQunSpaceForm *OpenGroupSpace(qint64 GroupID, const QString &Name, const QString &Signature, const QString &Role);
