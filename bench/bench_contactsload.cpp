// The main window's friend list as it is loaded and used, against a QStandardItemModel in a
// QTreeView (groups as parents, rows found with match(), moved with takeRow/insertRow), in the
// same run, on 5,000 friends in 20 groups: a MyFrend reply to the first paint (320 x 536), page
// scrolling through the whole list, the head-size switch, and a reload of the follows (the list
// emptied, filled again from the reply, 2,500 online). Both sides read the same parsed reply.
// The goal: each step at least 5x faster than the model, the list in at most 0.3x its memory.
#include "myxml.h"
#include "zkmainunit.h"
#include "zkqqgroup.h"

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {
constexpr int kFriends = 5000;
// 5,000 friends over 20 groups is 250 in a group.
constexpr int kGroups = 20;

// The MyFrend reply: FrdID, GrpID, NC, BZ, BZName, XB, CSDate, Seng, Shi, QuXan, CRC.
const QString &replyXml()
{
    static const QString xml = [] {
        QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"gb2312\"?><root>");
        // For i = 25 the record has FrdID 100025, GrpID 1005, mood number 25, the BZName 备注25 (25
        // divides by 5), 男 because 25 is odd, and CRC 175. Four friends in five get an empty
        // BZName, so both sides must fall back to NC for them.
        for (int i = 0; i < kFriends; ++i)
            s += QStringLiteral("<REC><FrdID>%1</FrdID><GrpID>%2</GrpID><NC>好友%3</NC><BZ>今天天气不错 %4</BZ>"
                                "<BZName>%5</BZName><XB>%6</XB><CSDate>1990%7</CSDate><Seng>广东</Seng><Shi>深圳</Shi>"
                                "<QuXan>南山</QuXan><CRC>%8</CRC></REC>")
                     .arg(100000 + i)
                     .arg(1000 + i % kGroups)
                     .arg(i)
                     .arg(i % 97)
                     .arg(i % 5 == 0 ? QStringLiteral("备注%1").arg(i) : QString())
                     .arg(i % 2 ? QStringLiteral("男") : QStringLiteral("女"))
                     .arg(QStringLiteral("0101"))
                     .arg(i * 7);
        return s + QStringLiteral("</root>");
    }();
    return xml;
}

const TMyXML &reply()
{
    // Parsed on the first call and kept behind a pointer that is not deleted, so the document
    // stays valid until the process ends, whatever the order in which other statics go.
    static TMyXML *doc = [] {
        auto *d = new TMyXML;
        d->LoadXml(replyXml());
        return d;
    }();
    return *doc;
}

// Every other friend online.
const QString &onlineText()
{
    static const QString t = [] {
        QStringList pairs;
        // Gives "100000=1,100002=1,...", 2,500 pairs. The group count is even, so even friends
        // land in even groups: ten groups come fully online with 250 friends and the other ten get
        // nobody.
        for (int i = 0; i < kFriends; i += 2)
            pairs << QStringLiteral("%1=1").arg(100000 + i);
        return pairs.join(u',');
    }();
    return t;
}

QImage head(bool grey)
{
    static const QImage colour = [] {
        QImage img(40, 40, QImage::Format_ARGB32);
        img.fill(QColor(90, 140, 200));
        return img;
    }();
    // Made from colour, so it must stay below it. Both pictures are ready after the first call,
    // whichever of them was asked for.
    static const QImage g = colour.convertToFormat(QImage::Format_Grayscale8);
    return grey ? g : colour;
}

size_t heapInUse()
{
    // Memory in malloc's arenas, without blocks that have a mapping of their own. The benchmarks
    // use differences of this value, not the value itself.
    return mallinfo2().uordblks;
}

void render(QWidget &w)
{
    static QImage img(320, 536, QImage::Format_ARGB32_Premultiplied);
    w.render(&img);
}

struct Contacts {
    QScrollArea area;
    QWidget *box = new QWidget;
    Contacts()
    {
        area.resize(320, 536);
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        l->addStretch();
        area.setWidget(box);
        area.setWidgetResizable(true);
        area.show();
        // The ids 1000 to 1019 are the GrpID values replyXml writes. The groups are made here, in
        // the constructor, so fill times the rows and not the creation of the groups.
        for (int g = 0; g < kGroups; ++g)
            GetFriendGroup(QStringLiteral("分组%1").arg(g), box, nullptr, true, true)->ID = 1000 + g;
    }
    // Empties the global group list while area and box still exist, since this body runs before
    // the members are destroyed. The next Contacts then builds its 20 groups afresh.
    ~Contacts() { FriendGroups().Clear(); }
    // As the main window fills its friend groups from the reply.
    void fill(const TMyXML &doc)
    {
        // Reading the records and making the rows are both timed. The callback gives each row the
        // default head, which main has set to the grey one.
        FillFriendGroups(ReadFriendRows(doc),
                         [](TZkQQUser *row, const TFriendRow &) { row->SetMainHead(DefaultRowHead()); });
    }
};

// UserRole + 4 is in use as well: fill stores the sex and age text under kInfoRole + 1.
// RowDelegate reads the roles by their numbers, so a change here has to be made in paint too.
constexpr int kIdRole = Qt::UserRole, kDownRole = Qt::UserRole + 1, kMoodRole = Qt::UserRole + 2,
              kInfoRole = Qt::UserRole + 3;

// Paints a friend row as the list does: head, name, signature; 54 or 28 pixels high.
class RowDelegate : public QStyledItemDelegate
{
public:
    // Read by sizeHint and paint. The view cannot see it change, so whoever sets it must ask the
    // view for a new layout, as BM_HeadSize_StandardModel does.
    bool large = true;
    QSize sizeHint(const QStyleOptionViewItem &o, const QModelIndex &i) const override
    {
        // A valid parent marks a friend row; a top-level item is a group title and is 22 pixels
        // high.
        return i.parent().isValid() ? QSize(o.rect.width(), large ? 54 : 28) : QSize(o.rect.width(), 22);
    }
    void paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const override
    {
        if (!i.parent().isValid())
            return QStyledItemDelegate::paint(p, o, i);
        // The head is centred in the row: 40 pixels in 54 leave 7 above it, and 20 pixels in 28
        // leave 4.
        const int h = large ? 40 : 20;
        p->drawPixmap(QRect(o.rect.left() + 4, o.rect.top() + (o.rect.height() - h) / 2, h, h),
                      i.data(Qt::DecorationRole).value<QIcon>().pixmap(h, h));
        p->drawText(o.rect.adjusted(h + 10, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop, i.data().toString());
        // Small rows end here with the head and the name.
        if (!large)
            return;
        // The signature is cut with an ellipsis to the row width less the head and 30 pixels,
        // which is 250 for a row 320 wide with a large head.
        const QFontMetrics fm = p->fontMetrics();
        p->drawText(o.rect.adjusted(h + 10, 20, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                    fm.elidedText(i.data(Qt::UserRole + 2).toString(), Qt::ElideRight, o.rect.width() - h - 30));
        // The sex and age box and the place, as the list's row has them.
        const QRect sex(o.rect.left() + 54, o.rect.top() + 35, 32, 14);
        p->fillRect(sex, QColor(255, 0, 255));
        p->drawText(sex, Qt::AlignCenter, i.data(Qt::UserRole + 4).toString());
        // This drawText takes a point on the text's baseline and not a rectangle, so the ascent is
        // added to bring the top of the letters level with the top of the box.
        p->drawText(sex.right() + 33, sex.top() + fm.ascent(), i.data(Qt::UserRole + 3).toString());
    }
};

// The view does not take ownership of the delegate or the model; both are members here. The model
// is declared before the view and so outlives it.
struct Baseline {
    QStandardItemModel model;
    QTreeView view;
    RowDelegate delegate;
    QIcon grey{QPixmap::fromImage(head(true))}, colour{QPixmap::fromImage(head(false))};
    Baseline()
    {
        view.resize(320, 536);
        view.setHeaderHidden(true);
        view.setIconSize(QSize(40, 40));
        view.setItemDelegate(&delegate);
        // The model is attached while empty, so the view follows the inserts, moves and removals
        // of fill, applyOnline and clearRows as they happen. Uniform row heights are not switched
        // on, because titles and friend rows differ in height.
        view.setModel(&model);
        view.show();
        for (int g = 0; g < kGroups; ++g) {
            auto *item = new QStandardItem(QStringLiteral("分组%1[0/0]").arg(g));
            item->setData(1000 + g, kIdRole);
            model.appendRow(item);
        }
    }
    QStandardItem *group(qint64 id)
    {
        // Without the recursive flag match looks at the top level alone, so this reads at most the
        // 20 group items. An unknown id gives null.
        const QModelIndexList hit = model.match(model.index(0, 0), kIdRole, id, 1, Qt::MatchExactly);
        return hit.isEmpty() ? nullptr : model.itemFromIndex(hit.first());
    }
    void fill(const TMyXML &doc)
    {
        for (int i = 0; i < doc.RecordCount(); ++i) {
            // The result is used without a test, so each GrpID in the reply must be one of the ids
            // set in the constructor. replyXml keeps to 1000 to 1019.
            QStandardItem *g = group(doc.GetStr(i, QStringLiteral("GrpID"), QStringLiteral("0")).toLongLong());
            const int id = doc.GetInt(i, QStringLiteral("FrdID"), 0);
            // A friend already listed is not added twice.
            if (g->hasChildren() &&
                !model.match(model.index(0, 0, g->index()), kIdRole, id, 1, Qt::MatchExactly).isEmpty())
                continue;
            // BZName goes before NC: friend 25 shows 备注25, while friend 26, whose BZName is empty,
            // shows 好友26.
            QString name = doc.GetStr(i, QStringLiteral("BZName"), QString());
            if (name.isEmpty())
                name = doc.GetStr(i, QStringLiteral("NC"), QString());
            auto *item = new QStandardItem(grey, name);
            item->setData(id, kIdRole);
            item->setData(true, kDownRole);
            item->setData(doc.GetStr(i, QStringLiteral("BZ"), QString()), kMoodRole);
            // CSDate is a number written year, month, day, so 19900101 / 10000 is 1990 and the
            // text becomes 女36 or 男36. The year 2026 is fixed, so the text does not depend on the
            // day of the run.
            item->setData(doc.GetStr(i, QStringLiteral("XB"), QString()) +
                              QString::number(2026 - doc.GetInt(i, QStringLiteral("CSDate"), 0) / 10000),
                          kInfoRole + 1);
            item->setData(doc.GetStr(i, QStringLiteral("Seng"), QString()) + u' ' +
                              doc.GetStr(i, QStringLiteral("Shi"), QString()) + u' ' +
                              doc.GetStr(i, QStringLiteral("QuXan"), QString()),
                          kInfoRole);
            g->appendRow(item);
        }
        // Comes after the rows are in, so groups that had no children before are opened too.
        view.expandAll();
    }
    void clearRows()
    {
        // Removes and deletes the friends but leaves the group items with their ids, which the
        // next fill needs to find its groups.
        for (int g = 0; g < model.rowCount(); ++g)
            model.item(g)->removeRows(0, model.item(g)->rowCount());
    }
    // Online friends move first in their group, found by match().
    void applyOnline(const QString &text)
    {
        for (const QString &pair : text.split(u',', Qt::SkipEmptyParts)) {
            // The part after the sign is not looked at: onlineText lists online friends only, so
            // being named is enough.
            const int uid = pair.left(pair.indexOf(u'=')).toInt();
            // The search must be recursive because friends sit one level below the groups. Group
            // ids end at 1019 and uids start at 100000, so a uid cannot hit a title by mistake.
            const QModelIndexList hit =
                model.match(model.index(0, 0), kIdRole, uid, 1, Qt::MatchExactly | Qt::MatchRecursive);
            if (hit.isEmpty())
                continue;
            QStandardItem *item = model.itemFromIndex(hit.first());
            QStandardItem *parent = item->parent();
            // The row is detached without being deleted and goes back in at the top, so the item
            // pointer is still good for the icon and flag that follow.
            QList<QStandardItem *> row = parent->takeRow(item->row());
            parent->insertRow(0, row);
            item->setIcon(colour);
            item->setData(false, kDownRole);
        }
    }
};

void BM_ReplyToPaint_Contacts(benchmark::State &st)
{
    double bytes = 0;
    for (auto _ : st) {
        st.PauseTiming();
        auto c = std::make_unique<Contacts>();
        // Read after the window and its empty groups exist, so the figure is what the friends add.
        // The StandardModel benchmark reads its start at the same point.
        const size_t before = heapInUse();
        st.ResumeTiming();
        // From the parsed reply to the rows; the render after it completes the first paint.
        // Parsing the XML is not included, as main has done it already.
        c->fill(reply());
        render(c->area);
        st.PauseTiming();
        bytes = double(heapInUse() - before) / kFriends;
        c.reset();
        st.ResumeTiming();
    }
    st.counters["bytes_per_friend"] = bytes;
}

void BM_ReplyToPaint_StandardModel(benchmark::State &st)
{
    double bytes = 0;
    for (auto _ : st) {
        st.PauseTiming();
        auto b = std::make_unique<Baseline>();
        const size_t before = heapInUse();
        st.ResumeTiming();
        // Builds the same rows from the same document, with the group lookup and the duplicate
        // check done by match.
        b->fill(reply());
        render(b->view);
        st.PauseTiming();
        bytes = double(heapInUse() - before) / kFriends;
        b.reset();
        st.ResumeTiming();
    }
    st.counters["bytes_per_friend"] = bytes;
}

// Down through the whole list a page at a time, each page painted.
void BM_PageScroll_Contacts(benchmark::State &st)
{
    Contacts c;
    c.fill(reply());
    QScrollBar *bar = c.area.verticalScrollBar();
    // Lets pending layout finish before timing, so that the scroll bar has its real range. With a
    // maximum still at 0 the loop below would end at once.
    QApplication::processEvents();
    int pages = 0;
    for (auto _ : st) {
        bar->setValue(0);
        // Ends at the bottom of the list. The limit of 600 stops the loop if the bar should fail
        // to reach its maximum; the pages counter shows how far the last pass went.
        for (pages = 0; bar->value() < bar->maximum() && pages < 600; ++pages) {
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            render(c.area);
        }
    }
    st.counters["pages"] = pages;
}

void BM_PageScroll_StandardModel(benchmark::State &st)
{
    Baseline b;
    b.fill(reply());
    QScrollBar *bar = b.view.verticalScrollBar();
    // The same settling step, so that the view's scroll range covers the rows before the first
    // pass.
    QApplication::processEvents();
    int pages = 0;
    for (auto _ : st) {
        bar->setValue(0);
        for (pages = 0; bar->value() < bar->maximum() && pages < 600; ++pages) {
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            render(b.view);
        }
    }
    st.counters["pages"] = pages;
}

// Small heads, painted, then large again, painted.
void BM_HeadSize_Contacts(benchmark::State &st)
{
    Contacts c;
    c.fill(reply());
    for (auto _ : st)
        for (bool large : {false, true}) {
            // An iteration goes to small heads and back to large, so the next one starts from the
            // state this one started from.
            const QList<TZkQQGroup *> groups = FriendGroups().Groups();
            for (qsizetype i = groups.size(); i-- > 0;)
                groups.at(i)->SetBigIcon(large);
            // Layout put off by the size change runs here and is therefore part of the measured
            // switch.
            QApplication::processEvents();
            render(c.area);
        }
}

void BM_HeadSize_StandardModel(benchmark::State &st)
{
    Baseline b;
    b.fill(reply());
    for (auto _ : st)
        for (bool large : {false, true}) {
            b.delegate.large = large;
            b.view.setIconSize(large ? QSize(40, 40) : QSize(20, 20));
            // The delegate's flag reaches the view by no signal, so the layout is asked for
            // directly; otherwise rows could keep heights worked out from the earlier sizeHint.
            b.view.doItemsLayout();
            QApplication::processEvents();
            render(b.view);
        }
}

// The follows reloaded: emptied, filled from the reply, online states applied, painted.
void BM_RefreshFollows_Contacts(benchmark::State &st)
{
    Contacts c;
    c.fill(reply());
    for (auto _ : st) {
        // The order matters: the old friends go first, then the reply fills the groups, and the
        // online states come last because their text names friends by uid and needs the rows to be
        // there.
        ClearFriendGroupsButSelf();
        c.fill(reply());
        ApplyOnLineStates(onlineText());
        QApplication::processEvents();
        render(c.area);
    }
}

void BM_RefreshFollows_StandardModel(benchmark::State &st)
{
    Baseline b;
    b.fill(reply());
    for (auto _ : st) {
        b.clearRows();
        b.fill(reply());
        // Each of the 2,500 uids is looked up through the whole tree, which makes this the heavy
        // step of the baseline.
        b.applyOnline(onlineText());
        QApplication::processEvents();
        render(b.view);
    }
}
} // namespace

// The two sides may have different iteration counts, because the reported time is per iteration.
BENCHMARK(BM_ReplyToPaint_Contacts)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ReplyToPaint_StandardModel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PageScroll_Contacts)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PageScroll_StandardModel)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HeadSize_Contacts)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_HeadSize_StandardModel)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RefreshFollows_Contacts)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RefreshFollows_StandardModel)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    // Keeps a platform chosen by the user, and must come before QApplication, which reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The reply and the online text are built and parsed here, so that no benchmark has to pay for
    // it on first use.
    reply();
    onlineText();
    // Friends start offline, so the grey head is the default. The rows' callback reads it during
    // fill, which means it has to be set before the benchmarks run.
    DefaultRowHead() = head(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
