#pragma once
// The feed loader that fills a list page by page, and the window with one user's posts.
#include "feedstate.h"
#include "myunit.h"

class QLabel;
class QPushButton;
class QScrollArea;
class SeamTimer;
class TDongTaiFrame;

// The first page (8 posts, the container made anew) or the next page (2 posts below the last
// loaded one); nothing while the list has no user or while it loads already. A post already in
// the list is skipped.
void LoadFeedPage(TDTDataStruc &List, bool FirstPage);
// A post frame for the row of id, filled as the loader fills it (repost resolved); nullptr when
// the row could not be read.
TDongTaiFrame *MakePostFrame(TDTDataStruc &List, qint64 ID);
// The scroll rule: down, within 90 px of the end, more to come.
bool WantsNextPage(int Position, int LastPosition, int Range, int ClientHeight, bool NoMore);

class TMyDongTaiForm : public TMyForm
{
    Q_OBJECT
public:
    explicit TMyDongTaiForm(QWidget *parent = nullptr);
    QScrollArea *ScrollBox1;
    QPushButton *Label2; // "刷新"
    QLabel *LabelNC_HM, *LabelFTilte, *Label1XBLL, *LabelSX, *LabelXZ, *LabelCity;
    SeamTimer *TimerReadDT;
    // The window's own list.
    TDTDataStruc List;
    void ScrollBox1CanResize();
    void TimerReadDTTimer();
    void Label2Click();
    void PostAdded(qint64 NewID);

protected:
    void showEvent(QShowEvent *e) override;
};
