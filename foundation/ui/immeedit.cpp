/*
 * Draws a rounded, tinted box with an edit inside it and one icon at its right end. Keys and text
 * changes start in the inner edit and reach the box through callbacks set in its constructor; the
 * box does its own step first, then calls its owner's callback. The background is composed into
 * BackImage whenever size, position, colour or blend changes, and painting just copies that image.
 * A shared picture can lie beneath the tint, and PaintBackground reads it at the moment it
 * composes.
 */
#include "immeedit.h"

#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

void InitControlsAResources()
{
    // The static initialiser runs its lambda once, on the first call, so repeated calls cost
    // nothing.
    static const bool done = [] {
        Q_INIT_RESOURCE(controls_a);
        return true;
    }();
    Q_UNUSED(done);
}

void LoadPngResourceBitmap(QIODevice *Stream, QImage &Bitmap)
{
    if (!Stream)
        return;
    Stream->seek(0);
    // Loading goes into a local image, so a failed load cannot damage Bitmap.
    QImage img;
    if (!img.load(Stream, "PNG") || qint64(img.width()) * img.height() <= 0)
        return;
    // A picture without transparency comes out fully opaque.
    Bitmap = img.convertToFormat(QImage::Format_ARGB32);
}

bool LoadPngResource(const QString &name, QImage &Bitmap)
{
    InitControlsAResources();
    QFile f(QStringLiteral(":/controls_a/%1.png").arg(name));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The loader returns nothing, so success is read from the cache key: a newly assigned image
    // brings a new key, an untouched one keeps the old.
    const qint64 before = Bitmap.cacheKey();
    LoadPngResourceBitmap(&f, Bitmap);
    return Bitmap.cacheKey() != before && !Bitmap.isNull();
}

QPoint ParentClientPos(const QWidget *Control)
{
    return Control ? Control->pos() : QPoint();
}

QImage &SharedBackPicture()
{
    // Callers get a reference to the one picture. Changing it repaints no box; each box picks it
    // up at its next PaintBackground.
    static QImage picture;
    return picture;
}

// ---- TTBEdit

TTBEdit::TTBEdit(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
    setAutoFillBackground(false);
    QPalette pal = palette();
    // The base class would fill its field with the Base colour and hide the box's tint.
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(this, &QLineEdit::textChanged, this, &TTBEdit::Change);
}

void TTBEdit::keyPressEvent(QKeyEvent *e)
{
    // A local copy that the handler receives by reference. Setting it to 0 swallows the key;
    // another value affects just the tests below, since the base class gets the original event.
    int key = e->key();
    if (key == Qt::Key_A && (e->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier)
        selectAll();
    if (OnMyKeyDown)
        OnMyKeyDown(this, key, e->modifiers());
    if (key == 0) {
        e->accept();
        return;
    }
    const QString typed = e->text();
    for (QChar c : typed)
        if (OnMyKeyPress)
            OnMyKeyPress(this, c); // a copy: the handler cannot change what the edit gets
    // The event ends here, so QLineEdit does not emit returnPressed; the box reports Enter through
    // OnEnterClick.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        e->accept(); // Enter puts no character into the edit
        return;
    }
    if (key == Qt::Key_A && e->modifiers() == Qt::ControlModifier) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TTBEdit::Change()
{
    const QString t = text();
    const qsizetype at = t.indexOf(QStringLiteral("\r\n"));
    if (at >= 0) {
        QString s = t;
        s.remove(at, 2);
        // The nested runs finish first, so each OnChange call, the outer one included, comes after
        // the pairs are gone.
        setText(s); // runs Change again at once, until no pair is left
    }
    update();
    if (OnChange)
        OnChange(this);
}

void TTBEdit::paintEvent(QPaintEvent *e)
{
    Painting = true;
    QLineEdit::paintEvent(e);
    Painting = false;
    // The hint belongs to the box, so an edit with another kind of parent draws none.
    auto *box = qobject_cast<TImmeEdit *>(parentWidget());
    if (text().isEmpty() && box && !box->Hint().isEmpty()) {
        QPainter p(this);
        const QFontMetrics fm(font());
        p.setPen(QorColor(clGray));
        // drawText takes the baseline, not the top: with height 20, font height 14 and ascent 11
        // it is 3 + 11 = 14.
        p.drawText(2, (height() - fm.height()) / 2 + fm.ascent(), box->Hint());
    }
}

void TTBEdit::changeEvent(QEvent *e)
{
    // The base class goes first, so that the size hint already follows the new font when the
    // callback reads it.
    QLineEdit::changeEvent(e);
    if (e->type() == QEvent::FontChange && OnFontChenge)
        OnFontChenge(this);
}

// ---- TImmeIcon

TImmeIcon::TImmeIcon(QWidget *parent) : QWidget(parent), Picture(18, 16, QImage::Format_ARGB32)
{
    // A new QImage of a given size holds undefined pixels, so it must be cleared before an icon is
    // blended in.
    Picture.fill(Qt::transparent);
    resize(18, 16);
    setCursor(Qt::PointingHandCursor);
}

void TImmeIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, Picture);
}

void TImmeIcon::mouseReleaseEvent(QMouseEvent *e)
{
    QWidget::mouseReleaseEvent(e);
    // The widget keeps receiving the mouse after a press, so a release can lie outside it;
    // dragging off the icon cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick)
        OnClick(this);
}

// ---- TImmeEdit

TImmeEdit::TImmeEdit(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    ClearImage = new TImmeIcon(this);
    QImage cc;
    if (LoadPngResource(QStringLiteral("CC"), cc)) {
        QPainter p(&ClearImage->Picture);
        p.drawImage((18 - cc.width()) / 2, (16 - cc.height()) / 2, cc);
    }
    ClearImage->hide();
    SearchImage = new TImmeIcon(this);
    SetSearchIcon(true);
    InnerEdit = new TTBEdit(this);
    InnerEdit->move(6, 8);
    InnerEdit->resize(InnerEdit->width(), InnerEdit->sizeHint().height());
    InnerEdit->OnChange = [this](QObject *) { InnerChange(); };
    InnerEdit->OnMyKeyDown = [this](QObject *s, int &k, Qt::KeyboardModifiers m) { InnerKeyDown(s, k, m); };
    InnerEdit->OnMyKeyPress = [this](QObject *s, QChar c) {
        if (OnKeyPress)
            OnKeyPress(s, c);
    };
    InnerEdit->OnFontChenge = [this](QObject *) { FontChanged(); };
    ClearImage->OnClick = [this](QObject *) { ClearClick(); };
    SearchImage->OnClick = [this](QObject *) { SearchClick(); };
    setFocusProxy(InnerEdit);
    resize(180, 28);
    // A resize before the first show delivers its event later, so the layout is run here directly.
    LayoutParts();
}

void TImmeEdit::SetTransColor(int c)
{
    if (c == m_transColor)
        return;
    m_transColor = c;
    PaintBackground();
}

void TImmeEdit::SetBlendValue(int v)
{
    m_blendValue = std::clamp(v, 0, 100);
    PaintBackground();
}

QString TImmeEdit::Text() const
{
    return InnerEdit->text();
}

void TImmeEdit::SetText(const QString &t)
{
    // Setting an equal text would still move the cursor and drop the undo history.
    if (t != InnerEdit->text())
        InnerEdit->setText(t);
}

void TImmeEdit::SetCharCase(TCharCase c)
{
    m_charCase = c;
    followText();
}

void TImmeEdit::SetPasswordChar(QChar c)
{
    m_passwordChar = c;
    // A null character shows the text plainly; any other switches to password echo, whose mask
    // character comes from the style.
    InnerEdit->setEchoMode(c.isNull() ? QLineEdit::Normal : QLineEdit::Password);
}

void TImmeEdit::SetMaxLength(qint16 n)
{
    m_maxLength = n;
    // Zero or less means no limit of its own, which is QLineEdit's default of 32767. A lower limit
    // cuts text already present.
    InnerEdit->setMaxLength(n > 0 ? n : 32767);
}

void TImmeEdit::SetIsBackBrush(bool v)
{
    m_isBackBrush = v;
    PaintBackground();
    InnerEdit->update();
}

void TImmeEdit::SetFDJOrBJ(bool v)
{
    m_fdjOrBj = v;
    SetSearchIcon(v);
}

void TImmeEdit::SetBorderColor(int c)
{
    m_borderColor = c;
    PaintBackground();
}

void TImmeEdit::SetIsHaveDelButton(bool v)
{
    m_haveDel = v;
    if (v) {
        // InnerChange picks the icon by the text, and also runs BoxChange, so OnChenge fires here
        // without a text change.
        InnerChange();
        return;
    }
    ClearImage->hide();
    SearchImage->show();
}

void TImmeEdit::SetHint(const QString &h)
{
    m_hint = h;
    InnerEdit->update();
}

void TImmeEdit::SetSearchIcon(bool Magnifier)
{
    QImage icon;
    if (LoadPngResource(Magnifier ? QStringLiteral("FDJ") : QStringLiteral("BJ"), icon))
        m_searchIcon = icon; // a missing picture keeps the previous icon
    // Without clearing, parts of the previous icon would show around the new one.
    SearchImage->Picture.fill(Qt::transparent);
    if (!m_searchIcon.isNull()) {
        QPainter p(&SearchImage->Picture);
        p.drawImage((18 - m_searchIcon.width()) / 2, (16 - m_searchIcon.height()) / 2, m_searchIcon);
    }
    SearchImage->update();
}

void TImmeEdit::LayoutParts()
{
    const int W = width(), H = height();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(1, 1, W - 2, H - 2), 2.5, 2.5);
    setMask(QRegion(clip.toFillPolygon().toPolygon()));
    // At width 180 the edit gets 180 - 18 - 12 = 150 pixels from x = 6, so the icon starts at 156
    // and ends 6 pixels before the right edge.
    InnerEdit->resize(std::max(0, W - ClearImage->width() - 12), InnerEdit->height());
    InnerEdit->move(InnerEdit->x(), (H - InnerEdit->height()) / 2 + 1);
    const QPoint iconAt(InnerEdit->x() + InnerEdit->width(), (H - 16) / 2);
    ClearImage->move(iconAt);
    SearchImage->move(iconAt);
    // The choice comes from m_fdjOrBj again, so an icon set through SetSearchIcon alone lasts
    // until the next layout.
    SetSearchIcon(m_fdjOrBj);
    PaintBackground();
}

void TImmeEdit::PaintBackground()
{
    const int W = width(), H = height();
    if (W <= 0 || H <= 0)
        return;
    BackImage = QImage(W, H, QImage::Format_ARGB32_Premultiplied);
    BackImage.fill(Qt::transparent);
    QPainter p(&BackImage);
    if (m_isBackBrush && !SharedBackPicture().isNull())
        p.drawImage(-x(), -y(), SharedBackPicture());
    // Without the shared picture the parent's own painting shows through the transparent parts.
    QColor tint = QorColor(m_transColor);
    // Percent to alpha: the default 80 gives 80 * 255 / 100 = 204.
    tint.setAlpha(m_blendValue * 255 / 100);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(0, 0, W - 1, H - 1), 1.5, 1.5);
    p.setPen(QPen(QorColor(m_borderColor), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(1, 1, W - 4, H - 4), 1.5, 1.5);
    p.end();
    update();
}

void TImmeEdit::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, BackImage);
}

void TImmeEdit::resizeEvent(QResizeEvent *e)
{
    QFrame::resizeEvent(e);
    LayoutParts();
}

void TImmeEdit::moveEvent(QMoveEvent *e)
{
    QFrame::moveEvent(e);
    PaintBackground();
}

void TImmeEdit::followText()
{
    if (m_charCase == ecNormal)
        return;
    const QString t = InnerEdit->text();
    const QString c = m_charCase == ecUpperCase ? t.toUpper() : t.toLower();
    if (c != t) {
        // setText puts the cursor at the end. Typing x after the A of "ABC" leaves it at 2, and it
        // must return there once the text is "AXBC".
        const int pos = InnerEdit->cursorPosition();
        InnerEdit->setText(c);
        InnerEdit->setCursorPosition(pos);
    }
}

void TImmeEdit::InnerChange()
{
    // A case change sets the text again and runs this method nested, so typing "a" in upper case
    // mode calls BoxChange twice, both times with "A".
    followText();
    if (m_haveDel) {
        const bool empty = InnerEdit->text().isEmpty();
        ClearImage->setVisible(!empty);
        SearchImage->setVisible(empty);
    }
    BoxChange();
}

void TImmeEdit::BoxChange()
{
    if (OnChenge)
        OnChenge(this);
}

void TImmeEdit::InnerKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift)
{
    // OnEnterClick does not use up the key; BoxKeyDown still follows and may set it to 0.
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && OnEnterClick)
        OnEnterClick(this);
    BoxKeyDown(Sender, Key, Shift);
}

void TImmeEdit::BoxKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift)
{
    if (OnKeyDown)
        OnKeyDown(Sender, Key, Shift);
}

void TImmeEdit::ClearClick()
{
    // The text change is handled inside this call, so OnChenge comes before OnDeleteClick.
    InnerEdit->setText(QString());
    if (OnDeleteClick)
        OnDeleteClick(this);
}

void TImmeEdit::SearchClick()
{
    if (OnEnterClick)
        OnEnterClick(this);
}

void TImmeEdit::FontChanged()
{
    // The new height must be set before LayoutParts, which centres the edit by it.
    InnerEdit->resize(InnerEdit->width(), InnerEdit->sizeHint().height());
    LayoutParts();
}
