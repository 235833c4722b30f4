#pragma once
// Modal forms through the dialog seam (dialogs.h): a responder sees the form, filled and ready,
// and answers with its result code; without one the form runs modally.
#include "dialogs.h"

namespace Dialogs {
int execDialog(QDialog *dialog);
} // namespace Dialogs
