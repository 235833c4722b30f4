/*
 * Adds border, hover and placing to the Qt inputs: the base class paints first, then the border
 * goes over its result. The edits and the date picker share PaintQorBorder and keep a hover flag
 * for it. A labelled edit's caption and button are siblings in the same parent, so moves, sizes,
 * visibility, enabling and a new parent are passed on to them by hand. Once BoxLabeledEdits has
 * boxed an edit, a Qt layout positions all three.
 */
#include "qorctrls.h"

#include "gbk.h"
#include "numberfit.h"
#include "pubfunutil.h"
#include "qordhbutton.h"
#include "textfmt.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>
#include <QValidator>

// Negative values are matched by their low byte alone: clBtnShadow ends in 0x10, which is 16 and
// gives Mid. A number without a case, such as the 15 of clBtnFace, gives Window.
QColor QorColor(int value)
{
    if (value >= 0)
        return TextFmt::color(value);
    const QPalette pal = QApplication::palette();
    switch (value & 0xFF) {
    case 5:
        return pal.color(QPalette::Base);
    case 8:
        return pal.color(QPalette::Text);
    case 13:
        return pal.color(QPalette::Highlight);
    case 14:
        return pal.color(QPalette::HighlightedText);
    case 16:
        return pal.color(QPalette::Mid);
    case 20:
        return pal.color(QPalette::Light);
    case 21:
        return pal.color(QPalette::Shadow);
    default:
        return pal.color(QPalette::Window);
    }
}

// Adds a third to each channel and stops at 255: 90 becomes 120, and 210 would reach 280 and
// becomes 255. The division drops the remainder, so channels of 0 to 2 stay as they are and black
// cannot be lightened.
int LighterColor(int c)
{
    const QColor q = QorColor(c);
    auto up = [](int v) { return std::min(v + v / 3, 255); };
    return TextFmt::colorValue(QColor(up(q.red()), up(q.green()), up(q.blue())));
}

void PaintQorBorder(QPainter &p, const QRect &whole, bool outHight, bool lit, bool rightLine, const QColor &border,
                    const QColor &hight, const QColor &back)
{
    QRect r = whole;
    auto frame = [&p](const QRect &rc, const QColor &c) {
        p.setPen(QPen(c, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rc.x(), rc.y(), rc.width() - 1, rc.height() - 1);
    };
    // With outHight the light takes the outer pixel and the border moves one pixel in; unlit, the
    // border is outermost and the inner pixel gets the back colour. Without outHight the light
    // replaces the border itself, and the right line is drawn only while unlit.
    if (outHight) {
        if (lit) {
            frame(r, hight);
            r.adjust(1, 1, -1, -1);
        } else {
            frame(r.adjusted(1, 1, -1, -1), back);
        }
        frame(r, border);
    } else {
        if (lit) {
            frame(r, hight);
        } else {
            frame(r, border);
            if (rightLine) {
                p.setPen(QPen(hight, 1));
                p.drawLine(whole.width() - 1, 0, whole.width() - 1, whole.height() - 1);
            }
        }
        frame(r.adjusted(1, 1, -1, -1), back);
    }
}

// ---- TQorEdit

void TellUnheldChars(QWidget *Edit, const QString &Unheld)
{
    ShowEditTip(Edit, QStringLiteral("不能输入【%1】，系统的文字编码(GBK)不支持该字符").arg(Unheld),
                QStringLiteral("消息"));
}

namespace {
// Judges the whole text on each change, so one character GBK lacks turns away the entire paste
// that holds it. The edit is also the validator's parent and deletes it, so m_edit stays valid for
// the validator's lifetime.
class UnheldCharsValidator : public QValidator
{
public:
    explicit UnheldCharsValidator(QLineEdit *Edit) : QValidator(Edit), m_edit(Edit) {}
    State validate(QString &input, int &) const override
    {
        const QString unheld = Gbk::unheldChars(input);
        if (unheld.isEmpty())
            return Acceptable;
        // told only to the clerk typing here, not for a text the program sets
        if (m_edit->hasFocus())
            TellUnheldChars(m_edit, unheld);
        return Invalid;
    }

private:
    QLineEdit *m_edit;
};
} // namespace

// An edit has room for one validator: this takes the place of one set before, and a later
// setValidator switches the GBK check off.
void RefuseUnheldChars(QLineEdit *Edit)
{
    Edit->setValidator(new UnheldCharsValidator(Edit));
}

TQorEdit::TQorEdit(QWidget *parent) : QLineEdit(parent)
{
    RefuseUnheldChars(this);
    setFrame(false);
    setTextMargins(3, 0, 3, 0);
    setAttribute(Qt::WA_Hover);
    connect(this, &QLineEdit::textChanged, this, [this] {
        FitShownNumber();
        DoChange();
    });
}

void TQorEdit::resizeEvent(QResizeEvent *e)
{
    QLineEdit::resizeEvent(e);
    FitShownNumber();
}

void TQorEdit::changeEvent(QEvent *e)
{
    QLineEdit::changeEvent(e);
    if (e->type() == QEvent::FontChange && !m_fitting)
        m_fitted = false; // a font set from outside is the design font
    if (e->type() == QEvent::ReadOnlyChange)
        FitShownNumber();
}

// Each run starts from the design font, not from the shrunken one, so repeated runs do not shrink
// further and the size returns when the field widens, the text stops being a number or the edit
// becomes writable.
void TQorEdit::FitShownNumber()
{
    const QFont design = m_fitted ? m_designFont : font();
    QFont want = design;
    bool number = false;
    text().trimmed().toDouble(&number);
    if (number && isReadOnly()) {
        const int room = width() - textMargins().left() - textMargins().right() - 6;
        const FittedNumber fit = FitNumber(text(), design, room);
        if (fit.text == text())
            want = fit.font;
    }
    if (want == font())
        return;
    m_designFont = design;
    m_fitted = want != design;
    // setFont calls changeEvent before it returns. Without the flag that would clear m_fitted, and
    // the small font would be taken for the design font next time.
    m_fitting = true;
    setFont(want);
    m_fitting = false;
    setCursorPosition(0);
}

// With the outer border on, the highlight is derived from c and replaces one set earlier, so a
// different highlight has to be set after this call.
void TQorEdit::SetBorderColor(int c)
{
    m_borderColor = c;
    if (m_outHight)
        m_hightColor = LighterColor(c);
    RedrawFrame();
}

void TQorEdit::SetHIGHTBorderColor(int c)
{
    m_hightColor = c;
    RedrawFrame();
}

void TQorEdit::SetIsOutHightBorder(bool v)
{
    m_outHight = v;
    RedrawFrame();
}

void TQorEdit::SetHint(const QString &h)
{
    m_hint = h;
    update();
}

void TQorEdit::SetRightLine(bool on)
{
    RightLine = on;
    RedrawFrame();
}

void TQorEdit::paintEvent(QPaintEvent *e)
{
    QLineEdit::paintEvent(e);
    QPainter p(this);
    if (text().isEmpty() && !m_hint.isEmpty()) {
        const QFontMetrics fm(font());
        p.setPen(QorColor(clGray));
        p.drawText(2 + textMargins().left(), (height() - fm.height()) / 2 - 2 + fm.ascent(), m_hint);
    }
    PaintQorBorder(p, rect(), m_outHight, MouseInside && ShowHightColor, RightLine, QorColor(m_borderColor),
                   QorColor(m_hightColor), palette().color(QPalette::Base));
}

void TQorEdit::enterEvent(QEnterEvent *e)
{
    QLineEdit::enterEvent(e);
    MouseInside = true;
    RedrawFrame();
}

void TQorEdit::leaveEvent(QEvent *e)
{
    QLineEdit::leaveEvent(e);
    MouseInside = false;
    RedrawFrame();
}

void TQorEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    update();
    if (OnExit)
        OnExit(this);
}

void TQorEdit::keyPressEvent(QKeyEvent *e)
{
    // The handler gets a copy of the key by reference. Setting it to 0 swallows the key press; any
    // other new value is not passed on, because the base class gets the unchanged event.
    int key = e->key();
    DoKeyDown(key, e->modifiers());
    if (key == 0) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TQorEdit::DoKeyDown(int &key, Qt::KeyboardModifiers shift)
{
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
}

void TQorEdit::DoChange()
{
    if (OnChange)
        OnChange(this);
}

// ---- TQorBoundLabel

TQorBoundLabel::TQorBoundLabel(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("SubLabel"));
}

void TQorBoundLabel::SetCaption(const QString &c)
{
    QLabel::setText(c);
    adjustSize();
}

void TQorBoundLabel::resizeEvent(QResizeEvent *e)
{
    QLabel::resizeEvent(e);
    if (SizeChanged)
        SizeChanged();
}

// ---- TQorCustomLabeledEdit

TQorCustomLabeledEdit::TQorCustomLabeledEdit(QWidget *parent) : TQorEdit(parent)
{
    m_label = new TQorBoundLabel(parentWidget());
    m_label->setBuddy(this);
    // Set before the first caption, so a label that changes size is placed again. Placing only
    // moves the label, so this does not call itself.
    m_label->SizeChanged = [this] { SetLabelPosition(m_labelPosition); };
    m_label->SetCaption(objectName());
    m_label->setVisible(false);

    m_button = new TQorSmallButton(parentWidget());
    m_button->SetIsRightButton(m_isRightButton);
    m_button->HoverChanged = [this](bool on) { SetRightLine(on); };
    m_button->OnClick = [this](QObject *) {
        if (ButtonClick)
            ButtonClick(this);
    };
    m_button->setVisible(false);
    if (parentWidget())
        adoptParent();
}

// The parent owns the label and the button, so they would stay behind if only the edit were
// deleted. Where the parent deleted them first, the QPointers are null and delete does nothing.
TQorCustomLabeledEdit::~TQorCustomLabeledEdit()
{
    delete m_label.data();
    delete m_button.data();
}

// Takes the label and the button along to the edit's current parent; without a parent both are
// hidden. isHidden is asked instead of isVisible because it tells the edit's own state even before
// the form is shown.
void TQorCustomLabeledEdit::adoptParent()
{
    QWidget *p = parentWidget();
    if (m_label) {
        if (m_label->parentWidget() != p)
            m_label->setParent(p);
        m_label->setVisible(p && !isHidden());
    }
    if (m_button) {
        if (m_button->parentWidget() != p)
            m_button->setParent(p);
        m_button->setVisible(p && !isHidden() && m_isRightButton);
    }
    BoundsChanged();
}

void TQorCustomLabeledEdit::SetLabelPosition(TLabelPosition pos)
{
    if (!m_label)
        return;
    m_labelPosition = pos;
    if (m_boxed)
        return; // the box's layout places the label
    // For lpLeft, an edit at (100, 40) of height 32 with a 50 by 12 label and spacing 3 puts the
    // label at x 100 - 50 - 3 = 47 and y 40 + (32 - 12) / 2 = 50.
    const int lw = m_label->width(), lh = m_label->height();
    QPoint at;
    switch (pos) {
    case lpAbove:
        at = QPoint(x(), y() - lh - m_labelSpacing);
        break;
    case lpBelow:
        at = QPoint(x(), y() + height() + m_labelSpacing);
        break;
    case lpLeft:
        at = QPoint(x() - lw - m_labelSpacing, y() + (height() - lh) / 2);
        break;
    case lpRight:
        at = QPoint(x() + width() + m_labelSpacing, y() + (height() - lh) / 2);
        break;
    }
    m_label->move(at);
}

void TQorCustomLabeledEdit::SetLabelSpacing(int n)
{
    m_labelSpacing = n;
    SetLabelPosition(m_labelPosition);
}

void TQorCustomLabeledEdit::PlaceRightButton()
{
    if (!m_button || m_boxed)
        return;
    m_button->setGeometry(x() + width(), y(), height(), height());
    m_button->SetIsRightButton(m_isRightButton);
}

void TQorCustomLabeledEdit::SetIsRightButton(bool v)
{
    m_isRightButton = v;
    if (!m_button)
        return;
    if (!v) {
        m_button->hide();
        return;
    }
    // The button and the outer highlight exclude each other: the highlight is cleared here,
    // SetIsOutHightBorder is ignored while the button is on, and hiding the button does not
    // restore it.
    m_outHight = false;
    m_button->setVisible(parentWidget() && !isHidden());
    PlaceRightButton();
    RedrawFrame();
}

void TQorCustomLabeledEdit::SetIsOutHightBorder(bool v)
{
    if (!m_isRightButton)
        TQorEdit::SetIsOutHightBorder(v);
}

QPixmap TQorCustomLabeledEdit::ButtonPng() const
{
    return m_button ? m_button->Png() : QPixmap();
}

void TQorCustomLabeledEdit::SetButtonPng(const QPixmap &png)
{
    if (m_button)
        m_button->SetPng(png);
}

void TQorCustomLabeledEdit::SetBorderColor(int c)
{
    TQorEdit::SetBorderColor(c);
    if (m_button)
        m_button->SetBordereColor(c);
}

void TQorCustomLabeledEdit::SetHIGHTBorderColor(int c)
{
    TQorEdit::SetHIGHTBorderColor(c);
    if (m_button)
        m_button->SetHIGHTBorderColor(c);
}

void TQorCustomLabeledEdit::SetLabelCaptionEmpty(bool v)
{
    m_labelCaptionEmpty = v;
    if (v && m_label)
        m_label->SetCaption(QString());
}

void TQorCustomLabeledEdit::setVisible(bool visible)
{
    // The parent is then the edit's own box; left visible, it would keep an empty place in the
    // form's layout.
    if (m_boxed && parentWidget())
        parentWidget()->setVisible(visible);
    TQorEdit::setVisible(visible);
    // In a box an empty label would only take room from the layout.
    if (m_label && parentWidget())
        m_label->setVisible(visible && !(m_boxed && m_label->text().isEmpty()));
    if (m_button && parentWidget())
        m_button->setVisible(visible && m_isRightButton);
}

void TQorCustomLabeledEdit::BoundsChanged()
{
    SetLabelPosition(m_labelPosition);
    PlaceRightButton();
}

void TQorCustomLabeledEdit::moveEvent(QMoveEvent *e)
{
    TQorEdit::moveEvent(e);
    BoundsChanged();
}

void TQorCustomLabeledEdit::resizeEvent(QResizeEvent *e)
{
    TQorEdit::resizeEvent(e);
    BoundsChanged();
}

void TQorCustomLabeledEdit::changeEvent(QEvent *e)
{
    TQorEdit::changeEvent(e);
    if (e->type() == QEvent::ParentChange) {
        adoptParent();
    } else if (e->type() == QEvent::EnabledChange) {
        if (m_label)
            m_label->setEnabled(isEnabled());
        if (m_button)
            m_button->setEnabled(isEnabled());
    }
}

namespace {
// The layout (Root's or a nested one) that holds W, or nullptr.
QLayout *layoutHolding(QLayout *Root, QWidget *W)
{
    if (!Root)
        return nullptr;
    for (int i = 0; i < Root->count(); ++i) {
        QLayoutItem *it = Root->itemAt(i);
        if (it->widget() == W)
            return Root;
        // layout() is null for an item that holds a widget or a spacer, and the call then ends at
        // the null check. Layouts inside child widgets are not searched.
        if (QLayout *found = layoutHolding(it->layout(), W))
            return found;
    }
    return nullptr;
}
} // namespace

void BoxLabeledEdits(QWidget *Root)
{
    // Left-hand labels that share a layout share a width, so their edits line up.
    QHash<QLayout *, QList<QLabel *>> leftLabels;
    // Edits already boxed or outside their parent's layout are passed over, so a second run only
    // takes up new ones, and edits placed by coordinates go on placing their own label.
    for (TQorCustomLabeledEdit *e : Root->findChildren<TQorCustomLabeledEdit *>()) {
        QWidget *p = e->parentWidget();
        if (e->Boxed() || !p)
            continue;
        QLayout *holder = layoutHolding(p->layout(), e);
        if (!holder)
            continue;
        const bool hidden = e->isHidden();
        auto *box = new QWidget(p);
        box->setObjectName(e->objectName() + QStringLiteral("Box"));
        box->setSizePolicy(e->sizePolicy());
        // replaceWidget puts the box in the edit's cell and hands back the old layout item, which
        // the caller has to delete; the edit itself lives on.
        delete holder->replaceWidget(e, box);
        e->SetBoxed();
        e->setParent(box); // the label and the button follow (adoptParent)
        TQorBoundLabel *l = e->EditLabel();
        TQorSmallButton *b = e->RightButton();
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        row->setContentsMargins(0, 0, 0, 0);
        const TLabelPosition at = e->LabelPosition();
        if (l && at == lpLeft) {
            row->addWidget(l);
            row->addSpacing(e->LabelSpacing());
        }
        row->addWidget(e, 1);
        if (b) {
            const int h = e->sizeHint().height();
            b->setFixedSize(h, h);
            row->addWidget(b);
        }
        if (l && at == lpRight) {
            row->addSpacing(e->LabelSpacing());
            row->addWidget(l);
        }
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(e->LabelSpacing());
        if (l && at == lpAbove)
            v->addWidget(l, 0, Qt::AlignLeft);
        v->addLayout(row);
        if (l && at == lpBelow)
            v->addWidget(l, 0, Qt::AlignLeft);
        e->setVisible(!hidden); // setParent hid it; a boxed edit shows or hides its box too
        // Grouped by the form's layout, since each label now sits in a row of its own. Hints of 40
        // and 64 give both labels a minimum width of 64.
        if (l && at == lpLeft)
            leftLabels[holder] << l;
    }
    for (const QList<QLabel *> &labels : std::as_const(leftLabels)) {
        int w = 0;
        for (QLabel *l : labels)
            w = qMax(w, l->sizeHint().width());
        for (QLabel *l : labels)
            l->setMinimumWidth(w);
    }
}

// ---- TQorDatePicker

TQorDatePicker::TQorDatePicker(QWidget *parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setFrame(false);
    setAttribute(Qt::WA_Hover);
    SetBorderColor(13738062);
}

QSize TQorDatePicker::sizeHint() const
{
    QSize s = QDateEdit::sizeHint();
    const QFontMetrics fm = fontMetrics();
    // The editor keeps a few pixels of margin and room for the caret on both sides.
    const QSize text(fm.horizontalAdvance(locale().toString(QDate(2088, 12, 28), displayFormat())) + 10, fm.height());
    int w;
    // The style adds the room for arrow and frame, which differs: with a calendar popup the field
    // is drawn like a combo box, otherwise like a spin box.
    if (calendarPopup()) {
        QStyleOptionComboBox o;
        o.initFrom(this);
        o.editable = true;
        o.frame = hasFrame();
        w = style()->sizeFromContents(QStyle::CT_ComboBox, &o, text, this).width();
    } else {
        QStyleOptionSpinBox o;
        initStyleOption(&o);
        w = style()->sizeFromContents(QStyle::CT_SpinBox, &o, text, this).width();
    }
    s.setWidth(qMax(s.width(), w));
    return s;
}

QSize TQorDatePicker::minimumSizeHint() const
{
    return QSize(sizeHint().width(), QDateEdit::minimumSizeHint().height());
}

void TQorDatePicker::SetBorderColor(int c)
{
    m_borderColor = c;
    if (IsOutHightBorder)
        HIGHTBorderColor = LighterColor(c);
    update();
}

void TQorDatePicker::paintEvent(QPaintEvent *e)
{
    QDateEdit::paintEvent(e);
    QPainter p(this);
    PaintQorBorder(p, rect(), IsOutHightBorder, MouseInside && ShowHightColor, false, QorColor(m_borderColor),
                   QorColor(HIGHTBorderColor), palette().color(QPalette::Base));
}

void TQorDatePicker::enterEvent(QEnterEvent *e)
{
    QDateEdit::enterEvent(e);
    MouseInside = true;
    update();
}

void TQorDatePicker::leaveEvent(QEvent *e)
{
    QDateEdit::leaveEvent(e);
    MouseInside = false;
    update();
}

// ---- tree views

TQorTreeView::TQorTreeView(QWidget *parent) : QTreeWidget(parent)
{
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setLineWidth(2);
    setHeaderHidden(true);
}

bool TQorTreeView::event(QEvent *e)
{
    const bool res = QTreeWidget::event(e);
    // A scroll area's paintEvent serves the viewport; the paint of the widget itself, where the
    // frame lies, has to be caught here. The lines go over the 2-pixel frame set in the
    // constructor.
    if (e->type() == QEvent::Paint) {
        QPainter p(this);
        const int w = width(), h = height();
        p.setPen(QPen(QorColor(LeftLineColor), 1));
        p.drawLine(0, 0, 0, h);
        p.setPen(QPen(QorColor(RightLineColor), 1));
        p.drawLine(w - 1, 0, w - 1, h);
        p.setPen(QPen(QorColor(TopLineColor), 1));
        p.drawLine(0, 0, w, 0);
        p.setPen(QPen(QorColor(BottomLineColor), 1));
        p.drawLine(0, h - 1, w, h - 1);
        p.setPen(QPen(palette().color(QPalette::Base), 1));
        p.drawRect(1, 1, w - 3, h - 3);
    }
    return res;
}

TQorTreeCheck::TQorTreeCheck(QWidget *parent) : TQorTreeView(parent)
{
}

QTreeWidgetItem *TQorTreeCheck::AddCheckItem(QTreeWidgetItem *parentItem, const QString &text)
{
    auto *item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(this);
    item->setText(0, text);
    // ItemIsAutoTristate lets Qt carry a tick on a parent down to its children and work out the
    // parent's state from theirs.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    // Needed for the box to show at all: an item without a check state is drawn without one.
    item->setCheckState(0, Qt::Unchecked);
    return item;
}
