/*
 * Shows one comment as a read-only line or, in edit mode, as an input box, and keeps its height
 * fitted to the text. The buttons and the menu fill a TCommentEventRec and hand it to
 * OnCommentEvent; for posting and deleting, the answer decides whether the frame goes, is cleared
 * or stays. Changes of text, width or mode lead to AutoHeight, whose new height comes back through
 * resizeEvent. TCommentPhotoFrame works without that callback and stores its text itself.
 */
#include "pltextframe.h"

#include "facialunit.h"
#include "feedlogic.h"
#include "framerelease.h"
#include "myunit.h"
#include "pubfunutil.h"
#include "socialrecords.h"
#include "urichedit.h"
#include "zkconst.h"
#include "zknetconst.h"

#include <QAbstractTextDocumentLayout>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>

TPLTextFrame::TPLTextFrame(QWidget *parent) : QFrame(parent)
{
    // Without this the Window colour set by setColour would not be painted behind the editor and
    // the button.
    setAutoFillBackground(true);
    RxRichEdit1 = new TRxRichEdit(this);
    RxRichEdit1->setObjectName(QStringLiteral("RxRichEdit1"));
    bsSkinButton1 = new QPushButton(this);
    bsSkinButton1->setObjectName(QStringLiteral("bsSkinButton1"));
    bsSkinButton1->setFixedSize(13, 13);
    // A drawn cross: the font's "×" is wider than the 13-px button.
    bsSkinButton1->setIcon(TitleButtonSign(3));
    bsSkinButton1->setIconSize(QSize(9, 9));
    bsSkinButton1->hide();
    Panel2 = new QWidget(this);
    bsSkinButton2 = new QPushButton(Panel2);
    bsSkinButton2->setObjectName(QStringLiteral("bsSkinButton2"));
    bsSkinButton2->setToolTip(QStringLiteral("选择表情"));
    bsSkinButton2->setText(QStringLiteral("☺"));
    bsSkinButton3 = new QPushButton(QStringLiteral("发表"), Panel2);
    bsSkinButton3->setObjectName(QStringLiteral("bsSkinButton3"));
    connect(bsSkinButton1, &QPushButton::clicked, this, &TPLTextFrame::bsSkinButton1Click);
    connect(bsSkinButton2, &QPushButton::clicked, this, &TPLTextFrame::bsSkinButton2Click);
    connect(bsSkinButton3, &QPushButton::clicked, this, &TPLTextFrame::bsSkinButton3Click);
    connect(RxRichEdit1, &QTextEdit::textChanged, this, [this] {
        // characterCount includes the closing paragraph mark, hence the - 1. With MaxLength 100
        // and 103 characters, positions 100 to 103 are cut, so the tail goes even when the typing
        // was in the middle. The cut fires textChanged again, and that nested run finds the length
        // within the limit.
        if (MaxLength > 0 && RxRichEdit1->document()->characterCount() - 1 > MaxLength) {
            QTextCursor c(RxRichEdit1->document());
            c.setPosition(MaxLength);
            c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
        AutoHeight();
    });
    RxRichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RxRichEdit1, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        if (EditMode)
            return;
        QMenu m(this);
        m.addAction(QStringLiteral("回复"), this, &TPLTextFrame::N1Click);
        m.exec(RxRichEdit1->mapToGlobal(p));
    });
    resize(300, 50);
}

// Resets CloseWhenEmpty as well, so a caller that wants it must set it after this call.
void TPLTextFrame::SetTarget(qint64 ID)
{
    TargetID = ID;
    RxRichEdit1->clear();
    CloseWhenEmpty = false;
}

// Window colours the frame and Base the editor's page, so both get the same colour. The Button
// role is left alone because leaveEvent takes the resting colour from it.
void TPLTextFrame::setColour(const QColor &c)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Base, c);
    setPalette(p);
    RxRichEdit1->setPalette(p);
}

void TPLTextFrame::SetEditMode(bool V)
{
    EditMode = V;
    Panel2->setVisible(V);
    // The fixed parts of the height depend on the mode, so AutoHeight must not stop at an
    // unchanged line count; -1 never equals a real count.
    m_lines = -1;
    RxRichEdit1->setReadOnly(!V);
    if (V) {
        setColour(Qt::white);
        bsSkinButton1->show();
        RxRichEdit1->setToolTip(QString());
    } else {
        RxRichEdit1->setToolTip(QStringLiteral("右键回复"));
        RxRichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    AutoHeight();
}

void TPLTextFrame::LoadText(const QString &Text)
{
    TextToRichEdit(RxRichEdit1, Text);
    if (!EditMode)
        RxRichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Counts wrapped lines, not paragraphs, and gives each 16 pixels, plus 6 for each unit of
// CountObjectLines and 2 in all. A read-only line of 3 rows with a count of 1 is 48 + 6 + 2 = 56
// pixels high. Edit mode adds the 24-pixel button strip and the extra room for the hint.
void TPLTextFrame::AutoHeight()
{
    QTextDocument *doc = RxRichEdit1->document();
    // The text must be wrapped at the current width first, or the line counts below would belong
    // to an older layout.
    doc->setTextWidth(std::max(20, RxRichEdit1->viewport()->width()));
    int lines = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    lines = std::max(lines, 1);
    const int objects = CountObjectLines(RxRichEdit1);
    if (lines == m_lines && objects == m_objects)
        return;
    m_lines = lines;
    m_objects = objects;
    // An open box shows its hint ("我来说点什么吧…") whole: a line of the font within the editor's
    // frame and margins.
    const int extra = EditMode ? std::max(0, RxRichEdit1->fontMetrics().lineSpacing() - 16 +
                                                 2 * (RxRichEdit1->frameWidth() + int(doc->documentMargin())))
                               : 0;
    setFixedHeight((EditMode ? 24 : 0) + lines * 16 + objects * 6 + 2 + extra);
}

void TPLTextFrame::resizeEvent(QResizeEvent *e)
{
    QFrame::resizeEvent(e);
    const int bottom = EditMode ? 24 : 0;
    // The 20 pixels left at the right hold the 13-pixel mark, so text does not run under it.
    RxRichEdit1->setGeometry(0, 0, std::max(20, width() - 20), height() - bottom);
    bsSkinButton1->move(width() - 13 - 2, 2);
    Panel2->setGeometry(0, height() - 24, width(), 24);
    bsSkinButton2->setGeometry(2, 2, 22, 20);
    bsSkinButton3->setGeometry(width() - 2 - 50, 2, 50, 20);
    // A new width can wrap the text differently, so the height is always worked out again. The
    // recursion through setFixedHeight ends because setting the same height causes no further
    // resize.
    m_lines = -1;
    AutoHeight();
}

void TPLTextFrame::enterEvent(QEnterEvent *e)
{
    QFrame::enterEvent(e);
    if (EditMode)
        return;
    // The mark appears under the mouse only on lines that may be deleted; in edit mode it stays
    // visible and the box stays white.
    bsSkinButton1->setVisible(CanDelete);
    setColour(QColor(243, 246, 248));
}

void TPLTextFrame::leaveEvent(QEvent *e)
{
    QFrame::leaveEvent(e);
    if (EditMode)
        return;
    bsSkinButton1->hide();
    setColour(palette().color(QPalette::Button));
}

void TPLTextFrame::bsSkinButton2Click()
{
    TFacialForm *f = FacialForm();
    // The picker can call back after this frame has been released; the QPointer is then null and
    // the pick does nothing.
    f->OnPick = [self = QPointer<TPLTextFrame>(this)](int N) {
        if (self)
            self->InsertEmoticon(N);
    };
    const QScreen *s = QGuiApplication::primaryScreen();
    f->ShowAt(QCursor::pos(), s ? s->availableGeometry() : QRect(0, 0, 1024, 768));
}

void TPLTextFrame::InsertEmoticon(int N)
{
    const QString file = EmoticonPath(N);
    if (QFile::exists(file))
        InsertGifObject(RxRichEdit1, file, N);
}

// Empty text is passed on too, so the handler has to judge it. The handler must not delete the
// frame itself, because its editor may still be cleared afterwards. The frame goes through
// ReleaseFrameLater since this code runs inside the click of its own button.
void TPLTextFrame::bsSkinButton3Click()
{
    if (!OnCommentEvent)
        return;
    TCommentEventRec rec;
    rec.ID = TargetID;
    rec.UserName = UserName;
    rec.TargetName = TargetName;
    rec.Kind = 0;
    const QString text = RichEditToText(RxRichEdit1);
    const quint8 r = OnCommentEvent(rec, text);
    // A failed comment keeps its text.
    if (r == 0)
        ReleaseFrameLater(this);
    else if (r == 1)
        RxRichEdit1->clear();
}

void TPLTextFrame::N1Click()
{
    if (!OnCommentEvent)
        return;
    TCommentEventRec rec;
    rec.ID = TargetID;
    rec.UserName = UserName;
    rec.TargetName = TargetName;
    rec.Kind = 1;
    // The line's place in its parent, from which the handler can position a reply box. Its answer
    // is ignored here, as the line stays either way.
    rec.Top = y();
    OnCommentEvent(rec, QString());
}

// On a read-only line the mark deletes, and with no handler set the line simply goes. In edit mode
// it empties the box, and closes it only when CloseWhenEmpty is set and the box is already empty.
void TPLTextFrame::bsSkinButton1Click()
{
    if (!EditMode) {
        TCommentEventRec rec;
        rec.ID = TargetID;
        rec.Kind = 3;
        // A failed delete keeps its line.
        if (!OnCommentEvent || OnCommentEvent(rec, QString()) == 0)
            ReleaseFrameLater(this);
        return;
    }
    if (!CloseWhenEmpty || !RxRichEdit1->document()->isEmpty()) {
        RxRichEdit1->clear();
        // A target above 0 means the box was answering something, so the owner is told that the
        // reply is cancelled. The frame must outlive that call, as the focus is set next.
        if (TargetID > 0 && OnCommentEvent) {
            TCommentEventRec rec;
            rec.Kind = 4;
            OnCommentEvent(rec, QString());
        }
        RxRichEdit1->setFocus();
        return;
    }
    ReleaseFrameLater(this);
}

void SetCommentPlaceholder(TPLTextFrame *Frame, const QString &Text)
{
    Frame->RxRichEdit1->SetPlaceholder(Text);
}

TCommentPhotoFrame::TCommentPhotoFrame(QWidget *parent) : QFrame(parent)
{
    resize(250, 36);
    bsSkinRichEdit1 = new QTextEdit(this);
    bsSkinRichEdit1->setAcceptRichText(false);
    bsSkinRichEdit1->setGeometry(8, 9, 200, 18);
    bsSkinRichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bsSkinSpeedButton1 = new QPushButton(QStringLiteral("发表"), this);
    bsSkinSpeedButton1->setGeometry(213, 9, 32, 18);
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, &TCommentPhotoFrame::bsSkinSpeedButton1Click);
    connect(bsSkinRichEdit1, &QTextEdit::textChanged, this, [this] {
        // Counts paragraphs, so a long wrapped line does not enlarge the box. Two paragraphs give
        // an editor of 34 pixels and a box of 9 + 34 + 8 = 51.
        const int lines = std::max(1, bsSkinRichEdit1->document()->blockCount());
        bsSkinRichEdit1->setFixedHeight(lines * 16 + 2);
        resize(width(), bsSkinRichEdit1->y() + bsSkinRichEdit1->height() + 8);
    });
    hide();
}

// Clearing first keeps text typed for one photo from being stored under another.
void TCommentPhotoFrame::OpenFor(qint64 ID)
{
    PhotoID = ID;
    bsSkinRichEdit1->clear();
    show();
    raise();
    bsSkinRichEdit1->setFocus();
}

void TCommentPhotoFrame::CloseBox()
{
    hide();
}

// Returns true only when a comment was stored; blank text just closes the box and gives false.
bool TCommentPhotoFrame::bsSkinSpeedButton1Click()
{
    const QString text = bsSkinRichEdit1->toPlainText().trimmed();
    if (text.isEmpty()) {
        CloseBox();
        return false;
    }
    // Stored as readers decode it; a failed insert keeps the text, a refused one says why.
    QString refusal;
    if (!AddAlbumComment(Feed::PlainToRichComment(text), int(LoginAccountNo), ZkNetConst::MyNickName, 0, PhotoID,
                         &refusal)) {
        if (!refusal.isEmpty())
            ShowControlTip(bsSkinSpeedButton1, refusal, QStringLiteral("消息"));
        return false;
    }
    CloseBox();
    return true;
}

void TCommentPhotoFrame::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    p.setPen(QColor(46, 41, 50));
    p.setBrush(Qt::NoBrush);
    // The half-pixel offset centres the one-pixel pen on the outermost pixels, so the border stays
    // sharp and is not clipped.
    p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 5, 5);
}
