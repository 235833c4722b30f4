#pragma once
// The frame of the goods documents: entry of one document, the list of saved documents with
// reversal, the view of one saved document and, for returns, the partner's related documents.
// The forms differ only by their row of DocFrameKinds (captions, directions, the list, which
// steps of the save and the line fill they take).
#include "qorjcunit.h"
#include "tradeedits.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class TDocViewFrame;
class TImmeEdit;
class TMsgComboBox;
class TQorDatePicker;
class TQorExGrid;
class TQorFindEdit;
class TQorLabeledEdit;
class TSocketTask;
class TXPDYPub;
namespace PubVar {
struct TGoods;
}

struct DocFrameKind {
    // Where a picked goods item's unit price comes from.
    enum class LinePrice { Level, Return, Typed };
    // The per-line check of the save after the zero-price question.
    enum class LineCheck { None, Stock, BelowCost };

    bool Sales = true; // sales side: sales line-discount switch, member cards
    QString FormName;  // rights and object name
    QString Caption;   // "销售单"
    QString Prefix;    // "XS"
    QString MC;        // "货品销售单"
    int RightNo = 2;
    int UrlFX = -1;            // stock direction of the post
    int HeaderFX = 1;          // FX element
    int LinesFXF = -1;         // FXF of the stored lines
    bool LinesWithAttr = true; // the reload after a save reads PID and QT too
    int PrintKind = 1;
    QString PrintTitle;     // "商 品 销 售 单"
    QString PrintSummary;   // %1 lines total, %2 discount, %3 receivable, %4 paid
    QString PrintSignLabel; // the signature label without arrears
    QString PartnerCaption; // "客户"
    QString PartnerHint;
    QString PartnerTip; // "请输入客户名称"
    QString ReceivableCaption;
    QString PaidCaption;
    QString PaidHint;
    QString CashCategory; // "销售单收款"
    QString ListTitle;    // "销售单列表"
    QString PaperKey;     // "销售单列表纸张"
    QString ListPartnerCaption;
    QString ListAmountCaption;
    QString ListHint;
    QString ListMidField = QStringLiteral("DDBH"); // the list column before 业务
    QString ListMidCaption = QStringLiteral("订单编号");
    bool ListPrintRight = true; // list print and preview ask for "打印"
    QString ExportExcluded;
    QString MemoFormat; // default memo, %1 first line, %2 partner
    LinePrice Price = LinePrice::Level;
    LineCheck Check = LineCheck::Stock;
    bool PriceFirst = true;  // the zero-price question before the required columns
    bool Delivery = true;    // delivery person edit
    bool ServerCost = false; // CKJ of each line from the server's return cost
    int PointsFX = 1;        // member points direction, 0 none
    QString PointsNote = QStringLiteral("消费积分");
    int AttrDirection = -1;                             // line attribute dialog: -1 from stock, 1 typed
    bool OrderFollowUp = true;                          // a reversed bill gives its order's quantities back
    bool ArrearsWhenOverpaid = false;                   // the print's arrears signature rule of the returns
    bool ListSecondSort = true;                         // the list sorts by CreateDT within a day
    QString ListSums = QStringLiteral("JE,YSYFJE,JEF"); // footer sums weighted by Enabled
    QString ReversalAmount = QStringLiteral("JE");      // the list cell named in the reversal note
    // A list of its own (price protection): names, captions, widths, and the hidden fields; empty
    // for the bills' list.
    QStringList ListColumns, ListCaptions, ListHidden;
    std::vector<int> ListWidths;
    bool Footer = true; // totals, account and history balance on the entry page
    // Related documents of the partner (returns): prefix, empty for none.
    QString RelatedPrefix;
    QString RelatedButton, RelatedTitle, RelatedNoPartnerTip, RelatedNoneTip;
    QString RelatedAmountCaption, RelatedReceivableCaption, RelatedPaidCaption;
    QString RelatedQueryRightForm; // the related list's own query asks this form's "查看"
};

// Set while a list click opens a view page (all document forms share it).
extern bool ListViewBusy;

// The rows of the goods documents on the frame, by prefix: XS, JH, TH, FH, JB.
const QList<DocFrameKind> &DocFrameKinds();
const DocFrameKind &DocFrameKindOf(const QString &Prefix);
// Rows of the members in other libraries (the cash documents); a row of the same prefix is replaced.
void AddDocFrameKind(const DocFrameKind &Kind);

class TDocFrameForm : public TQORJCForm
{
    Q_OBJECT
public:
    explicit TDocFrameForm(const DocFrameKind &Kind, QWidget *parent = nullptr);
    ~TDocFrameForm() override;

    const DocFrameKind K;

    // Called by the main window before docking: the line grid from the standard column set.
    virtual void SetupLineColumns();
    // UnitNames from the defaults and the units the goods use (after every login).
    static void LoadUnitNames();

    // ---- controls ----
    QTabWidget *RzPageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr;
    QLabel *LabelDJH = nullptr;
    QPushButton *bsSkinSpeedButtonHost = nullptr;
    TQorDatePicker *QorDatePicker1 = nullptr;
    TQorFindEdit *QorLabeledWLDW = nullptr, *QorLabeledYWY = nullptr, *QorLabeledSHR = nullptr;
    TQorExGrid *QorExGrid1 = nullptr;
    TQorLabeledEdit *QorLabeledZDZK = nullptr, *LabeledZY = nullptr, *QorLabeledLSQK = nullptr,
                    *QorLabeledSSJE = nullptr, *QorLabeledYSJE = nullptr, *QorLabeledBDQK = nullptr,
                    *QorLabeledEditYHLT = nullptr;
    TMsgComboBox *MsgComboBox1 = nullptr;
    QPushButton *SpeedButtonPOST = nullptr, *SpeedButtonPrint = nullptr, *SpeedButtonPView = nullptr,
                *bsSkinSpeedButtonCancel = nullptr;
    QMenu *PopupMenu1 = nullptr;
    // list page
    TQorExGrid *QorExGrid2 = nullptr;
    TImmeEdit *ImmeEdit1 = nullptr;
    TQorDatePicker *QorDatePicker2 = nullptr, *QorDatePicker3 = nullptr;
    TMsgComboBox *MsgComboBox3 = nullptr;
    QPushButton *bsSkinSpeedButton5 = nullptr, *bsSkinSpeedButton6 = nullptr, *bsSkinSpeedButton7 = nullptr,
                *bsSkinSpeedButton8 = nullptr, *bsSkinSpeedButton10 = nullptr;
    // related documents (returns): page 3 list, page 4 view
    QPushButton *bsSkinSpeedButtonXG = nullptr;
    QWidget *TabSheet4 = nullptr, *TabSheet5 = nullptr;
    QLabel *Label2 = nullptr;
    TQorExGrid *QorExGrid4 = nullptr;
    TQorDatePicker *QorDatePicker4 = nullptr, *QorDatePicker5 = nullptr;
    TMsgComboBox *MsgComboBox2 = nullptr;
    QPushButton *bsSkinSpeedButton1 = nullptr, *bsSkinSpeedButton2 = nullptr;
    // one view slot for the list and the related page
    TDocViewFrame *ViewFrame = nullptr;

    // ---- state ----
    QString DocNo;
    int DocDate = 0;
    QString PGUID;
    QString CreateTime;
    double LinesTotal = 0;
    QString ListPaper;
    int MemberLevel = 0;
    quint8 AttrKind = 0;
    TSocketTask *Tasks = nullptr;
    // where the scan being looked up was typed in
    TradeEdits::ScanCell Scanned;
    TXPDYPub *Printer = nullptr;

    // ---- operations ----
    void FormShow();
    virtual bool SubmitDocument();
    double ChangeAmount() const;
    double ArrearsAmount() const;
    bool LoadLines(const QString &SQL, TQorExGrid *Grid);
    virtual void SetSavedState(bool Saved);
    virtual void QueryDocumentList();
    void DecorateListRow(TQorExGrid *Grid, int Row);
    void AddGoodsLine(const PubVar::TGoods &Goods);
    void RunLookupTask(QWidget *Control, quint8 Kind, const QString &SQL, const QRect &Rect, const QString &KeyText);
    void ScanCode(QObject *Sender, const QString &Code);
    void PrintBill(bool Preview);
    virtual void PreparePrint();
    void PrintDocumentList(bool Preview);
    void ExportList();

    // ---- handlers ----
    virtual void SpeedButtonPOSTClick();
    virtual void DelallClick();
    virtual void DelLineClick();
    void Totals();
    void QorLabeledSSJEChange();
    void QorLabeledWLDWTagChange(qint32 Tag);
    void bsSkinSpeedButtonHostClick();
    void MsgComboBox3Change();
    void QorExGrid2SelectCell(int ACol, int ARow);
    void TabSheet3DblClick();
    void OpenView(const QString &Number);
    void ReverseRow(int Row);
    void bsSkinSpeedButtonXGClick();
    void QueryRelatedList();
    void bsSkinSpeedButton2Click();
    void MsgComboBox2Change();
    void QorExGrid4SelectCell(int ACol, int ARow);

protected:
    void ShowStep() override { FormShow(); }
    // A goods item into the entry line Row (pick list, picker, Scanned by the scanner).
    virtual void fillLineFromGoods(int Row, const PubVar::TGoods &G, bool Scanned);
    bool m_saving = false;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void buildEntryPage();
    void buildListPage();
    void buildRelatedPages();
    void openViewOn(const QString &Number, QWidget *Sheet, int Page, int BackPage, bool Related);
    void fillServerCosts(const QList<int> &Rows);
    void wireEntry();
    void gridSelectCell(int ACol, int ARow, bool &CanSelect);
    void returnPrice(int Row, int GoodsId);
    void openGoodsPicker();
    void openAttrDialog(int Row);
    bool saveChecks(QString &FirstLineText);
    bool stockChecks();
    void TabSheet2Show();
    // The line grid entered as Tab enters it.
    void focusLines();
    // The field last used on Page takes the focus again (the customer on the entry page at first).
    void restorePageFocus(int Page);
    QHash<int, QPointer<QWidget>> m_pageFocus;
    bool m_listShown = false;
    bool m_qtTipShown = false;
};

// The sales bill ("销售单").
class TXSDForm : public TDocFrameForm
{
    Q_OBJECT
public:
    explicit TXSDForm(QWidget *parent = nullptr);
};

// The purchase bill ("进货单").
class TJHDForm : public TDocFrameForm
{
    Q_OBJECT
public:
    explicit TJHDForm(QWidget *parent = nullptr);
};

// The sales return ("销售退货单").
class TXSTHDForm : public TDocFrameForm
{
    Q_OBJECT
public:
    explicit TXSTHDForm(QWidget *parent = nullptr);
};

// The purchase return ("进货退货单").
class TJHTHDForm : public TDocFrameForm
{
    Q_OBJECT
public:
    explicit TJHTHDForm(QWidget *parent = nullptr);
};
