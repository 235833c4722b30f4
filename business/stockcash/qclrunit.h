#pragma once
// "期初": the opening stock of each branch, the opening receivables and payables of the trading
// partners and the opening balances of the settlement accounts, one page each behind the tiles
// "货品", "应收应付" and "现金银行". Edited rows are kept per page and posted as one LX=72 text,
// as drafts as often as needed and once as final, after which the page is read-only.
#include "qorjcunit.h"

#include <QString>
#include <array>
#include <memory>

class QPushButton;
class QTabWidget;
class QTreeWidgetItem;
class TAlphaPanel;
class TQorExGrid;
class TQorFindEdit;
class TQorListID;
class TQorTreeView;

class TQCLRForm : public TQORJCForm
{
    Q_OBJECT
public:
    explicit TQCLRForm(QWidget *Owner = nullptr);
    ~TQCLRForm() override;

    static constexpr int PageLen = 65;

    QTabWidget *RzPageControl1 = nullptr;
    std::array<TAlphaPanel *, 3> Tiles{};
    QPushButton *bsSkinSpeedButtonExport = nullptr, *bsSkinSpeedButtonView = nullptr, *bsSkinSpeedButtonPrint = nullptr;
    TQorFindEdit *QorFindEditCK = nullptr;
    TQorTreeView *QorTreeView1 = nullptr, *QorTreeView2 = nullptr;
    TQorExGrid *QorExGrid1 = nullptr, *QorExGrid2 = nullptr, *QorExGrid3 = nullptr;
    // per page (index page - 1): search edit, "保存为草稿", "完成录入", "取消"
    std::array<TQorFindEdit *, 3> SearchEdits{};
    std::array<QPushButton *, 3> DraftButtons{}, FinalButtons{}, CancelButtons{};

    int FBranchID = 0;
    QString FBranchName;
    QString FStockDocNo, FPartnerDocNo, FAccountDocNo;
    std::array<std::unique_ptr<TQorListID>, 3> Edits;
    std::array<bool, 3> Dirty{};
    int FStockPageNo = 1, FPartnerPageNo = 1;
    bool FStockAllLoaded = true, FPartnerAllLoaded = true;
    QString FStockSql, FPartnerSql;
    QString FPaperText = QStringLiteral("A4竖放");
    // The branch the kept page-1 edits were made for (0 while none are kept).
    int EditsBranch = 0;
    QString EditsBranchName;

    // The page-1 line layout; the main window calls it before docking.
    void SetupLineColumns();
    TQorExGrid *GridOf(int Page) const;
    void ShowPage(int Page);

    void LoadGoodsTree(int CategoryID);
    void LoadPartnerTree(int CategoryID);
    void LoadOpeningStock(int CategoryID);
    void LoadOpeningPartners(int CategoryID);
    bool LoadStockPage(const QString &Sql, const QString &SumFields);
    bool LoadPartnerPage(const QString &Sql, const QString &SumFields);
    void FindOpeningStock(int ID, const QString &Text);
    void FindOpeningPartners(int ID, const QString &Text);
    void FindOpeningAccounts(int ID, const QString &Text);
    void LoadOpeningAccounts();
    void KeepEdits(int Page);
    void RestoreEdits(int Page);
    void SetPageDirty(int Page, bool On);
    bool PostOpeningBatch(int Page, bool Final);
    void SetOpeningState(int Page);
    bool PageFinished(int Page) const;
    // A typed change of a cell: the row is marked and the page dirty.
    void CellEdited(int Page, int Row);
    // The footer of a paged list: the server's totals with what was typed since they came.
    void ShowTypedTotals(int Page);
    // Leaving a changed partner cell nets its row.
    void LeavePartnerRow(int Row);
    // A click on a line's attribute cell: the stored attributes of a finished page, else the entry.
    void AttrCellClick(int Row);
    void SaveDraft(int Page);
    void SaveFinal(int Page);
    void CancelPage(int Page);
    // A branch chosen in the page-1 branch edit; false when the user kept the old one.
    bool ChangeBranch(int Id, const QString &Name);
    void ExportPage();
    void PrintOpeningGrid(bool Preview);
    void ScrollToBottom(int Page);

protected:
    void ShowStep() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void buildStockPage(QWidget *Page);
    void buildPartnerPage(QWidget *Page);
    void buildAccountPage(QWidget *Page);
    void buildPageButtons(QWidget *Page, int Index, class QHBoxLayout *Bar);
    void wireStockEdits();
    void wirePartnerAndAccountEdits();
    void loadTree(TQorTreeView *Tree, const QString &Sql, const QString &NameField, const QString &RootText,
                  int CategoryID);
    bool loadPaged(int Page, const QString &Sql, const QString &SumFields);
    void refreshModified();
    int selectedCategory(TQorTreeView *Tree) const;
    bool m_accountsLoaded = false, m_partnersLoaded = false, m_accountsSeeded = false;
    bool m_finished[3] = {false, false, false};
    // per paged list, per totalled column: the server's total less the loaded lines, in cents
    qint64 m_unloadedCents[2][2] = {{0, 0}, {0, 0}};
};
