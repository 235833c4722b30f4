/*
 * Loads the print templates from a resource into one global list and answers lookups by key. Each
 * load empties the list first, then splits the decoded text into lines and each line into fields.
 * Keys are not checked for duplicates, and both lookups scan from the front, so the first row of a
 * key wins.
 */
#include "printtemplates.h"

#include "dataunit.h"
#include "gbk.h"

#include <QFile>

TPrintTemplateList PrintTemplates;

namespace {
qint16 toSmall(const QString &s, qint16 def)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? qint16(v) : def;
}

// Text fields of the record held at most 255 bytes.
QString cut255(const QString &s)
{
    return Gbk::cutBytes(s, 255);
}
} // namespace

// With ` as separator, a` 'b`c'` gives a and 'b`c': the blank is skipped, the quotes shield the
// inner separator, and the empty part after the last one is dropped. A quote that is never closed
// takes the rest of the text into its part.
QStringList SplitQuoted(const QString &Text, QChar Separator)
{
    QStringList out;
    const int n = int(Text.size());
    int i = 0;
    while (i <= n) {
        while (i < n && Text.at(i) == QLatin1Char(' '))
            ++i;
        QString part;
        QChar quote;
        while (i < n) {
            const QChar c = Text.at(i);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quote = c;
            } else if (c == Separator) {
                break;
            }
            part += c;
            ++i;
        }
        if (!part.isEmpty())
            out << part;
        ++i;
    }
    return out;
}

void LoadPrintTemplatesFromText(const QString &Text)
{
    FreePrintTemplates();
    const QStringList lines = Text.split(QRegularExpression(QStringLiteral("\r\n|\n")));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("//")) || line.trimmed().isEmpty())
            continue;
        // Empty parts are gone from f, so the fixed indexes below need some text in each column.
        const QStringList f = SplitQuoted(line, QLatin1Char('`'));
        // A short line (none in the table) is left out rather than read half.
        if (f.size() < 12)
            continue;
        TPrintTemplate t;
        t.Name = cut255(f.at(1));
        t.Paper = cut255(f.at(2));
        t.FontSize = toSmall(f.at(3), 9);
        t.TotalWidth = toSmall(f.at(4), 519);
        t.ColWidths = cut255(f.at(5));
        t.Fields = cut255(f.at(6));
        t.Captions = cut255(f.at(7));
        t.Aligns = cut255(f.at(8));
        t.TwoLineFields = cut255(f.at(9));
        t.ZeroFields = cut255(f.at(10));
        t.Flags = toSmall(f.at(11), 0);
        PrintTemplates.emplace_back(f.at(0), t);
    }
}

void LoadPrintTemplates()
{
    // Registers the resource by hand, which Qt needs when it is linked from a static library.
    Q_INIT_RESOURCE(printtemplates);
    QFile f(QStringLiteral(":/reports/DYMBCS.txt"));
    if (!f.open(QIODevice::ReadOnly)) {
        FreePrintTemplates();
        return;
    }
    LoadPrintTemplatesFromText(Gbk::decode(f.readAll()));
}

void FreePrintTemplates()
{
    PrintTemplates.clear();
}

QString PrintTemplateName(qint16 Number)
{
    const QString key = QString::number(Number);
    for (const auto &p : PrintTemplates)
        if (p.first == key)
            return p.second.Name;
    return QStringLiteral("未定义");
}

// The pointer leads into PrintTemplates, so it is void after the next load or free.
const TPrintTemplate *FindPrintTemplate(const QString &Key)
{
    for (const auto &p : PrintTemplates)
        if (p.first == Key)
            return &p.second;
    return PrintTemplates.empty() ? nullptr : &PrintTemplates.front().second;
}

QString TemplateKey(int Kind)
{
    // Kind 3 with option 2 gives the key 32.
    return QStringLiteral("%1%2").arg(Kind).arg(GetPrintOption(Kind));
}
