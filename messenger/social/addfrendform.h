#pragma once
// The contact search window: tabs "找人", "找群", "找企业"; the people tab lists users six to a
// page as cards (TFrendPanl) whose "添加关注" opens the follow dialog.
#include "myunit.h"

#include <QList>
#include <QPointer>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class TFrendPanl;
class TGetAdressForm;
class TSetAddFrendForm;

class TAddFrendForm : public TMyForm
{
    Q_OBJECT
public:
    static constexpr int PageLen = 6;
    explicit TAddFrendForm(QWidget *parent = nullptr);

    QString Keyword;
    int FindLX = 1; // 1 listing without keyword, 0 keyword search

    QList<QPushButton *> TabButtons;
    QStackedWidget *Pages;
    QStackedWidget *PeoplePages; // exact, conditional
    QLineEdit *EditKeyword;
    QWidget *ResultArea;
    QWidget *Paging;
    QPushButton *ButtonPrior, *ButtonNext;
    QLabel *LabelPage; // "第 %d 页"; its page number in Page()
    QComboBox *ComboAge, *ComboSex;
    QPushButton *ButtonRegion;
    TGetAdressForm *RegionPicker = nullptr;
    // The follow dialog opened last.
    QPointer<TSetAddFrendForm> LastDialog;

    int Page() const { return m_page; }
    QList<TFrendPanl *> Cards() const;
    bool FindPeople(int Page);
    void KeywordEntered();
    void PriorClick();
    void NextClick();
    void LayoutTabs();
    // The follow dialog for a card (nullptr when refused or the folders could not be read).
    TSetAddFrendForm *FollowCard(TFrendPanl *Card, int ID, const QString &NC, const QString &XB, const QString &DZ,
                                 const QImage &Head);
    void ApplyFollow(TSetAddFrendForm *Dialog);
    void RegionBoxClick();
    void ShowRegion(QObject *Sender);

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void setPage(int Page);
    int m_page = 1;
};
