/*
 * Lets a shop top up its SMS balance and see its past top-ups and use. The page is a stack of four
 * views, and control moves from the choice of amounts to an order on the central service, then to
 * a provider's page in the browser, and back once the user says how the payment went. SumTopUp
 * derives the amounts from the ticks; the order reply then replaces the total, and both provider
 * links use that order number and total. Whether money arrived is decided by the order table
 * alone, not by the button pressed.
 */
#include "smstopupunit.h"

#include "adminutil.h"
#include "clock.h"
#include "dataunit.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "idhashcrc.h"
#include "myxml.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "sharedsecrets.h"
#include "sqlquote.h"
#include "textfmt.h"
#include "zknetconst.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

double SmsBalance = 0;
const int TSmsTopUpPage::Amounts[8] = {10, 30, 50, 100, 200, 500, 1000, 2000};

namespace {
QString yuan(double v)
{
    return TextFmt::fixed(v, 2) + QStringLiteral("元");
}
} // namespace

TSmsTopUpPage::TSmsTopUpPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Tab3"));
    auto *lay = new QHBoxLayout(this);
    RzPageControl2 = new QStackedWidget(this);
    lay->addWidget(RzPageControl2, 1);
    auto *side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("短信余额(人民币)："), this));
    Label30 = new QLabel(QStringLiteral("0.00元"), this);
    side->addWidget(Label30);
    side->addStretch();
    lay->addLayout(side);

    auto *choice = new QWidget(RzPageControl2);
    auto *g = new QGridLayout(choice);
    g->addWidget(new QLabel(QStringLiteral("短信充值"), choice), 0, 0);
    g->addWidget(new QLabel(QStringLiteral("针对需要使用短信群发功能的用户，进行\n短信充值，按需勾选及操作。"), choice),
                 1, 0, 1, 4);
    QorCheckBoxDX = new QCheckBox(choice);
    g->addWidget(QorCheckBoxDX, 2, 0);
    for (int i = 0; i < 8; ++i) {
        QorCheckBoxDX1_8[i] = new QCheckBox(QStringLiteral("%1元").arg(Amounts[i]), choice);
        // SumTopUp adds up this property, not the caption, so the two must be set from the same
        // amount.
        QorCheckBoxDX1_8[i]->setProperty("Tag", Amounts[i]);
        // Four boxes to a row from grid row 3 on: i = 5 lands in row 4, column 1.
        g->addWidget(QorCheckBoxDX1_8[i], 3 + i / 4, i % 4);
    }
    LabelDXJE = new QLabel(QStringLiteral("0.00元"), choice);
    LabelHJJE = new QLabel(QStringLiteral("总额：0.00元"), choice);
    Label32 = new QLabel(QStringLiteral("<a href=\"#\">消费记录</a>"), choice);
    bsSkinXFormButtonFK = new QPushButton(QStringLiteral("付款"), choice);
    g->addWidget(LabelDXJE, 5, 0);
    g->addWidget(LabelHJJE, 6, 0);
    g->addWidget(Label32, 6, 2);
    g->addWidget(bsSkinXFormButtonFK, 6, 3);
    // The handlers switch views by number, so the order of the addWidget calls on the stack
    // (choice, history, platform, jump) must stay as it is.
    RzPageControl2->addWidget(choice);

    auto *history = new QWidget(RzPageControl2);
    auto *hl = new QVBoxLayout(history);
    QorExGrid1 = new TQorExGrid(history);
    QorExGrid1->SetupColumns({"HH", "BGDT", "LX", "JE", "BZ"}, {"行号", "时间", "类型", "金额", "备注"},
                             {40, 140, 80, 80, 120}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1});
    QorExGrid1->SaveColumnRatios();
    hl->addWidget(QorExGrid1, 1);
    auto *back1 = new QPushButton(QStringLiteral("返回"), history);
    hl->addWidget(back1);
    RzPageControl2->addWidget(history);

    auto *platform = new QWidget(RzPageControl2);
    auto *pl = new QVBoxLayout(platform);
    LabelZXZFJE = new QLabel(platform);
    QorDHButton37 = new QPushButton(QStringLiteral("银联在线支付"), platform);
    QorDHButton50 = new QPushButton(QStringLiteral("支付宝支付"), platform);
    auto *back2 = new QPushButton(QStringLiteral("返回"), platform);
    pl->addWidget(LabelZXZFJE);
    pl->addWidget(QorDHButton37);
    pl->addWidget(QorDHButton50);
    pl->addWidget(back2);
    RzPageControl2->addWidget(platform);

    auto *jump = new QWidget(RzPageControl2);
    auto *jl = new QVBoxLayout(jump);
    jl->addWidget(new QLabel(QStringLiteral("网上支付提示"), jump));
    jl->addWidget(new QLabel(QStringLiteral("支付完成前，请不要关闭此支付验证窗口。"), jump));
    jl->addWidget(new QLabel(QStringLiteral("支付完成后，请根据您支付的情况点击下面按钮。"), jump));
    bsSkinXFormButton13 = new QPushButton(QStringLiteral("支付遇到问题"), jump);
    bsSkinXFormButton14 = new QPushButton(QStringLiteral("已完成支付"), jump);
    jl->addWidget(bsSkinXFormButton13);
    jl->addWidget(bsSkinXFormButton14);
    RzPageControl2->addWidget(jump);

    // A label has no double-click signal, so eventFilter watches its events to refresh the
    // balance.
    Label30->installEventFilter(this);
    TimerCZXF = new SeamTimer(this);
    TimerCZXF->setInterval(10);
    // Tab3Show only starts this timer, so the balance query runs from the event loop after
    // showEvent has returned rather than inside it.
    TimerCZXF->setSingleShot(true);
    connect(TimerCZXF, &SeamTimer::timeout, this, [this] {
        Label30->setText(QStringLiteral("0.00元"));
        RefreshSmsBalance();
        SumTopUp();
    });
    connect(QorCheckBoxDX, &QCheckBox::clicked, this, &TSmsTopUpPage::SumTopUp);
    for (QCheckBox *b : QorCheckBoxDX1_8)
        connect(b, &QCheckBox::clicked, this, &TSmsTopUpPage::SumTopUp);
    connect(bsSkinXFormButtonFK, &QPushButton::clicked, this, &TSmsTopUpPage::bsSkinXFormButtonFKClick);
    connect(QorDHButton37, &QPushButton::clicked, this, &TSmsTopUpPage::QorDHButton37Click);
    connect(QorDHButton50, &QPushButton::clicked, this, &TSmsTopUpPage::QorDHButton50Click);
    connect(bsSkinXFormButton14, &QPushButton::clicked, this, &TSmsTopUpPage::bsSkinXFormButton14Click);
    connect(bsSkinXFormButton13, &QPushButton::clicked, this, &TSmsTopUpPage::bsSkinXFormButton13Click);
    for (QPushButton *b : {back1, back2})
        connect(b, &QPushButton::clicked, this, [this] { RzPageControl2->setCurrentIndex(0); });
    connect(Label32, &QLabel::linkActivated, this, [this] {
        RzPageControl2->setCurrentIndex(1);
        TabSheet2Show();
    });
}

// Only the host of WebBase goes into the default; its port is dropped in favour of 8045. The value
// must end in a slash, because the callers append the page name directly.
QString TSmsTopUpPage::PaySiteBase() const
{
    const QUrl web(WebBase);
    return AdminUtil::Setting(QStringLiteral("PaySite"), QStringLiteral("http://%1:8045/").arg(web.host()));
}

void TSmsTopUpPage::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    Tab3Show();
}

void TSmsTopUpPage::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    QorExGrid1->FitColumns();
}

bool TSmsTopUpPage::eventFilter(QObject *o, QEvent *e)
{
    if (o == Label30 && e->type() == QEvent::MouseButtonDblClick) {
        RefreshSmsBalance();
        return true;
    }
    return QWidget::eventFilter(o, e);
}

// Without a logged-in account no query is started, and the label keeps its last text.
void TSmsTopUpPage::Tab3Show()
{
    if (LoginAccountNo > 0)
        TimerCZXF->start();
}

void TSmsTopUpPage::RefreshSmsBalance()
{
    // Shows zero while the query runs, so an old balance is not taken for the new one. A result
    // that is not a number, as with a shop that has no rows, counts as 0.
    Label30->setText(QStringLiteral("0.00元"));
    const QString v = DataForm->QueryScalar(
        QStringLiteral("SELECT SUM(JE) JE FROM Qb_CZXF WHERE QbID=%1 AND LX='短信'").arg(Sql::num(CurrentShopId)),
        false);
    SmsBalance = TextFmt::strToFloatDef(v, 0);
    Label30->setText(yuan(SmsBalance));
}

// Rebuilds the totals from the ticks each time, so repeated calls do not add up. With 10 and 50
// ticked, LabelDXJE shows 60.00; if QorCheckBoxDX is ticked too, SmsAmount and PayTotal are 60 and
// the order name is set, otherwise both are 0 although the 60.00 stays visible.
void TSmsTopUpPage::SumTopUp()
{
    PayTotal = 0;
    OrderNames.clear();
    double sum = 0;
    for (QCheckBox *b : QorCheckBoxDX1_8)
        if (b->isChecked())
            sum += b->property("Tag").toInt();
    SmsAmount = sum;
    LabelDXJE->setText(yuan(sum));
    if (QorCheckBoxDX->isChecked()) {
        PayTotal += sum;
        AddWithSep(OrderNames, QStringLiteral("Quelbo短信充值"), QStringLiteral(","));
    } else {
        SmsAmount = 0;
    }
    LabelHJJE->setText(QStringLiteral("总额：") + yuan(PayTotal));
}

void TSmsTopUpPage::ClearTopUpChoices()
{
    QorCheckBoxDX->setChecked(false);
    for (QCheckBox *b : QorCheckBoxDX1_8)
        b->setChecked(false);
}

// Relies on the sums SumTopUp left behind. The first test catches a ticked service without an
// amount and comes before the general one, so that the user gets the more exact hint.
void TSmsTopUpPage::bsSkinXFormButtonFKClick()
{
    if (QorCheckBoxDX->isChecked() && SmsAmount == 0)
        return ShowControlTip(QorCheckBoxDX1_8[0], QStringLiteral("你选择了短信充值,但没有选择充值金额!"),
                              QStringLiteral("消息"));
    if (PayTotal == 0)
        return ShowControlTip(QorCheckBoxDX, QStringLiteral("没有选择充值付费项目,不能付款"), QStringLiteral("消息"));
    const QString check = MD5HexUtf8(QString::number(CurrentShopId) + TopUpSaltText());
    const QString query = QStringLiteral("LX=QbXiaoFei&QbID=%1&UID=%2&XFUS=%3&XFYS=%4&DXJE=%5&CrCMA=%6")
                              .arg(CurrentShopId)
                              .arg(LoginAccountNo)
                              .arg(0)
                              .arg(0)
                              .arg(TextFmt::formatF(SmsAmount), check);
    LabelZXZFJE->setText(QStringLiteral("在线支付：人民币 ") + TextFmt::formatF(PayTotal) + QStringLiteral(" 元"));
    QString text;
    if (DataForm->CentralGet(query, text)) {
        // A good reply starts with "order number,amount": "A17,60" gives OrderNo "A17" and
        // PayTotal 60. From here on the amount named by the service counts, not the sum of the
        // ticks. On failure the same text is shown as the error message.
        OrderNo = text.section(u',', 0, 0);
        PayTotal = TextFmt::strToFloatDef(text.section(u',', 1, 1), 0);
        RzPageControl2->setCurrentIndex(2);
    } else {
        Dialogs::messageBox(text, QStringLiteral("消息"), Dialogs::IconError);
    }
}

// This provider's link takes the amount in hundredths of a yuan without decimals: 60 yuan is sent
// as 6000.
void TSmsTopUpPage::QorDHButton37Click()
{
    RzPageControl2->setCurrentIndex(3);
    // Lets the jump view be painted before the browser comes up, so its instructions are there
    // when the user returns.
    QCoreApplication::processEvents();
    AdminUtil::OpenWebLink(PaySiteBase() + QStringLiteral("Form_6_2_FrontConsume.aspx?DDHM=%1&JE=%2")
                                               .arg(QString::fromLatin1(QUrl::toPercentEncoding(OrderNo)),
                                                    TextFmt::fixed(PayTotal * 100, 0)));
}

// Unlike the other provider, this one gets the amount in yuan with two decimals, 60.00, and the
// order name as well.
void TSmsTopUpPage::QorDHButton50Click()
{
    RzPageControl2->setCurrentIndex(3);
    QCoreApplication::processEvents();
    AdminUtil::OpenWebLink(PaySiteBase() + QStringLiteral("AliPaySendRecv.aspx?DDHM=%1&JE=%2&DDMC=%3")
                                               .arg(QString::fromLatin1(QUrl::toPercentEncoding(OrderNo)),
                                                    TextFmt::fixed(PayTotal, 2), UrlEscape(OrderNames)));
}

// Any answer other than "1" counts as unpaid.
bool TSmsTopUpPage::orderPaid()
{
    return DataForm->QueryScalar(QStringLiteral("SELECT FKOK FROM ZkOrder WHERE OrderID=%1").arg(Sql::str(OrderNo)),
                                 false) == QLatin1String("1");
}

// Both buttons of the jump view ask the database, so even "支付遇到问题" ends in the success message if
// the order is paid. When it is unpaid, SayWhenUnpaid shows an error and stays on the jump view,
// so the user can ask again; without it the page quietly returns to the choice.
void TSmsTopUpPage::confirmPayment(bool SayWhenUnpaid)
{
    if (orderPaid()) {
        RzPageControl2->setCurrentIndex(0);
        ClearTopUpChoices();
        RefreshSmsBalance();
        Dialogs::messageBox(QStringLiteral("支付成功!"), QStringLiteral("消息"), Dialogs::IconWarning);
    } else if (SayWhenUnpaid) {
        Dialogs::messageBox(QStringLiteral("支付未成功!"), QStringLiteral("消息"), Dialogs::IconError);
    } else {
        RzPageControl2->setCurrentIndex(0);
    }
}

void TSmsTopUpPage::bsSkinXFormButton14Click()
{
    confirmPayment(true);
}

void TSmsTopUpPage::bsSkinXFormButton13Click()
{
    confirmPayment(false);
}

void TSmsTopUpPage::TabSheet2Show()
{
    // Reads the newest 300 rows. A positive SMS amount is labelled as a top-up and everything else
    // as sent messages: 50 gives "短信充值", -0.1 gives "发送短信".
    FillTopUpGrid(
        QStringLiteral("SELECT TOP 300 BGDT,LX,JE,CASE WHEN LX='短信' AND JE>0 THEN '短信充值' ELSE '发送短信' END "
                       "AS BZ FROM Qb_CZXF WHERE QbID=%1 ORDER BY DT DESC")
            .arg(Sql::num(CurrentShopId)),
        QorExGrid1);
}

void TSmsTopUpPage::FillTopUpGrid(const QString &SQL, TQorExGrid *Grid)
{
    TMyXML doc;
    // On a failed query the grid keeps what it showed before.
    if (!QueryToDocument(doc, 1, SQL, true) || doc.Error)
        return;
    AdminUtil::FillGrid(Grid, doc, 50);
}
