#pragma once
// The fixed page "升级充值" of the main window: SMS balance, choice of a top-up amount, the payment
// order on the central service, the provider's pages in the browser and the paid check.
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class SeamTimer;
class TQorExGrid;

// Shared with the SMS page: the shop's SMS balance in yuan.
extern double SmsBalance;

class TSmsTopUpPage : public QWidget
{
    Q_OBJECT
public:
    static const int Amounts[8];
    explicit TSmsTopUpPage(QWidget *parent = nullptr);

    double SmsAmount = 0;
    double PayTotal = 0;
    QString OrderNames;
    QString OrderNo;
    // Host of the payment site (a setting; port 8045 by default).
    QString PaySiteBase() const;

    QStackedWidget *RzPageControl2; // 0 choice, 1 history, 2 payment platform, 3 payment jump
    QLabel *Label30;                // balance
    QCheckBox *QorCheckBoxDX;
    QCheckBox *QorCheckBoxDX1_8[8];
    QLabel *LabelDXJE, *LabelHJJE, *LabelZXZFJE;
    QPushButton *bsSkinXFormButtonFK, *QorDHButton37, *QorDHButton50, *bsSkinXFormButton14, *bsSkinXFormButton13;
    QLabel *Label32; // 消费记录
    TQorExGrid *QorExGrid1;
    SeamTimer *TimerCZXF;

    void Tab3Show();
    void RefreshSmsBalance();
    void SumTopUp();
    void ClearTopUpChoices();
    void FillTopUpGrid(const QString &SQL, TQorExGrid *Grid);
    void bsSkinXFormButtonFKClick();
    void QorDHButton37Click();
    void QorDHButton50Click();
    void bsSkinXFormButton14Click();
    void bsSkinXFormButton13Click();
    void TabSheet2Show();

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    bool orderPaid();
    void confirmPayment(bool SayWhenUnpaid);
};
