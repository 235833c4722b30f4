#pragma once
// Supervisor authorization ("操作授权登录"): a supervisor of this shop with the reversal right
// signs in with account and password before a document is reversed.
#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class TQorLabeledEdit;

// What the dialog asks of the servers; the gateway and the rights registry by default.
struct TCJGLYSQChecks {
    // The first row's values of a list query on the central service; empty when no row came,
    // nothing when the service gave no answer.
    std::function<std::optional<QStringList>(const QString &sql)> CentralFirstRow;
    // The first value of a query on the shop server; empty on failure.
    std::function<QString(const QString &sql)> ShopScalar;
    // True when the staff member holds the "红冲" sub-right.
    std::function<bool(int staffId)> HasReversalRight;
    std::function<int()> ShopId;
};

// The gateway-backed checks (the data module's requests and the rights registry).
TCJGLYSQChecks DefaultCJGLYSQChecks();

class TCJGLYSQForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCJGLYSQForm(QWidget *parent = nullptr);

    QLabel *Label1;
    TQorLabeledEdit *LabeledEdit1; // account
    TQorLabeledEdit *LabeledEdit2; // password
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;
    QPushButton *CloseTile;

    int AuthorizerId = 0;
    QString AuthorizerName;
    // The account and password digest that passed (for the grant of the reversal).
    qint64 AuthorizerAccount = 0;
    QString AuthorizerProof;
    int FailCount = 0;
    TCJGLYSQChecks Checks;

    // True when the dialog was cancelled (not authorized).
    bool Authorize(const QString &title = QStringLiteral("红冲验证"));
    void OkClick();

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    void placeButtons();
    int m_designWidth = 0;
};
