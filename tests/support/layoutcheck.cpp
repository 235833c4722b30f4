/*
 * Measures an already laid-out window and adds a line of text to a shared list for each fault it
 * finds; the list is only added to, so an empty one afterwards means nothing was found.
 * CheckLayout walks the widget tree from the top: for each visible widget it first checks the
 * widget's own texts, then the placing of its direct children, then goes into each child. Text
 * widths come from the widget's own font metrics, so results depend on the fonts and style in use,
 * and sizes must be final before the call. The grid check stands apart from the walk and reads
 * columns and cells instead of child widgets.
 */
#include "layoutcheck.h"

#include "immeedit.h"
#include "qorctrls.h"
#include "qorexgrid.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <cmath>

namespace {
// Width of the widest line in the widget's font, not the sum of the lines. Mnemonic marks are
// dropped first, so "&Save" measures as "Save"; empty text gives 0.
int textWidth(const QWidget *w, const QString &text)
{
    int width = 0;
    for (const QString &line : QString(text).remove(QLatin1Char('&')).split(QLatin1Char('\n')))
        width = qMax(width, w->fontMetrics().horizontalAdvance(line));
    return width;
}

// Parents whose children Qt places itself (frames, editors, scroll bars, stacked pages).
bool ownsItsChildren(const QWidget *w)
{
    // CheckLayout stops at these and does not judge their inner widgets. The current page of a tab
    // or stacked widget is still checked, because the walk enters it before asking here.
    return qobject_cast<const QAbstractScrollArea *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const QComboBox *>(w) || qobject_cast<const QLineEdit *>(w) ||
           qobject_cast<const QTabWidget *>(w) || qobject_cast<const QStackedWidget *>(w) ||
           qobject_cast<const QTabBar *>(w) || qobject_cast<const QAbstractButton *>(w);
}

// Qt's own button texts as they read without its Chinese translations.
bool englishStandardText(const QString &text)
{
    static const QStringList english = {
        QStringLiteral("OK"),     QStringLiteral("Cancel"),   QStringLiteral("Open"),       QStringLiteral("Save"),
        QStringLiteral("Close"),  QStringLiteral("Yes"),      QStringLiteral("No"),         QStringLiteral("Apply"),
        QStringLiteral("Reset"),  QStringLiteral("Help"),     QStringLiteral("Discard"),    QStringLiteral("Abort"),
        QStringLiteral("Retry"),  QStringLiteral("Ignore"),   QStringLiteral("Yes to All"), QStringLiteral("No to All"),
        QStringLiteral("Choose"), QStringLiteral("Look in:"), QStringLiteral("File name:")};
    // The whole text must match, in the same case: "&Cancel" counts as English, "Cancel order"
    // does not.
    return english.contains(QString(text).remove(QLatin1Char('&')).trimmed());
}

// The grey hint an empty edit draws: whole within the room it is drawn in.
void checkHints(const QWidget *w, QStringList &faults)
{
    if (auto *ie = qobject_cast<const TImmeEdit *>(w)) {
        // drawn from x 2 of the inner edit, which the search and clear icons end
        if (!ie->Hint().isEmpty() && ie->InnerEdit->text().isEmpty() &&
            textWidth(ie->InnerEdit, ie->Hint()) + 2 > ie->InnerEdit->width())
            faults << QStringLiteral("search box %1 cuts its hint \"%2\"").arg(WidgetPlace(ie), ie->Hint());
    } else if (auto *qe = qobject_cast<const TQorEdit *>(w)) {
        // drawn from x 2 past the left text margin, inside the one-pixel border
        if (!qe->Hint().isEmpty() && qe->text().isEmpty() &&
            textWidth(qe, qe->Hint()) + 2 + qe->textMargins().left() + qe->textMargins().right() > qe->width() - 2)
            faults << QStringLiteral("edit %1 cuts its hint \"%2\"").arg(WidgetPlace(qe), qe->Hint());
    }
    // Not part of the chain above, so a widget matched there still has its placeholder checked
    // when it is a QLineEdit as well.
    if (auto *le = qobject_cast<const QLineEdit *>(w)) {
        QStyleOptionFrame o;
        o.initFrom(le);
        // initFrom fills in only the general widget state. The frame width has to be set by hand,
        // or the style would not take the frame off the contents rectangle.
        o.lineWidth = le->hasFrame() ? le->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, le) : 0;
        const QRect r = le->style()->subElementRect(QStyle::SE_LineEditContents, &o, le);
        const QMargins m = le->textMargins();
        if (!le->placeholderText().isEmpty() && le->text().isEmpty() &&
            textWidth(le, le->placeholderText()) + 4 + m.left() + m.right() > r.width())
            faults << QStringLiteral("edit %1 cuts its hint \"%2\"").arg(WidgetPlace(le), le->placeholderText());
    }
}

// Hints are checked first for any widget; then one branch is taken by the control's type, since
// each kind leaves its text a different room.
void checkTexts(const QWidget *w, QStringList &faults)
{
    checkHints(w, faults);
    if (auto *l = qobject_cast<const QLabel *>(w)) {
        if (englishStandardText(l->text()))
            faults << QStringLiteral("label %1 in English: \"%2\"").arg(WidgetPlace(l), l->text());
        // A wrapped label folds its text to its width, so a one-line width says nothing about it.
        // The English check stands before this return and so covers wrapped labels too.
        if (l->wordWrap() || l->text().isEmpty() || !l->pixmap().isNull())
            return;
        const QRect r = l->contentsRect();
        int width = textWidth(l, l->text());
        // Plain metrics would count the tags as letters. AutoText is resolved with Qt's own test
        // for rich text, so the label is measured the way it is drawn.
        if (l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()))) {
            // a link or styled text: as drawn, without its tags
            QTextDocument doc;
            doc.setDefaultFont(l->font());
            // A text document has a margin by default, which would be added to the width on both
            // sides.
            doc.setDocumentMargin(0);
            doc.setHtml(l->text());
            // Rounded up so that a part of a pixel still counts: 80.2 needs 81.
            width = int(std::ceil(doc.idealWidth()));
        }
        if (width > r.width() || l->fontMetrics().height() > r.height())
            faults << QStringLiteral("label %1 too small for \"%2\"").arg(WidgetPlace(l), l->text());
    } else if (auto *b = qobject_cast<const QPushButton *>(w)) {
        if (englishStandardText(b->text()))
            faults << QStringLiteral("button %1 in English: \"%2\"").arg(WidgetPlace(b), b->text());
        // Text 60 wide passes on a button of 64 and fails on one of 63.
        if (!b->text().isEmpty() && textWidth(b, b->text()) > b->width() - 4)
            faults << QStringLiteral("button %1 too small for \"%2\"").arg(WidgetPlace(b), b->text());
    } else if (auto *d = qobject_cast<const QDateEdit *>(w)) {
        // The date is drawn in an inner line edit, narrower than the box by its buttons, so that
        // edit is measured.
        const QLineEdit *e = d->findChild<QLineEdit *>();
        if (e && textWidth(e, e->text()) > e->width() - 4)
            faults << QStringLiteral("date box %1 too small for \"%2\"").arg(WidgetPlace(d), e->text());
    } else if (auto *c = qobject_cast<const QComboBox *>(w)) {
        QStyleOptionComboBox o;
        o.initFrom(c);
        // The style gives the field without the arrow. Only the current entry is measured, not the
        // rest of the list.
        const QRect r = c->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, c);
        if (textWidth(c, c->currentText()) > r.width())
            faults << QStringLiteral("combo %1 too small for \"%2\"").arg(WidgetPlace(c), c->currentText());
    }
}
} // namespace

QString WidgetPlace(const QWidget *w)
{
    QString name = w->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(w->metaObject()->className());
    // The position is relative to the parent, for example "QLabel[10,20 80x16]" for a label
    // without an object name.
    return QStringLiteral("%1[%2,%3 %4x%5]").arg(name).arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height());
}

void CheckLayout(const QWidget *Root, const QWidget *W, QStringList &Faults,
                 const std::function<void(const QWidget *, QStringList &)> &Extra)
{
    // Returning here leaves out the whole subtree, so controls on hidden panels give no faults.
    if (!W->isVisibleTo(Root))
        return;
    checkTexts(W, Faults);
    if (Extra)
        Extra(W, Faults);
    // A visible push button of the box is also reached as a child further down, so one English
    // text can give two lines.
    if (auto *box = qobject_cast<const QDialogButtonBox *>(W))
        for (const QAbstractButton *b : box->buttons())
            if (englishStandardText(b->text()))
                Faults << QStringLiteral("standard button %1 in English: \"%2\"").arg(WidgetPlace(b), b->text());
    // the page a clerk sees of a stack of pages is laid out like any other
    const QWidget *page = nullptr;
    if (auto *tabs = qobject_cast<const QTabWidget *>(W))
        page = tabs->currentWidget();
    else if (auto *stack = qobject_cast<const QStackedWidget *>(W))
        page = stack->currentWidget();
    // Must come before the return below, which would otherwise leave out the pages of tab and
    // stacked widgets.
    if (page)
        CheckLayout(Root, page, Faults, Extra);
    if (ownsItsChildren(W))
        return;
    QList<const QWidget *> kids;
    // Child windows are placed on the screen and not within W, and an empty widget covers nothing,
    // so neither takes part.
    for (const QWidget *c : W->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!c->isWindow() && c->isVisibleTo(Root) && c->width() > 0 && c->height() > 0)
            kids << c;
    // A child's geometry is in its parent's coordinates, hence the comparison with rect() and not
    // with W's geometry.
    for (const QWidget *c : std::as_const(kids))
        if (!W->rect().contains(c->geometry()))
            Faults << QStringLiteral("%1 sticks out of %2").arg(WidgetPlace(c), WidgetPlace(W));
    // Starting j after i reports each pair once. Neighbours that only touch pass: one covering x 0
    // to 9 and one starting at 10 do not intersect.
    for (int i = 0; i < kids.size(); ++i)
        for (int j = i + 1; j < kids.size(); ++j)
            if (kids[i]->geometry().intersects(kids[j]->geometry()))
                Faults << QStringLiteral("%1 overlaps %2").arg(WidgetPlace(kids[i]), WidgetPlace(kids[j]));
    for (const QWidget *c : kids)
        CheckLayout(Root, c, Faults, Extra);
}

void CheckGridTexts(const TQorExGrid *g, QStringList &faults)
{
    bool twoLevel = false;
    // Column 0 is left out, and so are columns with no width.
    for (int c = 1; c < g->ColCount(); ++c) {
        const TGridCol *col = g->Column(c);
        if (!col || g->ColWidths(c) <= 0)
            continue;
        // A bar in the caption marks a two-level title. One such column makes the whole grid's
        // header need two lines.
        const bool two = col->Caption().contains(QLatin1Char('|'));
        twoLevel |= two;
        const QString cap = two ? col->Caption2() : col->Caption();
        if (QFontMetrics(col->TitleFont).horizontalAdvance(cap) > g->ColWidths(c) - 2)
            faults << QStringLiteral("grid %1: caption \"%2\" wider than its column").arg(WidgetPlace(g), cap);
        // Measured with a sample number, so a column too narrow for it is found even while the
        // grid has no rows.
        if (col->ColName == QLatin1String("ZC_ID") &&
            g->fontMetrics().horizontalAdvance(QStringLiteral("6903000000024")) > g->ColWidths(c) - 4)
            faults << QStringLiteral("grid %1: a barcode is wider than its column").arg(WidgetPlace(g));
        // codes, document and serial numbers and phone numbers a listing shows whole
        static const QStringList codes = {"TM", "ZC_ID", "DJID", "XLH", "Phone"};
        if (g->IsReadOnly() && codes.contains(col->ColName))
            for (int r = 1; r < g->RowCount(); ++r)
                if (g->fontMetrics().horizontalAdvance(g->Cells(c, r)) > g->ColWidths(c) - 4) {
                    faults << QStringLiteral("grid %1: \"%2\" cut in column %3")
                                  .arg(WidgetPlace(g), g->Cells(c, r), col->ColName);
                    // Leaves only the row loop: one cut cell is reported per column, and the check
                    // goes on.
                    break;
                }
        // numbers as the grid draws them: a cut amount reads as another amount
        if (g->IsReadOnly() && isNumericType(col->DataTypePro()) && col->ControlType() != ctCheck)
            for (int r = g->FixedRows(); r < g->RowCount(); ++r)
                if (const QString shown = g->ShownText(c, r);
                    g->fontMetrics().horizontalAdvance(shown) > g->ColWidths(c) - 4) {
                    faults
                        << QStringLiteral("grid %1: \"%2\" cut in column %3").arg(WidgetPlace(g), shown, col->ColName);
                    break;
                }
    }
    const int line = g->fontMetrics().height();
    // With a font 16 high, a plain header needs 16 and a two-level one 32.
    if (g->HeaderHeight < (twoLevel ? 2 * line : line))
        faults << QStringLiteral("grid %1: header %2 high for %3 lines of %4")
                      .arg(WidgetPlace(g))
                      .arg(g->HeaderHeight)
                      .arg(twoLevel ? 2 : 1)
                      .arg(line);
}
