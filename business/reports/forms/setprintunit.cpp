/*
 * Lets the user choose, for each printed document kind, which template variant is used, and edit
 * the note describing the copies of multi-part receipts. The form is a tab control with its tab
 * bar hidden: KindClicked stores the chosen kind in Kind and turns to the second page, whose boxes
 * act through VariantClicked on that kind. Each variant click is written to the server at once,
 * while the note waits for its save button. ShowStep must run before the pages are used, because
 * it loads the template names that the boxes show.
 */
#include "setprintunit.h"

#include "banbenmanage.h"
#include "dataunit.h"
#include "printtemplates.h"
#include "pubfunutil.h"
#include "qorcheckbox.h"
#include "qorctrls.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
const char *const kPrintKinds[] = {"销售单模板",     "进货单模板",     "收款单模板",     "付款单模板", "积分兑换单模板",
                                   "销售订单模板",   "进货订单模板",   "调拨单模板",     "报损单模板", "报溢单模板",
                                   "销售退货单模板", "进货退货单模板", "其它收入单模板", "费用单模板", "拆装单模板",
                                   "价保单模板",     "现金银行模板",   "持卡消费模板"};
// The 1-based tag of the last entry of kPrintKinds. ShowStep finds the button by this number and
// VariantClicked compares Kind with it, so it has to follow any reordering of the table.
constexpr int kPrintCardKind = 18;
} // namespace

TSetPrintForm::TSetPrintForm(QWidget *Owner) : TQORJCForm(Owner)
{
    setObjectName(QStringLiteral("SetPrintForm"));
    setWindowTitle(QStringLiteral("打印设置"));
    SetModified(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    RzPageControl1 = new QTabWidget(this);
    RzPageControl1->tabBar()->hide();
    outer->addWidget(RzPageControl1);

    FirstPage = new QWidget(RzPageControl1);
    FirstPage->setObjectName(QStringLiteral("第一页"));
    auto *first = new QVBoxLayout(FirstPage);
    auto *grid = new QGridLayout;
    int tag = 1;
    // Tags count from 1 in table order, which leaves Kind 0 free to mean that no kind is chosen.
    // Four buttons fill a row: tag 4 lands in row 0, column 3, and tag 5 in row 1, column 0.
    for (const char *c : kPrintKinds) {
        auto *b = new QPushButton(QString::fromUtf8(c), FirstPage);
        b->setAutoDefault(false);
        b->setProperty("Tag", tag);
        connect(b, &QPushButton::clicked, this, [this, tag] { KindClicked(tag); });
        grid->addWidget(b, (tag - 1) / 4, (tag - 1) % 4);
        KindButtons << b;
        ++tag;
    }
    first->addLayout(grid);
    auto *note = new QHBoxLayout;
    QorLabeledEdit1 = new TQorLabeledEdit(FirstPage);
    QorLabeledEdit1->setObjectName(QStringLiteral("QorLabeledEdit1"));
    note->addWidget(new QLabel(QStringLiteral("多联单据说明设置"), FirstPage));
    note->addWidget(QorLabeledEdit1, 1);
    SpeedButtonPOST = new QPushButton(QStringLiteral("保存(&S)"), FirstPage);
    SpeedButtonPOST->setAutoDefault(false);
    note->addWidget(SpeedButtonPOST);
    first->addLayout(note);
    first->addWidget(
        new QLabel(QStringLiteral("注:单据为单联，说明为空；多联，根据实际颜色进行每联的说明。"), FirstPage));
    first->addStretch(1);
    RzPageControl1->addTab(FirstPage, FirstPage->objectName());

    SecondPage = new QWidget(RzPageControl1);
    SecondPage->setObjectName(QStringLiteral("第二页"));
    auto *second = new QVBoxLayout(SecondPage);
    for (int i = 0; i < 8; ++i) {
        auto *box = new TQorCheckBox(SecondPage);
        box->setObjectName(QStringLiteral("QorCheckBox%1").arg(i));
        box->setProperty("Tag", i);
        box->GroupIndex = 1;
        box->IsDanXuan = true;
        box->setMinimumHeight(24);
        box->OnClick = [this, i](QObject *) { VariantClicked(i); };
        second->addWidget(box);
        VariantBoxes << box;
    }
    bsSkinSpeedButtonSave = new QPushButton(QStringLiteral("返回"), SecondPage);
    bsSkinSpeedButtonSave->setAutoDefault(false);
    second->addWidget(bsSkinSpeedButtonSave);
    second->addStretch(1);
    RzPageControl1->addTab(SecondPage, SecondPage->objectName());

    connect(bsSkinSpeedButtonSave, &QPushButton::clicked, this, [this] { RzPageControl1->setCurrentIndex(0); });
    connect(QorLabeledEdit1, &QLineEdit::textChanged, this, [this] { SpeedButtonPOST->setEnabled(true); });
    connect(SpeedButtonPOST, &QPushButton::clicked, this, &TSetPrintForm::SaveCopiesNote);
}

void TSetPrintForm::ShowStep()
{
    // the variants' names come from the template table, whether or not anything was printed yet
    if (PrintTemplates.empty())
        LoadPrintTemplates();
    RzPageControl1->setCurrentIndex(0);
    // Without a kind a stray box click has nothing to store, so VariantClicked returns early.
    Kind = 0;
    {
        // Filling in the stored note is not an edit, so the signal that enables the save button is
        // held back.
        const QSignalBlocker block(QorLabeledEdit1);
        QorLabeledEdit1->setText(ReceiptCopiesText);
    }
    SpeedButtonPOST->setEnabled(false);
    KindButtons.at(kPrintCardKind - 1)->setVisible(ShopOptions.GetIndustryVariant() == 5);
}

// The current choice is read from the print options, and a template's number is the kind times ten
// plus the variant: kind 3 with variant 2 asks for the name of template 32. Variants without a
// defined name are hidden, so a kind may show fewer than eight boxes.
void TSetPrintForm::KindClicked(int Tag)
{
    Kind = Tag;
    RzPageControl1->setCurrentWidget(SecondPage);
    const int chosen = GetPrintOption(Kind);
    for (int i = 0; i < VariantBoxes.size(); ++i) {
        TQorCheckBox *box = VariantBoxes.at(i);
        box->SetChecked(i == chosen);
        const QString name = PrintTemplateName(qint16(Kind * 10 + i));
        box->SetCaption(name);
        box->setVisible(name != QStringLiteral("未定义"));
    }
}

void TSetPrintForm::VariantClicked(int Tag)
{
    if (Kind <= 0)
        return;
    // The check marks are set for the whole list here, so exactly the box at index Tag ends up
    // checked.
    for (TQorCheckBox *box : VariantBoxes)
        box->SetChecked(box == VariantBoxes.value(Tag));
    SetPrintOption(Kind, Tag);
    // the card documents' two kinds print alike
    if (Kind == kPrintCardKind)
        SetPrintOption(kPrintCardKind + 1, Tag);
    // PrintOptions goes to the server as one value, so both options above have to be set before
    // this write.
    if (!DataForm || !DataForm->WriteSysIni(QStringLiteral("小票打印格式号"), PrintOptions))
        ShowControlTip(VariantBoxes.value(Tag), QStringLiteral("保存失败，请稍后再试"), QStringLiteral("消息"));
}

void TSetPrintForm::SaveCopiesNote()
{
    ReceiptCopiesText = QorLabeledEdit1->text().trimmed();
    // a note the server did not take can be saved again
    if (!DataForm || !DataForm->WriteSysIni(QStringLiteral("小票联数说明"), ReceiptCopiesText)) {
        ShowControlTip(SpeedButtonPOST, QStringLiteral("保存失败，请稍后再试"), QStringLiteral("消息"));
        return;
    }
    // Disabled only after a successful write; the next change of the text enables it again.
    SpeedButtonPOST->setEnabled(false);
}
