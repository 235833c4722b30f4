/*
 * Adapts the generic list-and-edit form to branches: the protected overrides route the base form's
 * reload, save and search to the public methods, which can also be called directly.
 */
#pragma once
// "分店管理": the shop's branches (ML_CK) with add, edit, delete, stop and enable.
#include "listeditform.h"

class TFDGLForm : public TListEditForm
{
    Q_OBJECT
public:
    explicit TFDGLForm(QWidget *parent = nullptr);

    // Another name for the base form's EditingId, not a copy; zero makes the save insert a new
    // branch.
    int &EditingBranchId = EditingId;

    void LoadBranches(bool Reset);
    void OpenBranch(int Id) { openEditor(Id); }
    void CloseEditPanel() { closeEditor(); }
    void bsSkinSpeedButtonSaveClick();
    void ThinkEditFindEnterClick();
    // Columns 4-6 act as buttons.
    void QorExGrid1SelectCell(int ACol, int ARow, bool &CanSelect) { cellClick(ACol, ARow, CanSelect); }

protected:
    void ShowStep() override { showStep(false); }
    void reload(bool clear) override { LoadBranches(clear); }
    void save() override { bsSkinSpeedButtonSaveClick(); }
    void search() override { ThinkEditFindEnterClick(); }
    void fillOwnCells(const TMyXML &doc, int i, int r) override;
};
