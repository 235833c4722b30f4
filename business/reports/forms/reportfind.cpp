/*
 * Supplies the shared behaviour of a report's keyword edit and the SQL that uses its result.
 * StartTyping drops the old pick and FillList offers matches; Wire then stores a chosen entry and
 * runs the report, as Enter does while no list is open. An edit's Tag of 0 means free text and any
 * other value a pick, which StockProcSql puts before the keyword.
 */
#include "reportfind.h"

#include "httpcomm.h"
#include "myxml.h"
#include "pickers.h"
#include "pubvarunit.h"
#include "qorfindedit.h"
#include "reportframe.h"
#include "reportkeys.h"
#include "sqlquote.h"
#include "tradeedits.h"

#include <QKeyEvent>

namespace ReportFind {

TQorFindEdit *NewFindEdit(QWidget *Parent, const QString &Name)
{
    auto *e = new TQorFindEdit(Parent);
    e->setObjectName(Name);
    e->SetIsRightButton(true);
    e->SetHint(QStringLiteral("输入关键字查找"));
    return e;
}

void FillList(TQorFindEdit *Edit, const QString &Sql, const QString &Field, bool Clear)
{
    // Without Clear the new rows are appended, so several queries can feed one list.
    if (Clear)
        Edit->ClearItems();
    auto doc = QueryToXml(Sql);
    // the list of a typed keyword that could not be had is told at the edit, as a report's query is
    if (!doc || doc->Error)
        QueryFailedTipAt(Edit);
    if (doc && !doc->Error) {
        for (int i = 0; i < doc->RecordCount(); ++i) {
            // An empty Field asks for goods rows, whose text is composed from several values
            // instead of read from one column.
            const QString text = Field.isEmpty() ? PubVar::GoodsLineText(*TradeEdits::GoodsOf(*doc, i))
                                                 : doc->GetStr(i, Field, QString());
            if (!text.isEmpty())
                Edit->AddItemData(text, doc->GetInt(i, QStringLiteral("ID"), 0));
        }
    }
    // Counts entries kept from earlier calls too, so the list can open even if this query failed.
    if (Edit->Count() > 0)
        Edit->ShowList(false);
    Edit->SetTag(0);
}

QString StartTyping(TQorFindEdit *Edit, const QString &Text)
{
    if (Edit->Tag() != 0)
        Edit->SetTag(0);
    Edit->ClearItems();
    return Text.trimmed();
}

void OpenPicker(TQorFindEdit *Edit, int Kind)
{
    TPickerForm *p = nullptr;
    if (Kind == ReportKeys::Goods) {
        TSeleSPForm::Instance().SetTargetEdit(Edit);
        p = &TSeleSPForm::Instance();
    } else if (Kind == ReportKeys::Customers) {
        TSeleWldwForm::Instance().SetTargetEdit(Edit);
        p = &TSeleWldwForm::Instance();
    } else {
        TSeleYWYForm::Instance().SetTargetEdit(Edit);
        p = &TSeleYWYForm::Instance();
    }
    p->AllowCategory = true;
    p->ShowUnder(Edit);
}

// StripBlanks may be empty and is tested before use; Run must be callable, as calling an empty
// std::function throws.
void Wire(TQorFindEdit *Edit, std::function<bool()> StripBlanks, std::function<void()> Run)
{
    Edit->SeleItemEvent = [Edit, StripBlanks, Run](QObject *, const QString &Text, qint32 Id) {
        // Only plain spaces go: "A B 1" becomes "AB1".
        QString t = Text;
        if (StripBlanks && StripBlanks())
            t.remove(QLatin1Char(' '));
        // The pick is stored before Run, which reads it from the edit.
        TradeEdits::TakeItem(Edit, t, Id);
        Edit->ClearItems();
        Run();
    };
    Edit->SelectOK = [Run](QObject *) { Run(); };
    EnterRuns(Edit, Run);
    Edit->OnKeyDown = [Edit](QObject *, int &Key, Qt::KeyboardModifiers) {
        if (Key == Qt::Key_Escape && Edit->ListVisible())
            Edit->ClearItems();
    };
    Edit->OnClickOut = [Edit](QObject *) {
        if (Edit->ListVisible())
            Edit->ClearItems();
    };
}

namespace {
class EnterFilter : public QObject
{
public:
    EnterFilter(TQorFindEdit *Edit, std::function<void()> Run) : QObject(Edit), m_edit(Edit), m_run(std::move(Run))
    {
        Edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *E) override
    {
        if (Watched != m_edit || E->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(E)->key();
        // With the list open, Enter is passed on to the edit instead of running the report.
        if ((key != Qt::Key_Return && key != Qt::Key_Enter) || m_edit->ListVisible())
            return false;
        m_run();
        return true;
    }

private:
    TQorFindEdit *m_edit;
    std::function<void()> m_run;
};
} // namespace

void EnterRuns(TQorFindEdit *Edit, std::function<void()> Run)
{
    // The edit is the filter's parent and deletes it. After a second call the newer filter sees
    // Enter first and consumes it.
    new EnterFilter(Edit, std::move(Run));
}

void Clear(TQorFindEdit *Edit)
{
    TradeEdits::ClearEdit(Edit);
}

QString StockProcSql(const QString &Proc, int PageNo, int PageLen, int From, int To, int Branch, qint32 Tag,
                     bool TagIsItem, const QString &Keyword, bool Hide)
{
    const int hide = Hide ? 1 : 0;
    // The first argument tells how to read the quoted one: 0 an item, 2 another pick, 1 a keyword.
    // Proc P, item 15, From 1, To 9, Branch 3 and Hide give "EXEC P_MX_TJ 0,1,9,3,'15',1".
    if (Tag != 0)
        return QStringLiteral("EXEC %1_MX_TJ %2,%3,%4,%5,'%6',%7")
            .arg(Proc)
            .arg(TagIsItem ? 0 : 2)
            .arg(From)
            .arg(To)
            .arg(Branch)
            .arg(Tag)
            .arg(hide);
    if (!Keyword.trimmed().isEmpty())
        return QStringLiteral("EXEC %1_MX_TJ 1,%2,%3,%4,'%5',%6")
            .arg(Proc)
            .arg(From)
            .arg(To)
            .arg(Branch)
            .arg(Sql::esc(Keyword.trimmed()))
            .arg(hide);
    // Only the unfiltered call is paged; the two above ignore PageNo and PageLen.
    return QStringLiteral("EXEC %1_MX %2,%3,%4,%5,%6,%7")
        .arg(Proc)
        .arg(PageNo)
        .arg(PageLen)
        .arg(From)
        .arg(To)
        .arg(Branch)
        .arg(hide);
}

} // namespace ReportFind
