#pragma once
// The rows of the points exchange (JF) and the two stored-value card documents (CK top-up, KX
// use) on the document frame.
#include "docframe.h"

const DocFrameKind &PointsExchangeKind();
const DocFrameKind &CardTopUpKind();
const DocFrameKind &CardUseKind();
// Adds the three rows to the frame's table (RegisterMasterDataPages).
void AddCardDocFrameKinds();
