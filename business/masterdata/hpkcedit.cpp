// The goods editor of "货品库存", its export and print.
#include "banbenmanage.h"
#include "categorytree.h"
#include "dataunit.h"
#include "hpkcunit.h"
#include "httpcomm.h"
#include "jhexcelunit.h"
#include "printtable.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qrdjcxb.h"
#include "rights.h"
#include "shareddialogs.h"
#include "sqlquote.h"
#include "waitunit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {
const QString kMsgTitle = QStringLiteral("消息");
const QString kGoodsTable = QStringLiteral("ML_ZCA");
// Columns left out of the print. PrintList passes this same list for the width, the headings and
// the data, which must agree or the values would no longer match their headings.
const QString kNotPrinted = QStringLiteral("XG,Stop,SC");

// One editor field: column is the key in Edits and also the name used in the SQL, next is the
// column that gets the focus on Enter, and an empty next ends the chain.
struct EditSpec {
    const char *column, *label, *next;
};
// The order here is the order of the form rows. Enter walks MC, GG, TM, DW, CD, KCSX, KCXX and
// passes over the read-only LB. Each next must name a column of this table, because the focus jump
// does not check for a missing edit.
const EditSpec kEditSpecs[] = {{"MC", "品名", "GG"},         {"GG", "规格型号", "TM"}, {"TM", "代码", "DW"},
                               {"LB", "类别", "DW"},         {"DW", "单位", "CD"},     {"CD", "产地", "KCSX"},
                               {"KCSX", "库存上限", "KCXX"}, {"KCXX", "库存下限", ""}, {"KCZQ", "积压", "KCXX"},
                               {"ZBYJ", "质保", ""}};

// "%f": two decimals.
QString fixed2(double v)
{
    // QString::number writes a decimal point whatever the system locale, so the result can stand
    // unquoted in SQL: 12.5 gives 12.50.
    return QString::number(v, 'f', 2);
}
} // namespace

void THPKCForm::buildEditor()
{
    DetailPanel = new QWidget(this);
    auto *form = new QFormLayout(DetailPanel);
    for (const EditSpec &s : kEditSpecs) {
        const QString col = QString::fromUtf8(s.column);
        auto *e = new QLineEdit(DetailPanel);
        e->setObjectName(col);
        e->setProperty("caption", QString::fromUtf8(s.label));
        Edits.insert(col, e);
        form->addRow(QString::fromUtf8(s.label), e);
        // textEdited fires for typing but not for setText, so filling the fields in OpenDetail
        // marks nothing. LB is not connected because it only displays the category, which is saved
        // through EditCategoryId.
        if (col == QLatin1String("LB"))
            e->setReadOnly(true);
        else
            connect(e, &QLineEdit::textEdited, this, [this, e] { markChanged(e); });
        const QString next = QString::fromUtf8(s.next);
        // The target is looked up when Enter is pressed, not now: while MC is being built, the
        // edit for GG does not exist yet.
        if (!next.isEmpty())
            connect(e, &QLineEdit::returnPressed, this, [this, next] { Edits.value(next)->setFocus(); });
    }
    bsSkinSpeedButtonSave = new QPushButton(QStringLiteral("保存"), DetailPanel);
    bsSkinSpeedButton8 = new QPushButton(QStringLiteral("取消"), DetailPanel);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bsSkinSpeedButtonSave);
    buttons->addWidget(bsSkinSpeedButton8);
    form->addRow(buttons);
    // The result is not needed here: after a refusal or a failed write the panel simply stays open
    // with the typed text.
    connect(bsSkinSpeedButtonSave, &QPushButton::clicked, this, [this] { SaveGoods(); });
    connect(bsSkinSpeedButton8, &QPushButton::clicked, this, &THPKCForm::CloseDetail);
}

// Sets the mark that SaveGoods reads through changed() to choose the columns to write. Typing the
// old value back does not remove it; OpenDetail does.
void THPKCForm::markChanged(QLineEdit *edit)
{
    edit->setProperty("changed", true);
    bsSkinSpeedButtonSave->setEnabled(true);
    SetModified(true);
}

// An edit that was never marked has no such property, which reads as false, and so does an unknown
// column.
bool THPKCForm::changed(const QString &Column) const
{
    const QLineEdit *e = Edits.value(Column);
    return e && e->property("changed").toBool();
}

QString THPKCForm::text(const QString &Column) const
{
    const QLineEdit *e = Edits.value(Column);
    return e ? e->text() : QString();
}

// For values set by code. setText does not emit textEdited, so without the explicit mark the new
// value would be visible but left out of an update.
void THPKCForm::SetEditText(const QString &Column, const QString &Text)
{
    if (QLineEdit *e = Edits.value(Column)) {
        e->setText(Text);
        markChanged(e);
    }
}

// Opens the editor for existing goods when GoodsId is above 0, otherwise for new ones. Only new
// goods need a right here; SaveGoods checks the right to save for both.
void THPKCForm::OpenDetail(int GoodsId)
{
    if (GoodsId <= 0 && !HasRight(this, QStringLiteral("新增")))
        return ShowCursorTip(NoRightTip(QStringLiteral("新增")), kMsgTitle);
    DetailOpen = true;
    DetailPanel->show();
    EditId = GoodsId;
    // Remembered at opening, so new goods go into the category shown in LB even if the tree
    // selection changes before saving.
    EditCategoryId = Categories->Selected();
    // CloseDetail enables these same three controls again; keep both lists equal.
    bsSkinSpeedButton4->setEnabled(false);
    bsSkinSpeedButton1->setEnabled(false);
    ThinkEditFind->setEnabled(false);
    // New goods get no values below, so the text of the goods edited before must be cleared.
    // std::as_const keeps the loop from detaching the shared Qt container.
    for (QLineEdit *e : std::as_const(Edits))
        e->clear();
    Edits.value(QStringLiteral("LB"))->setText(Categories->SelectedText());
    if (GoodsId > 0) {
        // These four come from the current grid row, not from a query, so GoodsId must belong to
        // that row. The other five are read from the table by ID.
        for (const char *c : {"MC", "GG", "TM", "DW"})
            Edits.value(QLatin1String(c))->setText(QorExGrid1->GetCurCell(QLatin1String(c)));
        const TXmlRow row = DataForm->QueryFirstRow(
            QStringLiteral("SELECT KCSX,KCXX,KCZQ,ZBYJ,CD FROM %1 WHERE ID=%2").arg(kGoodsTable, Sql::num(GoodsId)));
        for (const char *c : {"KCSX", "KCXX", "KCZQ", "ZBYJ", "CD"})
            Edits.value(QLatin1String(c))->setText(XmlNodeText(row, QLatin1String(c)));
    }
    const bool expiry = ShopOptions.GetBatchExpiry();
    // the label goes with its edit
    if (auto *form = qobject_cast<QFormLayout *>(DetailPanel->layout()))
        form->setRowVisible(Edits.value(QStringLiteral("ZBYJ")), expiry);
    // Must follow the filling and precede any typing. Marks left from the previous goods would
    // otherwise put unchanged columns into the next update.
    for (QLineEdit *e : std::as_const(Edits))
        e->setProperty("changed", false);
    bsSkinSpeedButtonSave->setEnabled(false);
    SetModified(false);
}

// Ends editing after a cancel as well as after a successful save. EditId and the texts stay as
// they are until OpenDetail sets them again.
void THPKCForm::CloseDetail()
{
    DetailOpen = false;
    DetailPanel->hide();
    bsSkinSpeedButton4->setEnabled(true);
    bsSkinSpeedButton1->setEnabled(true);
    ThinkEditFind->setEnabled(true);
    SetModified(false);
}

// A code replaces the whole TM text and counts as an edit, which enables saving; with the editor
// closed it is ignored.
void THPKCForm::ScanCode(const QString &Code)
{
    if (DetailOpen)
        SetEditText(QStringLiteral("TM"), Code);
}

// Returns true only after the write has succeeded and the editor is closed. The checks run from
// cheap to costly: right, required fields, numbers, bounds, then the duplicate queries, and
// nothing is written before all have passed.
bool THPKCForm::SaveGoods()
{
    auto refuse = [this](const QString &column, const QString &tip) {
        ShowControlTip(Edits.value(column), tip, kMsgTitle);
        return false;
    };
    if (!HasRight(this, QStringLiteral("保存"))) {
        ShowControlTip(bsSkinSpeedButtonSave, QStringLiteral("您未获得该项权限"), kMsgTitle);
        return false;
    }
    const QString mc = text(QStringLiteral("MC")).trimmed(), gg = text(QStringLiteral("GG")).trimmed();
    // The unit is saved trimmed for new and existing goods alike, so the name/model/unit triple
    // compares the same way both times.
    const QString dw = text(QStringLiteral("DW")).trimmed(), tm = text(QStringLiteral("TM")).trimmed();
    if (mc.isEmpty())
        return refuse(QStringLiteral("MC"), QStringLiteral("请输入品名!"));
    if (gg.isEmpty())
        return refuse(QStringLiteral("GG"), QStringLiteral("请输入规格型号!"));
    if (dw.isEmpty())
        return refuse(QStringLiteral("DW"), QStringLiteral("请输入单位!"));
    // A stock bound is a number or nothing: text is refused, not stored as 0.
    for (const char *c : {"KCSX", "KCXX", "KCZQ"}) {
        const QString col = QString::fromLatin1(c), v = text(col).trimmed();
        bool ok = v.isEmpty();
        if (!ok)
            v.toDouble(&ok);
        if (!ok || v.startsWith(QLatin1Char('-')))
            return refuse(col, QStringLiteral("【%1】须为数字!").arg(Edits.value(col)->property("caption").toString()));
    }
    const double upper = text(QStringLiteral("KCSX")).trimmed().toDouble();
    const double lower = text(QStringLiteral("KCXX")).trimmed().toDouble();
    // An empty upper bound reads as 0 and means no limit: upper empty with lower 10 passes, upper
    // 5 with lower 10 is refused.
    if (upper < lower && upper != 0)
        return refuse(QStringLiteral("KCSX"), QStringLiteral("库存上限可以不输,若要输入库存上限,则不能低于库存下限!"));
    // The queries select COUNT(*)+1, so 1 means no match and 2 means one. The default of 2
    // therefore makes a missing answer count as a duplicate instead of letting the save through.
    auto count = [](const QString &sql) { return QueryValueDef(sql, QStringLiteral("2")).trimmed().toInt(); };
    const QString triple =
        QStringLiteral("MC='%1' AND GG='%2' AND DW='%3' AND IsMJ=1").arg(Sql::esc(mc), Sql::esc(gg), Sql::esc(dw));
    QStringList cols, vals, sets;
    // Feeds both statements at once: cols and vals stay in step for the INSERT, sets serves the
    // UPDATE. The value must already be a finished SQL literal, quoted where it is text.
    auto add = [&](const QString &c, const QString &v) {
        cols << c;
        vals << v;
        sets << c + u'=' + v;
    };
    // New goods may lack a code, but one that is given must be unique. The required columns are
    // added without looking at the marks.
    if (EditId == 0) {
        if (!tm.isEmpty() &&
            count(QStringLiteral("SELECT COUNT(*)+1 FROM ML_ZCA WHERE TM='%1' AND IsMJ=1").arg(Sql::esc(tm))) > 1)
            return refuse(QStringLiteral("TM"), QStringLiteral("代码已经存在,不能重复!"));
        if (count(QStringLiteral("SELECT COUNT(*)+1 FROM ML_ZCA WHERE ") + triple) >= 2)
            return refuse(QStringLiteral("GG"), QStringLiteral("货品信息已经存在,不能重复建立!"));
        add(QStringLiteral("MC"), Sql::str(mc));
        add(QStringLiteral("GG"), Sql::str(gg));
        add(QStringLiteral("DW"), Sql::str(dw));
        if (!tm.isEmpty())
            add(QStringLiteral("TM"), Sql::str(tm));
    } else {
        if (tm.isEmpty())
            return refuse(QStringLiteral("TM"), QStringLiteral("原代码可以更改,但不能删除!"));
        // ID<> leaves out the goods being edited; otherwise their own row would match and every
        // save with an unchanged code would be refused.
        if (count(QStringLiteral("SELECT COUNT(*)+1 FROM ML_ZCA WHERE TM='%1' AND IsMJ=1 AND ID<>%2")
                      .arg(Sql::esc(tm), Sql::num(EditId))) >= 2)
            return refuse(QStringLiteral("TM"), QStringLiteral("您更改的代码与另外的货品代码相同了,请检查!"));
        if (count(QStringLiteral("SELECT COUNT(*)+1 FROM ML_ZCA WHERE %1 AND ID<>%2").arg(triple, Sql::num(EditId))) >=
            2)
            return refuse(QStringLiteral("GG"), QStringLiteral("您更改的货品信息与另外的货品信息相同了,请检查!"));
        // Only marked columns enter the UPDATE, so a value another user changed meanwhile in an
        // untouched column is not overwritten.
        if (changed(QStringLiteral("MC")))
            add(QStringLiteral("MC"), Sql::str(mc));
        if (changed(QStringLiteral("GG")))
            add(QStringLiteral("GG"), Sql::str(gg));
        if (changed(QStringLiteral("DW")))
            add(QStringLiteral("DW"), Sql::str(dw));
        if (changed(QStringLiteral("TM")))
            add(QStringLiteral("TM"), Sql::str(tm));
    }
    // From here on new and existing goods share the code. For new goods an untouched column is
    // left out of the INSERT and gets the table's default.
    if (changed(QStringLiteral("CD")))
        add(QStringLiteral("CD"), Sql::str(text(QStringLiteral("CD"))));
    // A bound that was cleared is written as 0.00, which the check above treats as no upper limit.
    if (changed(QStringLiteral("KCSX")))
        add(QStringLiteral("KCSX"), fixed2(upper));
    if (changed(QStringLiteral("KCXX")))
        add(QStringLiteral("KCXX"), fixed2(lower));
    for (const char *c : {"KCZQ", "ZBYJ"})
        if (changed(QLatin1String(c)))
            add(QLatin1String(c), Sql::num(text(QLatin1String(c)).trimmed().toInt()));
    // Stays true when existing goods have no marked column: no SQL runs, yet the list is reloaded
    // and the editor closes as after a save.
    bool ok = true;
    if (EditId == 0) {
        // IsMJ and PID are set on insert only, so editing never moves goods to another category.
        // IsMJ=1 is also what the duplicate queries filter on.
        add(QStringLiteral("IsMJ"), QStringLiteral("1"));
        add(QStringLiteral("PID"), Sql::num(EditCategoryId));
        // arg() with several arguments replaces all markers in one pass, so a %3 typed into a name
        // stays as text. Chained single calls would replace it.
        ok = RunSqlNoReturn(
            QStringLiteral("INSERT %1(%2) VALUES(%3)").arg(kGoodsTable, cols.join(u','), vals.join(u',')));
    } else if (!sets.isEmpty()) {
        ok = RunSqlNoReturn(
            QStringLiteral("UPDATE %1 SET %2 WHERE ID=%3").arg(kGoodsTable, sets.join(u','), Sql::num(EditId)));
    }
    if (!ok)
        return false;
    LoadGoodsList(Categories->Selected(), 0);
    CloseDetail();
    return true;
}

void THPKCForm::ExportList()
{
    if (!HasRight(this, QStringLiteral("导出")))
        return ShowControlTip(bsSkinSpeedButton2, QStringLiteral("您未获得导出权限"), kMsgTitle);
    // Has to run before the grid is read, as in PrintList, so that the rows it loads are included.
    LoadRest();
    // The wait form may be null, hence the test both before showing and before closing it.
    TWaitForm *wait = SharedDialogs().WaitForm;
    if (wait)
        wait->ShowBusy();
    ExportGridToExcel(QStringLiteral("货品库存.xls"), QorFindEditCK->text() + QStringLiteral(" - ") + windowTitle(),
                      BuildExportColumnList(QorExGrid1, QStringLiteral("XG,Stop,SC,YD"), false), QStringLiteral("TM"),
                      QorExGrid1, 0, QString());
    if (wait)
        wait->close();
}

void THPKCForm::PrintList(bool Preview)
{
    QPushButton *button = Preview ? bsSkinSpeedButton3 : bsSkinSpeedButton5;
    const bool right = HasRight(this, QStringLiteral("打印")), rows = QorExGrid1->CountFilledRows() > 0;
    // A preview without the right is refused at once. Printing reports the missing right only if
    // there are rows, so an empty list gets the message about no records instead.
    if (Preview ? !right : (rows && !right))
        return ShowControlTip(button, QStringLiteral("您未获得打印权限"), kMsgTitle);
    if (!rows)
        return ShowControlTip(button, QStringLiteral("没有可打印的记录！"), kMsgTitle);
    // The report object is not created here but reused, so title, captions, columns and OnSetPaper
    // are set anew on each run.
    TQRDJCXB *r = QRDJCXB;
    TDataForm::ApplyPaperSetting(PaperSetting, r->Page);
    LoadRest();
    r->SetTitle(windowTitle());
    r->BuildColumns(QorExGrid1, VisibleColWidth(QorExGrid1, kNotPrinted), kNotPrinted);
    r->QRLabelLEFT->SetCaption(QorFindEditCK->text());
    r->QRLabelCerter->SetCaption(TQRDJCXB::PrintDateCaption());
    GridToDataSet(QorExGrid1, r->Table1, kNotPrinted);
    r->PrepareReport();
    r->ReportTitle = windowTitle();
    if (!Preview) {
        // Drops the callback an earlier preview may have left on the shared report.
        r->OnSetPaper = nullptr;
        return r->Print();
    }
    // QPointer turns null when the form is destroyed, so a preview that outlives it gets false
    // instead of using a dead pointer.
    r->OnSetPaper = [page = QPointer<THPKCForm>(this)](QObject *) {
        if (!page || !ChooseListPaper(page->PaperSetting, QStringLiteral("货品库存纸张")))
            return false;
        // Deferred to the event loop because PrintList assigns OnSetPaper again, which would
        // replace this callback while it is still running. With page as context, the call is
        // dropped if the form is gone by then.
        QTimer::singleShot(0, page, [page] { page->PrintList(true); });
        return true;
    };
    r->Preview();
}
