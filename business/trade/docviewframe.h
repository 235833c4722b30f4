#pragma once
// Read-only view of one saved goods document, hosted on a tab sheet of its host form. One frame
// driven by a row per document kind: sales (TXSDKJFrame), purchase (TJHDKJFrame), sales return
// (TXSTHDKJFrame), purchase return (TJHTHDKJFrame). NewViewFrame picks the frame by prefix.
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class TQorExGrid;
class TQorLabeledEdit;
class TXPDYPub;

struct ViewFrameKind {
    QString Prefix;     // "TH"
    QString ObjectName; // "XSTHDKJFrame"
    QString Name;       // Label7: "销售退货单"
    QString PartnerCaption, ReceivableCaption, PaidCaption;
    bool Delivery = false;     // the bill's delivery person
    bool SalesDiscount = true; // the sales line-discount switch chooses the shown columns
    int PrintKind = 1;
    QString PrintTitle;
    QString Summary;   // %1 total, %2 discount, %3 due, %4 paid
    QString SignLabel; // without arrears
    // The returns sign for arrears when more was paid than due, the bills when less.
    bool ArrearsWhenOverpaid = false;
};

// The row of a prefix (XS, JH, TH, FH); nullptr for others.
const ViewFrameKind *ViewFrameKindOf(const QString &Prefix);

class TDocViewFrame : public QWidget
{
    Q_OBJECT
public:
    TDocViewFrame(const ViewFrameKind &Kind, QWidget *Owner);
    TDocViewFrame(bool Sales, QWidget *Owner);
    const ViewFrameKind K;

    QLabel *Label7 = nullptr;
    QLabel *LabelDJID = nullptr;
    QPushButton *ButtonReturn = nullptr; // the host binds its click
    TQorLabeledEdit *QorLabeledWLDWF = nullptr, *QorLabeledYWYF = nullptr, *QorLabeledDJRQF = nullptr,
                    *QorLabeledSHR = nullptr, *QorLabeledZYF = nullptr, *QorLabeledSSJEF = nullptr,
                    *QorLabeledYSYFF = nullptr, *QorLabeledZDZKF = nullptr, *QorLabeledJSZHF = nullptr,
                    *QorLabeledYHLTF = nullptr;
    QPushButton *bsSkinSpeedButton11 = nullptr, *bsSkinSpeedButton12 = nullptr;
    TQorExGrid *QorExGrid1 = nullptr;

    int PartnerId = 0;
    double LinesTotal = 0;
    bool Reversed = false;
    TXPDYPub *Printer = nullptr;

    void LoadDocument(const QString &Number);
    virtual void LoadLines(const QString &Number);
    virtual void PreparePrint();
    // The print job's title: the host's caption.
    virtual QString ReportTitle(const QWidget *Host) const;

private:
    void print(bool Preview);
    void selectCell(int ACol, int ARow);
};

class TXSDKJFrame : public TDocViewFrame
{
    Q_OBJECT
public:
    explicit TXSDKJFrame(QWidget *Owner) : TDocViewFrame(true, Owner) {}
};

class TJHDKJFrame : public TDocViewFrame
{
    Q_OBJECT
public:
    explicit TJHDKJFrame(QWidget *Owner) : TDocViewFrame(false, Owner) {}
};

class TXSTHDKJFrame : public TDocViewFrame
{
    Q_OBJECT
public:
    explicit TXSTHDKJFrame(QWidget *Owner) : TDocViewFrame(*ViewFrameKindOf(QStringLiteral("TH")), Owner) {}
};

class TJHTHDKJFrame : public TDocViewFrame
{
    Q_OBJECT
public:
    explicit TJHTHDKJFrame(QWidget *Owner) : TDocViewFrame(*ViewFrameKindOf(QStringLiteral("FH")), Owner) {}
};

// The view frame of a document by the first two letters of its number (XS, JH, TH, FH), owned by
// Owner; nullptr for a number of another kind.
class TJBDKJFrame : public TDocViewFrame
{
    Q_OBJECT
public:
    explicit TJBDKJFrame(QWidget *Owner);
    void LoadLines(const QString &Number) override;
    void PreparePrint() override;
    QString ReportTitle(const QWidget *Host) const override;
};

// The stored-value card documents: top-up (CK, every movement) and use (KX, the use rows only).
class TCardKJFrame : public TDocViewFrame
{
    Q_OBJECT
public:
    TCardKJFrame(const QString &Prefix, QWidget *Owner);
    void LoadLines(const QString &Number) override;
    void PreparePrint() override;
    double Total() const;
};

class TCKCZDKJFrame : public TCardKJFrame
{
    Q_OBJECT
public:
    explicit TCKCZDKJFrame(QWidget *Owner) : TCardKJFrame(QStringLiteral("CK"), Owner) {}
};

class TCKXFDKJFrame : public TCardKJFrame
{
    Q_OBJECT
public:
    explicit TCKXFDKJFrame(QWidget *Owner) : TCardKJFrame(QStringLiteral("KX"), Owner) {}
};

// The points exchange (JF): goods lines with the points each line used; the summary puts the
// lines total before the received amount, as the exchange form's own print does.
class TJFDHDKJFrame : public TDocViewFrame
{
    Q_OBJECT
public:
    explicit TJFDHDKJFrame(QWidget *Owner);
    // DANJU.JEF of the shown document.
    double DocTotal = 0;
    void LoadLines(const QString &Number) override;
    void PreparePrint() override;
    QString ReportTitle(const QWidget *Host) const override;
};

TDocViewFrame *NewViewFrame(const QString &Number, QWidget *Owner);
// The frames of other libraries' kinds (the cash documents), by prefix.
void RegisterViewFrame(const QString &Prefix, std::function<TDocViewFrame *(QWidget *Owner)> Make);
