/*
 * Shows and saves the shop's settings: an industry variant with its own page of switches, and a
 * few switches common to all variants. The variant number is at the same time the combo index and
 * the page index, and it selects the boxes that are read or written. FormShow fills the boxes from
 * ShopOptions; user changes enable the save button. Saving builds a new option text from the
 * boxes, writes it to the shop's row in the central database, and only then puts it into
 * ShopOptions and calls OnSaved.
 */
#include "setverunit.h"

#include "banbenmanage.h"
#include "dataunit.h"
#include "httpcomm.h"
#include "msgeditunit.h"
#include "pagewidgets.h"
#include "pubvarunit.h"
#include "qorcheckbox.h"
#include "rights.h"
#include "sqlquote.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Shared by the five pages that have line-discount boxes, so the wording is the same on each.
const char kXSCaption[] = "启用销售单行折扣(销售单可对单个货品打折)";
const char kJHCaption[] = "启用进货及期初单行折扣(进货单可对单个货品打折)";

// The name becomes the object name. The service trade boxes pass an empty one and get a numbered
// name afterwards.
TQorCheckBox *makeBox(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new TQorCheckBox(parent);
    b->setObjectName(QLatin1String(name));
    b->SetCaption(caption);
    b->setMinimumSize(360, 22);
    return b;
}

QLabel *makeLabel(QWidget *parent, const char *name, const char *text)
{
    auto *l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QLatin1String(name));
    return l;
}
} // namespace

TSetVerForm::TSetVerForm(QWidget *owner) : TQORJCForm(owner)
{
    setObjectName(QStringLiteral("SetVerForm"));
    // A child widget paints the palette's window colour only with this switched on; otherwise the
    // white set below would not appear.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *main = new QVBoxLayout(this);
    Label1 = MakePageTitle(this, "参数设置");
    main->addWidget(Label1);

    auto *variantRow = new QHBoxLayout;
    Label3 = makeLabel(this, "Label3", "行业版本选择");
    MsgComboBox2 = new TMsgComboBox(this);
    MsgComboBox2->setObjectName(QStringLiteral("MsgComboBox2"));
    MsgComboBox2->setMinimumWidth(260);
    Label12 = makeLabel(this, "Label12", "切换行业版本未授权");
    Label12->setStyleSheet(QStringLiteral("color:red"));
    variantRow->addWidget(Label3);
    variantRow->addWidget(MsgComboBox2);
    variantRow->addWidget(Label12);
    variantRow->addStretch();
    main->addLayout(variantRow);

    RzPageControl1 = new QStackedWidget(this);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    // The order is the variant number: page 0 is "通用版" and page 5 is "服务业版". Stored options hold
    // this number, so a new page belongs at the end.
    static const char *const pageCaptions[6] = {"通用版", "数码电器", "服饰鞋帽", "食药日化", "母婴版", "服务业版"};
    for (int i = 0; i < 6; ++i) {
        TabSheets[size_t(i)] = new QWidget(RzPageControl1);
        TabSheets[size_t(i)]->setObjectName(QStringLiteral("TabSheet%1").arg(i + 1));
        TabSheets[size_t(i)]->setWindowTitle(QString::fromUtf8(pageCaptions[i]));
        RzPageControl1->addWidget(TabSheets[size_t(i)]);
    }
    const QString xs = QString::fromUtf8(kXSCaption), jh = QString::fromUtf8(kJHCaption);
    // Gives page i its layout; each block below then adds that variant's own boxes.
    auto page = [this](int i) {
        auto *l = new QVBoxLayout(TabSheets[size_t(i)]);
        return l;
    };
    {
        QWidget *p = TabSheets[0];
        QVBoxLayout *l = page(0);
        l->addWidget(makeLabel(p, "Label2", "单行折扣设置"));
        l->addWidget(QorCheckBoxXS = makeBox(p, "QorCheckBoxXS", xs));
        l->addWidget(QorCheckBoxJH = makeBox(p, "QorCheckBoxJH", jh));
        l->addStretch();
    }
    {
        QWidget *p = TabSheets[1];
        QVBoxLayout *l = page(1);
        l->addWidget(makeLabel(p, "Label4", "序列号设置"));
        l->addWidget(QorCheckBoxXLH = makeBox(p, "QorCheckBoxXLH", QStringLiteral("启用序列号管理")));
        l->addStretch();
    }
    {
        QWidget *p = TabSheets[2];
        QVBoxLayout *l = page(2);
        l->addWidget(makeLabel(p, "Label5", "颜色尺码设置"));
        l->addWidget(QorCheckBoxCMYS = makeBox(p, "QorCheckBoxCMYS", QStringLiteral("启用颜色尺码管理")));
        l->addWidget(makeLabel(p, "Label6", "单行折扣设置"));
        l->addWidget(QorCheckBoxXS1 = makeBox(p, "QorCheckBoxXS1", xs));
        l->addWidget(QorCheckBoxJH1 = makeBox(p, "QorCheckBoxJH1", jh));
        l->addStretch();
    }
    {
        QWidget *p = TabSheets[3];
        QVBoxLayout *l = page(3);
        l->addWidget(makeLabel(p, "Label7", "批号质保期设置"));
        l->addWidget(QorCheckBoxPHZB =
                         makeBox(p, "QorCheckBoxPHZB", QStringLiteral("启用批号、生产日期、有效期至管理")));
        l->addWidget(makeLabel(p, "Label8", "单行折扣设置"));
        l->addWidget(QorCheckBoxXS2 = makeBox(p, "QorCheckBoxXS2", xs));
        l->addWidget(QorCheckBoxJH2 = makeBox(p, "QorCheckBoxJH2", jh));
        l->addStretch();
    }
    {
        QWidget *p = TabSheets[4];
        QVBoxLayout *l = page(4);
        l->addWidget(makeLabel(p, "Label9", "批号质保期设置"));
        l->addWidget(QorCheckBoxPHZB1 =
                         makeBox(p, "QorCheckBoxPHZB1", QStringLiteral("启用批号、生产日期、有效期至管理")));
        l->addWidget(makeLabel(p, "Label10", "单行折扣设置"));
        l->addWidget(QorCheckBoxXS3 = makeBox(p, "QorCheckBoxXS3", xs));
        l->addWidget(QorCheckBoxJH3 = makeBox(p, "QorCheckBoxJH3", jh));
        l->addWidget(makeLabel(p, "Label11", "奶粉寄存设置"));
        l->addWidget(QorCheckBoxLFJC = makeBox(p, "QorCheckBoxLFJC", QStringLiteral("启用奶粉寄存管理")));
        QorCheckBoxLFJC->SetEnabled(false); // enabled again by every show
        l->addStretch();
    }
    {
        QWidget *p = TabSheets[5];
        QVBoxLayout *l = page(5);
        static const char *const trades[5] = {"洗车业", "理发业", "洗浴业", "保健业", "上门服务"};
        auto *row = new QHBoxLayout;
        for (int i = 0; i < 5; ++i) {
            // Each trade box carries its number twice: in the object name, by which FormShow finds
            // the box of a stored trade, and in Tag, from which the click handler reads the chosen
            // one. Both must stay equal to i.
            TQorCheckBox *b = makeBox(p, "", QString::fromUtf8(trades[i]));
            b->setObjectName(QStringLiteral("QorCheckBoxFW%1").arg(i));
            b->setMinimumSize(90, 22);
            b->GroupIndex = 2;
            b->IsDanXuan = true;
            b->setProperty("Tag", i);
            QorCheckBoxFW[size_t(i)] = b;
            row->addWidget(b);
        }
        // Matches the trade 0 that FormShow starts from.
        QorCheckBoxFW[0]->SetChecked(true);
        l->addLayout(row);
        l->addWidget(makeLabel(p, "Label13", "单行折扣设置"));
        l->addWidget(QorCheckBoxXS4 = makeBox(p, "QorCheckBoxXS4", xs));
        l->addWidget(QorCheckBoxJH4 = makeBox(p, "QorCheckBoxJH4", jh));
        l->addStretch();
    }
    main->addWidget(RzPageControl1);

    // These boxes belong to the form and not to a page, so they apply to every variant and stay
    // usable when the pages are disabled for lack of the right.
    auto *common = new QGridLayout;
    Label14 = makeLabel(this, "Label14", "负库存设置");
    Label15 = makeLabel(this, "Label15", "低于成本提示");
    Label16 = makeLabel(this, "Label16", "销售定价设置");
    QorCheckBoxFKC = makeBox(this, "QorCheckBoxFKC", QStringLiteral("允许负库存"));
    QorCheckBoxFKCTS = makeBox(this, "QorCheckBoxFKCTS", QStringLiteral("负库存提示"));
    QorCheckBoxCKJTS = makeBox(this, "QorCheckBoxCKJTS", QStringLiteral("销售单价低于成本价时提示"));
    QorCheckBoxDJXGHJG = makeBox(this, "QorCheckBoxDJXGHJG", QStringLiteral("定价销售的销售单不允许修改单价"));
    common->addWidget(Label14, 0, 0);
    common->addWidget(QorCheckBoxFKC, 0, 1);
    common->addWidget(QorCheckBoxFKCTS, 0, 2);
    common->addWidget(Label15, 1, 0);
    common->addWidget(QorCheckBoxCKJTS, 1, 1);
    common->addWidget(Label16, 2, 0);
    common->addWidget(QorCheckBoxDJXGHJG, 2, 1);
    main->addLayout(common);

    bsSkinSpeedButtonSave = MakePageButton(this, "bsSkinSpeedButtonSave", "保存");
    // Nothing has been changed yet; enableSave switches it on.
    bsSkinSpeedButtonSave->setEnabled(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bsSkinSpeedButtonSave);
    main->addLayout(buttons);
    main->addStretch();

    // FormCreate: the combo lists the product names of the variants.
    MsgComboBox2->clear();
    // The names must come in variant order, because the index of the chosen entry is saved as the
    // variant.
    for (const char *name : VariantProductNames)
        MsgComboBox2->addItem(QString::fromUtf8(name));

    // Plain switches only have to enable saving. The trade boxes and QorCheckBoxFKC are missing
    // here because their own handlers do more and call enableSave themselves.
    for (TQorCheckBox *b :
         {QorCheckBoxXS, QorCheckBoxJH, QorCheckBoxXLH, QorCheckBoxCMYS, QorCheckBoxJH1, QorCheckBoxXS1,
          QorCheckBoxPHZB, QorCheckBoxJH2, QorCheckBoxXS2, QorCheckBoxPHZB1, QorCheckBoxJH3, QorCheckBoxXS3,
          QorCheckBoxLFJC, QorCheckBoxJH4, QorCheckBoxXS4, QorCheckBoxFKCTS, QorCheckBoxCKJTS, QorCheckBoxDJXGHJG})
        b->OnClick = [this](QObject *) { enableSave(); };
    for (TQorCheckBox *b : QorCheckBoxFW)
        b->OnClick = [this](QObject *Sender) { QorCheckBoxFW0Click(Sender); };
    QorCheckBoxFKC->OnClick = [this](QObject *) { QorCheckBoxFKCClick(); };
    // activated fires only when the user picks an entry, so setCurrentIndex in FormShow does not
    // count as a change.
    connect(MsgComboBox2, &QComboBox::activated, this, [this](int) { MsgComboBox2Change(); });
    connect(bsSkinSpeedButtonSave, &QPushButton::clicked, this, [this] { bsSkinSpeedButtonSaveClick(); });
}

// Gives the purchase and sales discount boxes of a variant, purchase first; callers unpack them in
// that order as jh and xs. Variant 1 has no such boxes and gets two null pointers. Either both are
// set or neither is, so testing jh covers xs as well.
std::pair<TQorCheckBox *, TQorCheckBox *> TSetVerForm::discountBoxes(int Variant) const
{
    switch (Variant) {
    case 0:
        return {QorCheckBoxJH, QorCheckBoxXS};
    case 2:
        return {QorCheckBoxJH1, QorCheckBoxXS1};
    case 3:
        return {QorCheckBoxJH2, QorCheckBoxXS2};
    case 4:
        return {QorCheckBoxJH3, QorCheckBoxXS3};
    case 5:
        return {QorCheckBoxJH4, QorCheckBoxXS4};
    default:
        return {nullptr, nullptr};
    }
}

// Can be const because it changes the button behind the pointer and not the form's own members.
void TSetVerForm::enableSave() const
{
    bsSkinSpeedButtonSave->setEnabled(true);
}

// Loads the boxes from the stored options on every show, so changes left unsaved on the current
// variant's page do not survive. CanClose is false during the loading and must be true again on
// every way out.
void TSetVerForm::FormShow()
{
    CanClose = false;
    // Clears the trade left by an earlier show. If the user switches to variant 5 and clicks no
    // trade, 0 is saved, which is the first box.
    ServiceTrade = 0;
    // The general page starts from the switches now in effect, which may differ from the stored
    // ones after a failed save. When the stored variant is 0, the lines below replace them with
    // the stored values.
    QorCheckBoxXS->SetChecked(PubVar::Flags().SalesLineDiscountOn);
    QorCheckBoxJH->SetChecked(PubVar::Flags().PurchaseLineDiscountOn);

    // A stored variant beyond the table shows as the general one.
    const int variant = ShopOptions.VariantIndex();
    MsgComboBox2->setCurrentIndex(variant);
    // The page follows the combo and not the stored number, so the two cannot show different
    // variants.
    RzPageControl1->setCurrentIndex(MsgComboBox2->currentIndex());
    const auto [jh, xs] = discountBoxes(variant);
    if (jh) {
        jh->SetChecked(ShopOptions.GetPurchaseLineDiscount());
        xs->SetChecked(ShopOptions.GetSalesLineDiscount());
    }
    // Only the stored variant's page has its special switches loaded. Variant 0 has none and falls
    // to default.
    switch (variant) {
    case 1:
        QorCheckBoxXLH->SetChecked(ShopOptions.GetSerialNumbers());
        break;
    case 2:
        QorCheckBoxCMYS->SetChecked(ShopOptions.GetColourSize());
        break;
    case 3:
        QorCheckBoxPHZB->SetChecked(ShopOptions.GetBatchExpiry());
        break;
    case 4:
        QorCheckBoxPHZB1->SetChecked(ShopOptions.GetBatchExpiry());
        QorCheckBoxLFJC->SetChecked(ShopOptions.GetMilkDeposit());
        break;
    case 5: {
        ServiceTrade = ShopOptions.GetServiceTrade();
        // A stored trade without a box ticks none and is kept by a save.
        if (auto *b = findChild<TQorCheckBox *>(QStringLiteral("QorCheckBoxFW%1").arg(ServiceTrade)))
            b->SetChecked(true);
        else
            for (TQorCheckBox *fw : QorCheckBoxFW)
                fw->SetChecked(false);
        break;
    }
    default:
        break;
    }
    bsSkinSpeedButtonSave->setEnabled(false);

    // Without this right neither the variant nor the switches on its page can be changed. The
    // common switches below them are not affected.
    const bool mayChange = HasRightByName(QStringLiteral("MainForm"), QStringLiteral("行业版本选择"));
    MsgComboBox2->setEnabled(mayChange);
    RzPageControl1->setEnabled(mayChange);
    Label12->setText(mayChange ? QString() : QStringLiteral("切换行业版本未授权"));

    QorCheckBoxFKC->SetChecked(ShopOptions.GetNegativeStockAllowed());
    QorCheckBoxFKCTS->SetEnabled(QorCheckBoxFKC->Checked());
    if (!QorCheckBoxFKC->Checked())
        QorCheckBoxFKCTS->SetChecked(false);
    QorCheckBoxFKCTS->SetChecked(ShopOptions.GetNegativeStockPrompt());
    QorCheckBoxCKJTS->SetChecked(ShopOptions.GetBelowCostPrompt());
    QorCheckBoxDJXGHJG->SetChecked(ShopOptions.GetFixedPriceLock());

    // Covers the boxes on the pages only, so the enabled state just given to QorCheckBoxFKCTS is
    // left alone.
    for (QWidget *p : TabSheets)
        for (TQorCheckBox *b : p->findChildren<TQorCheckBox *>())
            b->SetEnabled(true);
    CanClose = true;
}

// Only turns the page. The boxes on the new page keep their present ticks, and those are what a
// save stores.
void TSetVerForm::MsgComboBox2Change()
{
    RzPageControl1->setCurrentIndex(MsgComboBox2->currentIndex());
    enableSave();
}

void TSetVerForm::QorCheckBoxFW0Click(QObject *Sender)
{
    enableSave();
    // The chosen trade lives in ServiceTrade and not in the boxes, because a stored trade may have
    // no box. BuildOptionText reads it from there.
    if (Sender)
        ServiceTrade = Sender->property("Tag").toInt();
}

// The prompt makes sense only while negative stock is allowed. Switching that off unticks and
// disables the prompt, so both are saved as off; switching it on again enables the prompt but does
// not bring its tick back.
void TSetVerForm::QorCheckBoxFKCClick()
{
    const bool on = QorCheckBoxFKC->Checked();
    QorCheckBoxFKCTS->SetEnabled(on);
    if (!on)
        QorCheckBoxFKCTS->SetChecked(false);
    enableSave();
}

QString TSetVerForm::BuildOptionText() const
{
    // From scratch: whatever the chosen page does not show is stored as "0".
    TBanBenManage o;
    // The chosen variant decides which boxes are read. With variant 2 chosen, the colour and size
    // switch and that page's two discounts are stored, while ticks left on other pages are
    // ignored.
    const int variant = MsgComboBox2->currentIndex();
    const auto [jh, xs] = discountBoxes(variant);
    if (jh) {
        o.SetPurchaseLineDiscount(jh->Checked());
        o.SetSalesLineDiscount(xs->Checked());
    }
    switch (variant) {
    case 1:
        o.SetSerialNumbers(QorCheckBoxXLH->Checked());
        break;
    case 2:
        o.SetColourSize(QorCheckBoxCMYS->Checked());
        break;
    case 3:
        o.SetBatchExpiry(QorCheckBoxPHZB->Checked());
        break;
    case 4:
        o.SetBatchExpiry(QorCheckBoxPHZB1->Checked());
        o.SetMilkDeposit(QorCheckBoxLFJC->Checked());
        break;
    case 5:
        // Taken from the member, which also holds a stored trade that has no box.
        o.SetServiceTrade(ServiceTrade);
        break;
    default:
        break;
    }
    // From here on the values are written for every variant.
    o.SetIndustryVariant(variant);
    o.SetNegativeStockAllowed(QorCheckBoxFKC->Checked());
    o.SetNegativeStockPrompt(QorCheckBoxFKCTS->Checked());
    o.SetBelowCostPrompt(QorCheckBoxCKJTS->Checked());
    o.SetFixedPriceLock(QorCheckBoxDJXGHJG->Checked());
    return o.OptionText;
}

void TSetVerForm::bsSkinSpeedButtonSaveClick()
{
    const int variant = MsgComboBox2->currentIndex();
    const auto [jh, xs] = discountBoxes(variant);
    // The document forms take the line-discount switches at once, whatever the save's outcome.
    PubVar::Flags().PurchaseLineDiscountOn = jh && jh->Checked();
    PubVar::Flags().SalesLineDiscountOn = xs && xs->Checked();
    // Built once and used twice, so the database and ShopOptions receive the same text.
    const QString text = BuildOptionText();

    // Switched off before the write, so the same change is not sent twice.
    bsSkinSpeedButtonSave->setEnabled(false);
    bool ok = false;
    try {
        // Without a DataForm the result is false, the same as a refused write.
        ok = DataForm && DataForm->ExecCentralSql(QStringLiteral("UPDATE ZkQbServer SET QbBBMannage='%1' WHERE QbID=%2")
                                                      .arg(Sql::esc(text), Sql::num(CurrentShopId)));
    } catch (...) {
        // After an exception the settings are still unsaved, so the button comes back for another
        // try.
        bsSkinSpeedButtonSave->setEnabled(true);
        return;
    }
    if (!ok)
        return;
    // Only after a successful write: FormShow reads ShopOptions, so after a refused one the next
    // show brings back the settings that are really stored.
    ShopOptions.SetOptionText(text);
    // Called last, so a handler that reads ShopOptions already sees the new settings. It may be
    // unset.
    if (OnSaved)
        OnSaved(this);
}
