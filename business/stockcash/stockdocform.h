#pragma once
// The goods stock documents on the document frame: transfer (TDBDForm), assembly (TCZDForm with
// its category picker TSeleSPLBForm), loss and overflow (TBSDForm, TBYDForm, one design driven by
// the twin table). The frame keeps the pages, list, view hosting, reply check and printing; the
// forms add their branch edits, line grids, checks and packets.
#include "docframe.h"
#include "stockdocsteps.h"

#include <QList>
#include <QWidget>
#include <functional>

class QTreeWidget;
class TXPDYPub;
class QTreeWidgetItem;

// What the stock forms share: branch edits with their type-ahead, goods lines without prices,
// the line-attribute cells, the list's reversal note, the attribute marks after a save.
class TStockDocForm : public TDocFrameForm
{
    Q_OBJECT
public:
    TStockDocForm(const DocFrameKind &Kind, QWidget *parent = nullptr);

    // A branch edit of the header, placed by the form.
    TQorFindEdit *NewBranchEdit(const QString &Caption, const QString &Hint, const char *Name);
    // The id of a typed branch found by its exact name (0 when none); a picked one keeps its Tag.
    int BranchId(TQorFindEdit *Edit) const;
    // The logged-in user's branch into Edit (text without a look-up, Tag its id).
    void FillUserBranch(TQorFindEdit *Edit);
    // PickGoods of the goods picker: the goods into the current row of the line grid.
    void PickGoods(const PubVar::TGoods &Goods);

protected:
    void ShowStep() override;
    void fillLineFromGoods(int Row, const PubVar::TGoods &G, bool Scanned) override;
    // A goods item into Grid's line Row; the assembly adds the cost price.
    virtual void fillLine(TQorExGrid *Grid, int Row, const PubVar::TGoods &G);
    // The branch the outgoing attribute dialog offers stock of (0: every branch).
    virtual int attrBranch() const { return 0; }
    // The grid a scanned code goes to.
    virtual TQorExGrid *scanGrid() { return QorExGrid1; }
    // Selecting a cell of the SL column once its lock is settled (the assembly's category step).
    virtual void afterQuantityCell(TQorExGrid *, int, int, bool &) {}
    virtual QString reversalNote(int Row) const = 0;

    void wireBranchEdit(TQorFindEdit *Edit, bool Outlets, QWidget *EnterNext, QWidget *RightNext);
    void wireLines(TQorExGrid *Grid, QWidget *UpTarget, const QString &EnterCol);
    // The first filled line of Rows whose goods carries the attribute kind without entries gets
    // the tip at its QT cell; false then.
    bool attrsEntered(TQorExGrid *Grid, const QList<int> &Rows);
    // After an accepted post: goods that got entries without carrying the kind are marked; a
    // failed mark is reported (the document stays saved).
    void markAttrGoods(const QList<TQorExGrid *> &Grids);
    bool replyAccepted(const QString &Reply);
    void tip(QWidget *At, const QString &Text);

private:
    void runTask(QWidget *Control, quint8 Kind, const QString &SQL, const QRect &Rect, const QString &KeyText);
    void selectLineCell(TQorExGrid *Grid, int ACol, int ARow, bool &CanSelect);
    void lineButton(TQorExGrid *Grid);
};

// The transfer ("调拨单"): from-branch (调出) to to-branch (调入).
class TDBDForm : public TStockDocForm
{
    Q_OBJECT
public:
    explicit TDBDForm(QWidget *parent = nullptr);
    TQorFindEdit *QorDCCK = nullptr;

    void SetupLineColumns() override;
    void SpeedButtonPOSTClick() override;
    bool SubmitDocument() override;
    void DelallClick() override;
    void SetSavedState(bool Saved) override;
    void QueryDocumentList() override;
    void PreparePrint() override;

protected:
    void ShowStep() override;
    int attrBranch() const override;
    QString reversalNote(int Row) const override;

private:
    int m_fromId = 0;
    QString m_summary; // generated for the save under way
};

// Loss ("报损单") and overflow ("报溢单"): one design, the twin row tells them apart.
class TLossOverflowForm : public TStockDocForm
{
    Q_OBJECT
public:
    TLossOverflowForm(const QString &Prefix, QWidget *parent = nullptr);
    const StockDocKind &S;
    double DocTotal = 0;

    void SetupLineColumns() override;
    void SpeedButtonPOSTClick() override;
    bool SubmitDocument() override;
    void SetSavedState(bool Saved) override;
    void QueryDocumentList() override;
    void PreparePrint() override;

protected:
    void ShowStep() override;
    QString reversalNote(int Row) const override;

private:
    int m_branchId = 0;
};

class TBSDForm : public TLossOverflowForm
{
    Q_OBJECT
public:
    explicit TBSDForm(QWidget *parent = nullptr);
};

class TBYDForm : public TLossOverflowForm
{
    Q_OBJECT
public:
    explicit TBYDForm(QWidget *parent = nullptr);
};

// The goods categories as a tree; a pick calls OnCategoryPicked with the category id (the root
// "全部类别" gives 0). One window for the run; it closes itself when it loses the focus.
class TSeleSPLBForm : public QWidget
{
    Q_OBJECT
public:
    static TSeleSPLBForm &Instance();
    static void Destroy();
    QLabel *Label2 = nullptr;
    QPushButton *TransPanelClose = nullptr;
    QTreeWidget *QorTreeView1 = nullptr;
    std::function<void(int Id)> OnCategoryPicked;

    // The tree from the goods table; the number of top-level categories (0 and the tree kept
    // when the query fails).
    int LoadCategories();
    void SetPrompt(const QString &Text);
    void PickSelected();

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    TSeleSPLBForm();
};

// The assembly ("拆装单"): goods taken out (QorExGrid1) at 货品出库, goods made (QorExGrid4) at
// 货品入库, the cost difference between them.
class TCZDForm : public TStockDocForm
{
    Q_OBJECT
public:
    explicit TCZDForm(QWidget *parent = nullptr);
    TQorFindEdit *QorDCCK = nullptr;
    TQorLabeledEdit *QorLabeledCE = nullptr;
    double CostBefore = 0, CostAfter = 0;

    void SetupLineColumns() override;
    void SpeedButtonPOSTClick() override;
    bool SubmitDocument() override;
    void DelallClick() override;
    void SetSavedState(bool Saved) override;
    void QueryDocumentList() override;
    void PreparePrint() override;
    void QorExGrid1JEChange();
    void PickGoodsAfter(const PubVar::TGoods &Goods);
    void PickCategoryBefore(int Id);
    void PickCategoryAfter(int Id);

protected:
    void ShowStep() override;
    void fillLine(TQorExGrid *Grid, int Row, const PubVar::TGoods &G) override;
    TQorExGrid *scanGrid() override;
    void afterQuantityCell(TQorExGrid *Grid, int ACol, int ARow, bool &CanSelect) override;
    QString reversalNote(int Row) const override;

private:
    bool offerCategory(TQorExGrid *Grid, int Row);
    int m_inId = 0;
};

// The assembly's printed table: a 拆装前 row, the goods taken out, a 拆装后 row, the goods made.
void AssemblyPrintLines(TXPDYPub *Printer, const TQorExGrid *Before, const TQorExGrid *After);
// A line grid of goods and quantities only: a whole barcode in its code column, filled by its GG cell, no price
// calculation (the calculation columns of an earlier column set would otherwise write into other columns).
void SetQuantityOnly(TQorExGrid &Grid);
