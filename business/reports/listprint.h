#pragma once
// A grid's rows on the shared list printer: title, period line, print date, the paper text of the
// list; the preview's paper button runs ChooseListPaper and shows the list again on the new paper.
#include <QString>

class TQorExGrid;

namespace ListPrint {

// Skip: comma list of columns never printed (link and action columns). Period: the text after
// "查询期间："; RangePrefix goes before that (a branch name); a RangeLabel replaces the whole range
// line. JobTitle names the print job (the title when empty). Paper is the caller's paper text; it must
// outlive an open preview.
void PrintGrid(TQorExGrid *Grid, const QString &Title, QString &Paper, const QString &PaperKey, const QString &Period,
               const QString &Skip, bool Preview, const QString &RangePrefix = QString(),
               const QString &RangeLabel = QString(), const QString &JobTitle = QString());

} // namespace ListPrint
