#pragma once
// The date dialog, optionally locked to one accounting period ("yyyymm").
#include <QDate>
#include <QDialog>

class QCalendarWidget;
class QPushButton;

// True when the date lies in the period "yyyymm" (always true for an empty period).
bool DateInPeriod(const QDate &date, const QString &period);
// The last day of the period "yyyymm"; invalid for a bad text.
QDate PeriodLastDay(const QString &period);

class TDateForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDateForm(QWidget *parent = nullptr);

    QCalendarWidget *MonthCalendar1;
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;
    QString LockedPeriod;

    // Runs the dialog modally on date; on OK date holds the choice.
    bool Execute(QDate &date, const QString &caption = {});
    // The OK button: closes with OK, or stays with the period message.
    void OkClick();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    bool m_closingByOk = false;
};
