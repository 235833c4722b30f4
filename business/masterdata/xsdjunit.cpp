/*
 * Lists the prices of the goods in the chosen category or of a search, lets them be typed over in
 * the grid, and sends the changed rows back in one XML document. The constructor just builds and
 * connects the widgets; ShowStep prepares the columns, sets the ready bit and loads the category
 * tree, whose selections then lead to LoadPrices. An edit runs through PriceEdited, which marks
 * the row in the hidden IsChange column for SavePrices to collect. The enabled Save button doubles
 * as the "unsaved prices" flag that AskToSave and PrintList test. Export and print query the table
 * again through exportSql and take just the column layout from the grid.
 */
#include "xsdjunit.h"

#include "categorytree.h"
#include "dataunit.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "jhexcelunit.h"
#include "myxml.h"
#include "printtable.h"
#include "pubfunbase.h"
#include "pubfununit.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qrdjcxb.h"
#include "rights.h"
#include "sqlquote.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using PubVar::XmlField;
using PubVar::XmlFieldFloat;

namespace {
const QString kGoods = QStringLiteral("ML_ZCA");
const QString kNote = QStringLiteral("消息");
// fill reads these columns by name, so a column added here must be added there too, and in the
// search query, which spells out its own list because of TOP 50.
const QString kPriceCols = QStringLiteral("SELECT ID,TM,MC,GG,DW,JHJ,DJ1,DJ2,DJ3,DJ4,DJ5,DJ6 FROM %1");
// The option bit that is on between ShowStep and closeEvent; while it is off, tree selections are
// ignored.
constexpr quint8 kReadyBit = 2;
} // namespace

TXSDJForm::TXSDJForm(QWidget *parent) : TQORJCForm(parent)
{
    setObjectName(QStringLiteral("XSDJForm"));
    setWindowTitle(QStringLiteral("销售定价"));
    auto *lay = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    ThinkEditFind = new QLineEdit(this);
    ThinkEditFind->setPlaceholderText(QStringLiteral("输入货品名称、代码、规格型号等关键字"));
    bsSkinSpeedButtonSave = new QPushButton(QStringLiteral("保存"), this);
    bsSkinSpeedButtonCancel = new QPushButton(QStringLiteral("取消"), this);
    // nothing to save before a price is typed: the first listing asks nothing
    bsSkinSpeedButtonSave->setEnabled(false);
    bsSkinSpeedButtonCancel->setEnabled(false);
    bsSkinSpeedButton5 = new QPushButton(QStringLiteral("导出"), this);
    bsSkinSpeedButton3 = new QPushButton(QStringLiteral("预览(&V)"), this);
    bsSkinSpeedButton2 = new QPushButton(QStringLiteral("打印(&P)"), this);
    top->addWidget(ThinkEditFind, 1);
    for (QPushButton *b :
         {bsSkinSpeedButtonSave, bsSkinSpeedButtonCancel, bsSkinSpeedButton5, bsSkinSpeedButton3, bsSkinSpeedButton2})
        top->addWidget(b);
    lay->addLayout(top);
    auto *split = new QSplitter(this);
    QorTreeView1 = new QTreeWidget(split);
    QorExGrid1 = new TQorExGrid(split);
    split->setStretchFactor(1, 1);
    lay->addWidget(split, 1);
    Categories = new TCategoryTree(QorTreeView1, TCategoryTree::Prices, this);
    // The question has to come before LoadPrices, which replaces the rows together with their
    // change marks.
    Categories->ListSelected = [this] {
        if (!GetOptionBit(kReadyBit))
            return;
        AskToSave();
        LoadPrices(Categories->Selected());
    };
    connect(bsSkinSpeedButtonSave, &QPushButton::clicked, this, &TXSDJForm::SaveClick);
    // Cancel drops the edits by reading the rows again. It follows the tree, so after a search the
    // found rows give way to the listing of the selected category.
    connect(bsSkinSpeedButtonCancel, &QPushButton::clicked, this, [this] { LoadPrices(Categories->Selected()); });
    connect(bsSkinSpeedButton5, &QPushButton::clicked, this, &TXSDJForm::ExportList);
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this, [this] { PrintList(true); });
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, [this] { PrintList(false); });
    connect(ThinkEditFind, &QLineEdit::returnPressed, this, &TXSDJForm::ThinkEditFindEnterClick);
    QorExGrid1->OnSelectCell = [this](TCustomExGrid *, int, int r, bool &can) {
        if (!QorExGrid1->IsDataLine(r))
            can = false;
    };
    // The column is not passed on: a change in whichever cell marks the whole row.
    QorExGrid1->CellValueChange = [this](QObject *, int, int row) { PriceEdited(row); };
    QorExGrid1->NewKeyDown = [this](QObject *, int &key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            EnterKey();
    };
    SetModified(false);
    RegisterRight(objectName(), windowTitle(), 22, QStringLiteral("保存,导出,打印"), 4);
    SetOptionBit(kReadyBit, false);
}

void TXSDJForm::SetupPriceColumns()
{
    // This is one less than the column of the last price. With three levels it is 8, while the
    // prices stand in columns 6 to 9 (DJ1 to DJ4); EnterKey relies on this when it leaves the row
    // from LastPriceCol + 1.
    LastPriceCol = int(MemberLevelNames.size()) + 5;
    QStringList captions = {"行号", "代码", "品名", "规格型号", "单位", "进货价", "零售价"};
    std::vector<int> visible = {1, 1, 1, 1, 1, 1, 1};
    for (int k = 1; k <= 5; ++k) {
        QString name;
        // Each entry reads "number=name". An entry "2=VIP" names level 2, whose price is in DJ3,
        // because DJ1 is the retail price. If a number occurs twice, the later entry wins.
        for (const QString &line : std::as_const(MemberLevelNames))
            if (line.section(u'=', 0, 0).trimmed() == QString::number(k))
                name = line.section(u'=', 1);
        // A level without a name still gets its column, only hidden, so the column numbers used by
        // EnterKey do not depend on the names.
        captions << (name.isEmpty() ? QStringLiteral("会员价%1").arg(k) : InsertAtMiddle(name, QStringLiteral("|")));
        visible.push_back(name.isEmpty() ? 0 : 1);
    }
    captions << QStringLiteral("ID") << QStringLiteral("IsChange");
    visible.push_back(0);
    visible.push_back(0);
    // The five lists run in parallel with 14 entries each: 7 fixed columns, 5 level prices and the
    // hidden ID and IsChange. A column added to one list must be added to all of them at the same
    // place.
    QorExGrid1->SetupColumns(
        {"HH", "TM", "MC", "GG", "DW", "JHJ", "DJ1", "DJ2", "DJ3", "DJ4", "DJ5", "DJ6", "ID", "IsChange"}, captions,
        {48, 101, 97, 188, 48, 66, 66, 66, 66, 66, 66, 66, 0, 0}, visible, {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1});
    // the prices are money: right-aligned, with their two cent places
    QorExGrid1->FixTotal2Decimal = true;
    for (const char *n : {"JHJ", "DJ1", "DJ2", "DJ3", "DJ4", "DJ5", "DJ6"}) {
        TGridCol *col = QorExGrid1->ColByName(QLatin1String(n));
        col->SetDataTypePro(dpCurrency);
        col->Money = true;
        col->Alignment = taRightJustify;
    }
}

void TXSDJForm::ShowStep()
{
    CanClose = false;
    // The order matters: SetupPriceColumns reads MemberLevelNames, so the levels are loaded first,
    // and the ready bit is set before Categories->Load so that a selection made during loading is
    // not ignored.
    DataForm->LoadMemberLevels(true);
    SetupPriceColumns();
    QorExGrid1->InitOptions(false);
    SetOptionBit(kReadyBit, true);
    Categories->Load(0);
    PaperSetting = ListPaperSetting(QStringLiteral("销售定价单纸张"));
    CanClose = true;
}

void TXSDJForm::closeEvent(QCloseEvent *e)
{
    // Changed prices are not dropped without a question; the tree's changes while the page
    // closes neither ask nor reload.
    if (GetOptionBit(kReadyBit))
        AskToSave();
    // With the bit off, a second close event asks nothing either.
    SetOptionBit(kReadyBit, false);
    TQORJCForm::closeEvent(e);
}

// Users without the save right are not asked. On No the rows and buttons stay as they are, since
// the callers replace the rows or close the page right afterwards.
void TXSDJForm::AskToSave()
{
    if (!HasRight(this, QStringLiteral("保存")) || !bsSkinSpeedButtonSave->isEnabled())
        return;
    if (Dialogs::messageBox(QStringLiteral("数据修改后没有保存,是否要保存?"), kNote,
                            Dialogs::YesNo | Dialogs::IconQuestion) == Dialogs::IdYes)
        SavePrices();
}

void TXSDJForm::fill(const TMyXML &doc)
{
    const int n = doc.RecordCount();
    QorExGrid1->ClearRows();
    // Row 0 is the heading, so n records need n + 1 rows: 60 records give 61 rows, while 10
    // records or none give the minimum of 50.
    QorExGrid1->SetRowCount(std::max(50, n + 1));
    QorExGrid1->SetLineCount(0);
    for (int i = 0; i < n; ++i) {
        const int r = i + 1;
        for (const char *c : {"ID", "TM", "MC", "GG", "DW", "JHJ", "DJ1", "DJ2", "DJ3", "DJ4", "DJ5", "DJ6"})
            QorExGrid1->SetCell(QLatin1String(c), r, doc.GetStr(i, QLatin1String(c), {}));
        QorExGrid1->SetCell(QStringLiteral("IsChange"), r, QString());
    }
    // The line count is 0 while the cells are written and is set to the number of records once
    // they are complete.
    QorExGrid1->SetLineCount(n);
    QorExGrid1->SetRow(1);
}

// Category 0 stands for the whole tree. For another one, its JGBM is looked up by ID and used as a
// prefix, so a category coded 01 also brings in 0102 and 010203. If the query fails, the old rows,
// their marks and the button states stay.
void TXSDJForm::LoadPrices(int CategoryId)
{
    const QString sql = CategoryId == 0
                            ? kPriceCols.arg(kGoods) + QStringLiteral(" WHERE IsMJ=1 AND Stop=0")
                            : kPriceCols.arg(kGoods) +
                                  QStringLiteral(" WHERE JGBM LIKE (SELECT JGBM FROM %1 WHERE ID=%2)+'%' AND IsMJ=1")
                                      .arg(kGoods, Sql::num(CategoryId));
    TMyXML doc;
    if (!QueryToDocument(doc, 1, sql, false) || doc.Error)
        return;
    fill(doc);
    // Done after fill, so the buttons end up off even if writing the cells had counted as edits.
    bsSkinSpeedButtonSave->setEnabled(false);
    bsSkinSpeedButtonCancel->setEnabled(false);
}

void TXSDJForm::ThinkEditFindEnterClick()
{
    const QString text = ThinkEditFind->text().trimmed();
    // The box is emptied at once, so pressing Enter again with nothing typed returns to the
    // listing of the selected category.
    ThinkEditFind->clear();
    if (text.isEmpty())
        return LoadPrices(Categories->Selected());
    // A search replaces the rows: unsaved prices are asked about first.
    AskToSave();
    const QString l = Sql::like(text);
    TMyXML doc;
    // arg replaces just the %2 inside '%%2%', so the text abc becomes '%abc%'. The same text is
    // escaped twice in different ways: Sql::like for the patterns, Sql::esc for the plain literal
    // in DIFFERENCE, which puts the codes that sound closest first.
    if (!QueryToDocument(
            doc, 1,
            QStringLiteral("SELECT TOP 50 ID,TM,MC,GG,DW,JHJ,DJ1,DJ2,DJ3,DJ4,DJ5,DJ6 FROM %1 WHERE IsMJ=1 "
                           "AND (MC LIKE '%%2%' OR GG LIKE '%%2%' OR TM LIKE '%%2%' OR PY LIKE '%%2%') ORDER "
                           "BY DIFFERENCE('%3',PY) DESC")
                .arg(kGoods, l, Sql::esc(text)),
            false) ||
        doc.Error)
        return;
    fill(doc);
    bsSkinSpeedButtonSave->setEnabled(false);
    bsSkinSpeedButtonCancel->setEnabled(false);
}

// The buttons come on for each edit, but a row without an ID is not marked, as there is no record
// to update. If nothing else was edited, SavePrices finds no rows and returns true.
void TXSDJForm::PriceEdited(int Row)
{
    bsSkinSpeedButtonSave->setEnabled(true);
    bsSkinSpeedButtonCancel->setEnabled(true);
    if (!QorExGrid1->GetCell(QStringLiteral("ID"), Row).isEmpty())
        QorExGrid1->SetCell(QStringLiteral("IsChange"), Row, QStringLiteral("1"));
}

// Enter walks through the prices. With three levels it goes from a column left of 6 to 6, then 7,
// 8 and 9, and from there to column 6 of the next row; on the last data line the cursor stays
// where it is.
void TXSDJForm::EnterKey()
{
    const int col = QorExGrid1->Col(), row = QorExGrid1->Row();
    if (col < 6)
        QorExGrid1->SetCol(6);
    else if (col <= LastPriceCol)
        QorExGrid1->SetCol(col + 1);
    else if (col == LastPriceCol + 1 && QorExGrid1->IsDataLine(row + 1)) {
        QorExGrid1->SetRow(row + 1);
        QorExGrid1->SetCol(6);
    }
}

// Returns true when the server took the rows or there was nothing to send. The buttons are left to
// the callers.
bool TXSDJForm::SavePrices()
{
    const int levels = int(MemberLevelNames.size());
    QString recs;
    for (int r = 1; r < QorExGrid1->RowCount(); ++r) {
        if (QorExGrid1->GetCell(QStringLiteral("IsChange"), r) != QLatin1String("1"))
            continue;
        recs += QStringLiteral("<REC>") + XmlField(QStringLiteral("ID"), QorExGrid1->GetCell(QStringLiteral("ID"), r)) +
                XmlFieldFloat(QStringLiteral("DJ1"), QorExGrid1->GetCell(QStringLiteral("DJ1"), r).toDouble());
        // Only the prices of levels that exist are sent.
        for (int k = 1; k <= levels && k <= 5; ++k) {
            // Level k is kept in DJ(k+1): with three levels a record carries DJ1 to DJ4, and DJ5
            // and DJ6 are left out.
            const QString name = QStringLiteral("DJ%1").arg(k + 1);
            recs += XmlFieldFloat(name, QorExGrid1->GetCell(name, r).toDouble());
        }
        recs += QStringLiteral("</REC>");
    }
    if (recs.isEmpty())
        return true;
    QString reply;
    SaveTableRows(QString(),
                  QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root>") + recs + QStringLiteral("</root>"),
                  kGoods, QStringLiteral("ID"), reply);
    TCrcDec dec;
    CheckCrcPrefix(reply.toUtf8(), dec);
    // On failure the IsChange marks stay, so the next attempt sends the same rows again.
    if (reply.isEmpty() || dec.Flag != 0) {
        Dialogs::messageBox(SubmitErrorText(), kNote, Dialogs::Ok | Dialogs::IconError);
        return false;
    }
    // The marks go once the server has accepted the rows; otherwise the next save would send them
    // again.
    for (int r = 1; r < QorExGrid1->RowCount(); ++r)
        if (QorExGrid1->GetCell(QStringLiteral("IsChange"), r) == QLatin1String("1"))
            QorExGrid1->SetCell(QStringLiteral("IsChange"), r, QString());
    return true;
}

void TXSDJForm::SaveClick()
{
    if (!HasRight(this, QStringLiteral("保存")))
        return ShowControlTip(bsSkinSpeedButtonSave, QStringLiteral("您未获得该项权限"), kNote);
    // Both buttons are off while the save runs and come back on if it fails, which keeps the
    // unsaved state for AskToSave.
    bsSkinSpeedButtonSave->setEnabled(false);
    bsSkinSpeedButtonCancel->setEnabled(false);
    if (!SavePrices()) {
        bsSkinSpeedButtonSave->setEnabled(true);
        bsSkinSpeedButtonCancel->setEnabled(true);
    }
}

// Follows the category in the tree, not the rows in the grid: after a search, export and print
// still give the whole selected category.
QString TXSDJForm::exportSql() const
{
    const int c = Categories->Selected();
    if (c == 0)
        return kPriceCols.arg(kGoods) + QStringLiteral(" WHERE IsMJ=1 AND Stop=0 ORDER BY JGBM");
    return kPriceCols.arg(kGoods) +
           QStringLiteral(" WHERE JGBM LIKE (SELECT JGBM  FROM %1 WHERE ID=%2)+'%' AND IsMJ=1 AND Stop=0 ORDER BY JGBM")
               .arg(kGoods, Sql::num(c));
}

void TXSDJForm::ExportList()
{
    if (!HasRight(this, QStringLiteral("导出")))
        return ShowControlTip(bsSkinSpeedButton5, QStringLiteral("您未获得导出权限"), kNote);
    const std::unique_ptr<TMyXML> doc = QueryToXml(exportSql());
    if (doc->Error)
        return;
    ExportRowsToExcel(QStringLiteral("销售定价单.xls"),
                      QStringLiteral("%1 打印范围：%2").arg(QStringLiteral("销售定价单"), Categories->SelectedText()),
                      BuildExportColumnList(QorExGrid1, QString(), true), QStringLiteral("TM"), doc->Records(), 0);
}

void TXSDJForm::PrintList(bool Preview)
{
    QPushButton *button = Preview ? bsSkinSpeedButton3 : bsSkinSpeedButton2;
    if (!HasRight(this, QStringLiteral("打印")))
        return ShowControlTip(button, QStringLiteral("您未获得打印权限"), kNote);
    // The printout is read from the table, so typed prices must be saved first to appear on it. On
    // No the listing is loaded again, so the grid shows the stored prices too; if the save fails,
    // the marks and buttons stay and the stored prices are printed.
    if (HasRight(this, QStringLiteral("保存")) && bsSkinSpeedButtonSave->isEnabled()) {
        if (Dialogs::messageBox(QStringLiteral("数据修改后没有保存,是否要保存?"), kNote,
                                Dialogs::YesNo | Dialogs::IconQuestion) == Dialogs::IdYes) {
            if (SavePrices()) {
                bsSkinSpeedButtonSave->setEnabled(false);
                bsSkinSpeedButtonCancel->setEnabled(false);
            }
        } else {
            LoadPrices(Categories->Selected());
        }
    }
    const std::unique_ptr<TMyXML> doc = QueryToXml(exportSql());
    if (doc->Error)
        return;
    const QString title = QStringLiteral("销售定价单");
    // The report object is not created here but reused, so title, columns, captions, rows and
    // paper handler are all set again for each print.
    TQRDJCXB *r = QRDJCXB;
    TDataForm::ApplyPaperSetting(PaperSetting, r->Page);
    r->SetTitle(title);
    r->BuildColumns(QorExGrid1, VisibleColWidth(QorExGrid1, QString()), QString());
    r->QRLabelLEFT->SetCaption(QStringLiteral("打印范围：") + Categories->SelectedText());
    r->QRLabelCerter->SetCaption(TQRDJCXB::PrintDateCaption());
    XmlToDataSet(QorExGrid1, doc->Records(), r->Table1, QString());
    r->PrepareReport();
    r->ReportTitle = title;
    // The handler stays in the report and can be called after this page is gone, hence the
    // QPointer. The new preview is started from the event loop, once the handler has returned true
    // to its caller.
    r->OnSetPaper = [page = QPointer<TXSDJForm>(this)](QObject *) {
        if (!page || !ChooseListPaper(page->PaperSetting, QStringLiteral("销售定价单纸张")))
            return false;
        QTimer::singleShot(0, page, [page] { page->PrintList(true); });
        return true;
    };
    if (Preview)
        r->Preview();
    else
        r->Print();
}
