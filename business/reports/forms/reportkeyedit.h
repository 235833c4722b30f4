#pragma once
// A report's keyword edit as the frame runs it: the type-ahead of the current kind's master table
// at once, a pick from the drop-down or a picker, Enter with the list closed; each runs the report.
#include <QString>
#include <functional>

class QWidget;
class TQorFindEdit;

namespace ReportKeyEdit {

// A find edit with its right button and Hint.
TQorFindEdit *NewEdit(QWidget *Parent, const QString &Name, const QString &Hint);
// Wires Edit; Kind gives the ReportKeys kind in force (goods items lose their blanks on a pick).
void Wire(TQorFindEdit *Edit, std::function<int()> Kind, std::function<void()> Run);
// The drop-down of Kind's look-up for Text (nothing for an empty text); Tag 0. A failed look-up
// leaves it empty.
void Lookup(TQorFindEdit *Edit, int Kind, const QString &Text);
// Empties the edit without a look-up; Tag 0, a record again.
void Clear(TQorFindEdit *Edit);

} // namespace ReportKeyEdit
