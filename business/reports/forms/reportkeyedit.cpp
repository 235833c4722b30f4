/*
 * Keeps a report's keyword edit in one of two states: free text with Tag 0, or a picked entry
 * whose ID is in Tag. Typing goes through Lookup, which drops the earlier pick and refills the
 * drop-down; a pick stores its ID and then runs the report. The kind is asked for at each event,
 * so the same edit follows a change of tile.
 */
#include "reportkeyedit.h"

#include "httpcomm.h"
#include "myxml.h"
#include "pickers.h"
#include "pubvaredits.h"
#include "pubvarunit.h"
#include "qorfindedit.h"
#include "qorlistbox.h"
#include "reportfind.h"
#include "reportframe.h"
#include "reportkeys.h"
#include "tradeedits.h"

namespace ReportKeyEdit {

TQorFindEdit *NewEdit(QWidget *Parent, const QString &Name, const QString &Hint)
{
    auto *e = new TQorFindEdit(Parent);
    e->setObjectName(Name);
    e->SetIsRightButton(true);
    e->SetHint(Hint);
    e->setMinimumWidth(200);
    return e;
}

void Clear(TQorFindEdit *Edit)
{
    // Without this flag, emptying the text would count as typing and start a look-up.
    Edit->SuppressChange = true;
    Edit->clear();
    Edit->SuppressChange = false;
    Edit->SetTag(0);
    Edit->TagIsRecord = true;
    Edit->ClearItems();
}

void Lookup(TQorFindEdit *Edit, int Kind, const QString &Text)
{
    const QString t = Text.trimmed();
    // Once the text is edited the earlier pick no longer holds. It is dropped before the query, so
    // that a failed look-up can't leave an old ID behind the new text.
    if (Edit->Tag() != 0)
        Edit->SetTag(0);
    Edit->TagIsRecord = true;
    Edit->ClearItems();
    if (t.isEmpty())
        return;
    const std::unique_ptr<TMyXML> doc = QueryToXml(ReportKeys::LookupSql(Kind, t));
    if (doc->Error)
        return QueryFailedTipAt(Edit);
    for (int i = 0; i < doc->RecordCount(); ++i) {
        if (Kind == ReportKeys::Goods) {
            Edit->AddItemData(GoodsLineText(*TradeEdits::GoodsOf(*doc, i)), doc->GetInt(i, QStringLiteral("ID"), 0));
            continue;
        }
        // These must be columns that LookupSql selects for the kind. Salesmen and Makers share XM.
        const QString field = Kind == ReportKeys::Customers  ? QStringLiteral("DWMC")
                              : Kind == ReportKeys::Branches ? QStringLiteral("MC")
                                                             : QStringLiteral("XM");
        Edit->AddItemData(doc->GetStr(i, field, QString()), doc->GetInt(i, QStringLiteral("ID"), 0));
    }
    Edit->ShowList(false);
    Edit->SetTag(0);
}

namespace {
void openPicker(TQorFindEdit *Edit, int Kind)
{
    TPickerForm *p = nullptr;
    switch (Kind) {
    case ReportKeys::Goods:
        TSeleSPForm::Instance().SetTargetEdit(Edit);
        p = &TSeleSPForm::Instance();
        break;
    case ReportKeys::Customers:
        TSeleWldwForm::Instance().SetTargetEdit(Edit);
        p = &TSeleWldwForm::Instance();
        break;
    case ReportKeys::Branches:
        // Branches have no picker form: the edit is filled directly, and the return keeps the null
        // p from being used below.
        PubVar::FillWarehouseEdit(Edit, false);
        return;
    default:
        TSeleYWYForm::Instance().SetTargetEdit(Edit);
        p = &TSeleYWYForm::Instance();
        break;
    }
    // The forms are shared instances, so the target edit and this setting are given again at each
    // opening.
    p->AllowCategory = true;
    p->ShowUnder(Edit);
}
} // namespace

// Kind and Run must both be set, since calling an empty std::function throws, and whatever they
// capture must live as long as Edit.
void Wire(TQorFindEdit *Edit, std::function<int()> Kind, std::function<void()> Run)
{
    Edit->TextChange = [Edit, Kind](QObject *, const QString &Text, qint32) { Lookup(Edit, Kind(), Text); };
    Edit->SeleItemEvent = [Edit, Kind, Run](QObject *, const QString &Text, qint32 Id) {
        QString t = Text;
        if (Kind() == ReportKeys::Goods)
            t.remove(QLatin1Char(' '));
        // Tag, its record flag and the closed list are settled before Run, so the report already
        // sees the new pick.
        Edit->TagIsRecord = true;
        TradeEdits::TakeItem(Edit, t, Id);
        Edit->ClearItems();
        Run();
    };
    Edit->SelectOK = [Run](QObject *) { Run(); };
    ReportFind::EnterRuns(Edit, Run);
    Edit->OnKeyDown = [Edit](QObject *, int &Key, Qt::KeyboardModifiers) {
        if (Key == Qt::Key_Escape && Edit->ListVisible())
            Edit->ClearItems();
    };
    Edit->OnClickOut = [Edit](QObject *) { Edit->ClearItems(); };
    Edit->ButtonClick = [Edit, Kind](QObject *) { openPicker(Edit, Kind()); };
}

} // namespace ReportKeyEdit
