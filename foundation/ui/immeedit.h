#pragma once
// The search box with arc corners: a translucent tinted field around a borderless inner edit,
// a grey placeholder, a clear icon while there is text and a search icon while there is none.
#include "qorctrls.h"

#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <functional>

class QIODevice;

// Makes the controls' pictures available (safe to call more than once).
void InitControlsAResources();
// Loads a PNG from the stream's start into a 32-bit ARGB image; a load error or an empty picture
// leaves Bitmap unchanged.
void LoadPngResourceBitmap(QIODevice *Stream, QImage &Bitmap);
// One of the controls' pictures by name ("CC", "FDJ", "BJ" ...); false when there is none.
bool LoadPngResource(const QString &name, QImage &Bitmap);
QPoint ParentClientPos(const QWidget *Control);
// The backdrop boxes with IsBackBrush draw beneath their tint; empty unless someone sets it.
QImage &SharedBackPicture();

enum TCharCase { ecNormal, ecUpperCase, ecLowerCase };

class TTBEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TTBEdit(QWidget *parent = nullptr);

    Qt::Alignment AlignText() const { return alignment(); }
    void SetAlignText(Qt::Alignment a) { setAlignment(a | Qt::AlignVCenter); }
    std::function<void(QObject *Sender, QChar Key)> OnMyKeyPress;
    TKeyEvent OnMyKeyDown;
    TNotifyEvent OnFontChenge;
    TNotifyEvent OnChange;
    bool Painting = false;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void Change();
};

class TImmeIcon : public QWidget
{
    Q_OBJECT
public:
    explicit TImmeIcon(QWidget *parent = nullptr);
    QImage Picture; // 18 x 16, transparent where no icon
    TNotifyEvent OnClick;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
};

class TImmeEdit : public QFrame
{
    Q_OBJECT
public:
    explicit TImmeEdit(QWidget *parent = nullptr);

    int TransColor() const { return m_transColor; }
    void SetTransColor(int c);
    int BlendValue() const { return m_blendValue; }
    void SetBlendValue(int v); // 0..100
    QString Text() const;
    void SetText(const QString &t);
    TCharCase CharCase() const { return m_charCase; }
    void SetCharCase(TCharCase c);
    QChar PasswordChar() const { return m_passwordChar; }
    void SetPasswordChar(QChar c);
    qint16 MaxLength() const { return m_maxLength; }
    void SetMaxLength(qint16 n);
    bool IsBackBrush() const { return m_isBackBrush; }
    void SetIsBackBrush(bool v);
    bool FDJOrBJ() const { return m_fdjOrBj; }
    void SetFDJOrBJ(bool v);
    int BorderColor() const { return m_borderColor; }
    void SetBorderColor(int c);
    bool IsHaveDelButton() const { return m_haveDel; }
    void SetIsHaveDelButton(bool v);
    QString Hint() const { return m_hint; }
    void SetHint(const QString &h);

    std::function<void(QObject *Sender, QChar Key)> OnKeyPress;
    TKeyEvent OnKeyDown;
    TNotifyEvent OnChenge;
    TNotifyEvent OnDeleteClick;
    TNotifyEvent OnEnterClick;

    TTBEdit *InnerEdit = nullptr;
    TImmeIcon *ClearImage = nullptr;
    TImmeIcon *SearchImage = nullptr;
    QImage BackImage;

    void SetSearchIcon(bool Magnifier);
    void LayoutParts();
    void PaintBackground();
    void ClearClick();
    void SearchClick();
    void FontChanged();
    void SetFocusInner() { InnerEdit->setFocus(); }
    bool FocusedInner() const { return InnerEdit->hasFocus(); }

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    // The box's own steps for a key-down and a text change; descendants take these slots.
    virtual void BoxKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    virtual void BoxChange();

private:
    void InnerChange();
    void InnerKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void followText();

    int m_transColor = 16777215;
    int m_blendValue = 80;
    TCharCase m_charCase = ecNormal;
    QChar m_passwordChar;
    qint16 m_maxLength = 0;
    bool m_isBackBrush = true;
    bool m_fdjOrBj = true;
    int m_borderColor = 0;
    bool m_haveDel = true;
    QString m_hint;
    QImage m_searchIcon;
};
