#pragma once
// "持卡消费项目": the items stored-value cards are topped up with and spent on (ML_FCXM), with add,
// edit, delete, stop and enable.
#include "listeditform.h"

class TCKXFXMForm : public TListEditForm
{
    Q_OBJECT
public:
    explicit TCKXFXMForm(QWidget *parent = nullptr);

    int &EditingItemId = EditingId;
    bool &EditorOpen = EditPanelOpen;
    bool SearchShown = false;

    void LoadItems(bool Clear);
    void OpenEditor(int Id) { openEditor(Id); }
    void CloseEditor() { closeEditor(); }
    void SaveItem();
    void ThinkEditFindEnterClick();
    // Columns 4-6 act as buttons.
    void ItemCellClick(int ACol, int ARow, bool &CanSelect) { cellClick(ACol, ARow, CanSelect); }

protected:
    void ShowStep() override { showStep(true); }
    void reload(bool clear) override { LoadItems(clear); }
    void save() override { SaveItem(); }
    void search() override { ThinkEditFindEnterClick(); }
    void fillOwnCells(const TMyXML &doc, int i, int r) override;
};
