/*
 * Searches people page by page, shows them as cards and lets the user follow one of them. Keyword
 * and FindLX describe the current search and m_page the page shown; FindPeople takes the page as
 * an argument and leaves m_page alone, so its callers move the number with setPage. A card's
 * button leads to FollowCard, which opens a dialog, and the dialog's OK leads to ApplyFollow,
 * which posts the follow and notifies the rest of the program. The region button opens a picker
 * whose choice becomes the button's text.
 */
#include "addfrendform.h"

#include "dialogs.h"
#include "frendpanl.h"
#include "gbk.h"
#include "getadressunit.h"
#include "myxml.h"
#include "pubfunutil.h"
#include "qornode.h"
#include "setaddfrendform.h"
#include "talkwindow.h"
#include "zkconst.h"
#include "zknetconst.h"
#include "zksession.h"
#include "zkweb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

TAddFrendForm::TAddFrendForm(QWidget *parent) : TMyForm(parent)
{
    setObjectName(QStringLiteral("AddFrendForm"));
    SetIsMaxIcon(false);
    SetCaption(QStringLiteral("查找联系对象"));
    resize(620, 460);
    static const char *tabs[] = {"找人", "找群", "找企业"};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QPushButton(QString::fromUtf8(tabs[i]), this);
        b->setCheckable(true);
        b->setAutoExclusive(true);
        // The tab's index in Pages, read back by the click handler connected after the loops.
        b->setProperty("Tag", i);
        TabButtons << b;
    }
    TabButtons[0]->setChecked(true);
    Pages = new QStackedWidget(this);
    for (int i = 0; i < 3; ++i) {
        auto *page = new QWidget;
        auto *pl = new QVBoxLayout(page);
        auto *row = new QHBoxLayout;
        auto *exact = new QPushButton(QStringLiteral("精确查找"), page);
        auto *cond = new QPushButton(QStringLiteral("条件查找"), page);
        row->addWidget(exact);
        row->addWidget(cond);
        row->addStretch(1);
        pl->addLayout(row);
        auto *sub = new QStackedWidget(page);
        pl->addWidget(sub, 1);
        // With sub as the context object, the connection ends when sub is destroyed, so the
        // captured pointer is not used after that.
        connect(exact, &QPushButton::clicked, sub, [sub] { sub->setCurrentIndex(0); });
        connect(cond, &QPushButton::clicked, sub, [sub] { sub->setCurrentIndex(1); });
        Pages->addWidget(page);
        auto *exactPage = new QWidget;
        auto *condPage = new QWidget;
        sub->addWidget(exactPage);
        sub->addWidget(condPage);
        if (i != 0) {
            new QLineEdit(exactPage);
            continue;
        }
        // Reached for the first page only, so the members below are created once; the connections
        // after the loop need them to exist.
        PeoplePages = sub;
        auto *el = new QVBoxLayout(exactPage);
        EditKeyword = new QLineEdit(exactPage);
        el->addWidget(EditKeyword);
        ResultArea = new QWidget(exactPage);
        ResultArea->setMinimumHeight(260);
        // the cards follow the area's size: it shrinks when the page buttons show below it
        ResultArea->installEventFilter(this);
        el->addWidget(ResultArea, 1);
        Paging = new QWidget(exactPage);
        auto *ppl = new QHBoxLayout(Paging);
        ButtonPrior = new QPushButton(QStringLiteral("上一页"), Paging);
        LabelPage = new QLabel(QStringLiteral("第 1 页"), Paging);
        ButtonNext = new QPushButton(QStringLiteral("下一页"), Paging);
        ppl->addStretch(1);
        ppl->addWidget(ButtonPrior);
        ppl->addWidget(LabelPage);
        ppl->addWidget(ButtonNext);
        el->addWidget(Paging);
        auto *cl = new QHBoxLayout(condPage);
        ComboAge = new QComboBox(condPage);
        for (const char *a :
             {"不限", "0～13岁", "14～16岁", "15～18岁", "19～23岁", "24～30岁", "31～40岁", "41～50岁", "50岁以上"})
            ComboAge->addItem(QString::fromUtf8(a));
        ComboSex = new QComboBox(condPage);
        for (const char *s : {"不限", "男", "女"})
            ComboSex->addItem(QString::fromUtf8(s));
        ButtonRegion = new QPushButton(condPage);
        cl->addWidget(ComboAge);
        cl->addWidget(ComboSex);
        cl->addWidget(ButtonRegion);
        cl->addWidget(new QCheckBox(QStringLiteral("在线"), condPage));
        cl->addWidget(new QCheckBox(QStringLiteral("有摄像头"), condPage));
    }
    for (QPushButton *b : TabButtons)
        connect(b, &QPushButton::clicked, this, [this, b] { Pages->setCurrentIndex(b->property("Tag").toInt()); });
    connect(EditKeyword, &QLineEdit::returnPressed, this, &TAddFrendForm::KeywordEntered);
    connect(ButtonPrior, &QPushButton::clicked, this, &TAddFrendForm::PriorClick);
    connect(ButtonNext, &QPushButton::clicked, this, &TAddFrendForm::NextClick);
    connect(ButtonRegion, &QPushButton::clicked, this, &TAddFrendForm::RegionBoxClick);
    // Qt holds back the resize event of a hidden window until it is shown, so the first layout is
    // made by hand.
    LayoutTabs();
}

void TAddFrendForm::LayoutTabs()
{
    // The last tab takes what the division leaves over: at width 622 the tabs are 204, 204 and 206
    // wide.
    const int w = (width() - 8) / 3;
    for (int i = 0; i < 3; ++i)
        TabButtons[i]->setGeometry(2 + i * w, 30, i == 2 ? width() - 8 - 2 * w : w, 26);
    Pages->setGeometry(2, 58, width() - 4, height() - 60);
}

void TAddFrendForm::resizeEvent(QResizeEvent *e)
{
    TMyForm::resizeEvent(e);
    LayoutTabs();
}

bool TAddFrendForm::eventFilter(QObject *watched, QEvent *e)
{
    // Giving each card its own index again places it anew in the changed area. The event is still
    // passed on, so ResultArea gets it as usual.
    if (watched == ResultArea && e->type() == QEvent::Resize)
        for (TFrendPanl *c : Cards())
            c->SetPIndex(c->PIndex());
    return TMyForm::eventFilter(watched, e);
}

// Each showing starts over: the typed keyword and the page are dropped and a search with FindLX 1
// and no keyword runs. The page buttons stay hidden until it has found somebody.
void TAddFrendForm::showEvent(QShowEvent *e)
{
    TMyForm::showEvent(e);
    EditKeyword->clear();
    Keyword.clear();
    FindLX = 1;
    Paging->hide();
    LayoutTabs();
    setPage(1);
    if (FindPeople(1))
        Paging->show();
}

// No separate list of cards is kept. The direct children of ResultArea are the list, so a deleted
// card is gone from it at once.
QList<TFrendPanl *> TAddFrendForm::Cards() const
{
    return ResultArea->findChildren<TFrendPanl *>(Qt::FindDirectChildrenOnly);
}

// Records and shows the number but loads nothing; the cards come from FindPeople.
void TAddFrendForm::setPage(int Page)
{
    m_page = Page;
    LabelPage->setText(QStringLiteral("第 %1 页").arg(Page));
    ButtonPrior->setEnabled(Page > 1);
}

// False means either a failed request or a page without people. A failed request returns before
// anything is touched, so the old cards and buttons stay.
bool TAddFrendForm::FindPeople(int Page)
{
    TMyXML doc;
    // All five values go into one arg() call, which replaces in a single pass: a "%2" typed as
    // keyword stays text, while chained calls would fill it with the page number.
    if (!WebCallToDoc(doc, QString(),
                      QStringLiteral("Findstr=%1\aPage=%2\aPageLen=%3\aFindLX=%4\aUID=%5")
                          .arg(Keyword, QString::number(Page), QString::number(PageLen), QString::number(FindLX),
                               QString::number(AID)),
                      QStringLiteral("FindFrend")))
        return false;
    const int n = doc.RecordCount();
    // An empty later page keeps the cards on view, but an empty first page clears them, so a new
    // keyword without hits does not show the people of the last search.
    if (n > 0 || Page == 1)
        qDeleteAll(Cards());
    // A full page is the only sign that more may follow. If the total is an exact multiple of
    // PageLen, the next page comes back empty, and NextClick copes with that.
    ButtonNext->setEnabled(n == PageLen);
    ButtonPrior->setEnabled(Page > 1);
    for (int i = 0; i < n; ++i) {
        auto *card = new TFrendPanl(ResultArea);
        card->PTop = 0;
        card->PLeft = 0;
        card->PCums = 3;
        card->PRows = 2;
        card->SetPIndex(i);
        const int id = doc.GetInt(i, QStringLiteral("ID"), 0);
        card->SetID(id);
        card->SetNC(doc.GetStr(i, QStringLiteral("NC"), QString()));
        // No birthday, no age.
        const QString sex = doc.GetStr(i, QStringLiteral("XB"), QString());
        const QString age = doc.GetStr(i, QStringLiteral("NN"), QString()).trimmed();
        card->SetXB(age.isEmpty() ? QStringLiteral("性别:%1").arg(sex)
                                  : QStringLiteral("性别:%1 年龄:%2岁").arg(sex, age));
        card->SetDZ(doc.GetStr(i, QStringLiteral("DZ"), QString()));
        // Capturing this is sound because the card is a child of ResultArea and so is destroyed
        // together with the form.
        card->AddFrendClick = [this](TFrendPanl *c, int ID, const QString &NC, const QString &XB, const QString &DZ,
                                     const QImage &Head) { FollowCard(c, ID, NC, XB, DZ, Head); };
        QByteArray head;
        // A picture that fails to load or is empty does not stop the card; it gets the default
        // head.
        if (TGetAdressForm::GetHeadPic(head, id, QStringLiteral("60"), QStringLiteral("G")) && !head.isEmpty())
            card->SetHeadFromStream(head);
        else
            card->SetDefaultHead();
        // A child created after its parent was shown stays hidden until show() is called.
        card->show();
    }
    return n > 0;
}

void TAddFrendForm::KeywordEntered()
{
    const QString k = EditKeyword->text().trimmed();
    if (k.isEmpty())
        return;
    // FindLX 0 goes with a typed keyword, 1 with the search made on showing. An empty input
    // returns above and leaves the current result as it is.
    FindLX = 0;
    Keyword = k;
    setPage(1);
    Paging->setVisible(FindPeople(1));
}

void TAddFrendForm::PriorClick()
{
    if (m_page <= 1)
        return;
    // The number moves only after the page has loaded, so after a failed request the label still
    // fits the cards.
    if (FindPeople(m_page - 1))
        setPage(m_page - 1);
}

// For an empty page FindPeople has already set ButtonPrior by the page asked for. The else branch
// sets it back by the page still shown: asking for page 2 from page 1 enables it, and m_page 1
// disables it again.
void TAddFrendForm::NextClick()
{
    // An empty next page keeps the page number, so label and cards stay in step.
    if (FindPeople(m_page + 1))
        setPage(m_page + 1);
    else
        ButtonPrior->setEnabled(m_page > 1);
}

// Returns the open dialog, or nullptr when the ID is the user's own or the groups could not be
// read. Card may be null; tips then appear at the form.
TSetAddFrendForm *TAddFrendForm::FollowCard(TFrendPanl *Card, int ID, const QString &NC, const QString &XB,
                                            const QString &DZ, const QImage &Head)
{
    if (ID == LoginAccountNo) {
        ShowControlTip(Card ? static_cast<QWidget *>(Card->Button1) : this, QStringLiteral("不能对自己进行关注!"),
                       QStringLiteral("消息"));
        return nullptr;
    }
    auto *d = new TSetAddFrendForm;
    // The dialog has no parent, so closing it is what frees it.
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->TargetID = ID;
    d->LabelXB->setText(XB);
    d->LabelNC->setText(NC);
    d->LabelDZ->setText(DZ);
    if (d->ComboBox1->count() == 0) {
        TCrcDec dec;
        WebCallText(QString(), QStringLiteral("UID=%1").arg(LoginAccountNo), QStringLiteral("GetGrGroup"), dec);
        if (dec.Flag != 0) {
            Dialogs::messageBox(QStringLiteral("获取分组信息失败:") + Gbk::decode(dec.Text), QStringLiteral("消息"),
                                Dialogs::Ok | Dialogs::IconError, this);
            // Not yet shown, so no close will free it; it has to be deleted here.
            delete d;
            return nullptr;
        }
        // The groups come as one text with commas, and empty parts are skipped: "A,,B" gives the
        // two entries A and B.
        d->ComboBox1->addItems(Gbk::decode(dec.Text).split(u',', Qt::SkipEmptyParts));
        if (d->ComboBox1->count() > 0)
            d->ComboBox1->setCurrentIndex(0);
    }
    d->SetHead(Head);
    d->OnOK = [this](TSetAddFrendForm *f) { ApplyFollow(f); };
    d->TipControl = Card ? static_cast<QWidget *>(Card->Button1) : static_cast<QWidget *>(this);
    LastDialog = d;
    d->show();
    return d;
}

void TAddFrendForm::ApplyFollow(TSetAddFrendForm *Dialog)
{
    // An empty remark is replaced by the nickname shown in the dialog.
    QString remark = TSetAddFrendForm::InputText(Dialog->LabeledEdit2).trimmed();
    if (remark.isEmpty())
        remark = Dialog->LabelNC->text();
    // Remark and YZtext travel together: the node's whole text becomes the value of the one BZName
    // parameter below.
    TQORNode node;
    node.AddValue(QStringLiteral("BZName"), remark);
    node.AddValue(QStringLiteral("YZtext"), TSetAddFrendForm::InputText(Dialog->LabeledEdit1).trimmed());
    TCrcDec dec;
    WebCallText(QString(),
                QStringLiteral("UseID=%1\aFrdID=%2\aGrpMC=%3\aBZName=%4\aMyNC=%5\aHYLX_HYJR=%6")
                    .arg(QString::number(LoginAccountNo), QString::number(Dialog->TargetID),
                         Dialog->ComboBox1->currentText(), node.Text, ZkNetConst::MyNickName,
                         QString::number(int(XXLB_GuanZhu))),
                QStringLiteral("AddFrend"), dec);
    // A new search may have deleted the card while the dialog was open, so TipControl is tested
    // and the form takes its place.
    QWidget *at = Dialog->TipControl ? Dialog->TipControl.data() : static_cast<QWidget *>(this);
    const QString said = Gbk::decode(dec.Text);
    ShowControlTip(at, dec.Flag != 0 ? QStringLiteral("系统出错,关注失败") : said, QStringLiteral("消息"));
    // The main window's follows and their count change with the follow, not at the next start;
    // so do the followed user's fans.
    if (dec.Flag == 0 && MainNotifyProc)
        MainNotifyProc(this, QStringLiteral("更新关注列表"));
    // Flag 0 says only that a well-sealed reply came. Its wording tells whether the follow took
    // place, so the notice to the followed user goes out for exactly this text.
    if (dec.Flag == 0 && said == QStringLiteral("关注成功!") && SendMsgNoticeProc)
        SendMsgNoticeProc(qint32(Dialog->TargetID), XXLB_GuanZhu);
}

void TAddFrendForm::RegionBoxClick()
{
    // Created at the first click and reused afterwards; the form owns it as its parent.
    if (!RegionPicker)
        RegionPicker = new TGetAdressForm(this);
    RegionPicker->MySele = [this](QObject *s) { ShowRegion(s); };
    // The button's text carries the last choice back to the picker.
    RegionPicker->Preset = ButtonRegion->text();
    // Puts the picker's corner at the button's lower left, converted to screen coordinates.
    RegionPicker->move(ButtonRegion->mapToGlobal(QPoint(0, ButtonRegion->height())));
    RegionPicker->show();
}

void TAddFrendForm::ShowRegion(QObject *)
{
    if (RegionPicker)
        ButtonRegion->setText(RegionPicker->RegionText());
}
