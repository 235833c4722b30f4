#include "tradeedits.h"

#include "dialogs.h"
#include "myxml.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"

using namespace PubVar;

namespace TradeEdits {

void TakeItem(TQorFindEdit *Edit, const QString &Text, qint32 Id)
{
    Edit->SuppressChange = true;
    Edit->setText(Text);
    Edit->SuppressChange = false;
    Edit->SetTag(Id);
    Edit->setFocus();
    Edit->setCursorPosition(Text.size());
    Edit->ListBox()->hide();
}

void FillEditList(TQorFindEdit *Edit, const TMyXML &Doc, const QString &Field)
{
    Edit->ClearItems();
    for (int i = 0; i < Doc.RecordCount(); ++i)
        Edit->AddItemData(Doc.GetStr(i, Field, QString()), Doc.GetInt(i, QStringLiteral("ID"), 0));
    if (Doc.RecordCount() > 0)
        Edit->ShowList(false);
    Edit->SetTag(0);
}

std::unique_ptr<TGoods> GoodsOf(const TMyXML &Doc, int I)
{
    auto g = std::make_unique<TGoods>();
    g->ML_ID = Doc.GetInt(I, QStringLiteral("PID"), 0);
    g->ID = Doc.GetInt(I, QStringLiteral("ID"), 0);
    g->TM = Doc.GetStr(I, QStringLiteral("TM"), QString()).left(30);
    g->MC = Doc.GetStr(I, QStringLiteral("MC"), QString()).left(50);
    g->GG = Doc.GetStr(I, QStringLiteral("GG"), QString()).left(80);
    g->DW = Doc.GetStr(I, QStringLiteral("DW"), QString()).left(20);
    g->DJ = Doc.GetFloat(I, QStringLiteral("DJ1"), 0);
    return g;
}

void ShowGoodsList(TQorExGrid *Grid, const TMyXML &Doc, const QRect &Rect)
{
    for (int i = 0; i < Doc.RecordCount(); ++i) {
        auto g = GoodsOf(Doc, i);
        const QString text = GoodsLineText(*g);
        Grid->ListAddGoods(text, std::move(g));
    }
    if (Grid->ListCount() > 0) {
        Grid->PlaceListBox(Rect.bottomLeft());
        Grid->ShowListBox();
    }
}

const TGoods *ChosenGoods(TQorExGrid *Grid)
{
    TQorListBox *list = Grid->ListBox();
    return dynamic_cast<const TGoods *>(list->ItemBlock(list->ItemIndex()));
}

bool AskOk(const QString &Text)
{
    return Dialogs::messageBox(Text, QStringLiteral("消息"), int(Dialogs::OkCancel) | int(Dialogs::IconQuestion)) ==
           Dialogs::IdOk;
}

void ClearEdit(TQorFindEdit *Edit)
{
    Edit->SuppressChange = true;
    Edit->clear();
    Edit->SuppressChange = false;
    Edit->ClearItems();
    Edit->SetTag(0);
}

} // namespace TradeEdits
