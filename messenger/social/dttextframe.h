#pragma once
// The feed's read-only text line (post text, repost words, comment lines) and the large picture
// viewer of the feed and the spaces.
#include "myunit.h"

#include <QFrame>
#include <QImage>
#include <QTextEdit>

class QLabel;
class QPushButton;

// The rich edit of the comment boxes: a grey placeholder while empty.
class TRxRichEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit TRxRichEdit(QWidget *parent = nullptr);
    void SetPlaceholder(const QString &Text) { setPlaceholderText(Text); }
    QString Placeholder() const { return placeholderText(); }
};

// Cuts the edit's lines to N; false when it had N lines or fewer.
bool TruncateRichLines(QTextEdit *Edit, int N);

class TDTTextFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TDTTextFrame(QWidget *parent = nullptr);
    TRxRichEdit *RxRichEdit1;
    int LeftMargin = 0;
    int RightMargin = 0;
    int TextInset = 0;
    qint64 CommentID = 0;
    qint64 TargetID = 0;
    QString AuthorName;

    void LoadText(const QString &Text);
    void SetLeftMargin(int V);
    void SetRightMargin(int V);
    void SetTextInset(int V);
    bool Collapse(int N);
    // Puts Text (and Suffix after it) before what the line holds, Text in Color.
    void PrependColored(const QColor &Color, const QString &Text, const QString &Suffix = QString());
    void AutoHeight();
    // The line's plain text (emoticons as U+FFFC).
    QString PlainText() const;
    std::function<void()> OnDoubleClick;

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    int m_lines = -1, m_objects = -1;
};

class TMaxDTPicForm : public TMyForm
{
    Q_OBJECT
public:
    explicit TMaxDTPicForm(QWidget *parent = nullptr);
    QImage Bitmap;
    int Rotation = 0;
    QLabel *Image1;
    QWidget *Panel2; // the bottom bar, shown while the pointer is near the bottom
    QPushButton *bsSkinSpeedButton12;
    // Draws Bitmap unturned.
    void ShowPicture();
    void bsSkinSpeedButton12Click();
    // "另存为": the unturned picture through the save dialog.
    void N1Click();
    // The pointer over the picture at P (window coordinates): the bottom bar follows it.
    void Image1MouseMove(const QPoint &P);
    // What is drawn now (tests).
    QImage Shown() const { return m_shown; }

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void draw(const QImage &Img);
    QImage m_shown;
};

// The program's one viewer.
TMaxDTPicForm *MaxDTPicForm();
