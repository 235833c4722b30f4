#pragma once
// The flat input family of the business forms: edits with a lit border and grey placeholder,
// labelled edits with a caption and a picker button, date picker and tree views with border lines.
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>
#include <functional>

#include "qordhbutton.h"

// System colours as the framework numbers them (negative 32-bit values).
constexpr int clWindow = int(0xFF000005);
constexpr int clBtnFace = int(0xFF00000F);
constexpr int clBtnShadow = int(0xFF000010);
constexpr int cl3DDkShadow = int(0xFF000015);
constexpr int clActiveBorder = int(0xFF00000A);
constexpr int clGray = 0x808080;

// A colour value (low byte red; negative values are system colours) as a QColor.
QColor QorColor(int value);
int LighterColor(int c);

using TNotifyEvent = std::function<void(QObject *Sender)>;
using TKeyEvent = std::function<void(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift)>;

// Draws the one-pixel border of the edit family.
void PaintQorBorder(QPainter &p, const QRect &r, bool outHight, bool lit, bool rightLine, const QColor &border,
                    const QColor &hight, const QColor &back);

// Refuses at the field, in words, a typed or pasted character that GBK has no code for (an
// emoji): the shop server's text columns, the other programs and the printed and exported files
// all take GBK, and the character would be stored as "?".
void RefuseUnheldChars(QLineEdit *Edit);
// The tip of a refused character, shown at the edit.
void TellUnheldChars(QWidget *Edit, const QString &Unheld);

class TQorEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TQorEdit(QWidget *parent = nullptr);

    int BorderColor() const { return m_borderColor; }
    virtual void SetBorderColor(int c);
    bool ShowHightColor = true;
    int HIGHTBorderColor() const { return m_hightColor; }
    virtual void SetHIGHTBorderColor(int c);
    bool IsOutHightBorder() const { return m_outHight; }
    virtual void SetIsOutHightBorder(bool v);
    // The grey text shown while the edit is empty.
    QString Hint() const { return m_hint; }
    void SetHint(const QString &h);

    TNotifyEvent OnExit;
    TNotifyEvent OnChange;
    TKeyEvent OnKeyDown;

    bool MouseInside = false;
    bool RightLine = false;
    void SetRightLine(bool on);
    void RedrawFrame() { update(); }

protected:
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    // Own reaction to a key or a text change; the published handler runs inside.
    virtual void DoKeyDown(int &key, Qt::KeyboardModifiers shift);
    virtual void DoChange();

    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

    int m_borderColor = 13738062;
    int m_hightColor = 16770171;
    bool m_outHight = false;
    QString m_hint;

private:
    // A read-only number wider than the field shows whole in a smaller font: scrolled, its first
    // digits would be hidden and it would read as another number.
    void FitShownNumber();
    QFont m_designFont;
    bool m_fitted = false;  // the font is m_designFont made smaller
    bool m_fitting = false; // the font change is our own
};

class TQorBoundLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TQorBoundLabel(QWidget *parent = nullptr);
    QString Caption() const { return text(); }
    void SetCaption(const QString &c);
    // Hides QLabel::setText: a caption set either way sizes the label to its text.
    void setText(const QString &c) { SetCaption(c); }
    std::function<void()> SizeChanged;

protected:
    void resizeEvent(QResizeEvent *e) override;
};

enum TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };

class TQorCustomLabeledEdit : public TQorEdit
{
    Q_OBJECT
public:
    explicit TQorCustomLabeledEdit(QWidget *parent = nullptr);
    ~TQorCustomLabeledEdit() override;

    TQorBoundLabel *EditLabel() const { return m_label; }
    TQorSmallButton *RightButton() const { return m_button; }
    TLabelPosition LabelPosition() const { return m_labelPosition; }
    void SetLabelPosition(TLabelPosition p);
    int LabelSpacing() const { return m_labelSpacing; }
    void SetLabelSpacing(int n);
    bool IsRightButton() const { return m_isRightButton; }
    void SetIsRightButton(bool v);
    void SetIsOutHightBorder(bool v) override;
    QPixmap ButtonPng() const;
    void SetButtonPng(const QPixmap &png);
    void SetBorderColor(int c) override;
    void SetHIGHTBorderColor(int c) override;
    bool LabelCaptionEmpty() const { return m_labelCaptionEmpty; }
    void SetLabelCaptionEmpty(bool v);
    TNotifyEvent ButtonClick;

    void setVisible(bool visible) override;
    void PlaceRightButton();
    // True once BoxLabeledEdits put the edit, its label and its button into one laid-out box.
    bool Boxed() const { return m_boxed; }
    void SetBoxed() { m_boxed = true; }

protected:
    void moveEvent(QMoveEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    virtual void BoundsChanged();

private:
    void adoptParent();
    QPointer<TQorBoundLabel> m_label;
    QPointer<TQorSmallButton> m_button;
    TLabelPosition m_labelPosition = lpAbove;
    int m_labelSpacing = 3;
    bool m_isRightButton = false;
    bool m_labelCaptionEmpty = false;
    bool m_boxed = false;
};

// Every labelled edit under Root that a Qt layout places gets a box of its own in that place: the
// label above or to the left (its LabelPosition), the edit, and its picker button, laid out by
// Qt with the font's metrics, so the form's layout leaves room for the label and the button. A
// label without a caption at that time stays hidden.
void BoxLabeledEdits(QWidget *Root);

class TQorLabeledEdit : public TQorCustomLabeledEdit
{
    Q_OBJECT
public:
    using TQorCustomLabeledEdit::TQorCustomLabeledEdit;
};

class TQorDatePicker : public QDateEdit
{
    Q_OBJECT
public:
    explicit TQorDatePicker(QWidget *parent = nullptr);
    // Wide enough for the widest date of the display format in the widget's font and locale.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int BorderColor() const { return m_borderColor; }
    void SetBorderColor(int c);
    bool ShowHightColor = true;
    int HIGHTBorderColor = 16770171;
    bool IsOutHightBorder = false;
    bool MouseInside = false;

protected:
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    int m_borderColor = 13738062;
};

class TQorTreeView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TQorTreeView(QWidget *parent = nullptr);
    int TopLineColor = 0;
    int LeftLineColor = 0;
    int BottomLineColor = 0;
    int RightLineColor = 0;

protected:
    bool event(QEvent *e) override;
};

// The tree with a check box on every item; a parent's box follows its children.
// Nodes made by AddStateNode carry the states 1 unchecked, 2 checked, 3 partly checked: a toggle
// by the user gives every descendant the new state, recomputes every ancestor and then raises
// OnCascadeComplete(node); a state set from code (SetNodeState) cascades alike without the event.
class TQorTreeCheck : public TQorTreeView
{
    Q_OBJECT
public:
    explicit TQorTreeCheck(QWidget *parent = nullptr);
    QTreeWidgetItem *AddCheckItem(QTreeWidgetItem *parentItem, const QString &text);

    // A node with its id (FindCheckNodeBySel) as the first child of Parent (top level when null).
    QTreeWidgetItem *AddStateNode(QTreeWidgetItem *Parent, const QString &Text, int Id);
    static int NodeState(const QTreeWidgetItem *Item);
    void SetNodeState(QTreeWidgetItem *Item, int State);
    std::function<void(QTreeWidgetItem *Node)> OnCascadeComplete;

private:
    void cascade(QTreeWidgetItem *Item);
    bool m_cascading = false;
    bool m_stateWired = false;
};
