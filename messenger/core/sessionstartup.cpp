#include "sessionstartup.h"

#include "httpcomm.h"
#include "programdir.h"
#include "shapform.h"
#include "talkwindow.h"
#include "zkloginform.h"
#include "zkselfupdate.h"

#include <QLineEdit>

TStartLogin TakeStartLogin()
{
    TStartLogin s;
    s.Account = qEnvironmentVariable("QUELBO_LOGIN_ACCOUNT").trimmed();
    s.Password = qEnvironmentVariable("QUELBO_LOGIN_PASSWORD");
    // The password never stays in the environment of the run.
    qunsetenv("QUELBO_LOGIN_PASSWORD");
    qunsetenv("QUELBO_LOGIN_ACCOUNT");
    return s;
}

bool RunSessionStartup(TZkLoginForm &form, const TStartLogin &start)
{
    // The version check comes first, until the main window takes it: after an update, or a failed
    // one, the program ends.
    if (!ZkCheckVersion(&form))
        return false;
    TZkSession *session = form.Session;
    PicTasks().OnTimer = [session] { session->SendQueuedTask(); };
    QObject::connect(session, &TZkSession::ONSendPic, &form, [&form, session](const TPicMsg &msg) {
        TTaskType *task = PicTasks().Find(msg.SeqNo);
        // A reply whose task is gone (dropped, or its panel closed) touches nothing.
        // Pictures for panels are the main window's.
        if (!task || task->Kind != 1)
            return;
        if (msg.UserID == session->OwnUID)
            form.StoreOwnHead(msg);
        PicTasks().Remove(msg.SeqNo);
        session->SendQueuedTask();
    });

    QObject::connect(session, &TZkSession::FilePeerAddress, &form,
                     [](qint32 uid, qint32 no, int port, int cmd, const QString &ip) {
                         if (FilePeerAddressProc())
                             FilePeerAddressProc()(uid, no, port, quint8(cmd), ip);
                     });
    QObject::connect(session, &TZkSession::FileRefused, &form,
                     [](qint32 uid, qint32 no, int cmd, const QString &words) {
                         if (FileRefusalProc())
                             FileRefusalProc()(uid, no, quint8(cmd), words);
                     });

    if (!start.Account.isEmpty()) {
        form.CombBoxEditUseID->SetText(start.Account);
        form.EditPassWord->setText(start.Password);
        bool ok = false;
        LoginAccountNo = start.Account.toLongLong(&ok);
        if (ok) {
            LoginAccount = start.Account;
            LoginPassword = start.Password;
            session->AutoLogin = !start.PasswordFollows;
        }
    }
    if (form.RunModal() != QDialog::Accepted)
        return false;

    // The splash stays while the start-up loads; it goes when the loading is done.
    auto *splash = new TShapForm(form.grab());
    splash->show();
    session->MainReady = true;
    form.SaveLoginUser();
    ZkNetConst::UserDir = ProgramDir::path(QString::number(session->OwnUID)) + u'/';
    session->SendStatus();
    WebLogin();

    TTaskType head;
    head.Kind = 1;
    head.Cmd = ZkCmd::GetHead;
    head.Size = 100;
    head.UserID = session->OwnUID;
    head.Crc = form.Db.LookupInt(TLocalDb::KindAccount, QStringLiteral("CRC"), session->OwnUID, 0);
    PicTasks().Add(TTask::NewKey(), head);
    session->SendQueuedTask();
    splash->close();
    return true;
}
