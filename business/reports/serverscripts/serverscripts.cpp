/*
 * Registers the library's embedded scripts with Qt, once per process.
 */
#include "serverscripts.h"

#include <QtCore/qglobal.h>

static void initResources()
{
    Q_INIT_RESOURCE(serverscripts);
}

void InitServerScripts()
{
    static const bool done = (initResources(), true);
    (void)done;
}
