/*
 * Converts the two things the programs exchange, a fixed-size record and a command line, to and
 * from their raw form. BuildCopyDataBlock and ParseCopyDataBlock rely on the same byte layout, and
 * PartnerArguments and ParsePartnerArgs on the same argument order, so a change to one side needs
 * the same change to the other.
 */
#include "partnerrec.h"

#include "gbk.h"

#include <QProcess>

QByteArray BuildCopyDataBlock(quint8 Cmd, const QString &Text)
{
    const QByteArray text = Gbk::encode(Gbk::cutBytes(Text, 255));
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
    // The length byte is capped by the bytes really present: a 10-byte block that claims 200
    // yields 8 text bytes.
    const int len = std::min<int>(quint8(Block.at(1)), int(Block.size()) - 2);
    rec.Text = Gbk::decode(Block.mid(2, len));
    return rec;
}

TPartnerArgs ParsePartnerArgs(const QStringList &Arguments)
{
    TPartnerArgs a;
    QStringList params;
    for (const QString &s : Arguments.mid(1))
        if (!s.startsWith(QLatin1String("--")))
            params << s;
    if (params.size() < 3)
        return a;
    a.HasArguments = true;
    bool ok = false;
    a.PartnerWnd = params.at(0).toUInt(&ok);
    if (!ok)
        a.PartnerWnd = 0;
    a.Account = params.at(1);
    params.at(1).toLongLong(&a.AccountIsNumber);
    a.Password = params.at(2);
    return a;
}

QStringList PartnerArguments(quint32 OwnHandle, qint64 AccountNo)
{
    return {QString::number(OwnHandle), QString::number(AccountNo), QString()};
}

quint32 StartPartnerProgram(const QString &Path, quint32 OwnHandle, qint64 AccountNo)
{
    qint64 pid = 0;
    if (!QProcess::startDetached(Path, PartnerArguments(OwnHandle, AccountNo), QString(), &pid))
        return 0;
    return quint32(pid);
}
