/*
 * Splits the text at its own line feeds, lets QTextLayout break each paragraph at a width taken
 * from the tip font, and gives the joined lines to QToolTip.
 */
#include "celltip.h"

#include <QFontMetrics>
#include <QRect>
#include <QTextLayout>
#include <QToolTip>

int CellTipWidth(const QFont &Font)
{
    return 60 * QFontMetrics(Font).averageCharWidth();
}

QString WrapTipText(const QString &Text, const QFont &Font, int Width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList lines;
    for (const QString &paragraph : Text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, Font);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Set before the next createLine, which starts where this line ends.
            line.setLineWidth(Width);
            lines << paragraph.mid(line.textStart(), line.textLength());
            any = true;
        }
        layout.endLayout();
        // A paragraph that yields no layout line still adds one entry, so no line feed of the text
        // is lost.
        if (!any)
            lines << paragraph;
    }
    return lines.join(QLatin1Char('\n'));
}

void ShowCellTip(QWidget *Widget, const QPoint &GlobalPos, const QString &Text, const QRect &Rect)
{
    // A plain tip is one line as wide as its text: a long name would run off the screen.
    const QFont font = QToolTip::font();
    QToolTip::showText(GlobalPos, WrapTipText(Text, font, CellTipWidth(font)), Widget, Rect);
}
