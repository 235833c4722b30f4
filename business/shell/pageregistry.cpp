/*
 * Keeps two process-wide stores: dispatch rows, searched in the order they were added, and forms
 * held under a byte key. A row carries only a callback; one made by Single() goes through
 * SingleForm, which builds the form on first use and returns that same one while it lives. The
 * hooks at the end stay empty until assigned.
 */
#include "pageregistry.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <list>

namespace {
// List elements never move, so pointers from Find and All survive later Add calls.
std::list<PageEntry> &rows()
{
    static std::list<PageEntry> r;
    return r;
}
QHash<QByteArray, QPointer<QWidget>> &forms()
{
    static QHash<QByteArray, QPointer<QWidget>> f;
    return f;
}
} // namespace

namespace PageRegistry {
void Add(PageEntry Entry)
{
    // A later row for the same caption and table replaces the earlier one.
    for (auto it = rows().begin(); it != rows().end(); ++it) {
        if (it->Table == Entry.Table && it->Caption == Entry.Caption) {
            *it = std::move(Entry);
            return;
        }
    }
    rows().push_back(std::move(Entry));
}

const PageEntry *Find(PageTable Table, const QString &Caption)
{
    for (const PageEntry &e : rows())
        if (e.Table == Table && e.Caption == Caption)
            return &e;
    return nullptr;
}

const PageEntry *FindAny(const QString &Caption)
{
    for (const PageEntry &e : rows())
        if (e.Caption == Caption)
            return &e;
    return nullptr;
}

QList<const PageEntry *> All()
{
    QList<const PageEntry *> out;
    for (const PageEntry &e : rows())
        out.append(&e);
    return out;
}

QWidget *SingleForm(const char *Key, const std::function<QWidget *()> &Make)
{
    QPointer<QWidget> &slot = forms()[QByteArray(Key)];
    // A QPointer turns null when its form is deleted elsewhere, so the next call builds a new one.
    if (!slot)
        slot = Make();
    return slot;
}

void DestroyForms()
{
    // Walks a copy, so destructors that reach the registry cannot alter the hash under the loop.
    const auto all = forms();
    forms().clear();
    for (const QPointer<QWidget> &w : all)
        delete w.data();
}

void Clear()
{
    rows().clear();
}
} // namespace PageRegistry

namespace ShellHooks {
std::function<void()> ApplyShopOptions;
std::function<void()> RefreshCompanyCaption;
std::function<void(bool Ok, const QString &Path)> DataManageNotify;
std::function<bool()> Online;
std::function<void()> LoadAccounts;
std::function<void()> LoadUnitNames;
std::function<void()> LoadCompanyInfo;
std::function<void(QWidget *Keep)> DocumentsRemoved;
} // namespace ShellHooks
