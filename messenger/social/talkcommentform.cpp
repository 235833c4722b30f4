/*
 * A frameless comment popup that grows and shrinks with its text. Each text change counts the
 * laid-out lines, then sizes the frame, the edit inside it and the window, in that order, since
 * each size derives from the one before. The first-line indent is set once at creation, and the
 * text is emptied at each showing.
 */
#include "talkcommentform.h"

#include <QFrame>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

namespace {
constexpr int LineHeight = 16;
}

// Counts wrapped lines, not paragraphs. A block that has no layout yet counts as one line.
int EditLineCount(const QTextEdit *Edit)
{
    const QTextDocument *doc = Edit->document();
    if (doc->isEmpty())
        return 0;
    int n = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        n += b.layout() && b.layout()->lineCount() > 0 ? b.layout()->lineCount() : 1;
    return n;
}

// Adds up the lines of the blocks before the caret's, then the caret's line within its own block.
// With a first paragraph wrapped to 2 lines and the caret on the second line of the next, the
// result is 2 + 1 = 3.
int EditCaretLine(const QTextEdit *Edit)
{
    const QTextCursor c = Edit->textCursor();
    int n = 0;
    for (QTextBlock b = Edit->document()->begin(); b.isValid() && b != c.block(); b = b.next())
        n += b.layout() && b.layout()->lineCount() > 0 ? b.layout()->lineCount() : 1;
    const QTextLayout *l = c.block().layout();
    if (l && l->lineCount() > 0) {
        const QTextLine line = l->lineForTextPosition(c.positionInBlock());
        if (line.isValid())
            n += line.lineNumber();
    }
    return n;
}

TTalkCommentForm::TTalkCommentForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TalkCommentForm"));
    setWindowTitle(QStringLiteral("发表评论"));
    resize(248, 32);
    bsSkinPanel1 = new QFrame(this);
    bsSkinPanel1->setObjectName(QStringLiteral("bsSkinPanel1"));
    bsSkinPanel1->setFrameShape(QFrame::Box);
    bsSkinPanel1->setGeometry(8, 9, 200, 18);
    bsSkinRichEdit1 = new QTextEdit(bsSkinPanel1);
    bsSkinRichEdit1->setObjectName(QStringLiteral("bsSkinRichEdit1"));
    bsSkinRichEdit1->setFrameShape(QFrame::NoFrame);
    bsSkinRichEdit1->setAcceptRichText(false);
    bsSkinRichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bsSkinRichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bsSkinRichEdit1->setGeometry(bsSkinPanel1->contentsRect());
    bsSkinSpeedButton1 = new QPushButton(QStringLiteral("发表"), this);
    bsSkinSpeedButton1->setObjectName(QStringLiteral("bsSkinSpeedButton1"));
    bsSkinSpeedButton1->setGeometry(213, 9, 30, 18);
    connect(bsSkinRichEdit1, &QTextEdit::textChanged, this, &TTalkCommentForm::bsSkinRichEdit1Change);
    FormCreate();
}

void TTalkCommentForm::FormCreate()
{
    // The format change would otherwise emit textChanged and run the resizing while the form is
    // still being set up.
    const QSignalBlocker quiet(bsSkinRichEdit1);
    QTextCursor c(bsSkinRichEdit1->document());
    c.select(QTextCursor::Document);
    QTextBlockFormat f = c.blockFormat();
    f.setTextIndent(3);
    c.mergeBlockFormat(f);
}

void TTalkCommentForm::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    FormShow();
}

// The removal goes through textChanged, so a popup that had grown also returns to its one-line
// height.
void TTalkCommentForm::FormShow()
{
    // Removing the text keeps the first line's indent.
    QTextCursor c(bsSkinRichEdit1->document());
    c.select(QTextCursor::Document);
    c.removeSelectedText();
}

void TTalkCommentForm::bsSkinRichEdit1Change()
{
    const int count = EditLineCount(bsSkinRichEdit1);
    const int caret = EditCaretLine(bsSkinRichEdit1);
    // An empty edit counts 0 lines but still needs one, and the caret's line must fit too. Two
    // lines give a frame of 2 * 16 + 2 = 34 and a window of 9 + 34 + 6 = 49.
    const int lines = qMax(qMax(count, 1), caret + 1);
    bsSkinPanel1->resize(bsSkinPanel1->width(), lines * LineHeight + 2);
    bsSkinRichEdit1->setGeometry(bsSkinPanel1->contentsRect());
    // The edit may have scrolled to follow the caret before it grew; now that all lines fit, the
    // first one has to be back at the top.
    bsSkinRichEdit1->verticalScrollBar()->setValue(0);
    resize(width(), bsSkinPanel1->y() + bsSkinPanel1->height() + 6);
    setWindowTitle(QStringLiteral("%1-%2").arg(count).arg(caret));
}
