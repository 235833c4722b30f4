#pragma once
// "空间": one user's personal space. The header (avatar, name, signature, sex and age, zodiac,
// star sign, place), the photo wall of up to 40 photos eight at a time, links to the latest post,
// album photo, web page, profile and groups, the public profile fields, and for another's space a
// bottom bar to write, follow, block and report. The own space edits its fields and wall.
#include "jiesquareform.h"
#include "myunit.h"
#include "spacewallpanel.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <functional>

class QLineEdit;
class QMenu;
class QPushButton;
class QTextEdit;
class QWidget;
class TTPPanel;

// A label that answers a click and, as a link, turns grey under the mouse.
class TSpaceLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TSpaceLabel(const QString &Text, QWidget *parent, bool Hover = false);
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    bool m_hover;
};

class TMySpaceForm : public TMyForm
{
    Q_OBJECT
public:
    explicit TMySpaceForm(QWidget *parent = nullptr);
    ~TMySpaceForm() override;

    // Header.
    TTPPanel *TPPanel1;
    QLabel *LabelNCHM, *LabelFTilte, *Label1XBLL, *LabelSX, *LabelXZ, *LabelCity;
    // Wall: the tiles with their delete marks, the page bar, the add tile and the cropper.
    TSpaceWallPanel *Panel2;
    // Links.
    TSpaceLabel *bsSkinStdLabel1, *bsSkinStdLabel2, *bsSkinStdLabel4, *Panel12, *Label11;
    QLabel *Image1, *Image4, *Image7;
    // Fields: web page, company, phone, industry; business items, interests, statement; sign-up.
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4;
    QTextEdit *bsSkinRichEdit1, *bsSkinRichEdit2, *bsSkinRichEdit3;
    QLabel *bsSkinStdLabel3;
    QPushButton *bsSkinButton3; // "编辑" / "保存"
    QPushButton *bsSkinButton1; // "取消"
    // Bottom bar of another's space.
    QWidget *Panel17;
    TSpaceLabel *Label19, *Label20, *Label21;
    QMenu *PopupMenu1;

    bool OwnSpace = false;
    QString OwnerName;

    void SetSpaceOwner(const QString &Name, qint64 UID);
    void SetOwnSpace(bool Own);
    void SetHead(const QImage &Head);
    QImage Head() const { return m_head; }

    void LoadWall();
    void LoadSummary();
    void bsSkinButton3Click();
    void bsSkinButton1Click();
    void SetFieldsEditable(bool E);
    bool SaveSpace();
    bool EditMode() const { return Panel2->Wall.EditMode; }

    // Links and the bottom bar.
    void bsSkinStdLabel1Click();
    void bsSkinStdLabel2Click();
    void Panel12Click();
    void bsSkinStdLabel4Click();
    void Edit1Click();
    void Label19Click();
    void Label20Click();
    void Label21Click();
    void N8Click();
    void N1Click(const QString &Reason);

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    friend class TSpaceBusy;
    void buildLayout();
    void recordVisit();
    QString keepFile(const QString &File);
    QImage m_head;
    QColor m_sexColour;
    QSet<QString> m_ownFiles; // the summary's downloads, deleted with the window
    QList<QWidget *> m_fields;
    int m_busy = 0;
    bool m_freeWhenIdle = false;
    bool m_shownOnce = false;
};

// Keeps the window alive while a request waits; a close meanwhile frees it afterwards.
class TSpaceBusy
{
public:
    explicit TSpaceBusy(TMySpaceForm *Form);
    ~TSpaceBusy();

private:
    QPointer<TMySpaceForm> m_form;
};

// The opening protocol: an open space of UID is brought to the front; else a new one gets the
// avatar (Head, or the 60-px head of the cache), name, signature and the own-space flag, and is
// shown.
TMySpaceForm *OpenPersonalSpace(qint64 UID, const QString &Name, const QString &Signature, const QImage &Head = {});
