#pragma once
// TQRDJCXB, the list printer shared by every list and report: columns from a grid's visible
// columns, the rows in Table1, page number and page count in the header. One instance, QRDJCXB.
#include "bandreport.h"
#include "dataunit.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class TQorExGrid;

class TQRDJCXB : public TBandReport
{
    Q_OBJECT
public:
    explicit TQRDJCXB(QObject *Owner = nullptr);

    TQRItem *QRLabelBT, *QRLabelLEFT, *QRLabelCerter, *QRExpr1, *QRLSumPage;
    TQRItem *QRHeadTxt0, *QRHeadXan1, *QRShapeTOP, *QRShapeHeadEnd = nullptr, *QRDetai0, *QRDetaiXan1, *QRShapeHX;
    // The table's right edge in the title and row bands, and the totals row of a grid that shows
    // its footer: a text and a left line per column, the closing line, the bottom line.
    TQRItem *QRHeadXanR, *QRDetaiXanR, *QRSumTxt0, *QRSumXan0, *QRSumXanR, *QRShapeSum;
    // The largest number of data columns printed so far; their run-time controls exist.
    quint8 MaxColumns = 0;
    // Paper as the lists keep it; ApplyPaperSetting writes it, printing reads it.
    TReportPage Page;

    void SetTitle(const QString &Title);
    // "打印日期:yyyy年mm月dd日" of today, the lists' centre label.
    static QString PrintDateCaption();
    void BuildColumns(const TQorExGrid *Grid, int TotalWidth, const QString &SkipFields);
    void PrepareReport();

protected:
    void BeforePrint() override;

private:
    void applyPage();
    // Widens the code columns of Printed (grid column, title width) to their widest code.
    void fitCodeColumns(const TQorExGrid &Grid, std::vector<std::pair<int, int>> &Printed) const;
    // Widens the columns of Printed whose total is wider than the column to hold it in the body's font.
    void fitTotalColumns(const TQorExGrid &Grid, std::vector<std::pair<int, int>> &Printed) const;
    // Where the last column ends; 0 before a list laid its columns out.
    int m_tableRight = 0;
    TQRItem *column(TQRBand &Band, const QString &Prefix, int N, TQRItem *Design);
    // The header's captions of the N printed columns laid out in one or two levels.
    void stackCaptions(int N);
};

// The paper dialog "报表纸张设置".
class TSetPaperForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSetPaperForm(QWidget *Parent = nullptr);
    QLabel *Label1, *Label2;
    QComboBox *ComboBox1, *ComboBox2;
    QPushButton *BitBtn1, *BitBtn2;
    // Preset from PaperText, run modally; OK: PaperText := size + orientation, true.
    bool Execute(QString &PaperText);
};

// A list's paper text from the settings (section "本地数据", Key), "A4竖放" when unset.
QString ListPaperSetting(const QString &Key);
// The paper dialog; OK stores the text in Paper and in the settings under PaperKey.
bool ChooseListPaper(QString &Paper, const QString &PaperKey);

// The program-wide instances, made on first use and freed by FreePrintServices at the end.
template <class T> class TPrintSingleton
{
public:
    T *get()
    {
        if (!m_p)
            m_p = new T();
        return m_p;
    }
    T *operator->() { return get(); }
    operator T *() { return get(); }
    void reset()
    {
        delete m_p;
        m_p = nullptr;
    }

private:
    T *m_p = nullptr;
};

extern TPrintSingleton<TQRDJCXB> QRDJCXB;
extern TPrintSingleton<TSetPaperForm> SetPaperForm;

// At program start: the print templates and the shared printer and dialog; at the end, all freed.
void CreatePrintServices();
void FreePrintServices();
