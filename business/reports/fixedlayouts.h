#pragma once
// The eight fixed document layouts beside the template-driven document printer: a page header
// with title, company, number, hotline, copies note, partner, date and print time (and the debt
// where the layout has one), titled columns over Table1 with a running line number, and the totals
// and signatures in the summary. They are made at program start and hold no data until an owner
// fills Table1 and the labels.
#include "bandreport.h"

#include <vector>

// One column of a fixed layout.
struct TFixedColumn {
    enum Rule { Plain, Wrapped, ZeroBlank, Blank };
    QString Caption;
    QString Field;  // a field, or fields and quoted literals joined by "+"
    int Weight = 1; // share of the band width
    Rule Kind = Plain;
    int CutBytes = 0; // Wrapped: the first line's byte width, 0 = the cell's characters per line
    Qt::Alignment Align = Qt::AlignLeft;
};

class TFixedLayout : public TBandReport
{
    Q_OBJECT
public:
    explicit TFixedLayout(QObject *Owner = nullptr);

    TQRItem *QRBT, *QRLabelGSMC, *QRBH, *QRLabelLXDH, *QRLianSM, *QRXM, *QRSKRQ, *QRLabelDT;
    TQRItem *QRBDQK = nullptr; // only the layouts that show the debt
    TQRItem *QRLabelHJ, *QRLabelRMB, *QRJEDX1, *QRXXHJ, *QRYWY, *QRLabelQM;
    TQRItem *QRShapeBT, *QRShapeMX, *QRShapeHJ;
    // The cells laid out by SetColumns, in column order; the first is the line number.
    std::vector<TQRItem *> ColumnTitles, ColumnCells;

    // Lays out the columns on the band width; the line number "序号" comes first.
    void SetColumns(const std::vector<TFixedColumn> &Columns);
    // One- and two-line tops of the wrapped cells.
    int OneLineTop = 6, TwoLineTop = 0;

protected:
    void SetPaper(const QSizeF &Mm);
    void SetPaper(QPageSize::PageSizeId Id);
    void AddDebtLabel();
    // Places the wrapped cells of the current record (the dataset's scroll event).
    void PlaceWrappedCells();
    void BeforePrint() override;
    std::vector<TQRItem *> Wrapped;

private:
    void placeHeader();
};

// Cash and bank transfer: out and in accounts.
class TQRXJYHD : public TFixedLayout
{
    Q_OBJECT
public:
    explicit TQRXJYHD(QObject *Owner = nullptr);
};

// Cash and bank document with a type column.
class TQRXJYH : public TFixedLayout
{
    Q_OBJECT
public:
    explicit TQRXJYH(QObject *Owner = nullptr);
};

// Income and expense: received and receivable.
class TQRSRFY : public TFixedLayout
{
    Q_OBJECT
public:
    explicit TQRSRFY(QObject *Owner = nullptr);
};

// Points exchange.
class TQRJFDH : public TFixedLayout
{
    Q_OBJECT
public:
    explicit TQRJFDH(QObject *Owner = nullptr);
};

// Goods sales on the 225.4 × 98.4 mm form, and its A4, A5 and 100 × 100 mm kin.
class TQRSPXS : public TFixedLayout
{
    Q_OBJECT
public:
    explicit TQRSPXS(QObject *Owner = nullptr);

protected:
    // The columns of the family; WithCode adds the goods code column of the A4 form.
    void SetSalesColumns(bool WithCode);
};

class TQRSPXSA4 : public TQRSPXS
{
    Q_OBJECT
public:
    explicit TQRSPXSA4(QObject *Owner = nullptr);
};

class TQRSPXSA5 : public TQRSPXS
{
    Q_OBJECT
public:
    explicit TQRSPXSA5(QObject *Owner = nullptr);
};

// Name and model (GG) joined by "/" in one column; the memo prints empty.
class TQRSPXSA6 : public TQRSPXS
{
    Q_OBJECT
public:
    explicit TQRSPXSA6(QObject *Owner = nullptr);
};

// The value of a wrapped cell as printed: the first Bytes bytes, the rest on a second line.
QString WrapAtBytes(const QString &Text, int Bytes);

// The program-wide layouts, made by CreateFixedLayouts at start and kept hidden; by class name
// ("TQRSPXS" and the like), nullptr before the start or for another name.
void CreateFixedLayouts();
void FreeFixedLayouts();
TFixedLayout *FixedLayout(const QString &ClassName);
