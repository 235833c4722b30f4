#include "myspaceform.h"

#include "dialogs.h"
#include "dttextframe.h"
#include "jiesquareform.h"
#include "localdb.h"
#include "photoroutines.h"
#include "profilefields.h"
#include "pubfunutil.h"
#include "tppanel.h"
#include "zkweb.h"

#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
const QString AddTileMark = QStringLiteral("+");

QImage makeAddTilePicture()
{
    QImage img(80, 80, QImage::Format_RGB32);
    img.fill(QColor(240, 240, 240));
    QPainter p(&img);
    p.setPen(QPen(QColor(160, 160, 160), 4));
    p.drawLine(40, 20, 40, 60);
    p.drawLine(20, 40, 60, 40);
    p.setPen(QPen(QColor(200, 200, 200), 1, Qt::DashLine));
    p.drawRect(1, 1, 77, 77);
    return img;
}
} // namespace

TSpaceLabel::TSpaceLabel(const QString &Text, QWidget *parent, bool Hover) : QLabel(Text, parent), m_hover(Hover)
{
    setTextFormat(Qt::PlainText);
    if (Hover)
        setCursor(Qt::PointingHandCursor);
}

void TSpaceLabel::mouseReleaseEvent(QMouseEvent *e)
{
    QLabel::mouseReleaseEvent(e);
    if (OnClick)
        OnClick();
}

void TSpaceLabel::enterEvent(QEnterEvent *e)
{
    QLabel::enterEvent(e);
    if (m_hover)
        setStyleSheet(QStringLiteral("color: palette(mid);"));
}

void TSpaceLabel::leaveEvent(QEvent *e)
{
    QLabel::leaveEvent(e);
    if (m_hover)
        setStyleSheet(QString());
}

TSpaceBusy::TSpaceBusy(TMySpaceForm *Form) : m_form(Form)
{
    ++Form->m_busy;
}

TSpaceBusy::~TSpaceBusy()
{
    if (!m_form)
        return;
    if (--m_form->m_busy == 0 && m_form->m_freeWhenIdle)
        m_form->deleteLater();
}

TMySpaceForm::TMySpaceForm(QWidget *parent) : TMyForm(parent)
{
    setObjectName(QStringLiteral("MySpaceForm"));
    SetIsMaxIcon(false);
    SetCaption(QStringLiteral("空间"));
    resize(560, 680);
    buildLayout();
    for (QWidget *l :
         {static_cast<QWidget *>(LabelBT), static_cast<QWidget *>(LabelNCHM), static_cast<QWidget *>(LabelFTilte),
          static_cast<QWidget *>(LabelCity), static_cast<QWidget *>(LabelXZ), static_cast<QWidget *>(LabelSX)})
        RegisterLabel(l);
    AddTilePicture = makeAddTilePicture();
    SetPhotoCount(0);
    Wall.CurPage = 0;
    Wall.EditMode = false;
    SetMinTaskLX(1);
    SetFieldsEditable(false);
}

TMySpaceForm::~TMySpaceForm()
{
    closeCropper();
    for (const QString &f : std::as_const(m_ownFiles))
        QFile::remove(f);
}

void TMySpaceForm::buildLayout()
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(8, 34, 8, 8);
    // Header.
    auto *head = new QHBoxLayout;
    TPPanel1 = new TTPPanel(this);
    TPPanel1->SetWidth(60);
    TPPanel1->setFixedSize(60, 60);
    head->addWidget(TPPanel1);
    auto *texts = new QGridLayout;
    LabelNCHM = new QLabel(this);
    LabelFTilte = new QLabel(this);
    Label1XBLL = new QLabel(this);
    LabelSX = new QLabel(this);
    LabelXZ = new QLabel(this);
    LabelCity = new QLabel(this);
    for (QLabel *l : {LabelNCHM, LabelFTilte, Label1XBLL, LabelSX, LabelXZ, LabelCity})
        l->setTextFormat(Qt::PlainText);
    texts->addWidget(LabelNCHM, 0, 0, 1, 4);
    texts->addWidget(LabelFTilte, 1, 0, 1, 4);
    texts->addWidget(Label1XBLL, 2, 0);
    texts->addWidget(LabelSX, 2, 1);
    texts->addWidget(LabelXZ, 2, 2);
    texts->addWidget(LabelCity, 2, 3);
    head->addLayout(texts, 1);
    lay->addLayout(head);
    // Wall.
    Panel2 = new QWidget(this);
    auto *grid = new QGridLayout(Panel2);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int t = 0; t < 8; ++t) {
        ImageH[t] = new TSpaceLabel(QString(), Panel2);
        ImageH[t]->setFixedSize(80, 80);
        ImageH[t]->setScaledContents(true);
        ImageH[t]->setProperty("Tag", t + 1);
        ImageH[t]->OnClick = [this, t] { ImageHClick(t + 1); };
        LabelH[t] = new TSpaceLabel(QStringLiteral("×"), ImageH[t]);
        LabelH[t]->setToolTip(QStringLiteral("删除"));
        LabelH[t]->setGeometry(66, 0, 14, 14);
        LabelH[t]->hide();
        LabelH[t]->OnClick = [this, t] { LabelHClick(t + 1); };
        grid->addWidget(ImageH[t], t / 4, t % 4);
    }
    lay->addWidget(Panel2);
    PanelPage = new QWidget(this);
    auto *pages = new QHBoxLayout(PanelPage);
    pages->setContentsMargins(0, 0, 0, 0);
    for (int p = 0; p < 5; ++p) {
        SpeedPhoto[p] = new QPushButton(QString::number(p + 1), PanelPage);
        SpeedPhoto[p]->setFlat(true);
        SpeedPhoto[p]->hide();
        connect(SpeedPhoto[p], &QPushButton::clicked, this, [this, p] { SpeedPhotoClick(p); });
        pages->addWidget(SpeedPhoto[p]);
    }
    pages->addStretch(1);
    lay->addWidget(PanelPage);
    // Links.
    auto *links = new QGridLayout;
    bsSkinStdLabel1 = new TSpaceLabel(QString(), this, true);
    Image1 = new QLabel(this);
    bsSkinStdLabel2 = new TSpaceLabel(QString(), this, true);
    Image4 = new QLabel(this);
    Edit1 = new QLineEdit(this);
    Panel12 = new TSpaceLabel(QStringLiteral("个人资料"), this, true);
    bsSkinStdLabel4 = new TSpaceLabel(QString(), this, true);
    Image7 = new QLabel(this);
    Label11 = new TSpaceLabel(QString(), this, true);
    for (QLabel *img : {Image1, Image4, Image7})
        img->setFixedSize(20, 20);
    links->addWidget(new QLabel(QStringLiteral("动态"), this), 0, 0);
    links->addWidget(bsSkinStdLabel1, 0, 1);
    links->addWidget(Image1, 0, 2);
    links->addWidget(new QLabel(QStringLiteral("相册"), this), 1, 0);
    links->addWidget(bsSkinStdLabel2, 1, 1);
    links->addWidget(Image4, 1, 2);
    links->addWidget(new QLabel(QStringLiteral("网址"), this), 2, 0);
    links->addWidget(Edit1, 2, 1, 1, 2);
    links->addWidget(Panel12, 3, 0, 1, 3);
    links->addWidget(new QLabel(QStringLiteral("群"), this), 4, 0);
    links->addWidget(bsSkinStdLabel4, 4, 1);
    auto *groups = new QHBoxLayout;
    groups->addWidget(Image7);
    groups->addWidget(Label11);
    links->addLayout(groups, 4, 2);
    links->setColumnStretch(1, 1);
    lay->addLayout(links);
    bsSkinStdLabel1->OnClick = [this] { bsSkinStdLabel1Click(); };
    Panel12->OnClick = [this] { Panel12Click(); };
    bsSkinStdLabel4->OnClick = [this] { bsSkinStdLabel4Click(); };
    Label11->OnClick = [this] { bsSkinStdLabel4Click(); };
    Image7->installEventFilter(this);
    Edit1->installEventFilter(this);
    // Fields.
    auto *form = new QGridLayout;
    Edit2 = new QLineEdit(this);
    Edit3 = new QLineEdit(this);
    Edit4 = new QLineEdit(this);
    bsSkinRichEdit1 = new QTextEdit(this);
    bsSkinRichEdit2 = new QTextEdit(this);
    bsSkinRichEdit3 = new QTextEdit(this);
    bsSkinStdLabel3 = new QLabel(this);
    const QList<QPair<QString, QWidget *>> rows = {{QStringLiteral("公司"), Edit2},
                                                   {QStringLiteral("电话"), Edit3},
                                                   {QStringLiteral("行业"), Edit4},
                                                   {QStringLiteral("经营项目"), bsSkinRichEdit1},
                                                   {QStringLiteral("兴趣爱好"), bsSkinRichEdit2},
                                                   {QStringLiteral("个人说明"), bsSkinRichEdit3},
                                                   {QStringLiteral("注册日期"), bsSkinStdLabel3}};
    for (int r = 0; r < rows.size(); ++r) {
        form->addWidget(new QLabel(rows[r].first, this), r, 0);
        form->addWidget(rows[r].second, r, 1);
    }
    lay->addLayout(form, 1);
    m_fields = {Edit1, Edit2, Edit3, Edit4, bsSkinRichEdit1, bsSkinRichEdit2, bsSkinRichEdit3};
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4}) {
        e->setMaxLength(50);
        connect(e, &QLineEdit::textChanged, this, [e] { e->setProperty("Tag", 1); });
    }
    for (QTextEdit *e : {bsSkinRichEdit1, bsSkinRichEdit2, bsSkinRichEdit3}) {
        e->setAcceptRichText(false);
        e->setFixedHeight(48);
        connect(e, &QTextEdit::textChanged, this, [e] { e->setProperty("Tag", 1); });
    }
    // Buttons.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bsSkinButton3 = new QPushButton(QStringLiteral("编辑"), this);
    bsSkinButton1 = new QPushButton(QStringLiteral("取消"), this);
    bsSkinButton3->hide();
    buttons->addWidget(bsSkinButton3);
    buttons->addWidget(bsSkinButton1);
    lay->addLayout(buttons);
    connect(bsSkinButton3, &QPushButton::clicked, this, &TMySpaceForm::bsSkinButton3Click);
    connect(bsSkinButton1, &QPushButton::clicked, this, &TMySpaceForm::bsSkinButton1Click);
    // Bottom bar.
    Panel17 = new QWidget(this);
    auto *bar = new QHBoxLayout(Panel17);
    bar->setContentsMargins(0, 0, 0, 0);
    Label19 = new TSpaceLabel(QStringLiteral("发送信息"), Panel17, true);
    Label20 = new TSpaceLabel(QStringLiteral("添加关注"), Panel17, true);
    Label21 = new TSpaceLabel(QStringLiteral("拉黑举报"), Panel17, true);
    for (TSpaceLabel *l : {Label19, Label20, Label21})
        bar->addWidget(l);
    lay->addWidget(Panel17);
    Label19->OnClick = [this] { Label19Click(); };
    Label20->OnClick = [this] { Label20Click(); };
    Label21->OnClick = [this] { Label21Click(); };
    PopupMenu1 = new QMenu(this);
    connect(PopupMenu1->addAction(QStringLiteral("拉黑")), &QAction::triggered, this, &TMySpaceForm::N8Click);
    QMenu *report = PopupMenu1->addMenu(QStringLiteral("举报"));
    for (const char *reason : {"色情", "暴力", "侵权", "隐私", "反动", "涉赌", "涉毒"}) {
        const QString r = QString::fromUtf8(reason);
        connect(report->addAction(r), &QAction::triggered, this, [this, r] { N1Click(r); });
    }
}

void TMySpaceForm::SetSpaceOwner(const QString &Name, qint64 UID)
{
    OwnerName = Name;
    AID = UID;
    LabelNCHM->setText(QStringLiteral("%1(%2)").arg(Name).arg(UID));
}

void TMySpaceForm::SetOwnSpace(bool Own)
{
    OwnSpace = Own;
    Panel17->setHidden(Own);
    bsSkinButton3->setVisible(Own);
}

void TMySpaceForm::SetHead(const QImage &Head)
{
    m_head = Head;
    TPPanel1->SetIconBmp(Head);
}

QString TMySpaceForm::keepFile(const QString &File)
{
    if (!File.isEmpty())
        m_ownFiles.insert(File);
    return File;
}

void TMySpaceForm::LoadWall()
{
    Wall.Clear();
    SetPhotoCount(0);
    QList<TWallRow> rows;
    TSpaceBusy busy(this);
    if (!ReadWallRows(AID, QStringLiteral("GRZPQ"), rows))
        return;
    Wall.LoadRows(rows);
    SetPhotoCount(Wall.PhotoCount());
}

void TMySpaceForm::SetPhotoCount(int N)
{
    const TSpaceWall::TLayout l = Wall.SetPhotoCount(N);
    Panel2->setFixedHeight(l.PanelHeight);
    Panel2->setVisible(l.PanelHeight > 0);
    PanelPage->setVisible(l.PageBarVisible);
    for (int p = 0; p < 5; ++p)
        SpeedPhoto[p]->setVisible(p < l.PageButtons);
}

void TMySpaceForm::SpeedPhotoClick(int Tag)
{
    for (int p = 0; p < 5; ++p) {
        QFont f = SpeedPhoto[p]->font();
        f.setBold(p == Tag);
        SpeedPhoto[p]->setFont(f);
        SpeedPhoto[p]->setStyleSheet(p == Tag ? QStringLiteral("color: blue;") : QStringLiteral("color: grey;"));
    }
    SetPage(Tag);
}

void TMySpaceForm::SetPage(int Page)
{
    Wall.CurPage = qBound(0, Page, TSpaceWall::MaxPages - 1);
    ShowPage();
}

void TMySpaceForm::drawTile(int Tag, const TSpaceWall::TTile &Tile)
{
    QLabel *img = ImageH[Tag - 1];
    QString &shown = m_tileFiles[Tag - 1];
    LabelH[Tag - 1]->setVisible(Tile.DeleteMark);
    if (Tile.Kind == TSpaceWall::TTileKind::Photo) {
        shown = keepFile(Wall.Slot(Tile.Position).GetMinFile());
        img->setPixmap(QPixmap(shown));
    } else if (Tile.Kind == TSpaceWall::TTileKind::AddTile) {
        shown = AddTileMark;
        img->setPixmap(QPixmap::fromImage(AddTilePicture));
    } else {
        shown.clear();
        img->clear();
    }
}

void TMySpaceForm::ShowPage()
{
    const auto tiles = Wall.PageTiles();
    for (int t = 1; t <= TSpaceWall::TilesPerPage; ++t)
        drawTile(t, tiles[t - 1]);
}

void TMySpaceForm::ImageHClick(int Tag)
{
    const int i = Wall.TilePosition(Tag);
    if (Wall.EditMode && i == Wall.AddTilePosition()) {
        const QStringList files = Dialogs::openFileNames(
            QStringLiteral("打开"), QString(),
            QStringLiteral("All (*.png;*.jpg;*.jpeg;*.bmp)|*.png;*.jpg;*.jpeg;*.bmp|Portable Network Graphics "
                           "(*.png)|*.png|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps "
                           "(*.bmp)|*.bmp"),
            this);
        for (const QString &f : files)
            OpenCropper(f);
        return;
    }
    if (i > Wall.PhotoCount())
        return;
    QString file;
    {
        TSpaceBusy busy(this);
        file = keepFile(Wall.Slot(i).GetMaxFile());
    }
    TMaxDTPicForm *viewer = MaxDTPicForm();
    QImage picture;
    // A picture that does not come shows nothing, not the one before.
    viewer->Bitmap = !file.isEmpty() && picture.load(file) ? picture : QImage();
    if (viewer->isVisible()) {
        viewer->ShowPicture();
        viewer->showNormal();
        viewer->raise();
    } else {
        viewer->show();
    }
}

void TMySpaceForm::OpenCropper(const QString &File)
{
    if (!m_cropper) {
        m_cropper = new TJIESquareForm;
        m_cropper->setAttribute(Qt::WA_DeleteOnClose);
        m_cropper->AID = AID;
        QPointer<TMySpaceForm> self(this);
        m_cropper->OnCropped = [self](TJIESquareForm *c) {
            if (self)
                self->AddCroppedPhoto(c);
            else {
                QFile::remove(c->BigFile);
                QFile::remove(c->SmallFile);
            }
        };
        m_cropper->show();
    }
    m_cropper->LoadPicture(File);
}

void TMySpaceForm::AddCroppedPhoto(TJIESquareForm *Cropper)
{
    // Outside edit mode or on a full wall the crop has no place: its files go.
    if (!Wall.AddCropped(Cropper->BigFile, Cropper->SmallFile)) {
        QFile::remove(Cropper->BigFile);
        QFile::remove(Cropper->SmallFile);
        return;
    }
    keepFile(Cropper->BigFile);
    keepFile(Cropper->SmallFile);
    SetPhotoCount(Wall.PhotoCount());
    ShowPage();
}

void TMySpaceForm::LabelHClick(int Tag)
{
    if (!Wall.EditMode || !Wall.DeleteAt(Wall.TilePosition(Tag)))
        return;
    ShowPage();
    SetPhotoCount(Wall.PhotoCount());
}

void TMySpaceForm::bsSkinButton3Click()
{
    if (bsSkinButton3->text() == QStringLiteral("编辑")) {
        bsSkinButton3->setText(QStringLiteral("保存"));
        Wall.StartEdit();
        ShowPage();
        SetPhotoCount(Wall.PhotoCount());
        SetFieldsEditable(true);
        return;
    }
    if (!SaveSpace())
        return;
    bsSkinButton3->setText(QStringLiteral("编辑"));
    leaveEditMode();
    SpeedPhotoClick(0);
    SetPhotoCount(Wall.PhotoCount());
    SetFieldsEditable(false);
}

void TMySpaceForm::bsSkinButton1Click()
{
    bsSkinButton3->setText(QStringLiteral("编辑"));
    leaveEditMode();
    LoadWall();
    LoadSummary();
    SpeedPhotoClick(0);
    SetFieldsEditable(false);
}

void TMySpaceForm::leaveEditMode()
{
    Wall.EditMode = false;
    closeCropper();
}

void TMySpaceForm::closeCropper()
{
    if (m_cropper) {
        m_cropper->OnCropped = nullptr;
        m_cropper->close();
    }
}

void TMySpaceForm::SetFieldsEditable(bool E)
{
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4})
        e->setReadOnly(!E);
    for (QTextEdit *e : {bsSkinRichEdit1, bsSkinRichEdit2, bsSkinRichEdit3})
        e->setReadOnly(!E);
    bsSkinButton1->setVisible(E);
    for (QWidget *f : std::as_const(m_fields))
        f->setProperty("Tag", 0);
}

namespace {
void tellMissingFile(QWidget *Parent)
{
    Dialogs::messageBox(QStringLiteral("图片临时文件被第三方程序清除,无法提交,请关闭后重做!"), QStringLiteral("消息"),
                        Dialogs::Ok | Dialogs::IconError, Parent);
}
} // namespace

bool TMySpaceForm::SaveSpace()
{
    // A photo file gone: nothing goes out, every change stays for after a new crop.
    if (!Wall.MissingFile().isEmpty()) {
        tellMissingFile(this);
        return false;
    }
    TSpaceBusy busy(this);
    static const char *const columns[] = {"GRNetAdress", "Company", "DHHM",   "SuoSuXY",
                                          "JinYinXM",    "XinQuAH", "GeRenSM"};
    QList<TFieldUpdate> changed;
    for (int k = 0; k < m_fields.size(); ++k) {
        QWidget *f = m_fields[k];
        if (f->property("Tag").toInt() != 1)
            continue;
        const auto *line = qobject_cast<QLineEdit *>(f);
        changed.append(
            {QString::fromLatin1(columns[k]), line ? line->text() : static_cast<QTextEdit *>(f)->toPlainText()});
    }
    // A failed update is told and its marks stay for the next save; the wall still goes.
    bool fieldsSaved = true;
    QString error;
    if (!changed.isEmpty()) {
        fieldsSaved = RunFieldUpdate(FieldUpdateSql(QStringLiteral("ZkUsers"), changed, AID), &error);
        if (fieldsSaved)
            for (QWidget *f : std::as_const(m_fields))
                f->setProperty("Tag", 0);
        else
            Dialogs::messageBox(error, QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconError, this);
    }
    switch (SaveWall(Wall, AID, QStringLiteral("GRZPQ"))) {
    case TWallSave::MissingFile:
        tellMissingFile(this);
        return false;
    case TWallSave::Failed:
        return false;
    case TWallSave::Saved:
        break;
    }
    return fieldsSaved;
}

void TMySpaceForm::showEvent(QShowEvent *e)
{
    TMyForm::showEvent(e);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    LoadWall();
    LoadSummary();
    SpeedPhotoClick(0);
    SetCaption(OwnerName + QStringLiteral("的空间"));
    LabelBT->setText(QStringLiteral("个人空间"));
    if (!m_head.isNull())
        setWindowIcon(
            QIcon(QPixmap::fromImage(m_head.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))));
    recordVisit();
}

void TMySpaceForm::closeEvent(QCloseEvent *e)
{
    closeCropper();
    TMyForm::closeEvent(e);
    if (!e->isAccepted())
        return;
    // No longer found as this user's space; a waiting request still returns into it.
    ALX = 255;
    if (m_busy > 0)
        m_freeWhenIdle = true;
    else
        deleteLater();
}

bool TMySpaceForm::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonRelease) {
        if (o == Edit1)
            Edit1Click();
        else if (o == Image7)
            bsSkinStdLabel4Click();
    }
    return TMyForm::eventFilter(o, e);
}
