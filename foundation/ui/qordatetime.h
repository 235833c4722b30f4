#pragma once
// A date and a time picker that act as one field; the value also reads as yyyymmddhhmm.
#include <QDateTimeEdit>
#include <QFrame>
#include <functional>

class TQORDateTime : public QFrame
{
    Q_OBJECT
public:
    explicit TQORDateTime(QWidget *owner = nullptr);

    QDateTimeEdit *DateTimePicker1 = nullptr; // date part
    QDateTimeEdit *DateTimePicker2 = nullptr; // time part
    std::function<void(QObject *Sender)> OnChange;

    qint64 Date() const;
    // Values up to 190000000000 set both parts to now; parts that form no date are refused
    // (false) and both pickers keep their values.
    bool SetDate(qint64 V);
    QDateTime DateTime() const;
    void SetDateTime(const QDateTime &dt);
    bool TimeIsSecond() const { return m_timeIsSecond; }
    void SetTimeIsSecond(bool v);

    // Field index over the format's text and literal parts: year 0, month 2, day 4 / hour 0,
    // minute 2, second 4; -1 when it cannot be read.
    static int CurrentField(const QDateTimeEdit *picker);
    static void SelectField(QDateTimeEdit *picker, int field);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool PickerKeyDown(QDateTimeEdit *sender, int key);
    void ApplyTimeFormat();
    bool m_timeIsSecond = false;
};
