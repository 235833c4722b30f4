#pragma once
// The read-only view of a saved cash document: the document frame's view with the kind's line
// grid, account names from AccountList and the kind's printout (print time: the server's now).
#include "docviewframe.h"

struct CashKind;

class TCashViewFrame : public TDocViewFrame
{
    Q_OBJECT
public:
    TCashViewFrame(const CashKind &Kind, QWidget *Owner);
    const CashKind &C;
    void LoadLines(const QString &Number) override;
    void PreparePrint() override;
};

class TSKDKJFrame : public TCashViewFrame
{
    Q_OBJECT
public:
    explicit TSKDKJFrame(QWidget *Owner);
};
class TFKDKJFrame : public TCashViewFrame
{
    Q_OBJECT
public:
    explicit TFKDKJFrame(QWidget *Owner);
};
class TFYDKJFrame : public TCashViewFrame
{
    Q_OBJECT
public:
    explicit TFYDKJFrame(QWidget *Owner);
};
class TQTSRDKJFrame : public TCashViewFrame
{
    Q_OBJECT
public:
    explicit TQTSRDKJFrame(QWidget *Owner);
};
class TXJYHKJFrame : public TCashViewFrame
{
    Q_OBJECT
public:
    explicit TXJYHKJFrame(QWidget *Owner);
};

// NewViewFrame learns SK, FK, FY, SR and YH.
void RegisterCashViewFrames();
