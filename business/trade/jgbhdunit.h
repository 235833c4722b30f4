#pragma once
// The price protection ("价保单") on the document frame: one entry line (goods, quantity, new
// price) is matched against the supplier's earlier incoming lines, newest first, and the protected
// lines with their differences are saved as one JB document.
#include "docframe.h"

class TJGBHDForm : public TDocFrameForm
{
    Q_OBJECT
public:
    explicit TJGBHDForm(QWidget *parent = nullptr);

    TQorExGrid *QorExGrid3 = nullptr; // the protected lines

    // The designed entry line; the main window does not call it for this form.
    void SetupLineColumns() override;
    // Checks the entry line and the supplier, then rebuilds the protected lines; tips only when
    // ShowMessages.
    bool MatchProtectedLines(bool ShowMessages);
    void QueryProtectedLines(int SupplierId, const PubVar::TGoods &Goods);
    // The reply's lines cover the goods quantity, newest first; false when the query failed.
    bool FillProtectedLines(const QString &SQL, TQorExGrid *Grid, const PubVar::TGoods &Goods);
    void LoadProtectedLines(const QString &SQL, TQorExGrid *Grid);
    // Footer sum of the differences.
    double DifferenceTotal() const;

    void SpeedButtonPOSTClick() override;
    bool SubmitDocument() override;
    void PreparePrint() override;
    void QueryDocumentList() override;
    void DelallClick() override;
    void SetSavedState(bool Saved) override;

protected:
    void fillLineFromGoods(int Row, const PubVar::TGoods &G, bool Scanned) override;
};
