/*
 * Declares a report form with three grids, for goods stock, partners and accounts. The query texts
 * come from static functions, which cannot read the form's fields and so take branch, category, id
 * and keyword as arguments. The goods and partner sides each hold a query, a page number and a
 * last-page flag, while the accounts have no paging state, only flags. ShowStep and Refresh
 * override hooks of the base class.
 */
#pragma once
// "期初报表": the stored opening balances, read-only: opening stock of goods per branch by category,
// opening receivables and payables per partner by category, and opening amounts per account.
#include "reportframe.h"

// Forward declarations are enough here because the class only holds or passes pointers to these
// types; code that calls their members needs the full headers.
class QPushButton;
class QTreeWidget;
class TQorFindEdit;

class TQCBBForm : public ReportFormBase
{
    Q_OBJECT
public:
    explicit TQCBBForm(QWidget *Owner = nullptr);

    static constexpr int PageLength = 65;

    // These pointers start as null, so code that can run before the widgets exist must not follow
    // them.
    QTreeWidget *QorTreeView1 = nullptr, *QorTreeView2 = nullptr;
    TQorExGrid *QorExGrid1 = nullptr, *QorExGrid2 = nullptr, *QorExGrid3 = nullptr;
    TQorFindEdit *QorFindEditCK = nullptr, *ThinkEditFind = nullptr, *ThinkEditFind2 = nullptr,
                 *ThinkEditFind3 = nullptr;
    QPushButton *bsSkinSpeedButtonCG = nullptr, *bsSkinSpeedButtonSave = nullptr, *bsSkinSpeedButtonQX = nullptr,
                *bsSkinSpeedButtonCG2 = nullptr, *bsSkinSpeedButtonSave2 = nullptr, *bsSkinSpeedButtonQX2 = nullptr,
                *bsSkinSpeedButtonCG3 = nullptr, *bsSkinSpeedButtonSave3 = nullptr, *bsSkinSpeedButtonQX3 = nullptr;
    QWidget *PartnerPage = nullptr, *AccountPage = nullptr;
    int BranchId = 0;
    QString BranchName;
    // Query, page number and last-page flag go together per side: a page number has meaning only
    // for the query it was counted in, so these must change together.
    QString GoodsQuery, PartnerQuery;
    int GoodsPageNo = 0, PartnerPageNo = 0;
    bool GoodsLastPage = false, PartnerLastPage = false;
    bool PartnersLoaded = false, AccountsLoaded = false;
    bool AccountsSeeded = false; // the default accounts were asked for during this showing

    // FitColumns of the grid of the page that shows.
    void FitShownGrid();

    // Static: the result depends on the arguments and not on what the form currently shows.
    static QString OpeningNumber(int Kind, int Id);
    static QString StockSql(int Branch, int Category);
    static QString StockFindSql(int Branch, int GoodsId, const QString &Keyword);
    static QString PartnerSql(int Category);
    static QString PartnerFindSql(int PartnerId, const QString &Keyword);
    static QString AccountSql(int AccountId, const QString &Keyword);

    void SetupGoodsColumns();
    void TileClicked(int Tag);
    void LoadGoodsCategories();
    void LoadOpeningStock(int Category);
    void FindOpeningStock(int GoodsId, const QString &Keyword);
    bool FillGoodsPage(const QString &Sql, const QString &SumFields);
    bool CompleteGoods();
    void LoadPartnerCategories();
    void LoadOpeningPartners(int Category);
    void FindOpeningPartners(int PartnerId, const QString &Keyword);
    bool FillPartnerPage(const QString &Sql, const QString &SumFields);
    bool CompletePartners();
    void LoadOpeningAccounts();
    void FindOpeningAccounts(int AccountId, const QString &Keyword);
    int SelectedCategory(QTreeWidget *Tree) const;

protected:
    void ShowStep() override;
    void Refresh() override;

private:
    void loadTree(QTreeWidget *Tree, const QString &Sql, const QString &Root, const QString &Field);
    void partnerLine(TQorExGrid *G, int Row, const QString &Id, const QString &Name, const QString &Contact,
                     const QString &Phone, const QString &Amount, int FX);
    bool fillAccounts(const QString &Sql, bool FillList);
    void print(int Kind, QWidget *Sender, bool Preview);
    void exportPage(int Kind, QWidget *Sender);
};
