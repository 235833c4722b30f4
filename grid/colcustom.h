#pragma once
// Named column layouts of a grid (up to five per grid) in WinGrid.Dat in the program's folder.
#include <QList>
#include <QString>
#include <QStringList>

class TCustomExGrid;

namespace ColCustom {
constexpr int LayoutCount = 5;

struct ColLayout {
    QList<int> ColIndex; // -1 for an item that is no integer
    QStringList ColCaption;
    QStringList ColVisibe;
};

QString FileName();
// Writes "MasterSetup" SetupName=Style and the section SetupName_Style. Nothing without a name.
void SaveColSetup(const TCustomExGrid &Grid, const QString &SetupName, int Style);
// The layout of section SetupName_Style; false when missing or saved for another column count.
bool ReadColLayout(const QString &SetupName, int Style, int ColCount, ColLayout &Out);
// The layout number last saved, Default when none.
int MasterStyle(const QString &SetupName, int Default);
void EraseLayout(const QString &SetupName, int Style);
// Captions and shown/hidden state of the columns named by ColIndex.
void ApplyColLayout(TCustomExGrid &Grid, const ColLayout &L);
} // namespace ColCustom
