#pragma once
// The messenger's painted picture controls: the avatar panel (a head over the skin piece under it,
// a rounded frame that glows on hover and turns black when disabled, grey while offline) and the
// two-icon button of the login's presence switch.
#include <QImage>
#include <QWidget>
#include <functional>

class QLabel;

class TTPPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TTPPanel(QWidget *parent = nullptr);
    QImage IconBmp() const { return m_icon; }
    void SetIconBmp(const QImage &V);
    QImage GrayIcon() const { return m_gray; }
    // The panel is square: the width is also its height.
    void SetWidth(int V);
    void SetEnabled(bool V);
    bool IsBackBrush() const { return m_isBackBrush; }
    void SetIsBackBrush(bool V);
    bool OnLine() const { return m_onLine; }
    void SetOnLine(bool V);
    qint64 ID = 0;
    bool OneColorBack = false;
    std::function<void(QObject *)> OnClick;
    std::function<void(QObject *)> OnDBlClick;
    // 0 normal, 1 hover, 2 disabled; a disabled panel always draws 2, an enabled one never.
    void Redraw(int State);
    int DrawnState() const { return m_drawn; }
    QImage Picture() const { return m_picture; }
    static QColor FrameColor(int State);

protected:
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    QImage m_icon, m_gray, m_picture;
    bool m_isBackBrush = true;
    bool m_onLine = true;
    int m_drawn = -1;
};

class TTowIconPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TTowIconPanel(QWidget *parent = nullptr);
    // A resource name of the messenger's pictures (myskin.h); one that does not exist leaves that
    // side empty.
    void SetLeftIcon(const QString &Name, const QString &Type = QStringLiteral("PNG"));
    void SetRightIcon(const QString &Name, const QString &Type = QStringLiteral("PNG"));
    // Pictures given directly (the chosen presence's picture).
    void SetLeftImage(const QImage &Image);
    void SetRightImage(const QImage &Image);
    int EnterColor = 16759552;
    int LeaveColor = int(0xFF00000F); // clBtnFace
    std::function<void(QObject *)> OnClick;
    void Redraw(bool Hover);
    QImage Picture() const { return m_picture; }

protected:
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QImage m_left, m_right, m_picture;
    bool m_hover = false;
};
