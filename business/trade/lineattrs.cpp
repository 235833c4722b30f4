/*
 * Provides one shared pop-up for the extra attributes of a goods line: serial numbers (kind 1),
 * colour and size (kind 2), or batch and dates (kind 3), with one page and grid for each kind.
 * EditLineAttributes stores the target cell and context, loadText unpacks the line's text into the
 * grid, and BitBtn1Click checks the rows, packs them again and writes text and quantity back to
 * the target. The packed text is a comma list whose last item is the kind digit; for kinds 2 and 3
 * an item's fields are joined by grave accents. Kind, GoodsId and Direction steer nearly
 * everything: Direction -1 with a real goods id offers choices from stock, and GoodsId -1 means
 * view only.
 */
#include "lineattrs.h"

#include "dataunit.h"
#include "httpcomm.h"
#include "myxml.h"
#include "pinyincode.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "textfmt.h"
#include "tradegrid.h"
#include "tradesql.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
TInputXLHDengForm *TheDialog = nullptr;
const QChar Grave(96);

// Returns an empty list both when the query fails and when it finds nothing; callers then simply
// have no choices to offer.
QStringList firstColumn(const QString &SQL)
{
    QStringList out;
    auto doc = QueryToXml(SQL);
    if (!doc || doc->Error)
        return out;
    for (int i = 0; i < doc->RecordCount(); ++i)
        out << doc->GetByIndex(i, 0, QString());
    return out;
}

// A comma would split an entry when the packed text is read back. The grave accent, the inner
// separator, is not tested here because BitBtn1Click strips it from typed colour, size and batch
// text.
bool hasBadChar(const QString &S)
{
    return S.contains(QLatin1Char(',')) || S.contains(QLatin1Char('\'')) || S.contains(QLatin1Char(';'));
}

// Normalises a quantity cell. Blank or unreadable text counts as 1, while a typed 0 stays 0.
QString numText(const QString &Cell)
{
    bool ok = false;
    const double v = Cell.trimmed().toDouble(&ok);
    return TextFmt::floatToStr(ok && !Cell.trimmed().isEmpty() ? v : 1);
}
} // namespace

// Creates the dialog on first use and again after Destroy. It has no parent widget, so Destroy is
// what frees it.
TInputXLHDengForm &TInputXLHDengForm::Instance()
{
    if (!TheDialog)
        TheDialog = new TInputXLHDengForm;
    return *TheDialog;
}

void TInputXLHDengForm::Destroy()
{
    delete TheDialog;
    TheDialog = nullptr;
}

TInputXLHDengForm::TInputXLHDengForm() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("InputXLHDengForm"));
    setWindowTitle(QStringLiteral("输入或选择序列号"));
    auto *v = new QVBoxLayout(this);
    Pages = new QStackedWidget(this);
    v->addWidget(Pages, 1);
    struct PageDef {
        const char *Title;
        QStringList Names, Captions;
        std::vector<int> Widths;
    };
    // The order must match the kinds: entry 0 is kind 1 and so on, since the page index is Kind -
    // 1 and the grids array below follows the same order.
    const PageDef defs[] = {
        {"序列号(单个货品序列号唯一)", {"HH", "XLH"}, {"行号", "序列号"}, {40, 200}},
        {"颜色尺码", {"HH", "YS", "CM", "SL"}, {"行号", "颜色", "尺码", "数量"}, {40, 100, 100, 80}},
        {"批号、生产日期及有效期至的日期",
         {"HH", "PH", "SCRQ", "YXQZ", "SL"},
         {"行号", "批号", "生产日期", "有效期至", "数量"},
         {40, 120, 100, 100, 80}},
    };
    TQorExGrid **grids[] = {&QorExGrid1, &QorExGrid2, &QorExGrid3};
    for (int i = 0; i < 3; ++i) {
        auto *page = new QWidget;
        auto *pv = new QVBoxLayout(page);
        auto *head = new QHBoxLayout;
        head->addWidget(new QLabel(QString::fromUtf8(defs[i].Title), page), 1);
        if (i == 1) {
            SizeTypeLabel = new QLabel(QStringLiteral("尺码类型"), page);
            MsgComboBox1 = new QComboBox(page);
            MsgComboBox1->addItems({"XS～4XL", "10～33码", "34～46码", "10～16.5cm", "17～23.5cm", "24～30cm",
                                    "50～175cm", "70AA～95F", "自定义"});
            head->addWidget(SizeTypeLabel);
            head->addWidget(MsgComboBox1);
            // Connected after addItems on purpose: filling an empty combo box selects its first
            // item and emits this signal, and SizeTypeChange uses QorExGrid2, which is assigned
            // only further down in this pass of the loop.
            connect(MsgComboBox1, &QComboBox::currentIndexChanged, this, &TInputXLHDengForm::SizeTypeChange);
        }
        auto *clear = new QPushButton(QStringLiteral("清空"), page);
        ClearButtons << clear;
        head->addWidget(clear);
        pv->addLayout(head);
        auto *g = new TQorExGrid(page);
        *grids[i] = g;
        const int n = int(defs[i].Widths.size());
        g->SetupColumns(defs[i].Names, defs[i].Captions, defs[i].Widths, std::vector<int>(size_t(n), 1), {});
        // One heading row and 20 entry rows; loadText adds more when a text holds more items.
        g->SetRowCount(21);
        g->SetPubParent(this);
        if (TGridCol *sl = g->ColByName(QStringLiteral("SL")))
            sl->SetDataTypePro(dpCurrency);
        pv->addWidget(g, 1);
        Pages->addWidget(page);
        connect(clear, &QPushButton::clicked, g, [g] { g->ClearRows(); });
        g->TextChange = [this, g](QObject *, const QString &t, const QRect &, int c, int r) {
            cellTextChange(g, t, c, r);
        };
        // The cell button shows the whole choice list, while typing goes through cellTextChange,
        // which filters it. With nothing to offer the list box stays closed.
        g->OnButtonClick = [this, g](QWidget *) {
            g->ListClear();
            for (const QString &s : ColumnItems(g->Col(), g->Row()))
                g->ListAdd(s);
            if (g->ListCount() > 0) {
                g->PlaceListBox(g->CellRect(g->Col(), g->Row()));
                g->ShowListBox();
            }
        };
        g->SeleItemEvent = [this, g](QObject *, const QString &item, qint32) {
            ChooseItem(g->Col(), g->Row(), item);
            g->ListBox()->hide();
        };
    }
    auto *bottom = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("确定"), this);
    BitBtn2 = new QPushButton(QStringLiteral("取消"), this);
    bottom->addStretch();
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn2);
    v->addLayout(bottom);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
}

TQorExGrid *TInputXLHDengForm::PageGrid() const
{
    return Kind == 1 ? QorExGrid1 : Kind == 2 ? QorExGrid2 : QorExGrid3;
}

QStringList TInputXLHDengForm::Colours()
{
    return QStringLiteral(
               "白色,黑色,红色,兰色,绿色,黄色,紫色,深兰色,深灰色,深卡其色,深紫色,巧克力色,花色,军绿色,粉红色,"
               "桔色,酒红色,浅绿色,浅黄色,浅灰色,紫罗兰,天兰色,褐色,透明")
        .split(QLatin1Char(','));
}

// The indexes follow the items of MsgComboBox1. Index 8, the custom type, falls to the default
// branch and returns an empty list.
QStringList TInputXLHDengForm::SizesOfType(int Index)
{
    QStringList s;
    // The range includes its upper end, and the small tolerance keeps rounding in the repeated
    // addition from dropping it. From 10 to 16.5 in steps of 0.5 this gives 14 sizes.
    auto range = [&](double from, double to, double step, const QString &unit) {
        for (double x = from; x <= to + 1e-9; x += step)
            s << TextFmt::floatToStr(x) + unit;
    };
    switch (Index) {
    case 0:
        s = QStringList{"XS", "S", "M", "L", "XL", "2XL", "3XL", "4XL"};
        break;
    case 1:
        range(10, 33, 1, QStringLiteral("码"));
        break;
    case 2:
        range(34, 46, 1, QStringLiteral("码"));
        break;
    case 3:
        range(10, 16.5, 0.5, QStringLiteral("cm"));
        break;
    case 4:
        range(17, 23.5, 0.5, QStringLiteral("cm"));
        break;
    case 5:
        range(24, 30, 1, QStringLiteral("cm"));
        break;
    case 6:
        range(50, 175, 1, QStringLiteral("cm"));
        break;
    case 7:
        // Six bands from 70 to 95 with seven cups each, 42 entries from 70AA to 95F.
        for (int n = 70; n <= 95; n += 5)
            for (const char *c : {"AA", "A", "B", "C", "D", "E", "F"})
                s << QString::number(n) + QLatin1String(c);
        break;
    default:
        break;
    }
    return s;
}

void TInputXLHDengForm::SizeTypeChange(int Index)
{
    m_sizes = SizesOfType(Index);
    // Custom sizes are typed freely, so the cell loses its list button.
    if (TGridCol *cm = QorExGrid2->ColByName(QStringLiteral("CM")))
        cm->SetControlType(Index == 8 ? ctDefault : ctButton);
}

// Keeps the target grid and row until the clerk confirms, because this call returns once the
// window is shown. An unknown kind is refused before any field changes, so the shared dialog keeps
// its previous state.
void TInputXLHDengForm::EditLineAttributes(int AKind, int AGoodsId, int ADirection, const QString &Text, int Row,
                                           TQorExGrid *Grid, int ABranch)
{
    if (AKind < 1 || AKind > 3)
        return;
    Kind = AKind;
    GoodsId = AGoodsId;
    Direction = ADirection;
    TargetRow = Row;
    TargetGrid = Grid;
    Branch = ABranch;
    Pages->setCurrentIndex(Kind - 1);
    resize(Kind == 1 ? 260 : Kind == 2 ? 358 : 464, 420);
    loadText(Text);
    showDialog(false);
}

void TInputXLHDengForm::ViewLineAttributes(const QString &Text)
{
    const int k = AttrKindOf(Text);
    if (k == 0)
        return;
    Kind = k;
    // Marks the dialog as view only: showDialog makes the grid read-only and prepareLists skips
    // the stock queries. As the dialog is shared, TargetGrid is cleared too, or it would still
    // point at the line edited last.
    GoodsId = -1;
    Direction = 1;
    TargetGrid = nullptr;
    Pages->setCurrentIndex(Kind - 1);
    resize(Kind == 1 ? 260 : Kind == 2 ? 358 : 464, 420);
    loadText(Text);
    showDialog(true);
}

void TInputXLHDengForm::loadText(const QString &Text)
{
    TQorExGrid *g = PageGrid();
    g->ClearRows();
    const QStringList items = CommaTextToList(Text);
    int row = 1;
    // The loop stops one short of the end because the last item is the kind digit. A serial text
    // of A1,A2,1 fills rows 1 and 2 with A1 and A2.
    for (int i = 0; i + 1 < items.size(); ++i, ++row) {
        if (row >= g->RowCount())
            g->SetRowCount(row + 1);
        if (Kind == 1) {
            g->SetCell(QStringLiteral("XLH"), row, items[i]);
        } else {
            QString item = items[i];
            // Grave accents become commas so the same splitter can take the item apart. Field 0
            // goes to column 1, since column 0 holds the row number, and surplus fields are
            // dropped.
            const QStringList fields = CommaTextToList(item.replace(Grave, QLatin1Char(',')));
            for (int c = 0; c < fields.size() && c + 1 < g->ColCount(); ++c)
                g->SetCells(c + 1, row, fields[c]);
        }
    }
    g->SetRow(1);
    prepareLists();
}

// Decides what the clerk may pick and what is typed. For outgoing goods, serials, colours and
// batches are read from the branch's stock; otherwise colours come from the fixed list, and
// serials and batches are entered by hand. Needs Kind, GoodsId, Direction and Branch to be set
// already.
void TInputXLHDengForm::prepareLists()
{
    const bool fromStock = Direction == -1 && GoodsId > 0;
    m_serials.clear();
    m_colours = Colours();
    m_batches.clear();
    // Forgetting the colour forces a new stock query for sizes; without it, another goods item
    // with the same colour would be offered the sizes of the previous one.
    m_sizesColour.clear();
    if (Kind == 1) {
        if (fromStock)
            m_serials = firstColumn(TradeSql::SerialsInStock(GoodsId, Branch));
        QorExGrid1->ColByName(QStringLiteral("XLH"))->SetControlType(fromStock ? ctButton : ctDefault);
    } else if (Kind == 2) {
        if (fromStock)
            m_colours = firstColumn(TradeSql::ColoursInStock(GoodsId, Branch));
        QorExGrid2->ColByName(QStringLiteral("YS"))->SetControlType(GoodsId == -1 ? ctDefault : ctButton);
        if (Direction == 1 && GoodsId != -1)
            SizeTypeChange(MsgComboBox1->currentIndex());
        else
            QorExGrid2->ColByName(QStringLiteral("CM"))->SetControlType(GoodsId == -1 ? ctDefault : ctButton);
    } else {
        if (fromStock)
            m_batches = firstColumn(TradeSql::BatchesInStock(GoodsId, Branch));
        QorExGrid3->ColByName(QStringLiteral("PH"))->SetControlType(fromStock ? ctButton : ctDefault);
        // For stock batches the dates arrive with the chosen batch in ChooseItem, so a date picker
        // is offered only otherwise.
        for (const char *n : {"SCRQ", "YXQZ"})
            QorExGrid3->ColByName(QString::fromLatin1(n))->SetControlType(fromStock ? ctDefault : ctDate);
    }
}

void TInputXLHDengForm::showDialog(bool View)
{
    const bool edit = !View;
    BitBtn1->setVisible(edit);
    for (QPushButton *b : ClearButtons)
        b->setVisible(edit);
    BitBtn2->setText(edit ? QStringLiteral("取消") : QStringLiteral("关闭"));
    // The size type matters only for incoming goods; outgoing sizes are looked up by colour.
    SizeTypeLabel->setVisible(edit && Direction == 1);
    MsgComboBox1->setVisible(edit && Direction == 1);
    TQorExGrid *g = PageGrid();
    g->InitOptions(false);
    g->SetGridReadOnly(GoodsId == -1);
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect a = s->availableGeometry();
        // Both modes centre the window across the screen. Viewing centres it vertically as well,
        // while editing keeps its present height on the screen.
        move(a.x() + (a.width() - width()) / 2, View ? a.y() + (a.height() - height()) / 2 : y());
    }
    show();
    g->setFocus();
}

QStringList TInputXLHDengForm::ColumnItems(int Col, int Row)
{
    TQorExGrid *g = PageGrid();
    const QString name = g->Column(Col) ? g->Column(Col)->ColName : QString();
    if (Kind == 1 && name == QLatin1String("XLH"))
        return m_serials;
    if (Kind == 2 && name == QLatin1String("YS"))
        return m_colours;
    if (Kind == 2 && name == QLatin1String("CM")) {
        // Sizes depend on the colour in the same row, so nothing is offered until a colour is
        // there.
        const QString colour = g->GetCell(QStringLiteral("YS"), Row).trimmed();
        if (colour.isEmpty())
            return {};
        if (Direction == -1 && GoodsId > 0) {
            // The sizes in stock are kept for the last colour asked for, so opening the list again
            // or typing in the cell does not query the server each time.
            if (colour != m_sizesColour) {
                m_sizesColour = colour;
                m_sizes = firstColumn(TradeSql::SizesInStock(GoodsId, colour, Branch));
            }
        }
        return m_sizes;
    }
    if (Kind == 3 && name == QLatin1String("PH"))
        return m_batches;
    return {};
}

void TInputXLHDengForm::cellTextChange(TQorExGrid *G, const QString &Text, int ACol, int ARow)
{
    G->ListClear();
    // Only the cell being edited may open the list; changes made to other cells are ignored.
    if (Text.isEmpty() || ACol != G->Col() || ARow != G->Row())
        return;
    const QString up = Text.toUpper();
    int n = 0;
    for (const QString &s : ColumnItems(ACol, ARow)) {
        const bool byInitials = Kind == 2 && G->Column(ACol)->ColName == QLatin1String("YS") &&
                                PinYinCode::PinyinInitials(s.trimmed()).toUpper().contains(up);
        // The counter moves only for matches, so the list stops at ten suggestions rather than at
        // the first ten candidates. Colours also match on pinyin initials, compared in upper case
        // so that small letters work.
        if ((s.contains(Text) || byInitials) && n++ < 10)
            G->ListAdd(s);
    }
    if (G->ListCount() > 0) {
        G->PlaceListBox(G->CellRect(ACol, ARow));
        G->ShowListBox();
    }
}

void TInputXLHDengForm::ChooseItem(int Col, int Row, const QString &Item)
{
    TQorExGrid *g = PageGrid();
    const QString name = g->Column(Col) ? g->Column(Col)->ColName : QString();
    if (Kind == 3 && name == QLatin1String("PH")) {
        // A stock batch comes as one string of batch, production date and expiry date. value()
        // yields an empty string for a missing part, where direct indexing would run past the end.
        const QStringList f = Item.split(QLatin1Char(','));
        g->SetCell(QStringLiteral("PH"), Row, f.value(0));
        g->SetCell(QStringLiteral("SCRQ"), Row, f.value(1));
        g->SetCell(QStringLiteral("YXQZ"), Row, f.value(2));
        g->SetCell(QStringLiteral("SL"), Row, QStringLiteral("1"));
    } else {
        g->SetCells(Col, Row, Item);
        // Picking a size suggests a quantity of 1 but leaves one already typed alone.
        if (Kind == 2 && name == QLatin1String("CM") && g->GetCell(QStringLiteral("SL"), Row).trimmed().isEmpty())
            g->SetCell(QStringLiteral("SL"), Row, QStringLiteral("1"));
    }
    g->ListClear();
}

// Returns false so that a check can show its tip and leave BitBtn1Click in a single statement. The
// dialog stays open and the target line is unchanged, since writing back starts after the last
// check.
bool TInputXLHDengForm::refuse(int Col, int Row, const QString &Tip)
{
    TQorExGrid *g = PageGrid();
    ShowPointTip(g->CellCenter(Col, Row), Tip, QStringLiteral("消息"));
    return false;
}

// Validates the grid, then packs it into the target line. Returns true once the dialog has closed,
// and false after a tip from refuse. Blank rows are skipped, so entries may have gaps between
// them.
bool TInputXLHDengForm::BitBtn1Click()
{
    TQorExGrid *g = PageGrid();
    QStringList entries;
    double qty = 0;
    const QString cellTip = QStringLiteral("单元格中不能有逗号【,】、单引号【'】、分号【;】");
    if (Kind == 1) {
        QList<int> rows;
        for (int r = 1; r < g->RowCount(); ++r) {
            const QString s = g->GetCell(QStringLiteral("XLH"), r).trimmed();
            if (hasBadChar(s))
                return refuse(1, r, QStringLiteral("序列号中不能有逗号【,】、单引号【'】、分号【;】"));
            if (!s.isEmpty()) {
                entries << s;
                rows << r;
            }
        }
        // Serials are compared without regard to case, so ab1 and AB1 count as duplicates. The
        // rows list leads back to the grid row, which differs from the entry index when blank rows
        // lie between. The quantity is then the number of serials.
        for (int i = 0; i < entries.size(); ++i)
            for (int j = i + 1; j < entries.size(); ++j)
                if (entries[i].compare(entries[j], Qt::CaseInsensitive) == 0)
                    return refuse(1, rows[i], QStringLiteral("序列号有重复的,请检查"));
        qty = entries.size();
    } else if (Kind == 2) {
        QStringList keys;
        QList<int> keyRows;
        for (int r = 1; r < g->RowCount(); ++r) {
            QString ys = g->GetCell(QStringLiteral("YS"), r).trimmed();
            QString cm = g->GetCell(QStringLiteral("CM"), r).trimmed();
            if (hasBadChar(ys))
                return refuse(1, r, cellTip);
            if (hasBadChar(cm))
                return refuse(2, r, cellTip);
            // The accent separates the fields inside an item, so one left in a name would shift
            // the fields after it on reading.
            ys.remove(Grave);
            cm.remove(Grave);
            if (ys.isEmpty() != cm.isEmpty())
                return refuse(ys.isEmpty() ? 1 : 2, r, QStringLiteral("颜色尺码必须同时选择!"));
            if (ys.isEmpty())
                continue;
            // The same normalised number goes into the text and the total, so they agree. Two rows
            // with quantities 2 and blank give 2 + 1 = 3 for the line.
            const QString q = numText(g->GetCell(QStringLiteral("SL"), r));
            entries << ys + Grave + cm + Grave + q;
            qty += q.toDouble();
            // The line break keeps the two parts distinct, so AB with C and A with BC yield
            // different keys.
            keys << ys + QLatin1Char('\n') + cm;
            keyRows << r;
        }
        for (int i = 0; i < keys.size(); ++i)
            if (keys.count(keys[i]) > 1)
                return refuse(2, keyRows[i], QStringLiteral("同一种颜色,不能有重复的尺码!"));
    } else {
        for (int r = 1; r < g->RowCount(); ++r) {
            QString ph = g->GetCell(QStringLiteral("PH"), r).trimmed();
            const QString sc = g->GetCell(QStringLiteral("SCRQ"), r).trimmed();
            const QString yx = g->GetCell(QStringLiteral("YXQZ"), r).trimmed();
            if (hasBadChar(ph))
                return refuse(1, r, cellTip);
            ph.remove(Grave);
            // A row holding nothing but a quantity is skipped. Once a batch or either date is
            // filled, both dates are required.
            if (ph.isEmpty() && sc.isEmpty() && yx.isEmpty())
                continue;
            if (sc.isEmpty())
                return refuse(2, r, QStringLiteral("请输入生产日期!"));
            if (yx.isEmpty())
                return refuse(3, r, QStringLiteral("请输入有效期至的日期!"));
            const QString q = numText(g->GetCell(QStringLiteral("SL"), r));
            entries << ph + Grave + sc + Grave + yx + Grave + q;
            qty += q.toDouble();
        }
    }
    if (TargetGrid && TargetRow > 0) {
        TQorExGrid *t = TargetGrid;
        const int qtCol = t->IndexOfColName(QStringLiteral("QT"));
        QString text;
        if (!entries.isEmpty()) {
            // The kind goes last, where AttrKindOf looks for it and loadText leaves it out.
            text = ListToCommaText(entries + QStringList{QString::number(Kind)});
            t->SetCell(QStringLiteral("QT"), TargetRow, text);
            // The quantity of the line is replaced by the total of the entries, and the line is
            // then recalculated from SL.
            t->SetCell(QStringLiteral("SL"), TargetRow, TextFmt::floatToStr(qty));
            if (t->GetCell(QStringLiteral("InFJ"), TargetRow).trimmed() == QLatin1String("0"))
                t->SetCell(QStringLiteral("InFJ"), TargetRow, QStringLiteral("2"));
            if (t->Row() != TargetRow)
                t->FocusCell(t->Col(), TargetRow);
            t->CalcLineByName(QStringLiteral("SL"));
        } else {
            // With no entries only the attribute text is cleared; the line keeps its quantity.
            t->SetCell(QStringLiteral("QT"), TargetRow, QString());
        }
        t->DoForceCellChange(qtCol, TargetRow, text);
    }
    close();
    return true;
}

// Reads the kind from the last character: a text ending in ,2 gives 2. Empty text or another
// ending gives 0, on which ViewLineAttributes opens nothing.
int AttrKindOf(const QString &Text)
{
    const QString t = Text.trimmed();
    if (t.isEmpty())
        return 0;
    const QChar last = t.back();
    return (last >= QLatin1Char('1') && last <= QLatin1Char('3')) ? last.digitValue() : 0;
}

// Takes its arguments in a different order from the method it calls. Several are plain int, so the
// compiler will not notice a swap.
void EditLineAttrs(int Kind, int GoodsId, TQorExGrid *Grid, int Direction, const QString &Text, int Row, int Branch)
{
    TInputXLHDengForm::Instance().EditLineAttributes(Kind, GoodsId, Direction, Text, Row, Grid, Branch);
}

void ShowLineAttrs(int LineId)
{
    if (!DataForm)
        return;
    // Looks the text up by the id of the saved line; a line without attributes opens no window.
    TInputXLHDengForm::Instance().ViewLineAttributes(DataForm->QueryScalar(TradeSql::SavedAttrs(LineId)));
}
