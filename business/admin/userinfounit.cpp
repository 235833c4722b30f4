/*
 * Shows and saves the shop's company details, which live in a set of Company... globals shared
 * with the rest of the program. LoadCompanyInfo fills these from the shop database, FormShow
 * copies them into the fields, and a save writes the fields to the shop database, then to the
 * central service, then back to the globals. ShopId must be set before a save, since it selects
 * the central row. The save button is on only after an edit.
 */
#include "userinfounit.h"

#include "clock.h"
#include "companyinfo.h"
#include "dataunit.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "myxml.h"
#include "pagewidgets.h"
#include "pubfunutil.h"
#include "qorctrls.h"
#include "sqlquote.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace {
const char kSaveError[] = "保存错误";

TQorLabeledEdit *makeEdit(QWidget *parent, const char *name, const char *caption)
{
    return MakeLabeledEdit(parent, name, caption, 260);
}
} // namespace

TUserInfoForm::TUserInfoForm(QWidget *owner) : TQORJCForm(owner)
{
    setObjectName(QStringLiteral("UserInfoForm"));
    auto *main = new QVBoxLayout(this);
    Label1 = MakePageTitle(this, "单位信息");
    main->addWidget(Label1);

    auto *grid = new QGridLayout;
    QorLabeledWLDW = makeEdit(this, "QorLabeledWLDW", "单位全称");
    QorLabeledEditDWJC = makeEdit(this, "QorLabeledEditDWJC", "单位简称");
    QorLabeledEditSJHM = makeEdit(this, "QorLabeledEditSJHM", "手机号码");
    QorLabeledEditFZR = makeEdit(this, "QorLabeledEditFZR", "负 责 人");
    QorLabeledEditZJHM = makeEdit(this, "QorLabeledEditZJHM", "座机号码");
    QorLabeledEditDWDZ = makeEdit(this, "QorLabeledEditDWDZ", "单位地址");
    // Decides only which fields get a red star. The checks are written out in
    // bsSkinSpeedButtonSaveClick, so a new required field needs both.
    const TQorLabeledEdit *required[] = {QorLabeledWLDW, QorLabeledEditDWJC, QorLabeledEditSJHM};
    int row = 0;
    for (TQorLabeledEdit *e : {QorLabeledWLDW, QorLabeledEditDWJC, QorLabeledEditSJHM, QorLabeledEditFZR,
                               QorLabeledEditZJHM, QorLabeledEditDWDZ}) {
        grid->addWidget(e, row, 1);
        if (std::find(std::begin(required), std::end(required), e) != std::end(required)) {
            auto *star = new QLabel(QStringLiteral("*"), this);
            star->setStyleSheet(QStringLiteral("color:red"));
            grid->addWidget(star, row, 2);
        }
        ++row;
        e->OnChange = [this](QObject *) { QorLabeledWLDWChange(); };
    }
    main->addLayout(grid);
    bsSkinSpeedButtonSave = MakePageButton(this, "bsSkinSpeedButtonSave", "保存");
    main->addWidget(bsSkinSpeedButtonSave, 0, Qt::AlignLeft);
    main->addStretch();
    connect(bsSkinSpeedButtonSave, &QPushButton::clicked, this, [this] { bsSkinSpeedButtonSaveClick(); });
}

// Static, so the details can be loaded without the page being open. If no attempt succeeds, the
// globals keep their earlier values.
void TUserInfoForm::LoadCompanyInfo()
{
    if (!DataForm)
        return;
    TMyXML doc;
    for (int attempt = 1; attempt <= TDataForm::QueryTries; ++attempt) {
        if (DataForm->PostSqlRequest(
                doc, QStringLiteral("SELECT DWMC,LeiBie,SJHM,XM,Phone,Address FROM GS_Info WHERE ID=1"), true, 1)) {
            // An answer without a row is a success, not a reason to retry. The name becomes a
            // prompt to edit it, and the rest is emptied so that no older values remain.
            if (doc.RecordCount() == 0) {
                CompanyFullName = QStringLiteral("默认单位(请修改)");
                CompanyShortName.clear();
                CompanyMobile.clear();
                CompanyContact.clear();
                CompanyPhone.clear();
                CompanyAddress.clear();
                return;
            }
            CompanyFullName = doc.GetStr(0, QStringLiteral("DWMC"), QString());
            CompanyShortName = doc.GetStr(0, QStringLiteral("LeiBie"), QString());
            CompanyMobile = doc.GetStr(0, QStringLiteral("SJHM"), QString());
            CompanyContact = doc.GetStr(0, QStringLiteral("XM"), QString());
            CompanyPhone = doc.GetStr(0, QStringLiteral("Phone"), QString());
            CompanyAddress = doc.GetStr(0, QStringLiteral("Address"), QString());
            return;
        }
        // Further attempts would only add waiting time when the server cannot be reached at all.
        if (LastRequestUnreachable())
            return;
        // No pause after the final attempt: three tries, for example, would have two pauses.
        if (attempt < TDataForm::QueryTries)
            Clock::sleepMs(TDataForm::RetryDelayMs);
    }
}

void TUserInfoForm::FormShow()
{
    QorLabeledWLDW->setText(CompanyFullName);
    QorLabeledEditDWJC->setText(CompanyShortName);
    QorLabeledEditSJHM->setText(CompanyMobile);
    QorLabeledEditFZR->setText(CompanyContact);
    QorLabeledEditZJHM->setText(CompanyPhone);
    QorLabeledEditDWDZ->setText(CompanyAddress);
    // Has to come last, because any OnChange fired while the fields are filled turns the button
    // on.
    bsSkinSpeedButtonSave->setEnabled(false);
}

void TUserInfoForm::QorLabeledWLDWChange()
{
    bsSkinSpeedButtonSave->setEnabled(true);
}

// Checks the three required fields, then saves. The trimmed copies serve the checks only, so a
// field of nothing but spaces counts as empty, while the text is stored as typed.
void TUserInfoForm::bsSkinSpeedButtonSaveClick()
{
    const QString fullName = QorLabeledWLDW->text().trimmed();
    const QString shortName = QorLabeledEditDWJC->text().trimmed();
    const QString mobile = QorLabeledEditSJHM->text().trimmed();
    const QString caption = QString::fromUtf8(kSaveError);
    if (fullName.isEmpty())
        return ShowEditTip(QorLabeledWLDW, QStringLiteral("请输入单位全称!"), caption);
    if (shortName.isEmpty())
        return ShowEditTip(QorLabeledEditDWJC, QStringLiteral("请输入单位简称,这将用于单据的抬头名称!"), caption);
    if (mobile.isEmpty())
        return ShowEditTip(QorLabeledEditSJHM, QStringLiteral("请输入手机号码!"), caption);
    if (!DataForm)
        return;

    const QString contact = QorLabeledEditFZR->text();
    const QString phone = QorLabeledEditZJHM->text();
    const QString address = QorLabeledEditDWDZ->text();
    // One arg call fills all six places, so "%3" typed into a field stays as it is. Contact comes
    // before mobile here, unlike in the SELECT of LoadCompanyInfo; keep the arguments in step with
    // the numbers.
    const QString shopSql =
        QStringLiteral("UPDATE GS_Info SET DWMC='%1',LeiBie='%2',XM='%3',SJHM='%4',Phone='%5',Address='%6' WHERE ID=1")
            .arg(Sql::esc(QorLabeledWLDW->text()), Sql::esc(QorLabeledEditDWJC->text()), Sql::esc(contact),
                 Sql::esc(QorLabeledEditSJHM->text()), Sql::esc(phone), Sql::esc(address));
    // On failure neither the central copy nor the globals change, and the button stays on for
    // another try.
    if (!DataForm->ExecSql(shopSql))
        return;
    // The central copy is informative; its failure is silent.
    DataForm->ExecCentralSql(
        QStringLiteral("UPDATE ZkQbServer SET QbDWMC='%1',QbDWFZR='%2',QbLXDH='%3',QbDWDZ='%4' WHERE QbID=%5")
            .arg(Sql::esc(QorLabeledWLDW->text()), Sql::esc(contact),
                 Sql::esc(JoinTrimmed(QorLabeledEditSJHM->text(), phone, QStringLiteral(","))), Sql::esc(address),
                 Sql::num(ShopId)));
    // Updated by hand instead of loading again, so the next FormShow shows what was saved.
    CompanyFullName = QorLabeledWLDW->text();
    CompanyShortName = QorLabeledEditDWJC->text();
    CompanyMobile = QorLabeledEditSJHM->text();
    CompanyContact = contact;
    CompanyPhone = phone;
    CompanyAddress = address;
    bsSkinSpeedButtonSave->setEnabled(false);
    Dialogs::messageBox(QStringLiteral("保存成功!"), QStringLiteral("消息"), Dialogs::IconWarning, this);
    // Called after the globals are set, because a listener such as the caption refresh may read
    // them.
    if (OnSaved)
        OnSaved(this);
}
