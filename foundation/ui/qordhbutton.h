/*
 * Keeps the look and the hover state of a hand-painted button, with std::function callbacks in
 * place of Qt signals.
 */
#pragma once
// The small square picker button that joins a labelled edit on its right.
#include <QPixmap>
#include <QWidget>
#include <functional>

class TQorSmallButton : public QWidget
{
    Q_OBJECT
public:
    explicit TQorSmallButton(QWidget *parent = nullptr);

    QPixmap Png() const { return m_png; }
    // A null picture removes the icon.
    void SetPng(const QPixmap &png);
    int BordereColor() const { return m_borderColor; }
    void SetBordereColor(int c);
    int Color() const { return m_color; }
    void SetColor(int c);
    bool IsRightButton() const { return m_isRightButton; }
    void SetIsRightButton(bool v);
    bool IsOutHightBorder = false; // stored only
    int HIGHTBorderColor() const { return m_hightColor; }
    void SetHIGHTBorderColor(int c);

    // Chooses between the two border colours when painting. The enter and leave handlers set it;
    // writing it from elsewhere causes no repaint.
    bool MouseInside = false;
    // Gets true on enter and false on leave, after MouseInside has changed but before the repaint.
    std::function<void(bool)> HoverChanged;
    // The sender is the button itself; an empty callback is skipped.
    std::function<void(QObject *Sender)> OnClick;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QPixmap m_png;
    int m_borderColor = 13738062;
    int m_color = 16777215;
    bool m_isRightButton = false;
    int m_hightColor = 16770171;
};
