#pragma once
// One post of a feed, text only for now: the author's head and name, the post's age, its text
// and the quoted text of a repost. The feed loader fills a feed's container with these.
#include "feedstate.h"

#include <QFrame>

class QLabel;

class TDongTaiFrame : public QFrame, public TPostFrame
{
    Q_OBJECT
public:
    explicit TDongTaiFrame(QWidget *Owner = nullptr);
    QLabel *Image1; // the author's head
    QLabel *Label1; // the author's name
    QLabel *LabelAge;
    QLabel *LabelText;
    QLabel *LabelQuoted;
    quint8 PicNum = 0;
    qint64 ID = 0;

    void SetContent(const QString &Text, const QString &Quoted, quint8 PicNum, qint64 ID) override;
    void SetAge(qint64 Minutes) override;
    void SetAuthorName(const QString &Name) override;
    void SetAuthorHead(const QImage &Head) override;
};

// The first page (8 posts, the container made anew) or the next page (2 posts below the last
// loaded one) of a feed; nothing while the state has no user.
void LoadFeedPage(TDTDataStruc &State, bool FirstPage);
