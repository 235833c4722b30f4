/*
 * Enters a top-up document on the base card form: it sets up the entry grid, adds a button that
 * creates a new holder, checks what was entered and posts it. Saving runs from
 * SpeedButtonPOSTClick through the holder, salesman and line checks to SubmitDocument, which
 * builds the header and lines and hands them to PostCard. SubmitDocument takes DocDate and DocNo
 * from the form's fields, so the save handler must set both first. The holder's id travels as the
 * Tag of QorLabeledWLDW, and a Tag of 0 or below counts as no holder.
 */
#include "ckczdunit.h"

#include "banbenmanage.h"
#include "cardkinds.h"
#include "cardrules.h"
#include "dataunit.h"
#include "newckrunit.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "rights.h"
#include "textfmt.h"
#include "tradegrid.h"
#include "tradesteps.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kCkTip = QStringLiteral("消息");

// The filled lines (item name not blank) as the checks and the packet read them.
QList<CardRules::EntryLine> filledLines(const TQorExGrid &G)
{
    // Row is kept with the texts so that a refusal can point back at its grid cell. The last
    // field, which the use form fills with the KYSL balance, stays empty because this grid has no
    // such column.
    QList<CardRules::EntryLine> lines;
    for (int r : TradeGrid::EnteredRows(G))
        lines << CardRules::EntryLine{r,
                                      G.GetCell(QStringLiteral("MC"), r),
                                      G.GetCell(QStringLiteral("ML_ID"), r),
                                      G.GetCell(QStringLiteral("SL"), r),
                                      G.GetCell(QStringLiteral("JE"), r),
                                      {}};
    return lines;
}
} // namespace

TCKCZDForm::TCKCZDForm(QWidget *parent) : TCardDocForm(CardTopUpKind(), parent)
{
    // ML_ID gets no caption or width. It carries the item id beside the visible columns, and both
    // the checks and the packet read it from there.
    setupCardGrid({"HH", "MC", "DW", "SL", "JE"},
                  {QStringLiteral("行号"), QStringLiteral("充值项目名称"), QStringLiteral("项目单位"),
                   QStringLiteral("充值数量"), QStringLiteral("充值金额")},
                  {48, 300, 100, 120, 120}, {QStringLiteral("DW")}, {QStringLiteral("ML_ID")});
    bsSkinSpeedButton1 = new QPushButton(QStringLiteral("新建持卡人"), TabSheet1);
    bsSkinSpeedButton1->setObjectName(QStringLiteral("bsSkinSpeedButton1"));
    bsSkinSpeedButton1->setAutoDefault(false);
    // The button joins the head row only when the sheet's first layout item is a grid; a different
    // base layout would leave it a child of TabSheet1 that no layout places.
    if (auto *v = qobject_cast<QVBoxLayout *>(TabSheet1->layout()))
        if (auto *head = qobject_cast<QGridLayout *>(v->itemAt(0)->layout()))
            head->addWidget(bsSkinSpeedButton1, 0, 1, Qt::AlignLeft);
    NewHolder = new TNewCKRForm(this);
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, &TCKCZDForm::bsSkinSpeedButton1Click);
}

void TCKCZDForm::ShowStep()
{
    TCardDocForm::ShowStep();
    QorLabeledWLDW->SetHint(QStringLiteral("输入姓名、") + ShopOptions.CardKeyCaption +
                            QStringLiteral("、手机号码关键字"));
}

void TCKCZDForm::bsSkinSpeedButton1Click()
{
    // A cancelled dialog leaves the document's present holder as it was.
    if (!NewHolder->ShowNewHolder(ShopOptions.CardKeyCaption))
        return;
    SetHolder(NewHolder->HolderName, NewHolder->CardNo, NewHolder->NewHolderId);
}

void TCKCZDForm::SpeedButtonPOSTClick()
{
    // The attempt lives until the method returns, so each early return below ends it without
    // Saved() having been called.
    TradeSteps::SaveAttempt attempt(SpeedButtonPOST, HasRight(this, QStringLiteral("保存")),
                                    QStringLiteral("您未获得保存权限"), m_saving);
    if (!attempt.Started())
        return;
    // a holder typed but never picked would credit nobody
    if (QorLabeledWLDW->text().trimmed().isEmpty() || QorLabeledWLDW->Tag() <= 0) {
        ShowEditTip(QorLabeledWLDW, QStringLiteral("请输入持卡人"), kCkTip);
        return;
    }
    if (QorLabeledYWY->text().trimmed().isEmpty()) {
        ShowEditTip(QorLabeledYWY, QStringLiteral("请输入业务员"), kCkTip);
        return;
    }
    TQorExGrid *g = QorExGrid1;
    const QList<CardRules::EntryLine> lines = filledLines(*g);
    // A refusal with a Row above 0 names one cell by row and column; otherwise it concerns the
    // grid as a whole. The memo further down takes lines.first(), so it relies on an empty list
    // having been refused here.
    if (const CardRules::Refusal no = CardRules::CheckTopUp(lines)) {
        if (no.Row > 0) {
            const int c = g->IndexOfColName(no.Column);
            // The focus moves first, so the tip's position is worked out with the cell already
            // current.
            g->FocusCell(c, no.Row);
            ShowPointTip(g->CellCenter(c, no.Row), no.Tip, kCkTip);
        } else {
            ShowControlTip(g, no.Tip, kCkTip);
        }
        return;
    }
    // Fills the memo only when it is empty, so a text typed by the user is kept.
    if (LabeledZY->text().isEmpty())
        LabeledZY->setText(QStringLiteral("【%1】充值了【%2】等项目").arg(HolderName, lines.first().MC));
    DocDate = TextFmt::dateToInt(QorDatePicker1->date());
    // True means the date was refused, and nothing is posted.
    if (CheckFirstBizDate(DocDate))
        return;
    // This is a stem, the kind's prefix followed by the date as a number, and SubmitDocument
    // passes it on as Header.Stem.
    DocNo = K.Prefix + QString::number(DocDate);
    if (!SubmitDocument())
        return;
    attempt.Saved();
    // The new document gets its own id only once the post has succeeded. A failed post returns
    // above, so a second try still has the same PGUID.
    PGUID = TDataForm::NewGuid();
    SetModified(false);
}

bool TCKCZDForm::SubmitDocument()
{
    CardRules::Header h;
    h.Stem = DocNo;
    h.Holder = HolderName;
    h.HolderId = QorLabeledWLDW->Tag();
    h.Salesman = QorLabeledYWY->text();
    h.SalesmanId = QorLabeledYWY->Tag();
    h.Memo = LabeledZY->text();
    h.Date = DocDate;
    h.Maker = DataForm ? DataForm->UserName : QString();
    h.MakerId = DataForm ? DataForm->UserIdText : QString();
    QList<CardRules::Line> lines;
    // Reads the grid again instead of taking the checked list, because the unit is needed too and
    // is fetched by the row number kept in each entry. The closing 0 is the place where the use
    // form puts its cash quantity; a top-up has none.
    for (const CardRules::EntryLine &l : filledLines(*QorExGrid1))
        lines << CardRules::Line{l.MC,
                                 QorExGrid1->GetCell(QStringLiteral("DW"), l.Row),
                                 TradeGrid::Num(l.SL),
                                 TradeGrid::Num(l.JE),
                                 int(l.ItemId.toLongLong()),
                                 0};
    // The false marks a top-up; the use form passes true.
    return PostCard(CardRules::Packet(false, h, lines));
}
