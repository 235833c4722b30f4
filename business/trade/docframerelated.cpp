// Related documents of a return's partner: the partner's sales (or purchase) bills of a period on
// page 3 and the view of one of them on page 4.
#include "docframe.h"

#include "dataunit.h"
#include "docviewframe.h"
#include "msgeditunit.h"
#include "pubfunbase.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "rights.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tradegrid.h"
#include "tradesql.h"
#include "tradesteps.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Zero-based place of "MX" in the column list given to SetupColumns below: HH is 0, DJID is 2, RYB
// is 9 and MX is 10. Adding or removing a column before MX means changing this value too, or the
// click lands on the wrong column.
enum { rMX = 10 };
} // namespace

// The other methods address these two pages by the fixed indexes 3 and 4. They must therefore be
// added in this order, and after the three pages 0 to 2 are already in the tab control.
void TDocFrameForm::buildRelatedPages()
{
    // Created without a parent; addTab below hands both pages to the tab control, which then owns
    // them.
    TabSheet4 = new QWidget;
    TabSheet5 = new QWidget;
    // openViewOn adds the view frame to the layout of the sheet it is given, so this page needs
    // one from the start.
    TabSheet5->setLayout(new QVBoxLayout);
    TabSheet5->layout()->setContentsMargins(0, 0, 0, 0);
    RzPageControl1->addTab(TabSheet4, QString());
    RzPageControl1->addTab(TabSheet5, QString());
    auto *v = new QVBoxLayout(TabSheet4);
    auto *bar = new QHBoxLayout;
    Label2 = new QLabel(K.RelatedTitle, TabSheet4);
    Label2->setObjectName(QStringLiteral("Label2"));
    QorDatePicker4 = new TQorDatePicker(TabSheet4);
    QorDatePicker5 = new TQorDatePicker(TabSheet4);
    MsgComboBox2 = TradeEdits::NewPeriodCombo(TabSheet4);
    bsSkinSpeedButton2 = new QPushButton(QStringLiteral("查询(&F)"), TabSheet4);
    bsSkinSpeedButton2->setObjectName(QStringLiteral("bsSkinSpeedButton2"));
    bsSkinSpeedButton1 = new QPushButton(QStringLiteral("返回(&C)"), TabSheet4);
    bsSkinSpeedButton1->setObjectName(QStringLiteral("bsSkinSpeedButton1"));
    bar->addWidget(Label2, 1);
    bar->addWidget(new QLabel(QStringLiteral("日期"), TabSheet4));
    bar->addWidget(QorDatePicker4);
    bar->addWidget(new QLabel(QStringLiteral("至"), TabSheet4));
    bar->addWidget(QorDatePicker5);
    bar->addWidget(MsgComboBox2);
    for (QPushButton *b : {bsSkinSpeedButton2, bsSkinSpeedButton1}) {
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    v->addLayout(bar);
    QorExGrid4 = new TQorExGrid(TabSheet4);
    QorExGrid4->setObjectName(QStringLiteral("QorExGrid4"));
    v->addWidget(QorExGrid4, 1);
    QorExGrid4->SetupColumns({"HH", "RQA", "DJID", "RYA", "JE", "YSYFJE", "JEF", "JSZH_MC", "DDBH", "RYB", "MX"},
                             {QStringLiteral("行号"), QStringLiteral("单据日期"), QStringLiteral("单据编号"),
                              K.ListPartnerCaption, K.RelatedAmountCaption, K.RelatedReceivableCaption,
                              K.RelatedPaidCaption, QStringLiteral("结算帐户"), QStringLiteral("订单编号"),
                              QStringLiteral("业务"), QStringLiteral("单据")},
                             {48, 80, 120, 120, 80, 80, 80, 80, 120, 60, 50}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {});
    TradeSteps::SetupListGrid(QorExGrid4, {"ZDZK", "JEZK", "JSZH", "Enabled", "RYAID"});
    // The column is used without a null test because all three names stand in the fixed list
    // above. Renaming one there has to be repeated here and in the sums of QueryRelatedList.
    for (const char *n : {"JE", "YSYFJE", "JEF"})
        QorExGrid4->ColByName(QString::fromLatin1(n))->SetDataTypePro(dpCurrency);
    TradeGrid::ShowMoneyFixed(*QorExGrid4);

    connect(bsSkinSpeedButtonXG, &QPushButton::clicked, this, &TDocFrameForm::bsSkinSpeedButtonXGClick);
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, &TDocFrameForm::bsSkinSpeedButton2Click);
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, [this] { RzPageControl1->setCurrentIndex(0); });
    connect(MsgComboBox2, &QComboBox::currentIndexChanged, this, &TDocFrameForm::MsgComboBox2Change);
    QorExGrid4->OnSelectCell = [this](TCustomExGrid *, int c, int r, bool &can) {
        // Lines without data are refused here for every column, which is why QorExGrid4SelectCell
        // needs no row check of its own.
        if (!QorExGrid4->IsDataLine(r)) {
            can = false;
            return;
        }
        if (QorExGrid4->ColIndexAt(c) == rMX) {
            can = false;
            QorExGrid4SelectCell(c, r);
        }
    };
}

// Opens the related list for the partner named on the bill. The right, a non-empty name and a
// partner found by that name are required in turn; the first that is lacking shows its tip and
// leaves the current page as it is.
void TDocFrameForm::bsSkinSpeedButtonXGClick()
{
    if (!HasRight(this, QStringLiteral("查看"))) {
        ShowControlTip(bsSkinSpeedButtonXG, QStringLiteral("您未获得查看权限"), QStringLiteral("消息"));
        return;
    }
    const QString name = QorLabeledWLDW->text().trimmed();
    if (name.isEmpty()) {
        ShowControlTip(QorLabeledWLDW, K.RelatedNoPartnerTip, QStringLiteral("消息"));
        return;
    }
    // a typed name becomes the picked partner when one carries it exactly
    const int id = DataForm ? DataForm->QueryScalar(TradeSql::PartnerIdByName(name)).trimmed().toInt() : 0;
    // A missing DataForm, an empty reply and a reply that is not a number all come out as 0 and
    // end with the same tip.
    if (id <= 0) {
        ShowControlTip(QorLabeledWLDW, K.RelatedNoneTip, QStringLiteral("消息"));
        return;
    }
    // The query goes by this Tag, not by the text, so it must hold the found id before
    // QueryRelatedList runs.
    if (QorLabeledWLDW->Tag() != id)
        QorLabeledWLDW->SetTag(id);
    Label2->setText(K.RelatedTitle + QStringLiteral(" - ") + name);
    // the period of the entry date's month, every time the page opens
    const QDate entry = QorDatePicker1->date();
    QorDatePicker4->setDate(PeriodBound(2, false, entry));
    // The period ends on the entry date itself: for a bill dated 17 May the upper bound is 17 May,
    // not 31 May.
    QorDatePicker5->setDate(entry);
    SetOptionBit(1, true);
    RzPageControl1->setCurrentIndex(3);
    // Called explicitly, since the page-change handler set up in buildListPage queries for page 1
    // only.
    QueryRelatedList();
}

// Reads the bills of K.RelatedPrefix for the partner in the Tag and the period in the pickers. For
// each row it turns the hidden account id into a name and writes the caption of the view cell.
void TDocFrameForm::QueryRelatedList()
{
    const QString sql =
        TradeSql::RelatedList(QorLabeledWLDW->Tag(), K.RelatedPrefix, TextFmt::dateToInt(QorDatePicker4->date()),
                              TextFmt::dateToInt(QorDatePicker5->date()));
    TradeSteps::FillList(QorExGrid4, sql, QStringLiteral("JE,YSYFJE,JEF"), [this](int r) {
        QorExGrid4->SetCell(QStringLiteral("JSZH_MC"), r,
                            AccountName(QorExGrid4->GetCellInt(QStringLiteral("JSZH"), r)));
        QorExGrid4->SetCell(QStringLiteral("MX"), r, QStringLiteral("单据"));
    });
}

// An empty K.RelatedQueryRightForm means that no further right is asked for. Otherwise the right
// is looked up under the form named there, not under this one.
void TDocFrameForm::bsSkinSpeedButton2Click()
{
    // the purchase return's related list queries under the purchase bill's right
    if (!K.RelatedQueryRightForm.isEmpty() && !HasRightByName(K.RelatedQueryRightForm, QStringLiteral("查看"))) {
        ShowControlTip(bsSkinSpeedButton2, QStringLiteral("您未获得查看权限"), QStringLiteral("消息"));
        return;
    }
    QueryRelatedList();
}

// A period for which ApplyPeriod returns false leaves the list as it stands.
void TDocFrameForm::MsgComboBox2Change()
{
    if (TradeEdits::ApplyPeriod(MsgComboBox2->currentIndex(), QorDatePicker4, QorDatePicker5))
        QueryRelatedList();
}

// The column is not needed, as only a click on MX gets here. The row is set explicitly because
// that click was refused as a selection; the bill then opens on page 4 and returns to page 3.
void TDocFrameForm::QorExGrid4SelectCell(int, int ARow)
{
    QorExGrid4->SetRow(ARow);
    openViewOn(QorExGrid4->GetCell(QStringLiteral("DJID"), ARow), TabSheet5, 4, 3, true);
}
