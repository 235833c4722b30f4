#pragma once
// Pictures of the check boxes, tiles and icon list live in a resource file of the static
// foundation library; the controls register it on first use.
#include <QPixmap>
#include <QString>

namespace ControlsB {
void ensureResources();
// A picture of the set by name ("QorXZF", "icon1" ...); null when there is none.
QPixmap picture(const QString &name);
} // namespace ControlsB
