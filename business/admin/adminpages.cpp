/*
 * Enters the administration pages in the page registry, each under its menu title and with a way
 * to obtain its form. Three use the registry's plain single-form helper; the data-management page
 * supplies its own factory, because its form needs a callback that passes the backup result on to
 * the shell.
 */
#include "adminpages.h"

#include "fdglunit.h"
#include "pageregistry.h"
#include "sjglunit.h"
#include "xtrzunit.h"
#include "zyglunit.h"

void RegisterAdminPages()
{
    PageRegistry::Add(
        {QStringLiteral("职员管理"), PageTable::System, PageRegistry::Single<TZYGLForm>(), {}, false, false});
    PageRegistry::Add(
        {QStringLiteral("分店管理"), PageTable::System, PageRegistry::Single<TFDGLForm>(), {}, false, false});
    PageRegistry::Add({QStringLiteral("数据管理"),
                       PageTable::System,
                       [] {
                           // The type name serves as the key, and the callback is attached where
                           // the form is made.
                           return PageRegistry::SingleForm(typeid(TSJGLForm).name(), [] {
                               auto *f = new TSJGLForm();
                               f->OnBackupDone = [](bool Ok, const QString &Path) {
                                   // The hook is read when a backup ends, not at registration, so
                                   // it may be set later; while unset, the result is dropped.
                                   if (ShellHooks::DataManageNotify)
                                       ShellHooks::DataManageNotify(Ok, Path);
                               };
                               return f;
                           });
                       },
                       {},
                       false,
                       false});
    PageRegistry::Add(
        {QStringLiteral("系统日志"), PageTable::System, PageRegistry::Single<TXTRZForm>(), {}, false, false});
}
