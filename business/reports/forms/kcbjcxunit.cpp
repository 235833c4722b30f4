/*
 * Searches goods by keyword and lists their stock and prices, a page at a time. SearchKeyword
 * builds the statement, keeps it in LastSql and loads page 1; ScrollToBottom repeats the same
 * statement with the next PageNo until FillGrid meets a short page. ApplyPriceRights rebuilds the
 * columns from the user's sub-rights and the member levels on the server. The captions and
 * visibility flags it changes are shared by all instances of the form.
 */
#include "kcbjcxunit.h"

#include "dataunit.h"
#include "excomctrls.h"
#include "httpcomm.h"
#include "myxml.h"
#include "qorexgrid.h"
#include "rights.h"
#include "sqlquote.h"

#include <QEvent>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {
const int kPageLen = 65;
// Names, captions, flags and widths are parallel lists of twelve, and ApplyPriceRights addresses
// them by position: 6 is CKJ, 8 to 11 are DJ2 to DJ5. Moving a column means changing those indexes
// too.
const QStringList kBjNames{"GridCol0", "TM", "MC", "GG", "DW", "KC", "CKJ", "DJ1", "DJ2", "DJ3", "DJ4", "DJ5"};
// Process-wide: the last user's columns stay until the next ApplyPriceRights.
QStringList &captions()
{
    static QStringList c{
        QStringLiteral("行号"),         QStringLiteral("代码"),         QStringLiteral("名称"),
        QStringLiteral("规格型号"),     QStringLiteral("单位"),         QStringLiteral("库存数量"),
        QStringLiteral("成本价"),       QStringLiteral("零售价"),       QStringLiteral("会员价|等级1"),
        QStringLiteral("会员价|等级2"), QStringLiteral("会员价|等级3"), QStringLiteral("会员价|等级4")};
    return c;
}
std::vector<int> &shown()
{
    static std::vector<int> v(12, 1);
    return v;
}
const std::vector<int> kBjWidths{48, 111, 90, 180, 36, 56, 56, 56, 56, 56, 56, 56};
} // namespace

TKCBJCXForm::TKCBJCXForm(QWidget *Owner) : TQORJCForm(Owner)
{
    setObjectName(QStringLiteral("KCBJCXForm"));
    setWindowTitle(QStringLiteral("报价查询"));
    SetModified(false);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    QorExGrid1 = new TQorExGrid(this);
    QorExGrid1->setObjectName(QStringLiteral("QorExGrid1"));
    QorExGrid1->SetupColumns(kBjNames, captions(), kBjWidths, shown(), {});
    for (const char *n : {"KC", "CKJ", "DJ1", "DJ2", "DJ3", "DJ4", "DJ5"})
        if (TGridCol *c = QorExGrid1->ColByName(QLatin1String(n)))
            c->SetDataTypePro(dpCurrency);
    QorExGrid1->SaveColumnRatios();
    QorExGrid1->SetRowCount(50);
    QorExGrid1->SetGridReadOnly(true);
    QorExGrid1->ScrollToBottom = [this](QObject *) { ScrollToBottom(); };
    v->addWidget(QorExGrid1);
    QorExGrid1->viewport()->installEventFilter(this);
    RegisterRight(objectName(), windowTitle(), 44, QStringLiteral("成本价,会员价"), 4);
}

void TKCBJCXForm::ShowStep()
{
    QorExGrid1->InitOptions(false);
    PageNo = 1;
}

// The columns follow the grid's cell area: the form's own resize comes before its layout has sized
// the grid, and fitting to that width would drop the narrow columns.
bool TKCBJCXForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == QorExGrid1->viewport() && Event->type() == QEvent::Resize)
        QorExGrid1->FitColumns();
    return TQORJCForm::eventFilter(Watched, Event);
}

// Member levels fill the columns from index 8 in ID order. With two levels, 8 and 9 are shown
// under the levels' names and 10 and 11 are hidden; a fifth level has no column. Without the right
// all four are hidden.
void TKCBJCXForm::ApplyPriceRights()
{
    QStringList &c = captions();
    std::vector<int> &v = shown();
    if (HasRight(this, QStringLiteral("会员价"))) {
        // the reply lists one level a line
        const QStringList levels = GetRecList(QStringLiteral("SELECT MC FROM ML_HYDJ ORDER BY ID"))
                                       .split(QRegularExpression(QStringLiteral("\\r?\\n|,")), Qt::SkipEmptyParts);
        for (int i = 8; i <= 11; ++i) {
            const bool exists = i - 8 < levels.size();
            v[size_t(i)] = exists ? 1 : 0;
            if (exists)
                c[i] = QStringLiteral("会员价|") + levels.at(i - 8);
        }
        QorExGrid1->HeaderHeight = 36;
    } else {
        for (int i = 8; i <= 11; ++i)
            v[size_t(i)] = 0;
        QorExGrid1->HeaderHeight = 18;
    }
    v[6] = HasRight(this, QStringLiteral("成本价")) ? 1 : 0;
    QorExGrid1->SetupColumns(kBjNames, c, kBjWidths, v, {});
    // Follows SetupColumns, which has just laid out the columns again.
    QorExGrid1->ApplyVisibleFlags(v);
    // before docking the grid has no size yet: its resize fits the columns then
    if (QorExGrid1->isVisible())
        QorExGrid1->FitColumns();
}

// The LEFT JOIN keeps items that have no stock row in the branch; their KC is null. CKJ is taken
// from the item's latest ZC_SF row with FX=1. The commas between the joined fields stop a keyword
// from matching across the end of one and the start of the next. Both values go in with one arg
// call, so a "%1" typed in the keyword is not replaced in turn.
QString TKCBJCXForm::SearchSql(int Branch, const QString &Keyword)
{
    // PY may be null: without ISNULL the whole text is null and the item is never found
    return QStringLiteral("SELECT TM,MC,GG,DW,DJ1,DJ2,DJ3,DJ4,DJ5,KC,(SELECT TOP 1 CKJ FROM ZC_SF WHERE ML_ID=A.ID AND "
                          "FX=1 ORDER BY RQ DESC,ID DESC) CKJ FROM ML_ZCA A LEFT JOIN ML_CKKC B ON A.ID=B.ML_ID AND "
                          "CKID=%1 WHERE Stop=0 AND IsMJ=1 AND CHARINDEX('%2',ISNULL(TM,'')+','+ISNULL(MC,'')+','+"
                          "ISNULL(GG,'')+','+ISNULL(PY,''))>0")
        .arg(Sql::num(Branch), Sql::esc(Keyword));
}

void TKCBJCXForm::SearchKeyword(const QString &Keyword)
{
    // The page is reset before the query because FillGrid decides by PageNo whether to replace the
    // rows or append to them.
    PageNo = 1;
    LastSql = SearchSql(DataForm ? DataForm->DefaultWarehouseId : 0, Keyword);
    FillGrid(LastSql, QString(), QorExGrid1);
}

bool TKCBJCXForm::FillGrid(const QString &Sql, const QString &SumFields, TQorExGrid *Grid)
{
    const int page = PageNo;
    auto doc = AskFor(Grid, [&] { return QueryPaged(Sql, SumFields, page, kPageLen); });
    if (!doc || doc->Error)
        return false;
    const int n = doc->RecordCount();
    // A full page may be followed by another. With 130 hits, pages 1 and 2 bring 65 rows each and
    // an empty page 3 sets the flag.
    LastPage = n < kPageLen;
    int select = Grid->Row();
    if (PageNo == 1) {
        Grid->ClearRows();
        Grid->SetRowCount(std::max(50, n + 1));
        Grid->SetLineCount(0);
        select = 1;
    } else {
        // Grows only when the new rows do not fit. After a first page of 65 rows the grid has 66,
        // and a second page of 10 makes it 76, one more than the last data row.
        Grid->SetRowCount(std::max(Grid->RowCount(), Grid->LineCount + n + 1));
    }
    for (int i = 0; i < n; ++i) {
        const int r = Grid->LineCount + 1;
        Grid->SetLineCount(r);
        for (int k = 0;; ++k) {
            const QString name = doc->GetFieldName(i, k);
            if (name.isEmpty())
                break;
            Grid->SetCell(name, r, doc->GetByIndex(i, k, QString()));
        }
    }
    Grid->SetRow(std::max(1, select));
    return true;
}

// Does nothing before the first search, after the last page or while a page is still being
// fetched; the last check keeps PageNo from advancing twice for one scroll.
void TKCBJCXForm::ScrollToBottom()
{
    if (LastPage || QorExGrid1->PageLoading || LastSql.isEmpty())
        return;
    QorExGrid1->PageLoading = true;
    auto clear = qScopeGuard([this] { QorExGrid1->PageLoading = false; });
    ++PageNo;
    // a failed page is asked for again at the next scroll (a newer search has set its own)
    if (!FillGrid(LastSql, QString(), QorExGrid1) && !Overtaken())
        --PageNo;
}
