#pragma once
// "报价查询": an item's stock in the login branch and its prices, found by the main window's search
// box; the cost and member prices shown by sub-right. Pages of 65 rows load as the grid scrolls.
#include "qorjcunit.h"

class TQorExGrid;

class TKCBJCXForm : public TQORJCForm
{
    Q_OBJECT
public:
    explicit TKCBJCXForm(QWidget *Owner = nullptr);

    TQorExGrid *QorExGrid1 = nullptr;
    int PageNo = 1;
    bool LastPage = false;
    QString LastSql;

    // Columns by the current user's sub-rights "成本价" and "会员价".
    void ApplyPriceRights();
    Q_INVOKABLE void SearchKeyword(const QString &Keyword);
    static QString SearchSql(int Branch, const QString &Keyword);
    // One page (PageNo) of Sql into Grid; false when the query failed (nothing changed).
    bool FillGrid(const QString &Sql, const QString &SumFields, TQorExGrid *Grid);
    void ScrollToBottom();

protected:
    void ShowStep() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};
