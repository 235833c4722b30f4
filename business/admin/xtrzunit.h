#pragma once
// "系统日志": the shop's system log, newest first, page by page as the user scrolls.
#include "qorjcunit.h"

class QPushButton;
class TQorExGrid;

class TXTRZForm : public TQORJCForm
{
    Q_OBJECT
public:
    static constexpr int PageLen = 65;
    explicit TXTRZForm(QWidget *parent = nullptr);

    int PageNo = 1;
    bool AllLoaded = false;
    bool Loading = false;
    QString QueryText;
    QPushButton *bsSkinSpeedButton1; // 清空
    QPushButton *bsSkinSpeedButton4; // 仅保留最近一月
    TQorExGrid *QorExGrid1;

    void LoadPage(const QString &Query, TQorExGrid *Grid);
    void Reload();
    void QorExGrid1ScrollToBottom();
    void bsSkinSpeedButton1Click();
    void bsSkinSpeedButton4Click();

protected:
    void ShowStep() override;
};
