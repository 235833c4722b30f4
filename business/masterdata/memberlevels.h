#pragma once
// Member levels without widgets: names and required points from the shared level lists, the
// checks of an edited level table and its save text.
#include <QList>
#include <QString>

// The name of a level number, "会员" when there is none.
QString LevelName(int Level);
// The highest level whose required points are not above Points (0 when none).
int LevelForPoints(int Points);

struct TLevelRow {
    int GridRow = 0;
    QString Name, Points, Icon;
};
// The refusal of a level table (named rows in grid order), empty when it may be saved.
QString CheckLevelRows(const QList<TLevelRow> &Rows);
// The RecXml text of the levels, numbered 1..n in order.
QString LevelRowsXml(const QList<TLevelRow> &Rows);
