#pragma once
// The sales order ("销售订单"): order entry, the list of orders, one order with its delivered
// quantities, and the delivery (a sales bill made from the order).
#include "qorjcunit.h"
#include "tradeedits.h"

#include <QRect>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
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

// What a sales order and a purchase order differ by: names, directions, the bill an order turns
// into, and the sales-only steps (level prices, fixed-price lock, delivery person, member points).
struct OrderKind {
    bool Sales = true;
    QString FormName, Caption, Prefix; // "XSDDForm", "销售订单", "XD"
    int RightNo = 3;
    int PrintKind = 6;
    QString PartnerCaption, PartnerHint, PartnerTip, ListPartnerCaption;
    QString PaperKey, CashCategory, ListTitle, ListHint;
    QString MemoFormat; // %1 partner, %2 first line
    QString OrderPrintTitle;
    // the bill made from an order
    QString BillName, BillPrefix, BillMC, BillFormName; // "销售单", "XS", "货品销售单", "XSDForm"
    int BillUrlFX = -1, BillSign = 1, BillLinesFXF = -1;
    QString BillSaveTip, BillPrintTip, BillMemoFormat; // memo: %1 first line, %2 partner
    QString BillPrintTitle, BillSummary, SignLabel;
    QString ReceivableCaption, PaidCaption, PaidHint;
    QString AllCheck, MakeButton, NothingTip, ReverseBlocked;
    int AttrDirection = 2;
    int OrderSign = 1; // FX of the order's header
};
const OrderKind &OrderKindOf(const QString &Prefix);

class TXSDDForm : public TQORJCForm
{
    Q_OBJECT
public:
    explicit TXSDDForm(QWidget *parent = nullptr);
    TXSDDForm(const OrderKind &Kind, QWidget *parent);
    const OrderKind K;
    ~TXSDDForm() override;

    void SetupLineColumns();

    QTabWidget *RzPageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr, *TabSheet4 = nullptr;
    // order entry
    TQorFindEdit *QorLabeledWLDW = nullptr, *QorLabeledYWY = nullptr;
    TQorDatePicker *QorDatePicker1 = nullptr;
    QLabel *LabelDJH = nullptr;
    QPushButton *bsSkinSpeedButtonHost = nullptr;
    TQorExGrid *QorExGrid1 = nullptr;
    TQorLabeledEdit *QorLabeledYSJE = nullptr, *QorLabeledSSJE = nullptr, *QorLabeledZDZK = nullptr,
                    *QorLabeledLSQK = nullptr, *LabeledZY = nullptr;
    TMsgComboBox *MsgComboBox1 = nullptr;
    QPushButton *SpeedButtonPOST = nullptr, *SpeedButtonPrint = nullptr, *SpeedButtonPView = nullptr,
                *bsSkinSpeedButtonCancel = nullptr;
    // list
    TQorExGrid *QorExGrid2 = nullptr;
    TQorDatePicker *QorDatePicker2 = nullptr, *QorDatePicker3 = nullptr;
    TMsgComboBox *MsgComboBox3 = nullptr, *MsgComboBox2 = nullptr;
    TImmeEdit *ImmeEdit1 = nullptr;
    QPushButton *bsSkinSpeedButton10 = nullptr, *bsSkinSpeedButton5 = nullptr, *bsSkinSpeedButton6 = nullptr,
                *bsSkinSpeedButton7 = nullptr, *bsSkinSpeedButton8 = nullptr;
    // order view
    QLabel *LabelDJID = nullptr;
    QPushButton *bsSkinSpeedButton14 = nullptr, *bsSkinSpeedButton11 = nullptr, *bsSkinSpeedButton12 = nullptr,
                *bsSkinSpeedButton1 = nullptr;
    TQorLabeledEdit *QorLabeledWLDWF = nullptr, *QorLabeledYWYF = nullptr, *QorLabeledDJRQF = nullptr,
                    *QorLabeledZYF = nullptr, *QorLabeledSSJEF = nullptr, *QorLabeledYSYFF = nullptr,
                    *QorLabeledZDZKF = nullptr, *QorLabeledJSZHF = nullptr;
    int WLDWFTag = 0, YWYFTag = 0;
    TQorExGrid *QorExGrid3 = nullptr;
    QCheckBox *QorCheckBox1 = nullptr;
    // delivery
    QLabel *LabelDJHG = nullptr, *LabelDDBH = nullptr;
    TQorDatePicker *QorLabeledDJRQG = nullptr;
    TQorLabeledEdit *QorLabeledWLDWG = nullptr;
    int WLDWGTag = 0;
    TQorFindEdit *QorLabeledYWYG = nullptr, *QorLabeledSHR = nullptr;
    TQorExGrid *QorExGrid4 = nullptr;
    TQorLabeledEdit *QorLabeledZDZKG = nullptr, *LabeledZYG = nullptr, *QorLabeledLSQKG = nullptr,
                    *QorLabeledSSJEG = nullptr, *QorLabeledYSJEG = nullptr, *QorLabeledBDQKG = nullptr,
                    *QorLabeledEditYHLTG = nullptr;
    TMsgComboBox *MsgComboBoxG = nullptr;
    QPushButton *SpeedButtonPOSTG = nullptr, *SpeedButtonPrintG = nullptr, *SpeedButtonPViewG = nullptr,
                *bsSkinSpeedButtonCancelG = nullptr;

    // state
    QString OrderNo, DeliveryNo;
    int DocDate = 0;
    QString PGUID;
    QString CreateTime;
    double OrderTotal = 0, ViewedTotal = 0, DeliveryTotal = 0;
    QString ListPaper;
    QString ViewedOrderNo;
    int OrderLevel = 0;
    quint8 AttrKind = 0;
    TSocketTask *Tasks = nullptr;
    // where the scan being looked up was typed in
    TradeEdits::ScanCell Scanned;
    TXPDYPub *Printer = nullptr; // print kind 6: orders and their deliveries

    void FormShow();
    bool SubmitDocument();
    bool SubmitDelivery();
    void SetSavedState(bool Saved);
    void SetDeliveryState(bool ReadOnly);
    void QueryDocumentList();
    void DecorateListRow(TQorExGrid *Grid, int Row);
    double DeliveryArrears() const;
    double DeliveryChange() const;
    bool UpdateDeliveredQty(const QString &OrderNo);
    void AddGoodsLine(const PubVar::TGoods &Goods);
    void AddDeliveryLine(const PubVar::TGoods &Goods);
    void RunLookupTask(QWidget *Control, quint8 Kind, const QString &SQL, const QRect &Rect, const QString &KeyText);
    void ScanCode(QObject *Sender, const QString &Code);
    // Source 1 order page, 3 order view, 4 delivery.
    void PreparePrint(int Source);
    void PrintDocument(int Source, bool Preview);
    void PrintDocumentList(bool Preview);
    void ExportList();

    void SpeedButtonPOSTClick();
    void SpeedButtonPOSTGClick();
    void DelallClick();
    void OrderTotals();
    void DeliveryTotals();
    void QorLabeledSSJEGChange();
    void QorExGrid2SelectCell(int ACol, int ARow);
    void OpenOrderView(int Row);
    void QorCheckBox1Click();
    void bsSkinSpeedButton1Click();
    void bsSkinSpeedButtonCancelGClick();
    void MsgComboBox3Change();

protected:
    void ShowStep() override { FormShow(); }

private:
    void buildOrderPage();
    void buildListPage();
    void buildViewPage();
    void buildDeliveryPage();
    void wireFindEdit(TQorFindEdit *Edit, bool Partner, QWidget *Next);
    void fillLine(TQorExGrid *G, int Row, const PubVar::TGoods &Goods, double Price, bool Lock);
    void customerChanged(qint32 Tag);
    bool m_saving = false;
};

// The purchase order ("进货订单"): the sales order's pages for a supplier, turned into purchase
// bills as the goods arrive.
class TJHDDForm : public TXSDDForm
{
    Q_OBJECT
public:
    explicit TJHDDForm(QWidget *parent = nullptr);
};
