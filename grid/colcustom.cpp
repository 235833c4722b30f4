#include "colcustom.h"

#include "customexgrid.h"
#include "inifile.h"
#include "programdir.h"
#include "reclisttext.h"

namespace ColCustom {
namespace {
QString section(const QString &name, int style)
{
    return name + QLatin1Char('_') + QString::number(style);
}

// Captions may hold commas; they travel escaped as in the list replies so the list stays whole.
QString escapeItem(QString s)
{
    s.replace(QLatin1Char('^'), QStringLiteral("^^"));
    s.replace(QLatin1Char(','), QStringLiteral("^`"));
    return s;
}

QStringList splitList(const QString &s)
{
    QStringList l = s.split(QLatin1Char(','));
    for (QString &i : l)
        i = UnescapeListItem(i);
    return l;
}
} // namespace

QString FileName()
{
    return ProgramDir::path(QStringLiteral("WinGrid.Dat"));
}

void SaveColSetup(const TCustomExGrid &Grid, const QString &SetupName, int Style)
{
    if (SetupName.isEmpty())
        return;
    QString idx, cap, vis, wid;
    for (int p = 0; p < Grid.ColCount(); ++p) {
        const TGridCol *c = Grid.Column(p);
        if (!c || c->IsSystemID)
            continue;
        const QString sep = p == 0 ? QString() : QStringLiteral(",");
        const int w = Grid.ColWidths(p);
        idx += sep + QString::number(c->ColIndex);
        cap += sep + escapeItem(c->Caption());
        vis += sep + (w < 0 ? QStringLiteral("0") : QStringLiteral("1"));
        wid += sep + QString::number(w < 0 ? -1 : w);
    }
    TIniFile ini(FileName());
    ini.WriteInteger(QStringLiteral("MasterSetup"), SetupName, Style);
    const QString s = section(SetupName, Style);
    ini.WriteInteger(s, QStringLiteral("ColCount"), Grid.ColCount());
    ini.WriteString(s, QStringLiteral("ColIndex"), idx);
    ini.WriteString(s, QStringLiteral("ColCaption"), cap);
    ini.WriteString(s, QStringLiteral("ColVisibe"), vis);
    ini.WriteString(s, QStringLiteral("ColWidth"), wid);
}

bool ReadColLayout(const QString &SetupName, int Style, int ColCount, ColLayout &Out)
{
    Out = ColLayout();
    if (SetupName.isEmpty())
        return false;
    TIniFile ini(FileName());
    const QString s = section(SetupName, Style);
    const int n = ini.ReadInteger(s, QStringLiteral("ColCount"), 0);
    if (n <= 0 || n != ColCount)
        return false;
    for (const QString &i : ini.ReadString(s, QStringLiteral("ColIndex"), QString()).split(QLatin1Char(','))) {
        bool ok = false;
        const int v = i.trimmed().toInt(&ok);
        Out.ColIndex << (ok ? v : -1);
    }
    Out.ColCaption = splitList(ini.ReadString(s, QStringLiteral("ColCaption"), QString()));
    Out.ColVisibe = ini.ReadString(s, QStringLiteral("ColVisibe"), QString()).split(QLatin1Char(','));
    return true;
}

int MasterStyle(const QString &SetupName, int Default)
{
    return TIniFile(FileName()).ReadInteger(QStringLiteral("MasterSetup"), SetupName, Default);
}

void EraseLayout(const QString &SetupName, int Style)
{
    TIniFile(FileName()).EraseSection(section(SetupName, Style));
}

void ApplyColLayout(TCustomExGrid &Grid, const ColLayout &L)
{
    for (int i = 0; i < L.ColIndex.size(); ++i) {
        const int n = L.ColIndex[i];
        if (n <= 0)
            continue;
        const int p = Grid.PositionOfColIndex(n);
        if (p < 0)
            continue;
        if (i < L.ColCaption.size())
            Grid.Column(p)->SetCaption(L.ColCaption[i]);
        if (i < L.ColVisibe.size()) {
            bool ok = false;
            int v = L.ColVisibe[i].trimmed().toInt(&ok);
            if (!ok)
                v = 1;
            if (v != 0)
                Grid.ShowColumn(p);
            else
                Grid.HideColumn(p);
        }
    }
}
} // namespace ColCustom
