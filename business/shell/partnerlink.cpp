#include "partnerlink.h"

#include "gbk.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

QByteArray BuildCopyDataBlock(quint8 Cmd, const QString &Text)
{
    QByteArray text = Gbk::encode(Text).left(255);
    QByteArray block(258, '\0');
    block[0] = char(Cmd);
    block[1] = char(quint8(text.size()));
    std::copy(text.cbegin(), text.cend(), block.begin() + 2);
    return block;
}

TCopyDataRec ParseCopyDataBlock(const QByteArray &Block)
{
    TCopyDataRec rec;
    if (Block.size() < 2)
        return rec;
    rec.Cmd = quint8(Block.at(0));
    const int len = std::min<int>(quint8(Block.at(1)), int(Block.size()) - 2);
    rec.Text = Gbk::decode(Block.mid(2, len));
    return rec;
}

TPartnerStart &PartnerStart()
{
    static TPartnerStart s;
    return s;
}

void ReadPartnerStart(const QStringList &Arguments)
{
    TPartnerStart &s = PartnerStart();
    s = TPartnerStart();
    QStringList params;
    for (const QString &a : Arguments.mid(1))
        if (!a.startsWith(QLatin1String("--")))
            params << a;
    if (params.size() >= 3) {
        s.HasArguments = true;
        bool ok = false;
        s.PartnerWnd = params.at(0).toUInt(&ok);
        if (!ok)
            s.PartnerWnd = 0;
        s.Account = params.at(1);
        s.Password = params.at(2);
    }
    const QByteArray account = qgetenv("QUELBO_LOGIN_ACCOUNT");
    if (!s.HasArguments && !account.isEmpty()) {
        s.HasArguments = true;
        s.Account = QString::fromLocal8Bit(account);
        s.Password = QString::fromLocal8Bit(qgetenv("QUELBO_LOGIN_PASSWORD"));
    }
    qunsetenv("QUELBO_LOGIN_PASSWORD");
    qunsetenv("QUELBO_LOGIN_ACCOUNT");
}

QString MessengerProgramPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Miravo"));
}

quint32 StartPartnerProgram(const QString &Path, quint32 OwnHandle, qint64 AccountNo)
{
    qint64 pid = 0;
    if (!QProcess::startDetached(Path, {QString::number(OwnHandle), QString::number(AccountNo), QString()}, QString(),
                                 &pid))
        return 0;
    return quint32(pid);
}
