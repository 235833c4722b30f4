/*
 * Exports the visible columns of a grid to a workbook, an ODF text document or an HTML page, and
 * opens a finished file with the desktop. The three exporters take their columns from shownColumns
 * and report failure by returning false and filling the caller's error string. The workbook is
 * built by writeXlsx inside writeWhole, which hands it a temporary path and puts the file in place
 * only once it is complete. Opening goes through a replaceable opener, with QDesktopServices as
 * the default.
 */
#include "gridexport.h"

#include "dialogs.h"
#include "gbk.h"
#include "gridformat.h"
#include "stringexgrid.h"
#include "textfmt.h"
#include "xlsxnumbers.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextTable>
#include <QUrl>
#include <cstdio>
#include <sys/stat.h>
#include <xlsxwriter.h>

namespace GridExport {
namespace {
// Decides whether a cell may go into the workbook as a number; column types not listed here are
// written as text even when their content parses as one.
bool numericColumn(const TStringExGrid &g, int c)
{
    const TGridCol *col = g.Column(c);
    if (!col)
        return false;
    switch (col->DataTypePro()) {
    case dpInteger:
    case dpQuantity:
    case dpPrice:
    case dpCurrency:
    case dpDiscount:
    case dpTaxRate:
    case dpOrderNo:
        return true;
    default:
        return false;
    }
}

QString cellText(const TStringExGrid &g, int c, int r)
{
    QString s = g.Cells(c, r);
    // Without the carriage returns, a CR LF line break in a cell reaches the workbook as a lone
    // line feed.
    s.remove(QChar(13));
    return s;
}

// The columns the user sees: a hidden column (width 0) is left out wherever it stands.
QList<int> shownColumns(const TStringExGrid &g)
{
    QList<int> out;
    for (int c = 0; c < g.ColCount(); ++c)
        if (g.ColWidths(c) >= 1)
            out << c;
    return out;
}

// Decimals a numeric column is always shown with (amounts: 2), else -1.
int shownDecimals(const TStringExGrid &g, int c)
{
    const TGridCol *col = g.Column(c);
    if (!col || !(isNumericType(col->DataTypePro()) || col->IsMoney()))
        return -1;
    // shown as text, never in ledger digits
    NumFormatSwitches sw = g.NumSwitches();
    // Only the local copy is changed; the grid keeps its own switches.
    sw.ledgerDigits = false;
    const NumMask m = GridFormat::maskFor(*col, sw);
    return m.fixed && m.decimals > 0 ? m.decimals : -1;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}
} // namespace

bool writeWhole(const QString &FileName, const std::function<bool(const QByteArray &Path)> &Write)
{
    const QFileInfo target(FileName);
    // The temporary file lies in the target's own folder because rename works only within one file
    // system. Until then an existing target stays untouched, and on failure tmp deletes its file
    // when it goes out of scope.
    QTemporaryFile tmp(target.absoluteDir().filePath(QStringLiteral(".export-XXXXXX.") + target.suffix()));
    if (!tmp.open())
        return false;
    // Closing keeps the file and its name, so Write can open it by path.
    tmp.close();
    const QByteArray tmpPath = QFile::encodeName(tmp.fileName());
    if (!Write(tmpPath))
        return false;
    // the rights a workbook written in place would have had, not the temporary file's own
    struct stat was {
    };
    if (::stat(QFile::encodeName(target.absoluteFilePath()).constData(), &was) == 0) {
        ::chmod(tmpPath.constData(), was.st_mode & 07777);
    } else {
        // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
        // 0666 & ~022 = 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(tmpPath.constData(), 0666 & ~mask);
    }
    if (std::rename(tmpPath.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return false;
    // The file now lives under the target name, so tmp has nothing left to remove.
    tmp.setAutoRemove(false);
    return true;
}

namespace {
bool writeXlsx(const TStringExGrid &grid, const QByteArray &path, const QString &sheetName)
{
    lxw_workbook *wb = workbook_new(path.constData());
    if (!wb)
        return false;
    const QByteArray sheet = sheetName.toUtf8();
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheetName.isEmpty() ? nullptr : sheet.constData());
    const QList<int> cols = shownColumns(grid);
    // numbers keep the decimals they are shown with (amounts in cents: "0.00")
    std::vector<lxw_format *> formats;
    // formats runs parallel to cols: entry k belongs to output column k, and a null entry means
    // the default format. Two decimals give the format 0.00.
    for (int c : cols) {
        lxw_format *f = nullptr;
        if (const int d = shownDecimals(grid, c); d > 0) {
            f = workbook_add_format(wb);
            format_set_num_format(f, ("0." + QByteArray(d, '0')).constData());
        }
        formats.push_back(f);
    }
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int k = 0; k < cols.size(); ++k) {
            const int c = cols[k];
            const QString text = cellText(grid, c, r);
            if (text.isEmpty())
                continue;
            bool ok = false;
            double v = text.trimmed().toDouble(&ok);
            if (shownDecimals(grid, c) == 2)
                v = TextFmt::roundCents(v);
            // Numbers only in numeric columns; everything else stays text (a leading "=" too).
            if (r > 0 && ok && numericColumn(grid, c))
                worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(k), v, formats[size_t(k)]);
            else
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(k), text.toUtf8().constData(), nullptr);
        }
    // Closing writes the file and frees wb with its sheets and formats, so Tidy, which is given
    // the finished file by path, has to come after it.
    if (workbook_close(wb) != LXW_NO_ERROR)
        return false;
    // amounts in cents as cents; a workbook that could not be made so is no export
    return XlsxNumbers::Tidy(QFile::decodeName(path));
}
} // namespace

bool toXlsx(const TStringExGrid &grid, const QString &fileName, const QString &sheetName, QString *error)
{
    if (writeWhole(fileName, [&](const QByteArray &path) { return writeXlsx(grid, path, sheetName); }))
        return true;
    setError(error, QStringLiteral("不能建立文件") + fileName);
    return false;
}

bool toOdt(const TStringExGrid &grid, const QString &fileName, QString *error)
{
    QTextDocument doc;
    QTextCursor cur(&doc);
    const QList<int> cols = shownColumns(grid);
    // An empty grid still gives a table of 1 by 1, as a table needs at least one row and one
    // column.
    QTextTable *table = cur.insertTable(qMax(1, grid.RowCount()), qMax(1, int(cols.size())));
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int k = 0; k < cols.size(); ++k) {
            const int c = cols[k];
            QTextCursor cc = table->cellAt(r, k).firstCursorPosition();
            const TGridCol *col = grid.Column(c);
            if (col && col->Alignment != taLeftJustify) {
                QTextBlockFormat f = cc.blockFormat();
                f.setAlignment(col->Alignment == taRightJustify ? Qt::AlignRight : Qt::AlignHCenter);
                cc.setBlockFormat(f);
            }
            cc.insertText(grid.Cells(c, r));
        }
    QTextDocumentWriter w(fileName, "odf");
    if (!w.write(&doc)) {
        setError(error, QStringLiteral("不能建立文件") + fileName);
        return false;
    }
    return true;
}

// Cell texts are escaped: a cell holding markup must show as text, not run in the browser.
QString htmlText(const TStringExGrid &grid)
{
    QStringList l;
    l << "<HTML>"
      << "<HEAD>" << QStringLiteral("<B><FONT SIZE=5><P>标题：导出表格数据</P></B></FONT>") << "</HEAD>"
      << "<BODY>"
      << "<TABLE CELLSPACING=0 BORDER=1 CELLPADDING=1 WIDTH= 100%"
      << "<TR>" << QStringLiteral("<FONT><FONT FACE=\"宋体\" SIZE=3>");
    const QList<int> cols = shownColumns(grid);
    // Row 0 serves as the heading only when the grid has fixed rows, and the data starts at
    // FixedRows; with none, row 0 is exported as data. An empty heading gets a non-breaking space
    // so that its cell has content.
    if (grid.FixedRows() > 0)
        for (int c : cols) {
            const QString t = grid.Cells(c, 0);
            l << QStringLiteral("<TD VALIGN=\"TOP\" height=\"23\" bgcolor=\"#CCCCFF\" ><B><P>") +
                     (t.isEmpty() ? QStringLiteral("&nbsp;") : t.toHtmlEscaped()) + QStringLiteral("</P></B></TD>");
        }
    l << "</TR>";
    for (int r = grid.FixedRows(); r < grid.RowCount(); ++r) {
        l << "<TR>";
        for (int c : cols)
            l << "<TD VALIGN=\"TOP\">" << QStringLiteral("<P>") + grid.Cells(c, r).toHtmlEscaped() + "</TD>";
        l << "</TR>";
    }
    l << "</FONT>"
      << "</TABLE>"
      << "</BODY>"
      << "</HTML>";
    return l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

bool toHtml(const TStringExGrid &grid, const QString &fileName, QString *error)
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setError(error, QStringLiteral("不能建立文件") + fileName);
        return false;
    }
    f.write(Gbk::encode(htmlText(grid)));
    return true;
}

namespace {
// The static is created on first use, so the opener can be set at any point of start-up. While it
// is empty, OpenWithShell falls back to QDesktopServices.
std::function<bool(const QString &)> &opener()
{
    static std::function<bool(const QString &)> o;
    return o;
}
} // namespace

void SetDesktopOpener(std::function<bool(const QString &)> o)
{
    opener() = std::move(o);
}

} // namespace GridExport

// Other leaves the switch and gets the general message, the only one that names the file; None
// gives an empty text.
QString ShellOpenErrorText(ShellOpenError Error, const QString &FileName)
{
    switch (Error) {
    case ShellOpenError::None:
        return {};
    case ShellOpenError::NoMemory:
        return QStringLiteral("错误: 内存不足！");
    case ShellOpenError::FileNotFound:
        return QStringLiteral("错误:没有找到文件");
    case ShellOpenError::PathNotFound:
        return QStringLiteral("错误: 目录错误");
    case ShellOpenError::BadFormat:
        return QStringLiteral("错误: 错误的文件格式");
    case ShellOpenError::Other:
        break;
    }
    return QStringLiteral("执行") + FileName + QStringLiteral("出错！");
}

// Returns false only when the file is missing. A file that exists but cannot be opened still
// counts as success, since the export itself is done.
bool OpenWithShell(const QString &FileName, QWidget *Owner)
{
    const QFileInfo fi(FileName);
    ShellOpenError e = ShellOpenError::None;
    // For a missing /a/b.xlsx the error is FileNotFound if the folder /a exists and PathNotFound
    // if not; an empty name is PathNotFound too.
    if (FileName.isEmpty() || !fi.exists())
        e = fi.absoluteDir().exists() && !FileName.isEmpty() ? ShellOpenError::FileNotFound
                                                             : ShellOpenError::PathNotFound;
    else if (!(GridExport::opener() ? GridExport::opener()(fi.absoluteFilePath())
                                    : QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath())))) {
        // Written, but nothing on this machine opens the type: the user still needs to find it.
        Dialogs::messageBox(QStringLiteral("导出完成,文件保存在:\n") + QDir::toNativeSeparators(fi.absoluteFilePath()),
                            QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconInformation, Owner);
        return true;
    }
    if (e == ShellOpenError::None)
        return true;
    Dialogs::showMessage(ShellOpenErrorText(e, FileName), Owner);
    return false;
}
