#pragma once
// Local data-server service setup: the dialog that binds the local shop server to this machine
// with an administrator account, the service's settings file, and the install of the service on
// the platform's service registry. The service program is the stand-in serving the shop data
// server only ("QuelboService/RuZodiZova").
#include <QDialog>
#include <functional>

class QLineEdit;

class TServiceSetForm : public QDialog
{
    Q_OBJECT
public:
    explicit TServiceSetForm(QWidget *parent = nullptr);

    static QString ServiceFolder();
    static QString ServiceProgram();
    static QString ServiceIniPath();
    static constexpr const char *ServiceName = "ReZedezaZovura";

    static bool NeedsSetup();
    // > 0 the shop id, 0 wrong account or password (or no answer), < 0 bound to another machine.
    static int CheckServerAccount(const QString &Account, const QString &Password, const QString &Mode);
    // The page and query of that check, every value percent-encoded.
    static QString CheckServerAccountQuery(const QString &Account, const QString &PasswordMd5, qint64 MachineId,
                                           const QString &Mode);
    static void WriteServiceIni(const QString &Account, const QString &Password, int ShopId);
    static qint64 ServiceMachineId();

    void FinishClick(); // "完成配置"
    QString Account() const;
    QString Password() const;

    QLineEdit *LabeledTXH;
    QLineEdit *LabeledEditMM;
    std::function<bool(QString &Account, QString &Password)> SignUp;

protected:
    void done(int r) override;
};

// Installs (or replaces) and starts the service from this program folder.
void InstallLocalService();
