/*
 * Shows table ML_HYGS as an editable grid and saves it back as one whole list. FormShow() fills
 * the grid from a query, later edits and deletions touch only the grid, and the save button sends
 * the rows in one request. The text in the SC column marks a row as in use: it is set on load and
 * on the first edit, and the save checks the marked rows. The save button doubles as the changed
 * flag, enabled by an edit or a deletion and disabled by a load or a good save.
 */
#include "wlkdunit.h"

#include "dialogs.h"
#include "gbk.h"
#include "httpcomm.h"
#include "myxml.h"
#include "pagewidgets.h"
#include "pubfununit.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "rights.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
const QStringList kFields = {QStringLiteral("DWMC"),    QStringLiteral("XM"),      QStringLiteral("Phone"),
                             QStringLiteral("ZJPhone"), QStringLiteral("Address"), QStringLiteral("BZ")};
// Position of SC in the SetupColumns() list, counted from 0 with HH first; moving a column there
// means changing this number.
constexpr int kDeleteCol = 7;
const char kDelete[] = "删除";
} // namespace

TWLKDForm::TWLKDForm(QWidget *owner) : TQORJCForm(owner)
{
    setObjectName(QStringLiteral("WLKDForm"));
    auto *main = new QVBoxLayout(this);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *top = new QHBoxLayout(Panel1);
    Label1 = MakePageTitle(Panel1, "物流快递");
    top->addWidget(Label1);
    main->addWidget(Panel1);

    QorExGrid1 = new TQorExGrid(this);
    QorExGrid1->setObjectName(QStringLiteral("QorExGrid1"));
    // The remark is plain text (a money column would refuse what people write there).
    QorExGrid1->SetupColumns(
        {QStringLiteral("HH"), QStringLiteral("DWMC"), QStringLiteral("XM"), QStringLiteral("Phone"),
         QStringLiteral("ZJPhone"), QStringLiteral("Address"), QStringLiteral("BZ"), QStringLiteral("SC")},
        {QStringLiteral("行号"), QStringLiteral("单位名称"), QStringLiteral("联系人"), QStringLiteral("手机号码"),
         QStringLiteral("座机号码"), QStringLiteral("地址"), QStringLiteral("备注"), QString::fromUtf8(kDelete)},
        {40, 180, 80, 100, 100, 200, 120, 50}, {1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 1});
    QorExGrid1->CheckInputCol = 1;
    QorExGrid1->SetRowCount(50);
    main->addWidget(QorExGrid1, 1);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *bottom = new QHBoxLayout(Panel2);
    bsSkinSpeedButtonSave = MakePageButton(Panel2, "bsSkinSpeedButtonSave", "保存");
    bottom->addStretch();
    bottom->addWidget(bsSkinSpeedButtonSave);
    main->addWidget(Panel2);

    // FormCreate
    SetModified(false);
    // ID is appended behind the last column, so the fixed number in kDeleteCol still points at SC.
    QorExGrid1->EnsureColumn(QStringLiteral("ID"), QorExGrid1->ColCount());
    QorExGrid1->HideColumnByName(QStringLiteral("ID"));
    QorExGrid1->SaveColumnRatios();
    RegisterRight(objectName(), QStringLiteral("物流快递"), 25, QStringLiteral("保存,打印"));

    QorExGrid1->CellValueChange = [this](QObject *, int ACol, int ARow) { QorExGrid1CellValueChange(ACol, ARow); };
    // Refusing the selection keeps the cursor out of the delete column, and the MouseSelecting
    // test lets a click delete but not a cursor move by keyboard.
    QorExGrid1->OnSelectCell = [this](TCustomExGrid *, int ACol, int ARow, bool &CanSelect) {
        if (ACol != kDeleteCol)
            return;
        CanSelect = false;
        if (QorExGrid1->MouseSelecting)
            DeleteRowClick(ARow);
    };
    connect(bsSkinSpeedButtonSave, &QPushButton::clicked, this, [this] { bsSkinSpeedButtonSaveClick(); });
    QorExGrid1->viewport()->installEventFilter(this);
}

// The columns follow the width of the grid's cell area: the form's resize comes before its
// layout has sized the grid, and a fit to that width would leave every column a pixel wide.
bool TWLKDForm::eventFilter(QObject *o, QEvent *e)
{
    if (o == QorExGrid1->viewport() && e->type() == QEvent::Resize)
        FormResize();
    return TQORJCForm::eventFilter(o, e);
}

// Called on a resize of the viewport and at the end of FormShow(). With the row-number column at
// its initial 40 pixels, a viewport of 70 or less is left alone and 71 is the first width that is
// fitted.
void TWLKDForm::FormResize()
{
    // Too narrow to share out (a grid not laid out yet): the next resize fits it.
    if (QorExGrid1->viewport()->width() <= QorExGrid1->ColWidths(0) + 30)
        return;
    QorExGrid1->FitColumns();
}

void TWLKDForm::FormShow()
{
    CanClose = false;
    QorExGrid1->InitOptions(true);
    TMyXML doc;
    if (QueryToDocument(doc, 1, QStringLiteral("SELECT ID,DWMC,XM,Phone,ZJPhone,Address,BZ FROM ML_HYGS"), false)) {
        QorExGrid1->ClearRows();
        // One row more than the records because row 0 is the header: 60 records need 61 rows,
        // while 10 still give the 50 that leave room for typing.
        QorExGrid1->SetRowCount(qMax(50, doc.RecordCount() + 1));
        for (int i = 0; i < doc.RecordCount(); ++i) {
            const int row = i + 1;
            QorExGrid1->SetCell(QStringLiteral("ID"), row, doc.GetStr(i, QStringLiteral("ID"), QString()));
            for (const QString &f : kFields)
                QorExGrid1->SetCell(f, row, doc.GetStr(i, f, QString()));
            QorExGrid1->SetCell(QStringLiteral("SC"), row, QString::fromUtf8(kDelete));
        }
        QorExGrid1->SetRow(1);
    }
    FormResize();
    // Switched off last, since a cell change during the fill may have switched it on.
    bsSkinSpeedButtonSave->setEnabled(false);
    CanClose = true;
}

void TWLKDForm::QorExGrid1CellValueChange(int, int ARow)
{
    // A row typed into for the first time has no SC text yet. It gets the mark, which brings it
    // under the check at saving, and ID 0, which is not sent because RowsRecXml() numbers the rows
    // itself.
    if (QorExGrid1->GetCell(QStringLiteral("SC"), ARow).isEmpty() && !QorExGrid1->IsRowBlank(ARow)) {
        QorExGrid1->SetCell(QStringLiteral("SC"), ARow, QString::fromUtf8(kDelete));
        QorExGrid1->SetCell(QStringLiteral("ID"), ARow, QStringLiteral("0"));
    }
    bsSkinSpeedButtonSave->setEnabled(true);
}

void TWLKDForm::DeleteRowClick(int ARow)
{
    if (ARow < 1 || ARow >= QorExGrid1->RowCount() || QorExGrid1->IsRowBlank(ARow))
        return;
    QorExGrid1->SetRow(ARow);
    if (Dialogs::messageBox(QStringLiteral("确定要删除当前行吗?"), QStringLiteral("消息"),
                            Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
        return;
    QorExGrid1->RemoveRow(ARow);
    bsSkinSpeedButtonSave->setEnabled(true);
}

QString TWLKDForm::RowsRecXml(int &Count) const
{
    QString xml = QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root>");
    Count = 0;
    for (int r = 1; r < QorExGrid1->RowCount(); ++r) {
        if (QorExGrid1->GetCell(QStringLiteral("DWMC"), r).isEmpty())
            continue;
        // The ids are given out anew on each save and stay without gaps: with names in rows 1, 2
        // and 4 the records get 1, 2 and 3.
        ++Count;
        xml += QStringLiteral("<REC>") + PubVar::XmlFieldInt(QStringLiteral("ID"), Count);
        // XmlField escapes, so a name such as "A&B" keeps the record text well formed.
        for (const QString &f : kFields)
            xml += PubVar::XmlField(f, QorExGrid1->GetCell(f, r));
        xml += QStringLiteral("</REC>");
    }
    return xml + QStringLiteral("</root>");
}

void TWLKDForm::bsSkinSpeedButtonSaveClick()
{
    if (!HasRight(this, QStringLiteral("保存")))
        return ShowControlTip(bsSkinSpeedButtonSave, NoRightTip(QStringLiteral("保存")), QStringLiteral("消息"));
    for (int r = 1; r < QorExGrid1->RowCount(); ++r) {
        if (QorExGrid1->GetCell(QStringLiteral("SC"), r).isEmpty())
            continue;
        // One of the two phone numbers is enough. The first marked row that fails stops the save
        // before anything is sent.
        const bool named = !QorExGrid1->GetCell(QStringLiteral("DWMC"), r).trimmed().isEmpty();
        const bool phoned = !QorExGrid1->GetCell(QStringLiteral("Phone"), r).trimmed().isEmpty() ||
                            !QorExGrid1->GetCell(QStringLiteral("ZJPhone"), r).trimmed().isEmpty();
        if (!named || !phoned)
            return ShowControlTip(QorExGrid1, QStringLiteral("单位名称及联系电话号码必须填写!"),
                                  QStringLiteral("消息"));
    }
    bsSkinSpeedButtonSave->setEnabled(false);
    int n = 0;
    // RowsRecXml() has to run first because it sets n for the condition: three records give
    // "ID>3", the ids beyond the new list.
    const QString rows = RowsRecXml(n);
    QString reply;
    SaveTableRows(QStringLiteral("ID>%1").arg(n), rows, QStringLiteral("ML_HYGS"), QStringLiteral("ID"), reply);
    TCrcDec dec;
    CheckCrcPrefix(reply.toUtf8(), dec);
    // An empty reply is tested apart from the flag and counts as a failure.
    if (dec.Flag == 0 && !reply.isEmpty()) {
        ShowControlTip(QorExGrid1, QStringLiteral("保存成功!"), QStringLiteral("消息"));
        return;
    }
    if (!LastRefusalTold())
        Dialogs::messageBox(SubmitErrorText(), QStringLiteral("消息"), Dialogs::IconError, this);
    bsSkinSpeedButtonSave->setEnabled(true);
}
