#pragma once
// The goods bill page shared by the sales bill and the purchase bill: entry of one bill, the list
// of saved bills with reversal, and the quick view of one saved bill. The two forms differ only by
// the values of TradeBillKind and by the sales-only steps (delivery person, member prices and
// points, stock check, order follow-up).
#include "qorjcunit.h"

#include <QRect>
#include <QString>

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

struct TradeBillKind {
    bool Sales = true;
    QString FormName; // rights and object name
    QString Caption;  // "销售单"
    QString Prefix;   // "XS"
    QString MC;       // "货品销售单"
    int RightNo = 2;
    int UrlFX = -1;    // stock direction of the post
    int HeaderFX = 1;  // FX element
    int LinesFXF = -1; // FXF of the stored lines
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
    QString ExportExcluded;
    QString MemoFormat; // default memo, %1 first line, %2 partner
    bool MemoPartnerFirst = false;
};

class TTradeBillForm : public TQORJCForm
{
    Q_OBJECT
public:
    explicit TTradeBillForm(const TradeBillKind &Kind, QWidget *parent = nullptr);
    ~TTradeBillForm() override;

    const TradeBillKind K;

    // Called by the main window before docking: the line grid from the standard column set.
    void SetupLineColumns();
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
    TXPDYPub *Printer = nullptr;

    // ---- operations ----
    void FormShow();
    bool SubmitDocument();
    double ChangeAmount() const;
    double ArrearsAmount() const;
    bool LoadLines(const QString &SQL, TQorExGrid *Grid);
    void SetSavedState(bool Saved);
    void QueryDocumentList();
    void DecorateListRow(TQorExGrid *Grid, int Row);
    void AddGoodsLine(const PubVar::TGoods &Goods);
    void RunLookupTask(QWidget *Control, quint8 Kind, const QString &SQL, const QRect &Rect, const QString &KeyText);
    void ScanCode(QObject *Sender, const QString &Code);
    void PrintBill(bool Preview);
    void PreparePrint();
    void PrintDocumentList(bool Preview);
    void ExportList();

    // ---- handlers ----
    void SpeedButtonPOSTClick();
    void DelallClick();
    void DelLineClick();
    void Totals();
    void QorLabeledSSJEChange();
    void QorLabeledWLDWTagChange(qint32 Tag);
    void bsSkinSpeedButtonHostClick();
    void MsgComboBox3Change();
    void QorExGrid2SelectCell(int ACol, int ARow);
    void TabSheet3DblClick();
    void OpenView(const QString &Number);
    void ReverseRow(int Row);

protected:
    void ShowStep() override { FormShow(); }
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void buildEntryPage();
    void buildListPage();
    void wireEntry();
    void gridSelectCell(int ACol, int ARow, bool &CanSelect);
    void fillLineFromGoods(int Row, const PubVar::TGoods &G, bool Scanned);
    void openGoodsPicker();
    void openAttrDialog(int Row);
    bool saveChecks(QString &FirstLineText);
    bool stockChecks();
    void TabSheet2Show();
    bool m_saving = false;
    bool m_listShown = false;
    bool m_qtTipShown = false;
};

// The sales bill ("销售单").
class TXSDForm : public TTradeBillForm
{
    Q_OBJECT
public:
    explicit TXSDForm(QWidget *parent = nullptr);
    static TradeBillKind SalesKind();
};

// The purchase bill ("进货单").
class TJHDForm : public TTradeBillForm
{
    Q_OBJECT
public:
    explicit TJHDForm(QWidget *parent = nullptr);
    static TradeBillKind PurchaseKind();
};
