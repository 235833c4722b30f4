/*
 * Creates the dialogs that the program's windows share and connects the data module to them. One
 * record holds the pointers, and the callbacks installed on the data module fetch their dialog
 * from it at each call. If a dialog is missing, a callback with a result returns a default answer
 * and the others do nothing.
 */
#include "shareddialogs.h"

#include "automsgboxunit.h"
#include "cjglysqunit.h"
#include "dataunit.h"
#include "dateunit.h"
#include "gbktextguard.h"
#include "inputunit.h"
#include "pubfunutil.h"
#include "qorctrls.h"
#include "rights.h"
#include "seletreeunit.h"
#include "selexzqyunit.h"
#include "unreachablenotice.h"
#include "waitunit.h"

#include <QCursor>

TSharedDialogs &SharedDialogs()
{
    static TSharedDialogs d;
    return d;
}

void CreateSharedDialogs(QWidget *owner, TDataForm *data)
{
    TSharedDialogs &d = SharedDialogs();
    d.DateForm = new TDateForm(owner);
    d.CJGLYSQForm = new TCJGLYSQForm(owner);
    d.InputForm = new TInputForm(owner);
    d.SeleTreeForm = new TSeleTreeForm(owner);
    d.SeleXZQYForm = new TSeleXZQYForm(owner);
    d.WaitForm = new TWaitForm(owner);
    d.AutoMsgBox = new TAutoMsgBox(owner);
    new TUnreachableNotice(owner);
    new TGbkTextGuard(owner);
    // Without a data module the dialogs exist, but their checks and the callbacks below are not
    // set.
    if (!data)
        return;
    // The supervisor's right is the main window's "红冲"; the name comes with the data module's retries.
    d.CJGLYSQForm->Checks.HasReversalRight = [](int staffId) {
        return UserHasRightByName(QStringLiteral("MainForm"), QStringLiteral("红冲"), staffId) == 1;
    };
    // Captures the bare pointer, so the data module must live as long as this check can be called.
    d.CJGLYSQForm->Checks.ShopScalar = [data](const QString &sql) { return data->QueryScalar(sql); };
    data->SupervisorAuthorize = [](const QString &title) {
        TSupervisorAnswer a;
        TCJGLYSQForm *f = SharedDialogs().CJGLYSQForm;
        if (!f)
            return a;
        // Authorize returns false when the right was granted, hence the negation.
        a.Authorized = !f->Authorize(title);
        if (a.Authorized) {
            a.AuthorizerId = f->AuthorizerId;
            a.AuthorizerName = f->AuthorizerName;
            a.Account = f->AuthorizerAccount;
            a.Proof = f->AuthorizerProof;
        }
        // the digest stays with the reversal it was given for, not in the dialog
        f->AuthorizerProof.clear();
        return a;
    };
    data->ClearSupervisorAccount = [] {
        if (TCJGLYSQForm *f = SharedDialogs().CJGLYSQForm)
            f->LabeledEdit1->clear();
    };
    data->DateDialog = [](int preset, const QString &caption) {
        TDatePickAnswer a;
        TDateForm *f = SharedDialogs().DateForm;
        if (!f)
            return a;
        a.LockedPeriod = f->LockedPeriod;
        // Splits a number of the form yyyymmdd: 20240315 gives 2024, 3 and 15. A preset of 0 makes
        // an invalid QDate.
        QDate date = QDate(preset / 10000, preset / 100 % 100, preset % 100);
        a.Ok = f->Execute(date, caption);
        if (a.Ok)
            a.Date = DateToInt(date);
        return a;
    };
    data->AutoMessage = [](const QString &text, int x, int y) {
        // An x of -1000 means at the mouse pointer, and y is then ignored.
        if (TAutoMsgBox *b = SharedDialogs().AutoMsgBox)
            b->ShowAt(text, x == -1000 ? QCursor::pos() : QPoint(x, y));
    };
}
