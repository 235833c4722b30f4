/*
 * Puts a picture in place as the logged-in account's own skin, keeps it in step with the server,
 * and runs the window where a system skin or a custom picture is picked. SetSkinFromFile does the
 * local half: it replaces the account's copy, has the background rebuilt and repaints the visible
 * forms. PostOwnSkin does the server half and leaves a pending mark in the settings when the
 * upload fails; StartupSkin retries that upload before the server's picture may replace the local
 * one. The window loads its list on the first show, ShowSkinPage fills nine labels from it, and
 * the Tag passed from label to highlight tells PaintBox1Click which item was meant.
 */
#include "setpfform.h"

#include "anypageframe.h"
#include "dialogs.h"
#include "editpifuform.h"
#include "feedlogic.h"
#include "gbk.h"
#include "httpcomm.h"
#include "inifile.h"
#include "myskin.h"
#include "myxml.h"
#include "photoroutines.h"
#include "programdir.h"
#include "pubfunutil.h"
#include "zkconst.h"
#include "zknetconst.h"
#include "zkweb.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QUuid>

namespace {
const QString kPicturesName = QStringLiteral("PicturesName");
// Set while the own skin's copy still has to reach the server.
const QString kPendingPost = QStringLiteral("PicturesPost");

QSize screenSize()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->size() : QSize(1920, 1080);
}

// canRead looks at the format only, so the picture is decoded as well: a file with a good header
// but undecodable data is rejected too.
bool isPicture(const QString &File)
{
    QImageReader r(File);
    return r.canRead() && !r.read().isNull();
}

// The presence of the key is the mark, since RepostPendingSkin tests only for a non-empty value.
// The section is the account number, so accounts sharing one settings file keep separate marks.
void setPending(bool On)
{
    TIniFile ini(ZkNetConst::SettingsPath());
    if (On)
        ini.WriteString(QString::number(LoginAccountNo), kPendingPost, QStringLiteral("1"));
    else
        ini.DeleteKey(QString::number(LoginAccountNo), kPendingPost);
}

// The QPointer turns null when the window is deleted, so SetPFForm then makes a new one instead of
// returning a dangling pointer.
QPointer<TSetPFForm> &chooser()
{
    static QPointer<TSetPFForm> f;
    return f;
}
} // namespace

// Adding 8 before the division rounds up: 9 items give 17 / 9 = 1 page, 10 items give 18 / 9 = 2.
// Zero or a negative count gives no page.
int SkinPageCount(int Items)
{
    return Items <= 0 ? 0 : (Items + 8) / 9;
}

QString OwnSkinFile(qint64 UID)
{
    const QString dir = ProgramDir::path(QString::number(UID));
    QDir().mkpath(dir);
    return dir + QStringLiteral("/SavePiFuPictruer.jpg");
}

bool SetSkinFromFile(const QString &File)
{
    // A reply that was no picture must not overwrite the only copy of the own skin.
    if (File.isEmpty() || !isPicture(File))
        return false;
    const QString target = OwnSkinFile(LoginAccountNo);
    // When the source already is the own copy there is nothing to replace, and the call goes
    // straight on to the settings and the repaint.
    if (QFileInfo(File).absoluteFilePath() != QFileInfo(target).absoluteFilePath()) {
        // The copy is first written beside the target, so a copy that fails halfway, on a full
        // disk for example, leaves the old skin as it was. QFile::copy does not overwrite, hence
        // the removal of a leftover .part file.
        const QString part = target + QStringLiteral(".part");
        QFile::remove(part);
        if (!QFile::copy(File, part))
            return false;
        // QFile::rename does not overwrite either, so the old skin has to go first; by now the
        // complete new copy lies next to it.
        QFile::remove(target);
        if (!QFile::rename(part, target))
            return false;
    }
    const QString settings = ZkNetConst::SettingsPath();
    // BuildSkinBackground is given the account and the settings file but not the picture, so the
    // path is stored before it runs.
    TIniFile(settings).WriteString(QString::number(LoginAccountNo), kPicturesName, target);
    BuildSkinBackground(LoginAccountNo, settings, screenSize());
    ApplySkinToForms();
    return true;
}

void ApplySkinToForms()
{
    // allWidgets also returns child widgets and plain Qt widgets; the cast keeps the TMyForm ones,
    // and hidden forms are skipped.
    for (QWidget *w : QApplication::allWidgets()) {
        auto *f = qobject_cast<TMyForm *>(w);
        if (!f || !f->isVisible())
            continue;
        f->ApplyLabelColors();
        RefreshSkin(f);
    }
}

// With both numbers nonzero the request carries just UID and XH, because the server already has
// that system skin; a zero in either one means the picture itself must go along. Reply is filled
// once a request was made and did not succeed. The two earlier exits, for a missing file and a
// failed body, leave it untouched.
bool PostSkinPicture(qint64 UID, int XH, const QString &File, QString *Reply)
{
    QList<Feed::TUploadPart> parts{{QStringLiteral("UID"), QString::number(UID), false},
                                   {QStringLiteral("XH"), QString::number(XH), false}};
    if (UID == 0 || XH == 0) {
        if (File.isEmpty() || !QFileInfo(File).isFile()) {
            Dialogs::messageBox(QStringLiteral("图片临时文件被第三方程序清除,无法提交,请关闭后重做!"),
                                QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconError);
            return false;
        }
        parts.append({QStringLiteral("maxFile"), File, true});
    }
    // The random id makes it practically impossible for the boundary to occur inside the picture's
    // bytes.
    const QByteArray boundary = "----QuelboPF" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QByteArray body;
    if (!BuildMultipart(parts, boundary, body))
        return false;
    THttpClient http;
    http.UseCookies = true;
    http.Accept = "text/html, */*";
    http.ContentType = "multipart/form-data; boundary=" + boundary;
    const THttpResult r = http.Post(WebBase + QStringLiteral("ClentForm.aspx?LX=SendPFPhotos"), body);
    // Success needs the exact body "11"; a completed request with another body counts as a
    // refusal, and that body becomes the Reply text.
    if (r.Ok && r.Body == "11")
        return true;
    if (Reply)
        *Reply = Gbk::decode(r.Body);
    // The session is checked only when the server answered, as a failed connection says nothing
    // about the login.
    if (r.Ok)
        CheckWebSession();
    return false;
}

bool PostOwnSkin(int XH, const QString &File, QWidget *TipAt)
{
    QString reply;
    const bool ok = PostSkinPicture(LoginAccountNo, XH, File, &reply);
    // Written on both outcomes, so a successful upload also clears the mark of an earlier failure.
    // The mark does not record XH: a system skin that failed to post is later sent again as XH 0
    // with the local picture.
    setPending(!ok);
    if (!ok && TipAt)
        ShowControlTip(TipAt, reply.isEmpty() ? QStringLiteral("皮肤上传失败") : reply, QStringLiteral("消息"));
    return ok;
}

// True also means that nothing was pending, which lets StartupSkin go on to the server's skin.
bool RepostPendingSkin()
{
    const TIniFile ini(ZkNetConst::SettingsPath());
    if (ini.ReadString(QString::number(LoginAccountNo), kPendingPost, {}).isEmpty())
        return true;
    const QString file = OwnSkinFile(LoginAccountNo);
    // Without the local file the upload can't be completed, so the mark is dropped and the
    // server's copy may be loaded. Testing here also keeps PostSkinPicture from showing its
    // missing-file message at start-up.
    if (!QFileInfo(file).isFile()) {
        setPending(false);
        return true;
    }
    const bool ok = PostSkinPicture(LoginAccountNo, 0, file);
    if (ok)
        setPending(false);
    return ok;
}

bool TSetPFForm::LoadOwnSkin()
{
    const qint64 id =
        QueryValue(QStringLiteral("SELECT ID FROM SpacePhotos WHERE UID=%1 AND FLX='GRPIFU'").arg(LoginAccountNo))
            .toLongLong();
    // An answer that is no number converts to 0, so a missing row ends here as well.
    if (id <= 0)
        return false;
    const QString file = DownloadPhotoFile(QStringLiteral("ZPQ"), QStringLiteral("Min"), id);
    const bool ok = SetSkinFromFile(file);
    // SetSkinFromFile has made its own copy by now, so the download is deleted whether or not it
    // was accepted.
    if (!file.isEmpty())
        QFile::remove(file);
    return ok;
}

// The background is built from the stored choice first, so there is a skin even when the server
// does not answer. A failed repost skips LoadOwnSkin, which would overwrite the newer local
// picture. The closing ApplySkinToForms covers the paths on which no new picture was set and
// SetSkinFromFile therefore did not repaint.
void StartupSkin()
{
    BuildSkinBackground(LoginAccountNo, ZkNetConst::SettingsPath(), screenSize());
    // Still not on the server: the local skin is the newer one.
    if (RepostPendingSkin())
        TSetPFForm::LoadOwnSkin();
    ApplySkinToForms();
}

TSkinHighlight::TSkinHighlight(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PaintBox1"));
    setCursor(Qt::PointingHandCursor);
    hide();
}

// Two nested frames with a dark tint inside. At a width of 300 the outer frame runs from x 0 to
// 299, the inner from 1 to 298, and the tint from 2 to 298, so the right and bottom lines stay
// within the widget.
void TSkinHighlight::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QColor(0, 255, 0, 128));
    p.drawRect(QRectF(0, 0, width() - 1, height() - 1));
    p.setPen(QColor(0, 0, 255, 88));
    p.drawRect(QRectF(1, 1, width() - 3, height() - 3));
    p.fillRect(QRectF(2, 2, width() - 4, height() - 4), QColor(0, 0, 0, 60));
}

// Acts on the release and only inside the widget, so dragging off before letting go cancels the
// click. OnClick is tested because calling an empty std::function throws.
void TSkinHighlight::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick)
        OnClick();
}

TSetPFForm::TSetPFForm(QWidget *parent) : TMyForm(parent)
{
    setObjectName(QStringLiteral("SetPFForm"));
    SetIsMaxIcon(false);
    RegisterLabel(LabelBT);
    resize(920, 540 + 30);
    auto *client = new QWidget(this);
    client->setGeometry(0, 30, 920, 540);
    for (int i = 0; i < 9; ++i) {
        auto *img = new QLabel(client);
        img->setObjectName(QStringLiteral("Image%1").arg(i + 1));
        // Three columns and three rows with a gap of 5 pixels: i = 4 is column 1, row 1, and lands
        // at x 310, y 160.
        img->setGeometry(5 + (i % 3) * 305, 5 + (i / 3) * 155, 300, 150);
        img->setScaledContents(true);
        // Without tracking, a label gets move events only while a button is held, and the hover in
        // eventFilter would not work.
        img->setMouseTracking(true);
        // -1 marks a label that shows no skin; HoverOver hides the highlight over it.
        img->setProperty("Tag", -1);
        img->installEventFilter(this);
        Images << img;
    }
    // The highlight shares its parent with the labels, so HoverOver can use a label's geometry
    // unchanged.
    PaintBox1 = new TSkinHighlight(client);
    PaintBox1->OnClick = [this] { PaintBox1Click(); };
    AlphaPanel1 = new QPushButton(QStringLiteral("自定义"), client);
    AlphaPanel1->setObjectName(QStringLiteral("AlphaPanel1"));
    AlphaPanel1->setGeometry(5, 480, 80, 30);
    connect(AlphaPanel1, &QPushButton::clicked, this, &TSetPFForm::AlphaPanel1Click);
    AnyPageFrame1 = new TAnyPageFrame(client);
    AnyPageFrame1->setObjectName(QStringLiteral("AnyPageFrame1"));
    AnyPageFrame1->move(400, 482);
}

TSetPFForm::~TSetPFForm()
{
    ClearSkinItems();
}

// Clearing the path together with the file makes ItemLocalFile download the picture again when it
// is next needed. The pixmaps already in the labels live in memory and stay visible.
void TSetPFForm::RemoveFetchedFiles()
{
    for (TSysPicMsg *item : std::as_const(SkinItems))
        if (!item->LocalFile.isEmpty()) {
            QFile::remove(item->LocalFile);
            item->LocalFile.clear();
        }
}

void TSetPFForm::closeEvent(QCloseEvent *e)
{
    // The thumbnails this window fetched go with it; a later show fetches them again.
    RemoveFetchedFiles();
    TMyForm::closeEvent(e);
}

// The files go first, because their paths are stored in the items deleted next.
void TSetPFForm::ClearSkinItems()
{
    RemoveFetchedFiles();
    qDeleteAll(SkinItems);
    SkinItems.clear();
}

void TSetPFForm::showEvent(QShowEvent *e)
{
    TMyForm::showEvent(e);
    if (!SkinListLoaded) {
        LoadSystemSkins();
        SkinListLoaded = true;
    }
    setWindowTitle(ZkNetConst::MyNickName + QStringLiteral("的皮肤设置"));
    LabelBT->setText(QStringLiteral("更改皮肤"));
}

void TSetPFForm::LoadSystemSkins()
{
    TMyXML doc;
    // The query runs before the old list is cleared, so a failed one leaves the current items and
    // page usable.
    if (!SeleSQLToDoc(doc,
                      QStringLiteral("SELECT ID,XH FROM SpacePhotos WHERE UID=0 AND FLX='GRPIFU' ORDER BY XH DESC")))
        return;
    ClearSkinItems();
    for (int i = 0; i < doc.RecordCount(); ++i) {
        auto *item = new TSysPicMsg;
        item->ID = doc.GetStr(i, QStringLiteral("ID"), QStringLiteral("0")).toLongLong();
        item->XH = doc.GetInt(i, QStringLiteral("XH"), 0);
        SkinItems << item;
    }
    PageCount = SkinPageCount(int(SkinItems.size()));
    // The handler and the page count are in place before page 0 is selected, so a page event
    // raised by that already finds the new list.
    AnyPageFrame1->SpeedPhotoEvent = [this](qint64 Page) { ShowSkinPage(int(Page)); };
    AnyPageFrame1->SetPageCount(PageCount);
    AnyPageFrame1->CanRunReadEvent = true;
    AnyPageFrame1->SetNowPage(0);
}

// Page 2 shows items 18 to 26. The index is computed in 64 bits, so a large page number can't
// overflow before the range test, and a negative page empties all nine labels.
void TSetPFForm::ShowSkinPage(int Page)
{
    NowPage = Page;
    PaintBox1->hide();
    // HoverOver ignores a move over the label it remembers; without this reset the label under the
    // mouse would not be highlighted again after a page turn.
    HoverImage = nullptr;
    const qint64 first = qint64(Page) * 9;
    for (int i = 0; i < 9; ++i) {
        QLabel *img = Images[i];
        const qint64 index = first + i;
        if (Page >= 0 && first < 32760 && index < SkinItems.size()) {
            img->setPixmap(QPixmap(ItemLocalFile(SkinItems[int(index)])));
            img->setProperty("Tag", int(index));
        } else {
            img->clear();
            img->setProperty("Tag", -1);
        }
    }
}

// Keeps the path in the item, so a picture is downloaded once as long as its file exists; the
// second test catches a file deleted from outside.
QString TSetPFForm::ItemLocalFile(TSysPicMsg *Item)
{
    if (Item->LocalFile.isEmpty() || !QFileInfo::exists(Item->LocalFile))
        Item->LocalFile = DownloadPhotoFile(QStringLiteral("ZPQ"), QStringLiteral("Min"), Item->ID);
    return Item->LocalFile;
}

// Moves over the nine labels are noted here and still passed on to the base class.
bool TSetPFForm::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::MouseMove)
        if (auto *img = qobject_cast<QLabel *>(o); img && Images.contains(img))
            HoverOver(img);
    return TMyForm::eventFilter(o, e);
}

void TSetPFForm::HoverOver(QLabel *Image)
{
    if (Image == HoverImage)
        return;
    HoverImage = Image;
    const int tag = Image->property("Tag").toInt();
    if (tag < 0) {
        PaintBox1->hide();
        return;
    }
    // Once shown, the highlight covers the label and receives the click in its place; the next
    // hover change comes from a move over another label.
    PaintBox1->setGeometry(Image->geometry());
    PaintBox1->Tag = tag;
    PaintBox1->show();
    PaintBox1->raise();
}

void TSetPFForm::PaintBox1Click()
{
    const int tag = PaintBox1->Tag;
    // The list may have been replaced since the highlight got its Tag, so the index is checked
    // again.
    if (tag < 0 || tag >= SkinItems.size())
        return;
    TSysPicMsg *item = SkinItems[tag];
    // A skin whose picture did not come is neither applied nor posted.
    if (!SetSkinFromFile(ItemLocalFile(item)))
        return;
    // A system skin is posted by its XH alone, hence the empty file name; with XH 0
    // PostSkinPicture would demand a file.
    PostOwnSkin(item->XH, QString(), this);
}

void TSetPFForm::AlphaPanel1Click()
{
    const QString file = Dialogs::openFileName(
        QString(), QString(),
        QStringLiteral("All (*.jpg;*.jpeg;*.bmp)|*.jpg;*.jpeg;*.bmp|JPEG Image File (*.jpg)|*.jpg|JPEG Image File "
                       "(*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp"),
        this);
    if (!file.isEmpty())
        EditPicture(file);
}

// One editor is made on first use and kept for later pictures, with its callbacks set once. If it
// has been deleted, the QPointer is null and a new one is made.
void TSetPFForm::EditPicture(const QString &File)
{
    if (!Editor) {
        Editor = new TEDITPiFuForm;
        Editor->AID = LoginAccountNo;
        Editor->OnOK = [this](TEDITPiFuForm *e) { SkinEdited(e); };
        Editor->OnShared = [this](TEDITPiFuForm *) { LoadSystemSkins(); };
    }
    Editor->show();
    Editor->raise();
    Editor->LoadPictureFile(File);
}

void TSetPFForm::SkinEdited(TEDITPiFuForm *E)
{
    SetSkinFromFile(E->SkinFile);
}

TSetPFForm *SetPFForm()
{
    if (!chooser())
        chooser() = new TSetPFForm;
    return chooser();
}
