#pragma once
// The keyword edit of a report: its drop-down filled from a look-up, the pickers under it, and the
// keys and events every report handles alike (a pick, Enter, Escape, a click outside).
#include <QString>
#include <functional>

class QWidget;
class TQorFindEdit;

namespace ReportFind {

// A find edit with an empty label and its right button.
TQorFindEdit *NewFindEdit(QWidget *Parent, const QString &Name = QStringLiteral("QorLabeledWLDW"));
// Runs Sql and adds one item per record (Field, ID; goods records as goods lines when Field is
// empty); Clear empties the drop-down first. Shown without focus; Tag 0. A failed look-up adds nothing.
void FillList(TQorFindEdit *Edit, const QString &Sql, const QString &Field, bool Clear = true);
// The typed text's start: a set Tag cleared and the drop-down emptied; the trimmed text.
QString StartTyping(TQorFindEdit *Edit, const QString &Text);
// The picker of a kind (ReportKeys::Goods, Customers, Salesmen or Makers) under the edit, categories allowed.
void OpenPicker(TQorFindEdit *Edit, int Kind);
// A drop-down pick (blanks removed when StripBlanks), the picker's choice, Enter with the list
// closed: Run. Escape with the list open and a click outside close the list.
void Wire(TQorFindEdit *Edit, std::function<bool()> StripBlanks, std::function<void()> Run);
// Enter with the list closed: Run, and nothing else (the edit itself would also open its picker
// on an empty list, over the rows just shown).
void EnterRuns(TQorFindEdit *Edit, std::function<void()> Run);
// Empties the edit without a look-up; Tag 0.
void Clear(TQorFindEdit *Edit);

// The stock reports' request: "<Proc>_MX_TJ" for a picked goods tag (TagIsItem) or a keyword,
// else "<Proc>_MX" for page PageNo of PageLen rows; Hide leaves out empty rows.
QString StockProcSql(const QString &Proc, int PageNo, int PageLen, int From, int To, int Branch, qint32 Tag,
                     bool TagIsItem, const QString &Keyword, bool Hide);

} // namespace ReportFind
