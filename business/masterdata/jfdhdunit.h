#pragma once
// "积分兑换单": a member exchanges points, and maybe some cash, for goods. A goods document on
// the document frame (JF, stock out); after the post the points earned on the cash and the
// points used are written as two rows of the member's points movements.
#include "docframe.h"

class TJFDHDForm : public TDocFrameForm
{
    Q_OBJECT
public:
    explicit TJFDHDForm(QWidget *parent = nullptr);

    double PointsUsed = 0;

    void SetupLineColumns() override;
    void SpeedButtonPOSTClick() override;
    bool SubmitDocument() override;
    void DelallClick() override;
    void DelLineClick() override;
    void QueryDocumentList() override;
    void PreparePrint() override;

    // The grid's amount total into the received amount.
    void QorExGrid1JEChange();
    // The available points of an active member into "可用积分" (empty for none or 0).
    void ShowMemberPoints(int MemberId);
    double UnpaidAmount() const;

protected:
    void fillLineFromGoods(int Row, const PubVar::TGoods &G, bool Scanned) override;
};
