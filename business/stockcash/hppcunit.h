/*
 * Keeps all three steps of a stock-take in one form object, so the pages hand over their state
 * through its members. A list row supplies DocNo and ChosenGoods when its scope is adjusted, or
 * OpenDocNo and CountFinished when its counts are opened. ShowStep returns the form to the list
 * page.
 */
#pragma once
// "盘存": stock-takes of a branch. The list (reversal, period, export, print), the scope page that
// makes or adjusts a stock-take from a category check tree and a goods check list (LX=76), and
// the count page where counted quantities are typed, saved as drafts (LX=75) and finished.
#include "qorjcunit.h"

#include <QString>
#include <memory>

class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidgetItem;
class TImmeEdit;
class TMsgComboBox;
class TQorDatePicker;
class TQorExGrid;
class TQorFindEdit;
class TQorLabeledEdit;
class TQorTreeCheck;
class TQorListID;
class QAction;

class THPPCForm : public TQORJCForm
{
    Q_OBJECT
public:
    explicit THPPCForm(QWidget *Owner = nullptr);
    // Defined in the .cpp because TQorListID is only forward-declared here, and unique_ptr needs
    // the complete type to delete it.
    ~THPPCForm() override;

    // The widgets are raw pointers that stay null until the build methods run; their Qt parents
    // delete them.
    QTabWidget *PageControl = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr;
    // list page
    TImmeEdit *ImmeEdit1 = nullptr;
    TMsgComboBox *MsgComboBox3 = nullptr;
    TQorDatePicker *QorDatePicker1 = nullptr, *QorDatePicker2 = nullptr;
    QPushButton *bsSkinSpeedButton1 = nullptr, *bsSkinSpeedButton2 = nullptr, *bsSkinSpeedButton9 = nullptr,
                *bsSkinSpeedButton10 = nullptr, *bsSkinSpeedButton11 = nullptr;
    TQorExGrid *QorExGrid1 = nullptr;
    // scope page
    QPushButton *SpeedButtonPOST = nullptr, *bsSkinSpeedButtonCancel = nullptr;
    TQorDatePicker *QorDatePickerNewPC = nullptr;
    TQorFindEdit *QorLabeledWLDW = nullptr, *QorLabeledYWY = nullptr;
    TQorTreeCheck *QorTreeCheck1 = nullptr;
    TQorExGrid *QorExGrid2 = nullptr;
    // count page
    QLabel *LabelDJID = nullptr;
    QPushButton *bsSkinSpeedButton16 = nullptr, *bsSkinSpeedButton12 = nullptr, *bsSkinSpeedButton3 = nullptr,
                *bsSkinSpeedButtonPrint = nullptr, *bsSkinSpeedButtonView = nullptr, *bsSkinSpeedButtonPostF = nullptr,
                *bsSkinSpeedButtonOver = nullptr;
    TQorLabeledEdit *QorLabeledYWYF = nullptr, *QorLabeledDJRQF = nullptr, *QorLabeledWLDWF = nullptr,
                    *QorLabeledEdit1 = nullptr, *QorLabeledZYF = nullptr;
    TQorExGrid *QorExGrid3 = nullptr;
    QAction *N1 = nullptr; // "快速定位"

    std::unique_ptr<TQorListID> ChosenGoods;
    // False while an existing stock-take is being adjusted; DocNo then holds its number.
    bool NewScope = true;
    QString DocNo;
    int DocDate = 0;
    // Document on the count page, kept apart from DocNo, which belongs to the scope page.
    QString OpenDocNo;
    // Also true for a reversed document, so it means "locked" rather than just IsOver.
    bool CountFinished = false;
    QString LastFindText;
    QString PGUID;
    QString ListPaper = QStringLiteral("A4竖放");
    bool SummaryChanged = false; // the summary edit's Tag

    // list page
    void QueryDocumentList();
    void ListCellClick(int ACol, int ARow);
    void NewStockTakeClick();
    void PrintDocumentList(bool Preview);
    void ExportDocumentList();
    // scope page
    void SetScopeMode(bool New);
    void LoadCategoryTree();
    void LoadCategoryGoods(int CategoryId);
    void QorExGrid2CheckClick(int Row);
    void TreeCascadeComplete(QTreeWidgetItem *Node);
    void MarkScopeChanged();
    void SpeedButtonPOSTClick();
    bool PostNewStockTake();
    // count page
    void OpenCounts(int Row);
    void CountCellChanged(int Row);
    void CountDoubleClick(int Row);
    void RecalcDifference(int Row);
    // Returns false when the right is missing or the draft is refused; finishing stops on that.
    bool PostCountDraft();
    void FinishStockTake();
    void ReturnFromCounts();
    void FindCountLine();
    void ExportCounts(bool Blank);
    void PrintCountSheet(bool Preview);

protected:
    void ShowStep() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void buildListPage();
    void buildScopePage();
    void buildCountPage();
    void wireHeaderEdits();
    // Ignored unless the count page is showing an unfinished stock-take.
    void setCountsDirty();
    int selectedNode() const;
    int branchId() const;
};
