#pragma once
// The borderless, skinned base window of the messenger: its own title label and buttons, drag by
// the title or background, resize by the edges, rounded corners, the skin background, cascade
// placement, and the id of the object it shows so that one object gets one window.
#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <functional>

class QLabel;
class QWindow;
class TTransPanel;
class TWindowDrag;

// The answers of the window's hit test (the system's numbers).
namespace MyHit {
constexpr int Client = 1;
constexpr int Left = 10, Right = 11, Top = 12, TopLeft = 13, TopRight = 14, Bottom = 15, BottomLeft = 16,
              BottomRight = 17;
} // namespace MyHit

// Edges (3 px) are tested before corners (10 px from two edges); a maximised window, or one
// without the maximise button, is never resized: Client.
int MyFormHitTest(const QSize &Size, const QPoint &P, bool Maximised, bool IsMaxIcon);
// The region of a window: a rounded rectangle with corner ellipse W x W; Mode squares corners
// (1 bottom-right, 2 bottom-left, 4 top-right, 8 top-left); a Mode outside 0..14 is a plain rectangle.
QRegion RoundRegion(const QSize &Size, int Mode, int W);
// The next cascade place of a window of Size: the offset moves 30 px right and down and starts
// again at 30 on an axis where the window would leave the work area.
QPoint NextCascade(QPoint &Offset, const QSize &Size, const QRect &WorkArea);
// The offset shared by every window; the main window sets it to its own place after its show.
QPoint &CascadeOffset();

class TMyForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMyForm(QWidget *parent = nullptr);

    QLabel *LabelBT;
    TTransPanel *TransPanelMin;
    TTransPanel *TransPanelMax;
    TTransPanel *TransPanelClose;

    QString FormBS;
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &V);
    bool IsMaxIcon() const { return m_isMaxIcon; }
    void SetIsMaxIcon(bool V);
    bool IsClosIcon() const { return m_isClosIcon; }
    void SetIsClosIcon(bool V);
    qint64 AID = 0;
    QString AMC() const { return m_amc; }
    void SetAMC(const QString &V);
    quint8 ALX = 0;
    int MinTaskLX() const { return m_minTaskLX; }
    void SetMinTaskLX(int V);
    qint64 PID = 0;
    bool IsBackBmp() const { return m_isBackBmp; }
    void SetIsBackBmp(bool V);
    bool ChuoWeiShow = true;
    // Set by the owner (the main window): told when a skin refresh changed the font colour.
    std::function<void(QObject *Sender)> OnSkinChanged;

    void RegisterLabel(QWidget *Control);
    QList<QPointer<QWidget>> Labels() const { return m_labels; }
    int HitTest(const QPoint &P) const;
    bool Maximised() const { return m_maximised; }
    void TransPanelMaxClick();
    void TransPanelMinClick();
    void TransPanelCloseClick();
    void ApplyLabelColors();
    // Moves the window from a press on one of its parts (the pictures of the viewers too).
    void ArmDrag(const QPoint &Global);

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void placeButtons();
    bool isDragArea(const QWidget *Under) const;
    QString m_caption;
    QString m_amc;
    bool m_isMaxIcon = true;
    bool m_isClosIcon = true;
    int m_minTaskLX = 0;
    bool m_isBackBmp = true;
    bool m_maximised = false;
    bool m_placed = false;
    QRect m_normalGeometry;
    QList<QPointer<QWidget>> m_labels;
    // Pressed on the title or the bare window: the window follows while the button is down.
    TWindowDrag *m_drag;
};

// The sign drawn on a title-bar button: 0 minimise, 1 maximise, 2 restore, 3 close.
QPixmap TitleButtonSign(int Kind);

// The first window of the application whose class name is exactly ClassName and whose AID and
// ALX are the given ones.
TMyForm *FindFormOf(const QString &ClassName, qint64 AID, quint8 ALX);
// False when the window still exists (it is then restored and raised); True otherwise.
bool FormNotOpen(const QPointer<QWidget> &Form);
void CloseIfOpen(const QPointer<QWidget> &Form);
void SetRoundRegion(QWidget *Control, int Mode, int W);
// Repaints the skinned own controls a window owns.
void RefreshSkinControls(QWidget *Owner);
// Repaints the window and its controls; a changed font colour reaches its labels and OnSkinChanged.
void RefreshSkin(TMyForm *Form);
