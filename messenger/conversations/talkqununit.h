#pragma once
// The group conversation window: the chat of the one-to-one window without shakes, the member
// list with online states (5 s poll), the member menu, invitations, the user's sub-groups, files
// sent to the whole group, and the group's pages.
#include "talkbase.h"

class QListWidget;
class QMenu;
class QStackedWidget;
class TOnlinePoll;
class TQunAlbumPage;
class TQunFilesPage;
class TSeleQCYForm;
class TYQAddQunForm;
class TZkQQGroup;
class TZkQQUser;

class TTalkQunForm : public TTalkBaseForm
{
    Q_OBJECT
public:
    explicit TTalkQunForm(QWidget *parent = nullptr);
    ~TTalkQunForm() override;

    QList<QPushButton *> TopTabs; // 群聊, 文件, 相册, 添加
    QStackedWidget *PageControl1;
    QLabel *LabelGM;
    QLabel *PanelQHD;
    QScrollArea *ScrollBoxQCY;
    TZkQQGroup *MemberList = nullptr;
    void DropMembers() override;
    QMenu *PopupMenuHY;
    QAction *MenuSendMsg, *N7, *N9, *DelFrend, *N10, *N11;
    QPushButton *AlphaPanel5;
    QListWidget *ListBoxCYZ;
    QMenu *PopupMenuCYZ;
    QAction *ActionCYZFY, *ActionEditCYZ, *ActionDelCYZ, *ActionInfoCYZ;
    TOnlinePoll *Poll = nullptr;
    TQunFilesPage *QunFiles = nullptr; // the "文件" page
    TQunAlbumPage *QunAlbum = nullptr; // the "相册" page
    bool TopTabClicked = false;

    int OwnListRole = 0;
    int OwnRole = 0;
    bool SubGroupsLoaded = false;
    QPointer<TSeleQCYForm> SubGroupPicker;
    QPointer<TYQAddQunForm> InviteForm;

    void OnGroupFileOffer(const QString &Msg, qint64 MsgId) override;

    void LoadMembers(int SubGroupID);
    void RefreshOnline();
    void ApplyOnline(const QString &Reply);
    void OpenMemberChat(TZkQQUser *Row);
    void MemberCaptionChanged(const QString &Text);
    void PopupMenuHYPopup();
    // "查看空间": the member's personal space.
    void N7Click();
    void MenuSendMsgClick();
    void N9Click();
    void DelFrendClick();
    void LoadGroupInfo();
    void N8Click();
    void InviteChosen();
    void AlphaPanel5Click();
    void LoadSubGroups();
    void EditSubGroupMembers(qint64 SubGroupID);
    void SaveSubGroupMembers();
    void PopupMenuCYZPopup();
    void ActionCYZFYExecute();
    void ActionDelCYZExecute();
    void ShowTopPage(int Index);

protected:
    TMSGText TypedItem(const QString &Html) const override;
    QString LookParams() const override;
    THistoryRequests HistoryRequests() const override;
    int TransferModeOfSend() const override { return 4; }
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    qint64 currentSubGroup(qint64 *Creator = nullptr) const;
};

// Picker and editor windows a group window opened, by group id.
void RegisterGroupChild(qint64 GroupID, QWidget *Form);
void UnregisterGroupChildren(qint64 GroupID);
bool IsGroupChildRegistered(qint64 GroupID, QWidget *Form);
