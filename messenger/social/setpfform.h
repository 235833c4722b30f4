#pragma once
// The skin chooser: the system skins nine to a page, the one clicked becomes the own skin on every
// skinned window; "自定义" opens the skin editor. Also the skin's local file, its upload and the
// start-up skin.
#include "myunit.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

class QLabel;
class TAnyPageFrame;
class QPushButton;
class TEDITPiFuForm;

struct TSysPicMsg {
    qint64 ID = 0;
    int XH = 0;
    QString LocalFile; // empty until the small picture is downloaded
};

// Pages of nine, rounded up.
int SkinPageCount(int Items);
// The own skin's local copy: QUELBO_ROOT/<uid>/SavePiFuPictruer.jpg (the folder made).
QString OwnSkinFile(qint64 UID);
// Copies a picture file over the own skin's copy, names it under "PicturesName", rebuilds the
// skin background and repaints every skinned window. A file that is no picture changes nothing
// (false).
bool SetSkinFromFile(const QString &File);
// Every TMyForm window repaints with the current skin.
void ApplySkinToForms();
// SendPFPhotos (UID, XH, the file when either is 0); true on the reply "11". Reply gets the
// server's text of a refusal.
bool PostSkinPicture(qint64 UID, int XH, const QString &File, QString *Reply = nullptr);
// The own skin's upload (XH of a system skin, or 0 and the file). A failure is kept for the next
// start, so the older server copy does not come back over the newer local one; the refusal shows
// as a tip at TipAt.
bool PostOwnSkin(int XH, const QString &File, QWidget *TipAt);
// Posts the own skin's copy again when its last upload failed; false when it failed again.
bool RepostPendingSkin();
// At start: the stored choice, a pending upload, then the skin on the server (LoadOwnSkin).
void StartupSkin();

// The hover highlight over a skin.
class TSkinHighlight : public QWidget
{
    Q_OBJECT
public:
    explicit TSkinHighlight(QWidget *parent);
    int Tag = -1;
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
};

class TSetPFForm : public TMyForm
{
    Q_OBJECT
public:
    explicit TSetPFForm(QWidget *parent = nullptr);
    ~TSetPFForm() override;
    QList<QLabel *> Images; // Image1 .. Image9
    TSkinHighlight *PaintBox1;
    QPushButton *AlphaPanel1;     // "自定义"
    TAnyPageFrame *AnyPageFrame1; // the page navigator
    QList<TSysPicMsg *> SkinItems;
    QLabel *HoverImage = nullptr;
    bool SkinListLoaded = false;
    int PageCount = 0;
    int NowPage = 0;
    QPointer<TEDITPiFuForm> Editor;

    void LoadSystemSkins();
    void ShowSkinPage(int Page);
    QString ItemLocalFile(TSysPicMsg *Item);
    void HoverOver(QLabel *Image);
    void PaintBox1Click();
    // Opens the editor on a picture file (the open dialog's answer).
    void EditPicture(const QString &File);
    void AlphaPanel1Click();
    void SkinEdited(TEDITPiFuForm *Editor);
    // Asks the server for the own skin and applies it; false when there is none.
    static bool LoadOwnSkin();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void ClearSkinItems();
    void RemoveFetchedFiles();
};

// The chooser that lives for the whole run (made on first use).
TSetPFForm *SetPFForm();
