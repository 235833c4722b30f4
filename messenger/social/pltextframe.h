#pragma once
// The comment line and comment input box of the feed and the photo viewers, and the small box in
// which an album photo comment is typed.
#include "dttextframe.h"

#include <QFrame>
#include <functional>

class QPushButton;

struct TCommentEventRec {
    qint64 ID = 0;
    QString UserName;
    QString TargetName;
    quint8 Kind = 0; // 0 post, 1 reply, 3 delete, 4 cancel reply
    int Top = 0;
};

// The owner's answer: 0 done (an input box or a deleted line goes), 1 done (the box stays,
// cleared), 2 failed (the text or the line stays).
using TCommentEvent = std::function<quint8(TCommentEventRec &Rec, const QString &Text)>;

class TPLTextFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TPLTextFrame(QWidget *parent = nullptr);
    TRxRichEdit *RxRichEdit1;
    QPushButton *bsSkinButton1; // the mark
    QPushButton *bsSkinButton2; // "选择表情"
    QPushButton *bsSkinButton3; // "发表"
    QWidget *Panel2;
    qint64 TargetID = 0;
    TCommentEvent OnCommentEvent;
    bool EditMode = false;
    bool CanDelete = false;
    bool CloseWhenEmpty = false;
    QString UserName;
    QString TargetName;
    int MaxLength = 0; // characters; 0 none

    void SetTarget(qint64 ID);
    void SetEditMode(bool V);
    void LoadText(const QString &Text);
    void AutoHeight();
    void InsertEmoticon(int N);
    void bsSkinButton1Click();
    void bsSkinButton2Click();
    void bsSkinButton3Click();
    void N1Click();

protected:
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void setColour(const QColor &c);
    int m_lines = -1, m_objects = -1;
};

void SetCommentPlaceholder(TPLTextFrame *Frame, const QString &Text);

// The small box in which a comment on an album photo is typed and stored.
class TCommentPhotoFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TCommentPhotoFrame(QWidget *parent = nullptr);
    QTextEdit *bsSkinRichEdit1;
    QPushButton *bsSkinSpeedButton1; // "发表"
    qint64 PhotoID = 0;
    void OpenFor(qint64 ID);
    void CloseBox();
    // Stores the comment; the box closes only when the service took it.
    bool bsSkinSpeedButton1Click();

protected:
    void paintEvent(QPaintEvent *e) override;
};
