#pragma once
// The friend picker of the group wizard: the friends box (copies of the friend groups), a search
// box ("邀请更多…") and the picked list ("已选择的成员"). Rows a click selects move over with
// "添加 >"; the own row is always picked.
#include "myunit.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class TZkQQGroup;
class TZkQQUser;

class TSeleJRHYForm : public TMyForm
{
    Q_OBJECT
public:
    // The kind of the picker's rows.
    static constexpr quint8 RowKind = 5;
    // The most rows a search shows.
    static constexpr int MaxFound = 128;
    explicit TSeleJRHYForm(QWidget *parent = nullptr);

    QPushButton *ButtonFriends; // "我的好友"
    QPushButton *ButtonMore;    // "邀请更多…"
    QStackedWidget *LeftPages;
    QScrollArea *FriendsBox, *SearchBox, *PickedBox;
    TZkQQGroup *SearchGroup;
    TZkQQGroup *PickedGroup;
    QLineEdit *EditSearch;
    QPushButton *ButtonAdd, *ButtonRemove;
    QLabel *LabelPicked;
    bool FriendsLoaded = false;

    void LoadFriends();
    void AddSelected();
    void RemoveSelected();
    // The comma-separated uids of the picked rows this picker added (HostState 1).
    QString PickedIDs() const;
    void ClearPicked();
    void SearchUsers(const QString &Text);
    void ShowFriends();
    void ShowSearch();
    // The group panels of the friends box, in order.
    QList<TZkQQGroup *> FriendPanels() const;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    TZkQQUser *copyRow(const TZkQQUser *From);
};
