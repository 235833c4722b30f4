#pragma once
// The sub-group conversation window: the one-to-one window's chat with the group window's way of
// sending, and the sub-group's members with their online states on the right.
#include "talkbase.h"

class QLabel;
class QScrollArea;
class TOnlinePoll;
class TZkQQGroup;
class TZkQQUser;

class TTalkZiQunForm : public TTalkBaseForm
{
    Q_OBJECT
public:
    explicit TTalkZiQunForm(QWidget *parent = nullptr);

    QLabel *PanelQHD;
    QScrollArea *ScrollBoxQCY;
    TZkQQGroup *MemberList = nullptr;
    void DropMembers() override;
    TOnlinePoll *Poll = nullptr;
    qint64 ParentGroupID() const { return GroupID; }

    void OnGroupFileOffer(const QString &Msg, qint64 MsgId) override;
    void LoadMembers();
    void ApplyOnline(const QString &Reply);
    void OpenMemberChat(TZkQQUser *Row);
    void OnTransferEvent(int Number, int Code, const QString &Name, qint64 Size, const QString &SavedPath) override;

protected:
    TMSGText TypedItem(const QString &Html) const override;
    qint64 PostZQID() const override { return GroupID; }
    QString LookParams() const override;
    THistoryRequests HistoryRequests() const override;
    int TransferModeOfSend() const override { return 4; }
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
};
