#pragma once
// The stay-on-top one-line comment popup "发表评论": an edit that grows with its lines and a
// "发表" button without an action. Made at program start and kept hidden.
#include <QWidget>

class QFrame;
class QPushButton;
class QTextEdit;

class TTalkCommentForm : public QWidget
{
    Q_OBJECT
public:
    explicit TTalkCommentForm(QWidget *parent = nullptr);

    QFrame *bsSkinPanel1 = nullptr;
    QTextEdit *bsSkinRichEdit1 = nullptr;
    QPushButton *bsSkinSpeedButton1 = nullptr;

    void FormCreate();
    void FormShow();
    void bsSkinRichEdit1Change();

protected:
    void showEvent(QShowEvent *Event) override;
};

// Lines of a text edit as laid out (0 when empty) and the line of its caret, 0-based.
int EditLineCount(const QTextEdit *Edit);
int EditCaretLine(const QTextEdit *Edit);
