#pragma once
// "我的群列表": the groups of one user with the user's role in each; a double click opens the
// group's space.
#include "myunit.h"

class QLabel;
class TTPPanel;
class TZkQQGroup;
class TZkQQUser;

class TQunListForm : public TMyForm
{
    Q_OBJECT
public:
    explicit TQunListForm(QWidget *parent = nullptr);

    // The header, filled by the opener.
    TTPPanel *TPPanel1;
    QLabel *LabelName;
    QLabel *LabelSign;
    TZkQQGroup *Rows = nullptr;

    void LoadGroups();
    void OpenGroupSpace(TZkQQUser *Row);

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_loaded = false;
};
