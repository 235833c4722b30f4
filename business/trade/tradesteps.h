#pragma once
// Steps every goods document page takes alike: the save checks, the footer balance, the customer's
// balance and level prices, the drop-down look-ups of the find edits, and the list's first show,
// row texts and reversal. Each shows its own tip or question, as the save steps name them.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QLineEdit;
class QPushButton;
class QWidget;
class TMsgComboBox;
class TMyXML;
class TQORJCForm;
class TQorDatePicker;
class TQorExGrid;
class TQorFindEdit;
class TQorLabeledEdit;

namespace TradeSteps {

// T3: the settlement accounts into Combo (account ids as item data), the first chosen.
void FillAccounts(TMsgComboBox *Combo);

// S1, S2: the save right, then the save button off for the whole attempt. Started() is false when
// the right is missing (RefusedTip at the button) or a save is running already; an attempt that
// ends without Saved() gives the button back.
class SaveAttempt
{
public:
    SaveAttempt(QPushButton *Button, bool Allowed, const QString &RefusedTip, bool &Busy);
    ~SaveAttempt();
    SaveAttempt(const SaveAttempt &) = delete;
    SaveAttempt &operator=(const SaveAttempt &) = delete;
    bool Started() const { return m_started; }
    void Saved() { m_saved = true; }

private:
    QPushButton *m_button;
    bool &m_busy;
    bool m_started = false;
    bool m_saved = false;
};

// S3, S4: the partner and the staff member are named; a blank one gets its tip.
bool HeaderNamed(TQorFindEdit *Partner, const QString &PartnerTip, TQorFindEdit *Staff);
// S6: the entered lines; with none, the tip "请输入货品信息" at the grid and an empty list. A line
// holding typed text but no goods item gets that tip at its code and the list is empty.
QList<int> EnteredLines(TQorExGrid *Grid);
// S8: the first blank name, model or unit of an entered line names its column.
bool RequiredFilled(TQorExGrid *Grid, const QList<int> &Rows);
// The code of every entered line names its goods item: a picked line's code is that item's, a
// typed line's code is some item's (any code when MayCreate: a made line may bring a new item).
// The first line that does not agree gets a tip at its code cell; false then. No server or no
// answer is told (ServerAnswered) and gives false.
bool CodesAgree(TQorExGrid *Grid, const QList<int> &Rows, bool MayCreate = false);
// After a query of the data module: false, with the clerk told (SubmitErrorText), when it found
// no server or got no answer, so that a save is not judged by an answer that never came.
bool ServerAnswered();
// S7: a line without unit price asks once; false on Cancel.
bool ZeroPriceAccepted(TQorExGrid *Grid, const QList<int> &Rows);
// The first line priced below its CKJ asks, naming the line; false on Cancel.
bool BelowCostAccepted(TQorExGrid *Grid, const QList<int> &Rows);
// The whole-order discount of Edit is a rate from 0 to 100 (or blank); any other text gets the tip
// at the edit and false.
bool DiscountAccepted(QLineEdit *Edit);
// A typed footer amount (paid, odd amount) is blank or a number no bill passes
// (TradeGrid::MaxBillTotal); any other text gets a tip naming Caption at the edit and false.
bool FooterAmountAccepted(QLineEdit *Edit, const QString &Caption);
// S11: arrears shown in Balance ask; false on Cancel.
bool ArrearsAccepted(const TQorLabeledEdit *Balance);

// Points as a whole number: rounded to 6 decimals first, then cut towards zero, so the binary
// 114.99999999999999 of 1.15 x 100 counts 115 while 10.995 still counts 10.
qint64 WholePoints(double Points);
// The points of an amount: WholePoints of PointsRate x amount (0.57 x 100 gives 57).
int PointsOf(double Amount);
// P7: the points of a document for an active member (PointsOf the receivable) with direction FX
// (1 a sale, -1 a return) and Note; true when written.
bool WriteMemberPoints(int PartnerId, double Receivable, const QString &DocNo, int FX = 1,
                       const QString &Note = QStringLiteral("消费积分"));
// A write after an accepted post that failed (points, attribute bits, delivered quantities): the
// document is stored, the user is told what is missing. What: the parts, joined with "、".
void FollowUpFailed(const QStringList &What);

// T8: received - receivable under "找回金额", or what is still owed under "本单欠款".
void ShowBalance(TQorLabeledEdit *Balance, double Received, double Receivable);
// The amount Balance shows under Caption, 0 under the other one.
double BalanceUnder(const TQorLabeledEdit *Balance, const QString &Caption);

// T10: the partner's history balance into Edit (label and value).
void ShowPartnerBalanceIn(TQorLabeledEdit *Edit, int PartnerId);
// T10: every line whose goods has a price at Level gets it; true when a line changed.
bool RepriceLines(TQorExGrid *Grid, int Level);

// T5: the drop-downs of the find edits from a look-up reply: kinds 3 (partners) and 4 (staff) into
// Control's list, kind 5 (member card) into Customer. False for other kinds.
bool FillFindEdit(quint8 Kind, QWidget *Control, const TMyXML &Doc, TQorFindEdit *Customer);

// A document list grid after its columns: their widths kept as ratios, the hidden columns
// appended, reversed rows drawn red, fixed footer sums, 50 rows, read-only.
void SetupListGrid(TQorExGrid *Grid, const QStringList &Hidden);
// L1: the first show of a list page sets the period from the first of the entry date's month to
// the entry date; true then (the caller queries).
bool FirstListShow(TQORJCForm *Form, TQorDatePicker *From, TQorDatePicker *To, const QDate &EntryDate);
// L3, L4: the list from SQL (false, the grid unchanged, when the query fails or a newer one for
// the grid overtook it), each row then decorated, the sums of SumCols weighted by Enabled so that
// reversed documents count 0.
bool FillList(TQorExGrid *Grid, const QString &SQL, const QString &SumCols, const std::function<void(int)> &Decorate);
// L3, L4 from a reply already read: rows by element name, each decorated, the product sums.
void FillDocumentList(TQorExGrid *Grid, const TMyXML &Doc, const QString &SumCols,
                      const std::function<void(int)> &Decorate);
// L4: "红冲" or "已红冲" and "单据" of a listed document.
void DecorateRow(TQorExGrid *Grid, int Row);
// L5: the row's document reversed with Memo (a reversed one gives the cursor tip "单据已红冲");
// true when it was, the row then shown reversed and SumCols summed again.
bool ReverseRow(TQorExGrid *Grid, int Row, const QString &Memo, const QString &SumCols);

} // namespace TradeSteps
