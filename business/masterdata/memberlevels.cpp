/*
 * Looks up member levels in two shared lists of number=value lines, and checks and writes an
 * edited level table. The order of rows matters throughout: CheckLevelRows insists on points that
 * do not fall, LevelRowsXml numbers the rows by position, and LevelForPoints depends on a list
 * that runs upwards.
 */
#include "memberlevels.h"

#include "dataunit.h"
#include "pubvarunit.h"

QString LevelName(int Level)
{
    const QString key = QString::number(Level);
    for (const QString &line : std::as_const(MemberLevelNames))
        if (line.section(u'=', 0, 0).trimmed() == key)
            return line.section(u'=', 1);
    return QStringLiteral("会员");
}

int LevelForPoints(int Points)
{
    // The last matching line wins. With 1=0, 2=500 and 3=2000, 700 points match the first two
    // lines and give level 2.
    int level = 0;
    for (const QString &line : std::as_const(MemberLevelModes))
        if (line.section(u'=', 1).trimmed().toInt() <= Points)
            level = line.section(u'=', 0, 0).trimmed().toInt();
    return level;
}

QString CheckLevelRows(const QList<TLevelRow> &Rows)
{
    int previous = 0;
    for (int i = 0; i < Rows.size(); ++i) {
        const TLevelRow &r = Rows.at(i);
        // The first row may leave its points empty; they count as 0.
        if (i == 0 && r.Icon.trimmed().isEmpty())
            return QStringLiteral("请将【等级图标】输入完整");
        if (i > 0 && (r.Points.trimmed().isEmpty() || r.Icon.trimmed().isEmpty()))
            return QStringLiteral("请将【所需积分】及【等级图标】输入完整");
        const int points = r.Points.trimmed().toInt();
        // Equal points pass: 500 after 500 is accepted, 400 after 500 is not.
        if (points < previous)
            return QStringLiteral("注意【所需积分】从上到下应按照从小到大的顺序排列");
        previous = points;
    }
    if (Rows.size() > 4)
        return QStringLiteral("会员等级不能超过4个!");
    return QString();
}

QString LevelRowsXml(const QList<TLevelRow> &Rows)
{
    QString xml = QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root>");
    for (int i = 0; i < Rows.size(); ++i)
        xml += QStringLiteral("<REC>") + XmlFieldInt(QStringLiteral("ID"), i + 1) +
               XmlField(QStringLiteral("MC"), Rows.at(i).Name) + XmlField(QStringLiteral("DJFS"), Rows.at(i).Points) +
               XmlField(QStringLiteral("TXH"), Rows.at(i).Icon) + QStringLiteral("</REC>");
    return xml + QStringLiteral("</root>");
}
