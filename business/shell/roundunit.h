#pragma once
// Borderless dialog base with rounded corners, its own caption bar and a two-colour frame
// (TRoundForm), the splash shown at program start (TBG_Form) and the loading window that the
// start-up loop pauses, resumes and releases (TBgForm).
#include "fromproperty.h"

#include <QDialog>
#include <QPointer>

class TWindowDrag;

class QLabel;
class QProgressBar;
class SeamTimer;
class TTransPanel;
class QWidget;

class TRoundForm : public QDialog
{
    Q_OBJECT
public:
    explicit TRoundForm(QWidget *parent = nullptr, const QSize &clientSize = QSize(578, 424));

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString &Text);

    // Applies the caption-button settings of FromProperty1 (FormCreate of the resource).
    void FormCreate();
    void ApplyRoundRegion();

    static constexpr QRgb OuterColor = 0xFFA09798; // RGB(160, 151, 152)
    static constexpr QRgb InnerColor = 0xFFF9EBEB; // RGB(249, 235, 235)

    TFromProperty *FromProperty1;
    QWidget *RzPanelBT;
    QLabel *LabelBT;
    TTransPanel *TransPanelMin;
    TTransPanel *TransPanelMax;
    TTransPanel *TransPanelClose;
    // Moves the window from its title bar.
    TWindowDrag *Drag;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
};

// Splash: no caption buttons, so the user cannot close it.
class TBG_Form : public TRoundForm
{
    Q_OBJECT
public:
    explicit TBG_Form(QWidget *parent = nullptr);
};
extern QPointer<TBG_Form> BG_Form;

class TBgForm : public QWidget
{
    Q_OBJECT
public:
    explicit TBgForm(QWidget *parent = nullptr);
    void Pause();
    void Resume();
    void Release();
    QProgressBar *ProgressBar1;
    SeamTimer *Timer1;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
};
extern bool BgShowing;
extern QPointer<TBgForm> BgForm;
// Closes the loading window when something has shown it.
void CloseLoadingBackground();
