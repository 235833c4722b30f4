#pragma once
// The messenger's edit controls: the account box of the login (a head at the left, a drop-down
// button at the right, the hint shown in grey while empty), the translucent edit box, the edit
// with a grey placeholder, and the tab-like check label.
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <functional>

class TTBEdit;

using TZkNotify = std::function<void(QObject *Sender)>;

class TCombBoxEdit : public QFrame
{
    Q_OBJECT
public:
    explicit TCombBoxEdit(QWidget *parent = nullptr);

    QLabel *PictureImage;
    QLabel *DownImage;
    QLineEdit *Edit;

    // The placeholder: shown in grey while the box is empty and unfocused; Text then reads it.
    QString Hint() const { return m_hint; }
    void SetHint(const QString &V);
    QString Text() const;
    void SetText(const QString &V);
    bool PlaceholderShown() const { return m_placeholder; }
    QImage SaveBmp() const { return m_saveBmp; }
    void SetSaveBmp(const QImage &V);
    int BorderColor() const { return m_borderColor; }
    void SetBorderColor(int V);
    int HIGHTBorderColor = 16770171;
    bool ShowHightColor = true;
    bool IsOutHightBorder() const { return m_outHigh; }
    void SetIsOutHightBorder(bool V);
    // True after construction: the owner clears it once the box is filled.
    bool SuppressChange = true;
    TZkNotify OnChenge, OnDownClick, OnExit;
    std::function<void(QObject *, QKeyEvent *)> OnKeyDown;

    void SetFocus();
    void DrawPicture();
    void DrawArrow();
    // The two outer rings of the border as they are painted now (outer, inner).
    QPair<QColor, QColor> BorderRings() const;
    bool Hovered() const { return m_hover; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void textChanged();
    void layoutChildren();
    void placeholderRule(bool focused);
    QString m_hint;
    bool m_placeholder = false;
    bool m_inChange = false;
    QImage m_saveBmp;
    int m_borderColor = 13738062;
    bool m_outHigh = false;
    bool m_hover = false;
    bool m_downHover = false;
};

class TTransEdit : public QWidget
{
    Q_OBJECT
public:
    explicit TTransEdit(QWidget *parent = nullptr);
    TTBEdit *Edit;
    QLabel *DeleteImage;
    QLabel *EnterImage;
    int TransColor() const { return m_transColor; }
    void SetTransColor(int V);
    int BlendValue() const { return m_blend; }
    void SetBlendValue(int V);
    bool IsBackBrush() const { return m_backBrush; }
    void SetIsBackBrush(bool V);
    QString Text() const;
    void SetText(const QString &V);
    TZkNotify OnChenge, OnDeleteClick, OnEnterClick;
    void Relayout();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    int m_transColor = 16777215;
    int m_blend = 80;
    bool m_backBrush = true;
};

// An edit that shows its hint in grey while empty.
class TMsgEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TMsgEdit(QWidget *parent = nullptr);
    void SetHint(const QString &Hint);
};

class TCheckLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TCheckLabel(QWidget *parent = nullptr);
    bool Checked() const { return m_checked; }
    // Checking unchecks every other label of the same parent and group.
    void SetChecked(bool V);
    int GroupIndex() const { return m_group; }
    void SetGroupIndex(int V);
    int Color = int(0xFF00001B); // clGradientActiveCaption
    void UncheckGroup();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    bool m_checked = false;
    int m_group = 0;
    bool m_hover = false;
};
