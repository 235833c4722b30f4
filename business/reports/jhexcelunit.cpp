#include "jhexcelunit.h"

#include "dialogs.h"
#include "gbk.h"
#include "gridexport.h"
#include "gridformat.h"
#include "printtemplates.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "textfmt.h"
#include "xlsxnumbers.h"

#include <QFileInfo>
#include <memory>
#include <pugixml.hpp>
#include <xlsxwriter.h>

quint8 ExportHeaderRows = 0;

namespace {
const QString MsgCaption = QStringLiteral("消息");
const QString ErrCaption = QStringLiteral("错误");
const QString NoData = QStringLiteral("因为没有数据记录,不能导出！");
const QString CreateFailed = QStringLiteral("文件建立失败！");
constexpr int ErrorBox = Dialogs::IconError; // OK button only

struct Pair {
    QString Field, Caption;
    // the decimals the grid shows the column with always (-1: as the number comes)
    int Decimals = -1;
};

std::vector<Pair> splitPairs(const QString &ColumnList)
{
    const QStringList items = SplitQuoted(ColumnList, QLatin1Char(','));
    std::vector<Pair> out;
    for (int i = 0; i + 1 < items.size(); i += 2)
        out.push_back({items.at(i), items.at(i + 1)});
    return out;
}

// One sheet as the export lays it out; cells are kept until the file is written.
class SheetWriter
{
public:
    SheetWriter(const QString &Title, const std::vector<Pair> &Pairs, const QString &TextFields)
        : m_pairs(Pairs), m_textFields(TextFields)
    {
        m_title = Title;
    }

    void cell(int Row, int Col, const QString &Text, bool AsText)
    {
        if (Text.isEmpty() || Col < 1)
            return;
        m_cells.push_back({Row, Col, Text, AsText});
    }
    bool isTextColumn(int Col) const
    {
        return Col >= 1 && Col <= int(m_pairs.size()) && FieldInList(m_pairs[size_t(Col - 1)].Field, m_textFields);
    }

    // Written whole or not at all: no file of a failed export is left.
    bool save(const QString &FileName) const
    {
        return GridExport::writeWhole(FileName, [this](const QByteArray &Path) { return write(Path); });
    }

private:
    struct Cell {
        int Row, Col;
        QString Text;
        bool AsText;
    };

    bool write(const QByteArray &Path) const
    {
        lxw_workbook *wb = workbook_new(Path.constData());
        if (!wb)
            return false;
        const QByteArray title = m_title.toUtf8();
        lxw_doc_properties props{};
        props.title = const_cast<char *>(title.constData());
        workbook_set_properties(wb, &props);
        lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
        lxw_format *titleFmt = workbook_add_format(wb);
        format_set_font_name(titleFmt, "黑体");
        format_set_font_size(titleFmt, 16);
        format_set_align(titleFmt, LXW_ALIGN_CENTER);
        format_set_align(titleFmt, LXW_ALIGN_VERTICAL_CENTER);
        lxw_format *captionFmt = workbook_add_format(wb);
        format_set_align(captionFmt, LXW_ALIGN_CENTER);
        lxw_format *textFmt = workbook_add_format(wb);
        format_set_num_format(textFmt, "@");
        lxw_format *textCaptionFmt = workbook_add_format(wb);
        format_set_num_format(textCaptionFmt, "@");
        format_set_align(textCaptionFmt, LXW_ALIGN_CENTER);

        const int cols = int(m_pairs.size());
        // numbers keep the decimals they are shown with (amounts in cents: "0.00"), zeros included
        std::vector<lxw_format *> numberFmt(size_t(cols + 1), nullptr);
        for (int c = 1; c <= cols; ++c)
            if (const int d = m_pairs[size_t(c - 1)].Decimals; d > 0) {
                numberFmt[size_t(c)] = workbook_add_format(wb);
                format_set_num_format(numberFmt[size_t(c)], ("0." + QByteArray(d, '0')).constData());
            }
        // Column widths fitted to the longest text, as Excel's AutoFit would.
        std::vector<int> width(size_t(cols + 1), 0);
        for (int c = 1; c <= cols; ++c)
            width[size_t(c)] = Gbk::byteLength(m_pairs[size_t(c - 1)].Caption);
        for (const Cell &x : m_cells)
            if (x.Col <= cols)
                width[size_t(x.Col)] = qMax(width[size_t(x.Col)], Gbk::byteLength(x.Text));
        for (int c = 1; c <= cols; ++c)
            worksheet_set_column(ws, lxw_col_t(c - 1), lxw_col_t(c - 1), qMin(60, width[size_t(c)] + 2),
                                 isTextColumn(c) ? textFmt : nullptr);

        worksheet_set_row(ws, 0, 30, nullptr);
        if (cols > 1)
            worksheet_merge_range(ws, 0, 0, 0, lxw_col_t(cols - 1), title.constData(), titleFmt);
        else
            worksheet_write_string(ws, 0, 0, title.constData(), titleFmt);
        for (int c = 1; c <= cols; ++c)
            worksheet_write_string(ws, 1, lxw_col_t(c - 1), m_pairs[size_t(c - 1)].Caption.toUtf8().constData(),
                                   isTextColumn(c) ? textCaptionFmt : captionFmt);
        for (const Cell &x : m_cells) {
            const lxw_row_t r = lxw_row_t(x.Row - 1);
            const lxw_col_t c = lxw_col_t(x.Col - 1);
            lxw_format *fmt = isTextColumn(x.Col) ? textFmt : nullptr;
            bool ok = false;
            double v = x.Text.trimmed().toDouble(&ok);
            const int decimals = x.Col <= cols ? m_pairs[size_t(x.Col - 1)].Decimals : -1;
            if (decimals == 2)
                v = TextFmt::roundCents(v);
            // A typed value becomes a number as Excel reads it; text stays text (never a formula).
            if (ok && !x.AsText && !isTextColumn(x.Col))
                worksheet_write_number(ws, r, c, v, x.Col <= cols ? numberFmt[size_t(x.Col)] : nullptr);
            else
                worksheet_write_string(ws, r, c, x.Text.toUtf8().constData(), fmt);
        }
        if (workbook_close(wb) != LXW_NO_ERROR)
            return false;
        // amounts in cents as cents; a workbook that could not be made so is no export
        return XlsxNumbers::Tidy(QFile::decodeName(Path));
    }

    QString m_title;
    std::vector<Pair> m_pairs;
    QString m_textFields;
    std::vector<Cell> m_cells;
};

// Decimals of a column the grid shows with fixed decimals (amounts: 2), else -1.
int shownDecimals(const TQorExGrid &Grid, const QString &Field)
{
    const TGridCol *col = Grid.ColByName(Field);
    if (!col || !(isNumericType(col->DataTypePro()) || col->IsMoney()))
        return -1;
    // shown as text, never in ledger digits
    NumFormatSwitches sw = Grid.NumSwitches();
    sw.ledgerDigits = false;
    const NumMask m = GridFormat::maskFor(*col, sw);
    return m.fixed && m.decimals > 0 ? m.decimals : -1;
}

void finish(const QString &FileName)
{
    if (ExcelOpenHook())
        ExcelOpenHook()(FileName);
}
} // namespace

std::function<void(const QString &)> &ExcelOpenHook()
{
    static std::function<void(const QString &)> hook = [](const QString &f) { OpenWithShell(f); };
    return hook;
}

QString ExcelColumnName(int N)
{
    QString s;
    while (N >= 1) {
        s.prepend(QChar('A' + (N - 1) % 26));
        N = (N - 1) / 26;
    }
    return s;
}

bool FieldInList(const QString &Name, const QString &List)
{
    return InCommaList(Name, List);
}

QString BuildExportColumnList(const TQorExGrid *Grid, const QString &ExcludedFields, bool StripBars)
{
    QString list;
    if (!Grid)
        return list;
    for (int c = 1; c < Grid->ColCount(); ++c) {
        // a hidden column (the attribute column of a shop without attributes) may stand anywhere
        if (Grid->ColWidths(c) < 1)
            continue;
        const TGridCol *col = Grid->Column(c);
        if (!col || FieldInList(col->ColName, ExcludedFields))
            continue;
        QString caption = col->Caption();
        if (StripBars)
            caption.remove(QLatin1Char('|'));
        if (caption.isEmpty())
            caption = col->ColName;
        AddWithSep(list, col->ColName + QLatin1Char(',') + caption, QStringLiteral(","));
    }
    return list;
}

void BuildExportColumnList(const TQorExGrid *Grid, const QString &ExcludedFields, bool StripBars, QString &List)
{
    List = BuildExportColumnList(Grid, ExcludedFields, StripBars);
}

QString AskExcelFileName(const QString &DefaultFile)
{
    QString proposed = DefaultFile;
    if (proposed.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        proposed += QLatin1Char('x');
    // the name written may gain its suffix after the dialog: the question of replacing is asked here
    QString name = Dialogs::saveFileName(QStringLiteral("另存为"), proposed, QStringLiteral("EXCEL 文件名(*.xlsx)"),
                                         nullptr, Dialogs::ReplaceAskedByCaller);
    if (name.isEmpty())
        return {};
    // The workbook is an .xlsx whatever the name the user typed.
    if (name.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        name += QLatin1Char('x');
    else if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".xlsx");
    const QFileInfo fi(name);
    if (fi.exists()) {
        if (Dialogs::messageBox(QStringLiteral("文件已存在，确定要覆盖吗？"), MsgCaption,
                                int(Dialogs::OkCancel) | Dialogs::IconQuestion) != Dialogs::IdOk)
            return {};
        if (!fi.isFile() || !fi.isWritable()) {
            Dialogs::messageBox(CreateFailed, MsgCaption, ErrorBox);
            return {};
        }
    }
    return name;
}

bool WriteGridToExcel(const QString &FileName, const QString &Title, const QString &ColumnList,
                      const QString &TextFields, const TQorExGrid *Grid, const QString &BlankFields)
{
    if (!Grid || Grid->CountFilledRows() == 0) {
        Dialogs::messageBox(NoData, ErrCaption, ErrorBox);
        return false;
    }
    std::vector<Pair> pairs = splitPairs(ColumnList);
    for (Pair &p : pairs)
        p.Decimals = shownDecimals(*Grid, p.Field);
    SheetWriter sheet(Title, pairs, TextFields);
    // every cell as the screen shows it: blank where the screen is blank (a carried balance's
    // amounts, a reversed line, an item without cost, a zero the column hides), else the stored
    // value; a rate is its shown text
    std::vector<int> at; // the grid position of each column
    for (const Pair &p : pairs)
        at.push_back(Grid->IndexOfColName(p.Field));
    int sheetRow = 3 + ExportHeaderRows;
    int last = sheetRow;
    for (int r = 1; r < Grid->RowCount(); ++r) {
        const bool blank = Grid->IsRowBlank(r);
        int col = 0;
        for (const Pair &p : pairs) {
            ++col;
            const int pos = at[size_t(col - 1)];
            if (FieldInList(p.Field, BlankFields) || pos < 0)
                continue;
            const QString shown = Grid->ShownText(pos, r);
            if (shown.trimmed().isEmpty())
                continue;
            sheet.cell(sheetRow, col, Grid->Column(pos)->Ratio ? shown : Grid->GetCell(p.Field, r), false);
        }
        if (!blank)
            last = sheetRow;
        ++sheetRow;
    }
    if (Grid->DrawFooter()) {
        // each total under its own column, wherever the column list put it; a column the screen
        // totals no figure for (a running balance) has none here either
        const int footer = last + 1;
        const TGridCol *captionCol = Grid->Column(Grid->CaptionSumCol);
        int captionAt = std::clamp(Grid->CaptionSumCol, 1, std::max(1, int(pairs.size())));
        int col = 0;
        for (const Pair &p : pairs) {
            ++col;
            const int h = Grid->IndexOfColName(p.Field);
            if (h >= 1 && Grid->Column(h)->ColSumFooter)
                sheet.cell(footer, col, Grid->GetColSumText(h), false);
            if (captionCol && captionCol->ColName == p.Field)
                captionAt = col;
        }
        sheet.cell(footer, captionAt, QStringLiteral("合计"), true);
    }
    if (!sheet.save(FileName)) {
        Dialogs::messageBox(CreateFailed, MsgCaption, ErrorBox);
        return false;
    }
    return true;
}

void ExportGridToExcel(const QString &DefaultFile, const QString &Title, const QString &ColumnList,
                       const QString &TextFields, const TQorExGrid *Grid, int HeaderRows, const QString &BlankFields)
{
    ExportHeaderRows = quint8(HeaderRows);
    const QString file = AskExcelFileName(DefaultFile);
    if (file.isEmpty())
        return;
    if (WriteGridToExcel(file, Title, ColumnList, TextFields, Grid, BlankFields))
        finish(file);
}

void ExportGridToExcel(const QString &DefaultFile, const QString &Title, const QString &ColumnList,
                       const QString &BlankFields, int HeaderRows, const TQorExGrid *Grid, const QString &TextFields)
{
    ExportGridToExcel(DefaultFile, Title, ColumnList, TextFields, Grid, HeaderRows, BlankFields);
}

void ExportRowsToExcel(const QString &DefaultFile, const QString &Title, const QString &ColumnList,
                       const QString &TextFields, const std::vector<pugi::xml_node> &Rows, int HeaderRows)
{
    ExportHeaderRows = quint8(HeaderRows);
    const QString file = AskExcelFileName(DefaultFile);
    if (file.isEmpty())
        return;
    if (Rows.empty()) {
        Dialogs::messageBox(NoData, ErrCaption, ErrorBox);
        return;
    }
    const std::vector<Pair> pairs = splitPairs(ColumnList);
    SheetWriter sheet(Title, pairs, TextFields);
    int row = 3 + ExportHeaderRows;
    for (const pugi::xml_node &rec : Rows) {
        int col = 0;
        for (const Pair &p : pairs) {
            ++col;
            // A record without the element leaves its cell empty.
            sheet.cell(row, col, QString::fromUtf8(rec.child(p.Field.toUtf8().constData()).text().get()), false);
        }
        ++row;
    }
    if (!sheet.save(file)) {
        Dialogs::messageBox(CreateFailed, MsgCaption, ErrorBox);
        return;
    }
    finish(file);
}
