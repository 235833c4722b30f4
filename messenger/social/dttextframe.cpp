/*
 * Shows read-only text in a frame that is as tall as its text, and a single picture in a window
 * where it can be turned and saved. Loading, collapsing, resizing or editing the text all end in
 * AutoHeight, which counts wrapped lines and sets the height of editor and frame together. m_lines
 * and m_objects hold the last counts, and setting m_lines to -1 forces the height to be applied
 * again. The picture window keeps Bitmap untouched and draws a turned copy, starting from no
 * rotation each time it is shown.
 */
#include "dttextframe.h"

#include "feedlogic.h"
#include "photoroutines.h"
#include "urichedit.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QWindow>

TRxRichEdit::TRxRichEdit(QWidget *parent) : QTextEdit(parent)
{
    // Pasted or dropped content comes in as plain text, without its formatting.
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setFont(QFont(QStringLiteral("SimSun"), 9));
}

// Cuts a text to N paragraphs, dropping blank ones on the way. A text of N paragraphs or fewer is
// left alone, blank ones included. True means the text was over the limit, even if removing blanks
// was enough: six paragraphs with one blank and N = 5 keep all five others and still return true.
bool TruncateRichLines(QTextEdit *Edit, int N)
{
    QTextDocument *doc = Edit->document();
    if (doc->blockCount() <= N)
        return false;
    int kept = 0;
    QTextBlock b = doc->begin();
    while (b.isValid() && kept <= N) {
        const QTextBlock next = b.next();
        // A blank last paragraph stays, because there is no next block to extend the selection to.
        if (b.text().trimmed().isEmpty() && next.isValid()) {
            QTextCursor c(b);
            c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
            c.removeSelectedText();
            // The removal moves the following block up into this place. kept is its number, as
            // everything before it has been kept, while next was taken before the edit.
            b = doc->findBlockByNumber(kept);
            continue;
        }
        ++kept;
        b = next;
    }
    if (doc->blockCount() > N) {
        QTextCursor c(doc->findBlockByNumber(N - 1));
        // The selection starts at the end of the last kept paragraph, so its break goes too and no
        // empty line is left behind.
        c.movePosition(QTextCursor::EndOfBlock);
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
    return true;
}

TDTTextFrame::TDTTextFrame(QWidget *parent) : QFrame(parent)
{
    setAutoFillBackground(true);
    RxRichEdit1 = new TRxRichEdit(this);
    RxRichEdit1->setReadOnly(true);
    RxRichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RxRichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Mouse events over the text go to the viewport, not to this frame, so the double click has to
    // be caught there.
    RxRichEdit1->viewport()->installEventFilter(this);
    resize(317, 30);
    connect(RxRichEdit1, &QTextEdit::textChanged, this, [this] {
        AutoHeight();
        RxRichEdit1->resize(width() - LeftMargin - RightMargin, RxRichEdit1->height());
    });
}

void TDTTextFrame::LoadText(const QString &Text)
{
    // Others' texts: plain text and the program's emoticons, never markup.
    TextToRichEdit(RxRichEdit1, Text);
    // Forces the height to be set even when the new text has as many lines as the old.
    m_lines = -1;
    AutoHeight();
}

void TDTTextFrame::SetLeftMargin(int V)
{
    LeftMargin = V;
    RxRichEdit1->move(V, 0);
    RxRichEdit1->resize(std::max(20, width() - V - RightMargin), RxRichEdit1->height());
}

void TDTTextFrame::SetRightMargin(int V)
{
    RightMargin = V;
    RxRichEdit1->resize(std::max(20, width() - RxRichEdit1->x() - V), RxRichEdit1->height());
}

void TDTTextFrame::SetTextInset(int V)
{
    TextInset = V;
    // Zero leaves the document's own margin as it is, and AutoHeight then adds nothing for it.
    if (V > 0)
        RxRichEdit1->document()->setDocumentMargin(V);
}

bool TDTTextFrame::Collapse(int N)
{
    const bool cut = TruncateRichLines(RxRichEdit1, N);
    // Puts the cursor back at the top so that the view does not stay scrolled to where the text
    // was cut.
    QTextCursor c = RxRichEdit1->textCursor();
    c.movePosition(QTextCursor::Start);
    RxRichEdit1->setTextCursor(c);
    m_lines = -1;
    AutoHeight();
    return cut;
}

// Suffix goes in first and Text before it, both at the start: "Bob" with suffix ":" before "hi"
// gives "Bob:hi", with only the name coloured. Several calls must therefore be made in reverse
// reading order.
void TDTTextFrame::PrependColored(const QColor &Color, const QString &Text, const QString &Suffix)
{
    QTextCursor c(RxRichEdit1->document());
    c.movePosition(QTextCursor::Start);
    if (!Suffix.isEmpty())
        c.insertText(Suffix, QTextCharFormat());
    c.movePosition(QTextCursor::Start);
    QTextCharFormat f;
    f.setForeground(Color);
    c.insertText(Text, f);
}

QString TDTTextFrame::PlainText() const
{
    return RxRichEdit1->toPlainText();
}

void TDTTextFrame::AutoHeight()
{
    QTextDocument *doc = RxRichEdit1->document();
    doc->setTextWidth(std::max(20, RxRichEdit1->viewport()->width()));
    int lines = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    lines = std::max(lines, 1);
    const int objects = CountObjectLines(RxRichEdit1);
    // Most edits do not change the counts, and returning here spares the resizing of editor and
    // frame.
    if (lines == m_lines && objects == m_objects)
        return;
    m_lines = lines;
    m_objects = objects;
    // Two lines, one of them with an emoticon, and an inset of 1 give 32 + 6 + 2 + 2 = 42. The
    // painted posts use the same sum in docHeight, so the two must be changed together.
    const int h = lines * 16 + objects * 6 + 2 + 2 * std::max(0, TextInset);
    RxRichEdit1->resize(RxRichEdit1->width(), h);
    setFixedHeight(h);
}

void TDTTextFrame::resizeEvent(QResizeEvent *e)
{
    QFrame::resizeEvent(e);
    RxRichEdit1->resize(std::max(20, width() - RxRichEdit1->x() - RightMargin), RxRichEdit1->height());
    // A new width can wrap the text differently. The height set by AutoHeight may bring one more
    // resize, but setting the same height again sends none, so it ends there.
    m_lines = -1;
    AutoHeight();
}

bool TDTTextFrame::eventFilter(QObject *o, QEvent *e)
{
    if (o == RxRichEdit1->viewport() && e->type() == QEvent::MouseButtonDblClick && OnDoubleClick) {
        OnDoubleClick();
        // Consumed, so the editor does not also select the word under the pointer.
        return true;
    }
    return QFrame::eventFilter(o, e);
}

TMaxDTPicForm::TMaxDTPicForm(QWidget *parent) : TMyForm(parent)
{
    setObjectName(QStringLiteral("MaxDTPicForm"));
    SetMinTaskLX(1);
    resize(803, 600);
    Image1 = new QLabel(this);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image1, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        QMenu m(this);
        m.addAction(QStringLiteral("另存为"), this, &TMaxDTPicForm::N1Click);
        m.addAction(QStringLiteral("转入相册"));
        m.exec(Image1->mapToGlobal(p));
    });
    // Without tracking, moves arrive only while a button is held, and the panel would not appear
    // on hovering.
    Image1->setMouseTracking(true);
    Image1->installEventFilter(this);
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setAutoFillBackground(true);
    Panel2->hide();
    bsSkinSpeedButton12 = new QPushButton(QStringLiteral(" 旋转"), Panel2);
    connect(bsSkinSpeedButton12, &QPushButton::clicked, this, &TMaxDTPicForm::bsSkinSpeedButton12Click);
}

void TMaxDTPicForm::Image1MouseMove(const QPoint &P)
{
    // P is in window coordinates. With a height of 600 and a panel of 23, the panel shows below y
    // = 577 and hides again above it.
    Panel2->setVisible(P.y() > height() - Panel2->height());
    if (Panel2->isVisible())
        Panel2->raise();
}

bool TMaxDTPicForm::eventFilter(QObject *o, QEvent *e)
{
    if (o == Image1 && (e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonPress)) {
        auto *me = static_cast<QMouseEvent *>(e);
        if (e->type() == QEvent::MouseMove)
            Image1MouseMove(Image1->mapTo(this, me->position().toPoint()));
        // Dragging the picture moves the window.
        else if (e->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton)
            ArmDrag(me->globalPosition().toPoint());
    }
    return TMyForm::eventFilter(o, e);
}

void TMaxDTPicForm::showEvent(QShowEvent *e)
{
    TMyForm::showEvent(e);
    ShowPicture();
    SetCaption(QStringLiteral("图片显示"));
}

void TMaxDTPicForm::resizeEvent(QResizeEvent *e)
{
    TMyForm::resizeEvent(e);
    Image1->setGeometry(0, 30, width(), height() - 30);
    Panel2->setGeometry(0, height() - 23, width(), 23);
    bsSkinSpeedButton12->setGeometry(width() / 2 - 30, 0, 60, 23);
}

void TMaxDTPicForm::draw(const QImage &Img)
{
    m_shown = Img;
    ShowFittedPicture(Image1, Img);
}

void TMaxDTPicForm::ShowPicture()
{
    Rotation = 0;
    draw(Bitmap);
}

void TMaxDTPicForm::bsSkinSpeedButton12Click()
{
    Rotation = (Rotation + 1) % 4;
    // Turned from the original by the total number of steps, not from the last result, so repeated
    // turns do not build on each other. After 3 the count returns to 0.
    draw(Feed::RotateBitmap(Bitmap, Rotation));
}

void TMaxDTPicForm::N1Click()
{
    SaveBitmapAsJpg(Bitmap, this);
}

// One window serves all callers and is created on first use. Should it be deleted, the QPointer
// becomes null and the next call makes a new one.
TMaxDTPicForm *MaxDTPicForm()
{
    static QPointer<TMaxDTPicForm> form;
    if (!form)
        form = new TMaxDTPicForm;
    return form;
}
