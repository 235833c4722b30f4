#pragma once
// Read-only views of saved stock documents: transfer (TDBDKJFrame), assembly (TCZDKJFrame), loss
// (TBSDKJFrame) and overflow (TBYDKJFrame). The document frame's view with the kind's header,
// line grids and printout; the form lists and the reports host them alike.
#include "docviewframe.h"

struct StockDocKind;

class TDBDKJFrame : public TDocViewFrame
{
    Q_OBJECT
public:
    explicit TDBDKJFrame(QWidget *Owner);
    TQorLabeledEdit *QorDCCKF = nullptr;
    void LoadLines(const QString &Number) override;
    void PreparePrint() override;
};

class TLossOverflowKJFrame : public TDocViewFrame
{
    Q_OBJECT
public:
    TLossOverflowKJFrame(const QString &Prefix, QWidget *Owner);
    const StockDocKind &S;
    void LoadLines(const QString &Number) override;
    void PreparePrint() override;
};

class TBSDKJFrame : public TLossOverflowKJFrame
{
    Q_OBJECT
public:
    explicit TBSDKJFrame(QWidget *Owner) : TLossOverflowKJFrame(QStringLiteral("BS"), Owner) {}
};

class TBYDKJFrame : public TLossOverflowKJFrame
{
    Q_OBJECT
public:
    explicit TBYDKJFrame(QWidget *Owner) : TLossOverflowKJFrame(QStringLiteral("BY"), Owner) {}
};

class TCZDKJFrame : public TDocViewFrame
{
    Q_OBJECT
public:
    explicit TCZDKJFrame(QWidget *Owner);
    TQorLabeledEdit *QorDCCKF = nullptr, *QorLabeledCE = nullptr;
    TQorExGrid *QorExGrid2 = nullptr;
    void LoadLines(const QString &Number) override;
    void PreparePrint() override;
};

// NewViewFrame learns DB, ZC, BS and BY.
void RegisterStockViewFrames();
