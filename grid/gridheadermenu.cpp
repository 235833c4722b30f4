// The string grid's header: sorting by a click, the header menu with find, filter, the exports and
// the column setup, and F3.
#include "colcustom.h"
#include "dialogs.h"
#include "gridexport.h"
#include "programdir.h"
#include "stringexgrid.h"
#include "ugridfilterdlg.h"
#include "ugridfinddlg.h"

#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryFile>

namespace {
// The object name set here is the key HeaderMenuClick compares, so a caption may change freely,
// but a name must change in both places.
QAction *addItem(QMenu *menu, const char *name, const char *caption)
{
    QAction *a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QLatin1String(name));
    return a;
}

// A new file that outlives the export, for the desktop's program to open (as the office program
// opened a new unsaved document).
QString exportFile(const QString &suffix)
{
    // QTemporaryFile replaces the XXXXXX with a unique part, so one export does not overwrite an
    // earlier one that may still be open.
    QTemporaryFile f(QDir::tempPath() + QStringLiteral("/导出表格-XXXXXX.") + suffix);
    // Without this the file would be deleted when f goes out of scope at the return, while the
    // exporter still needs its name.
    f.setAutoRemove(false);
    if (!f.open())
        return {};
    return f.fileName();
}

// Common end of the three exports: a failure shows the error and gives false, otherwise the result
// is whatever opening the file reports.
bool finishExport(QWidget *owner, bool ok, const QString &file, const QString &error)
{
    if (!ok) {
        Dialogs::showMessage(error, owner);
        return false;
    }
    return OpenWithShell(file, owner);
}
} // namespace

void TStringExGrid::SetCanHeaderMenu(bool on)
{
    CanHeaderMenu = on;
    if (on) {
        HeaderMenu();
    } else {
        delete m_headerMenu;
        m_headerMenu = nullptr;
    }
}

// Gives null while CanHeaderMenu is off, so callers must test the result. The grid is the menu's
// parent and deletes it along with itself.
QMenu *TStringExGrid::HeaderMenu()
{
    if (!CanHeaderMenu) {
        delete m_headerMenu;
        m_headerMenu = nullptr;
        return nullptr;
    }
    // The items are built once and kept. Only the visibility of the setup item is worked out on
    // each call, so a SetupName that changes later is picked up.
    if (!m_headerMenu) {
        m_headerMenu = new QMenu(this);
        m_headerMenu->setObjectName(QStringLiteral("FHeaderMenu"));
        addItem(m_headerMenu, "HMenuItem1", "查  找");
        addItem(m_headerMenu, "HMenuItem2", "过  滤");
        QMenu *sub = m_headerMenu->addMenu(QStringLiteral("导  出"));
        sub->menuAction()->setObjectName(QStringLiteral("HSubMenuItem1"));
        addItem(sub, "HMenuItem3", "导出到Word");
        addItem(sub, "HMenuItem4", "导出到Excel");
        addItem(sub, "HMenuItem5", "导出到HTML");
        addItem(m_headerMenu, "HMenuItem10", "自定义表格列");
        // One connection serves the submenu too, because QMenu also emits triggered on the parent
        // menu for an action chosen in a submenu.
        connect(m_headerMenu, &QMenu::triggered, this, &TStringExGrid::HeaderMenuClick);
    }
    // The column setup is offered only to a grid that has a setup name.
    if (QAction *setup = m_headerMenu->findChild<QAction *>(QStringLiteral("HMenuItem10")))
        setup->setVisible(!SetupName.isEmpty());
    return m_headerMenu;
}

void TStringExGrid::HeaderMenuClick(QAction *item)
{
    if (!item)
        return;
    const QString name = item->objectName();
    if (name == QLatin1String("HMenuItem1")) {
        ShowFind();
    } else if (name == QLatin1String("HMenuItem2")) {
        Filter(false, QString());
    } else if (name == QLatin1String("HMenuItem3")) {
        ExportToWord();
    } else if (name == QLatin1String("HMenuItem4")) {
        // An empty file name makes ExportToExcel write to a new temporary file.
        ExportToExcel(QString(), QString());
    } else if (name == QLatin1String("HMenuItem5")) {
        const QString file =
            Dialogs::saveFileName(QStringLiteral("导出到HTML"), ProgramDir::path(QStringLiteral("导出表格.Htm")),
                                  QStringLiteral("Internet 超文本 (*.Htm *.Html)"), this);
        if (!file.isEmpty())
            ExportToHtml(file);
    } else if (name == QLatin1String("HMenuItem10")) {
        ShowColumnSetup();
    }
}

bool TStringExGrid::ExportToWord()
{
    const QString file = exportFile(QStringLiteral("odt"));
    // This text is shown when no file could be made: the && below then skips the exporter, which
    // would otherwise get the chance to set its own message.
    QString error = QStringLiteral("不能建立文件") + file;
    const bool ok = !file.isEmpty() && GridExport::toOdt(*this, file, &error);
    return finishExport(this, ok, file, error);
}

bool TStringExGrid::ExportToExcel(const QString &FileName, const QString &SheetName)
{
    const QString file = FileName.isEmpty() ? exportFile(QStringLiteral("xlsx")) : FileName;
    QString error = QStringLiteral("不能建立文件") + file;
    const bool ok = !file.isEmpty() && GridExport::toXlsx(*this, file, SheetName, &error);
    return finishExport(this, ok, file, error);
}

bool TStringExGrid::ExportToHtml(const QString &FileName)
{
    QString error;
    const bool ok = GridExport::toHtml(*this, FileName, &error);
    return finishExport(this, ok, FileName, error);
}

void TStringExGrid::Sort(int ACol)
{
    GridSort::sort(*this, SortOptions, ACol);
}

// F3 in KeyDown passes the same three find members; only the flag differs.
void TStringExGrid::ShowFind()
{
    ShowFindDialog(*this, false, FindColumn, FindText, FindDirection);
}

// Works on a local snapshot and stores it only if conditions remain after the dialog. Otherwise
// the snapshot is dropped and the next call takes a new one.
void TStringExGrid::Filter(bool FindMode, const QString &Text)
{
    std::shared_ptr<GridFilter::Snapshot> snap = m_filterSnapshot;
    if (FilterOff || !snap)
        snap = GridFilter::TakeSnapshot(*this);
    else
        GridFilter::SyncShown(*this, *snap); // edits made while filtered are not lost
    // There are three cases: find mode rebuilds the conditions from Text, a plain call with the
    // filter off starts afresh, and a plain call with the filter on keeps the present conditions
    // for further editing.
    if (FindMode) {
        FilterConditions = {};
        if (!Text.isEmpty())
            GridFilter::FillColumns(*this, FilterConditions, QStringLiteral("或者"), Text);
    } else if (FilterOff) {
        FilterConditions = {};
        GridFilter::FillColumns(*this, FilterConditions, QStringLiteral("并且"), Text);
    }
    const bool any = RunFilterDialog(*this, FindMode, *snap, FilterConditions);
    FilterOff = !any;
    if (any)
        m_filterSnapshot = snap;
    else
        m_filterSnapshot.reset();
}

// A true result from the dialog sets SetupReverted, which makes SaveColSetup skip saving; a false
// one marks the setup as changed.
void TStringExGrid::ShowColumnSetup()
{
    if (SetupName.isEmpty())
        return;
    SetupReverted = ColCustom::ShowColumnSetupDialog(*this);
    if (!SetupReverted)
        SetupChanged = true;
}

void TStringExGrid::SaveColSetup()
{
    if (SetupName.isEmpty() || SetupReverted)
        return;
    ColCustom::SaveColSetup(*this, SetupName, SetupStyle);
}

// The base class handles the key first and its result is returned unchanged; F3 opens the find
// dialog whatever that result is.
bool TStringExGrid::KeyDown(int key, Qt::KeyboardModifiers mods)
{
    const bool done = TDrawExGrid::KeyDown(key, mods);
    if (key == Qt::Key_F3)
        ShowFindDialog(*this, true, FindColumn, FindText, FindDirection);
    return done;
}

void TStringExGrid::mousePressEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    // Stays -1 unless this is a plain left press with no other button or modifier;
    // mouseReleaseEvent then does not sort.
    SortPressedCol = -1;
    if (e->button() == Qt::LeftButton && e->buttons() == Qt::LeftButton && e->modifiers() == Qt::NoModifier) {
        int c = -1, r = -1;
        MouseToCell(pos.x(), pos.y(), c, r);
        SortPressedCol = c;
    }
    TDrawExGrid::mousePressEvent(e);
}

void TStringExGrid::mouseDoubleClickEvent(QMouseEvent *e)
{
    // Qt sends a second release after a double click. Clearing the column keeps that release from
    // sorting again.
    SortPressedCol = -1;
    TDrawExGrid::mouseDoubleClickEvent(e);
}

void TStringExGrid::mouseReleaseEvent(QMouseEvent *e)
{
    // The base class goes first, so a finished resize or column move is already applied when the
    // cell under the mouse is looked up below.
    TDrawExGrid::mouseReleaseEvent(e);
    const QPoint pos = e->position().toPoint();
    if (e->button() == Qt::RightButton && pos.y() > 0 && pos.y() < HeaderHeight && CanHeaderMenu)
        if (QMenu *m = HeaderMenu())
            m->popup(viewport()->mapToGlobal(pos));
    int c = -1, r = -1;
    MouseToCell(pos.x(), pos.y(), c, r);
    // Sorts only if the release is in row 0 and in the same column as the press.
    if (r != 0 || c < 0 || c != SortPressedCol)
        return;
    // A release on a column's sizing edge is a resize, not a sort.
    const QRect cell = CellRect(c, 0);
    // For a cell from 100 to 179, releases at 106 to 173 sort, while those at 105 or 174 count as
    // being on the edge.
    if (pos.x() - cell.left() <= 5 || cell.right() - pos.x() <= 5)
        return;
    GridSort::headerClick(*this, SortOptions, c);
}
