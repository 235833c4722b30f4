#pragma once
// The two member pickers of a group window: TSeleQCYForm edits a sub-group's members,
// TYQAddQunForm searches users to invite. The group window fills them, binds "确定" and sends
// the result itself. Every row of a list is walked (no cut at 128 rows).
#include "myunit.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class SeamTimer;
class TZkQQGroup;
class TZkQQUser;

// Comma-separated uids of the picked rows: all, or only those added in the picker (HostState 1).
QString PickedIDs(const TZkQQGroup *Picked, bool All);
bool IsPickedIn(const TZkQQGroup *Picked, int UID);
// Copies a row into the picked group; true when a row was made.
bool AddMemberCopy(TZkQQGroup *Picked, const TZkQQUser *Row);

class TSeleQCYForm : public TMyForm
{
    Q_OBJECT
public:
    explicit TSeleQCYForm(QWidget *parent = nullptr);
    QScrollArea *BoxLeft, *BoxRight;
    TZkQQGroup *MembersGroup;
    TZkQQGroup *PickedGroup;
    QPushButton *ButtonAdd, *ButtonRemove, *ButtonAddAll, *ButtonRemoveAll;
    QPushButton *AlphaPanel3; // "确定"
    bool Modified = false;

    void LoadGroupMembers(const TZkQQGroup *Source);
    void AddSelected(bool All);
    void RemoveSelected(bool All);
    QString SelectedIDs(bool All) const { return PickedIDs(PickedGroup, All); }

protected:
    void showEvent(QShowEvent *e) override;
};

class TYQAddQunForm : public TMyForm
{
    Q_OBJECT
public:
    explicit TYQAddQunForm(QWidget *parent = nullptr);
    QLineEdit *EditFind;
    QLabel *LabelSearch, *LabelPicked;
    QScrollArea *BoxLeft, *BoxRight;
    TZkQQGroup *SearchGroup;
    TZkQQGroup *PickedGroup;
    QPushButton *ButtonAdd, *ButtonRemove;
    QPushButton *AlphaPanel3; // "确定"
    SeamTimer *SearchTimer;
    bool Modified = false;
    QString LastSearch;

    void SearchTick();
    void SearchUsers(const QString &Text);
    void AddSelected();
    void RemoveSelected();
    QString SelectedIDs(bool All) const { return PickedIDs(PickedGroup, All); }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void updateCaptions();
};
