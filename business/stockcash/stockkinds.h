#pragma once
// The goods stock documents on the document frame: transfer DB, assembly ZC, loss BS and
// overflow BY. Their rows give the frame's values (caption, prefix, packet name, directions,
// right, print kind, list title and columns, paper key); the forms add the branch edits and checks.
#include "docframe.h"

// The rows of DB, ZC, BS and BY, added to DocFrameKinds by RegisterStockCashPages.
QList<DocFrameKind> StockDocFrameKinds();
// The row of DB, ZC, BS or BY (the transfer's for another prefix).
const DocFrameKind &StockDocFrameKindOf(const QString &Prefix);
