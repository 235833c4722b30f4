#pragma once
// "结算帐户": the settlement accounts (ML_JSZH) with the shared AccountList every form uses to
// name an account.
#include "qorjcunit.h"

class QMenu;
class QAction;
class QPushButton;
class QLabel;
class TQorExGrid;

class TJSZHForm : public TQORJCForm
{
    Q_OBJECT
public:
    explicit TJSZHForm(QWidget *owner = nullptr);

    QLabel *Label1;
    TQorExGrid *QorExGrid1;
    QPushButton *bsSkinSpeedButtonSave, *bsSkinSpeedButtonPrint, *bsSkinSpeedButtonPreview;
    QMenu *PopupMenu1;
    QAction *DelRow;

    // Reloads the grid and AccountList, seeding the default accounts into an empty table.
    void LoadAccounts();

    void FormShow();
    void FormResize();
    void QorExGrid1CellValueChange(int ACol, int ARow);
    void QorExGrid1SelectCell(int ACol, int ARow, bool &CanSelect);
    void PopupMenu1Popup();
    void DelRowClick();
    void bsSkinSpeedButtonSaveClick();

protected:
    void ShowStep() override { FormShow(); }
    bool eventFilter(QObject *o, QEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    bool loadOnce(bool &Empty);
    bool saveRows();
};
