#pragma once
// The main window's dispatch tables: a caption names the one form docked into its tab.
// Each business library adds its own rows (RegisterTradePages() and the like), so the shell
// never depends on the forms it docks.
#include <QList>
#include <QString>
#include <functional>
#include <typeinfo>

class QWidget;

enum class PageTable { Business, Reports, System };

struct PageEntry {
    QString Caption;
    PageTable Table = PageTable::Business;
    // The form of this caption; created on first use and kept for the whole run.
    std::function<QWidget *()> Form;
    // Run only when the caption's tab is created (e.g. SetupLineColumns); may be empty.
    std::function<void(QWidget *)> BeforeDocking;
    // The form's own page control "RzPageControl1" is set to its first page before it shows.
    bool FirstPage = false;
    // Refused with "网络掉线,不能操作" while the client is offline.
    bool RefusedOffline = false;
};

namespace PageRegistry {
void Add(PageEntry Entry);
// nullptr when the caption is not in that table.
const PageEntry *Find(PageTable Table, const QString &Caption);
const PageEntry *FindAny(const QString &Caption);
QList<const PageEntry *> All();

// One form per key for the run; the registry owns it until DestroyForms().
QWidget *SingleForm(const char *Key, const std::function<QWidget *()> &Make);
template <class F> std::function<QWidget *()> Single()
{
    return [] { return SingleForm(typeid(F).name(), [] { return new F(); }); };
}
// Deletes every form made through SingleForm (program end, test clean-up).
void DestroyForms();
// Forgets every row (tests that register their own).
void Clear();
} // namespace PageRegistry

// What the main window offers to the forms it docks (set by the main window; empty without it).
namespace ShellHooks {
extern std::function<void()> ApplyShopOptions;                             // after the options page saved
extern std::function<void()> RefreshCompanyCaption;                        // after the company page saved
extern std::function<void(bool Ok, const QString &Path)> DataManageNotify; // after a backup
extern std::function<bool()> Online;                                       // the main window's online state
// Refills AccountList from the settlement accounts (set by RegisterStockCashPages).
extern std::function<void()> LoadAccounts;
// Refills UnitNames, the unit combo of the document grids (set by RegisterTradePages).
extern std::function<void()> LoadUnitNames;
// Loads the company strings the prints and the company page show (set by RegisterShellPages).
extern std::function<void()> LoadCompanyInfo;
// After the server removed documents (clear, tidy, carry-forward): every open form but Keep starts
// anew when it is next shown, so none shows what is gone.
extern std::function<void(QWidget *Keep)> DocumentsRemoved;
} // namespace ShellHooks
