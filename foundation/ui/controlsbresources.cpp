/*
 * Registers the controls_b resource once, on first request, and loads its pictures by name.
 */
#include "controlsbresources.h"

// Kept outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void registerControlsB()
{
    Q_INIT_RESOURCE(controls_b);
}

namespace ControlsB {

void ensureResources()
{
    static const bool done = [] {
        registerControlsB();
        return true;
    }();
    Q_UNUSED(done);
}

QPixmap picture(const QString &name)
{
    ensureResources();
    return QPixmap(QStringLiteral(":/controls_b/%1.png").arg(name));
}

} // namespace ControlsB
