#pragma once
// "群成员列表": the members of one group with their roles; a double click opens the member's
// personal space. Also the row filling it shares with the list of a user's groups.
#include "myunit.h"

#include <QList>
#include <QStringList>

#include <functional>

class QLabel;
class TMyXML;
class TTPPanel;
class TZkQQGroup;
class TZkQQUser;

// Fills Rows from a reply (id, name, signature and role fields): kind-5 rows with their
// 20-pixel heads (HeadKind 0 users, 1 groups) and the role text (by IsMange 0, 1, 2) as hint.
void FillRoleRows(TZkQQGroup *Rows, const TMyXML &Doc, const QString &IdField, const QString &NameField, int HeadKind,
                  const QStringList &RoleTexts);
// Lays out a role list window: the head panel and its texts above the scrolled rows of kind
// XXLB; a double click on a row calls Open.
TZkQQGroup *BuildRoleListWindow(TMyForm *Form, TTPPanel *Panel, const QList<QLabel *> &Texts, int XXLB,
                                std::function<void(TZkQQUser *)> Open);

class TQunCYForm : public TMyForm
{
    Q_OBJECT
public:
    explicit TQunCYForm(QWidget *parent = nullptr);

    // The header, filled by the opener.
    TTPPanel *TPPanel1;
    QLabel *LabelName;
    QLabel *LabelSign;
    QLabel *LabelCount;
    TZkQQGroup *Rows = nullptr;

    void LoadMembers();
    void OpenMemberSpace(TZkQQUser *Row);

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_loaded = false;
};
