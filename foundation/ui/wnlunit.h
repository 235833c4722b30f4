#pragma once
// Small perpetual calendar: a Gregorian month with the lunar day under each date; returns the
// chosen day as a Gregorian or a lunar yyyymmdd number.
#include <QDate>
#include <QDialog>
#include <QLabel>
#include <QList>
#include <QStringList>

class QDateEdit;
class QFrame;
class QPushButton;

// Lunar text of a Gregorian yyyymmdd date, for example 二○二四年正月初一日; empty outside the
// lunar table.
QString LunarDateText(int Date);
// The three parts of that text (year digits, month name with 月, day name); false outside the table.
bool NLDateParts(const QDate &date, QString &YearDigits, QString &MonthName, QString &DayName);
// Lunar name (at most two characters) of every day of a Gregorian month: the month's name on the
// first day of a lunar month (正月, 闰二), otherwise the day's name.
QStringList LunarCellNames(int year, int month);

class TWnlDayCell : public QLabel
{
    Q_OBJECT
public:
    explicit TWnlDayCell(int tag, QWidget *parent);
    int Tag;
    void setTextColor(const QColor &c);
    QColor textColor() const { return m_color; }
signals:
    void clicked(TWnlDayCell *cell);
    void doubleClicked(TWnlDayCell *cell);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    QColor m_color;
};

class TWnlForm : public QDialog
{
    Q_OBJECT
public:
    explicit TWnlForm(QWidget *parent = nullptr);

    // Gregorian (Solar) or lunar yyyymmdd; below 18000000 means today. -1 on Cancel, and for a
    // date that names no day (the picker is not opened then).
    int PickDate(int Date, bool Solar);
    static int DateToInt(const QDate &Date);

    void RefreshDate(const QDate &Date);
    void UpdateLunarLabel();
    void NLDateStr(QString &YearDigits, QString &MonthName, QString &DayName) const;
    void WnlJs();
    void H0Click(TWnlDayCell *Cell);
    void DateTimePicker1Change();

    QDate CurrentDate;
    int FirstWeekday = 0;
    QList<TWnlDayCell *> MarkedCells;

    QLabel *XQ[7];
    TWnlDayCell *H[37];
    QFrame *BackBox;
    QDateEdit *DateTimePicker1;
    QLabel *LabelNL;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;

protected:
    void showEvent(QShowEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    void selectDay(int day);
    bool m_pickerChanging = false;
    int m_wheelPhase = 0;
};
