#pragma once
// The cash documents on the document frame: receipt SK, payment FK, expense FY, other income SR
// and cash-and-bank YH. Each is one row: the frame's own values (caption, prefix, packet name,
// directions, right, print kind, paper key, list title) and what the cash forms add (categories,
// account columns, the line grid, the checks' texts, the list).
#include "docframe.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

struct CashKind {
    // Receipt and payment: category, account, amount. Expense and income: category, name, account,
    // due, paid. Transfer: out-account, in-account, amount.
    enum class Lines { Money, DueAndPaid, Transfer };

    DocFrameKind Frame;
    Lines Layout = Lines::Money;
    QString CategoryKind;  // LX of ML_XJYHLB, empty for the transfer
    QStringList SeedNames; // the three categories a kind starts with
    QString AccountName;   // account name column: RZMC or CZMC (transfer: the in-account)
    QString AccountId;     // its id column: RZFS or CZFS
    QStringList LineColumns, LineCaptions, LineHidden;
    std::vector<int> LineWidths;
    QString AmountColumn; // the document amount (JSJE_Col)
    QString CheckColumn;  // a non-blank cell makes a filled line (CheckInputCol)
    bool Queued = false;  // look-ups through the task, member cards scanned
    bool Balance = true;  // partner balance edit
    bool Discount = false;
    QString NoLineTip, LineTip;
    QString ListAmount; // JEF, YSYFJE or JE
    QString ListAmountCaption, ListViewCaption;
    bool EmptyExportRefused = false;
    QString EmptyPreviewTip;
    QString ReversalNote; // %1 the row's memo
    QString ViewTitle;
    QString CopiesNote; // the form's own printout; empty: the shop's copies setting
    QString PartnerLine = QStringLiteral("往来单位:%1");
};

const QList<CashKind> &CashKinds();
// The row of a prefix (SK, FK, FY, SR, YH); the receipt for an unknown one.
const CashKind &CashKindOf(const QString &Prefix);
bool IsCashPrefix(const QString &Prefix);
