// The contact list against QStandardItemModel + QTreeView on the same 5,000 friends in ten groups,
// in the same run: filling and showing the first page, presence changes (a friend coming online
// moves to the top of its group, then goes offline again), unread counts, and memory per friend.
// The goal: the contact list at least 5x faster, with at most 0.3x the memory of the baseline.
// Also the group window's online refresh: a 2,000-member group, 1,000 online, at least 5x faster;
// and the group wizard's friend picker the same way: 5,000 friends in 20 groups copied into it,
// 500 of them picked with "添加 >", and the picked uids read.
#include "selejrhyform.h"
#include "talkmembers.h"
#include "zkqqgroup.h"

#include <QApplication>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {
// Friend i goes to group i % kGroups, so 5,000 friends make ten groups of 500. The picker
// benchmark spreads the same friends over 20 groups of 250 instead.
constexpr int kFriends = 5000;
constexpr int kGroups = 10;
// This many changes are applied between two paints, so one iteration times 2,000 updates plus a
// single layout and paint.
constexpr int kChanges = 2000;

size_t heapInUse()
{
    // uordblks is what malloc's arenas have handed out. Blocks large enough to get their own
    // mapping are counted in hblkhd and are not part of this figure, so it suits many small
    // allocations such as rows and strings.
    return mallinfo2().uordblks;
}

struct Friend {
    int uid;
    QString name, mood;
    int group;
};

// Texts are made once before timing: both sides store the same strings.
const std::vector<Friend> &friends()
{
    static const std::vector<Friend> f = [] {
        std::vector<Friend> v;
        // For i = 123 the friend is uid 100123, mood number 26 (123 - 97) and group 3. The uids
        // run on from 100000 without gaps, so an index into this vector and a uid differ by a
        // constant.
        for (int i = 0; i < kFriends; ++i)
            v.push_back({100000 + i, QStringLiteral("好友%1").arg(i), QStringLiteral("今天天气不错 %1").arg(i % 97),
                         i % kGroups});
        return v;
    }();
    return f;
}

// QImage shares its pixels between copies, so returning it by value costs a reference count and
// not 40 x 40 pixels.
QImage head()
{
    static const QImage h = [] {
        QImage img(40, 40, QImage::Format_ARGB32);
        img.fill(QColor(90, 140, 200));
        return img;
    }();
    return h;
}

// The groups live inside box, and box belongs to area once setWidget has taken it; the vector
// holds plain pointers for filling and frees nothing.
struct Contacts {
    QScrollArea area;
    QWidget *box = new QWidget;
    std::vector<TZkQQGroup *> groups;
    Contacts()
    {
        area.resize(320, 536);
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        // The stretch takes the height that is left over when the groups are shorter than the
        // view.
        l->addStretch();
        area.setWidget(box);
        area.setWidgetResizable(true);
        // The window is shown while still empty. BM_Fill_Contacts builds this object with the
        // clock paused, so the cost of showing an empty window stays out of the fill time.
        area.show();
    }
    // The group list is global and not a member, so it has to be emptied by hand. The destructor's
    // body runs before the members go, which means the list is cleared while area and box still
    // exist.
    ~Contacts() { FriendGroups().Clear(); }
    void fill()
    {
        for (int g = 0; g < kGroups; ++g)
            groups.push_back(GetFriendGroup(QStringLiteral("分组%1").arg(g), box, nullptr, true, true));
        // Friends arrive round robin, friend 0 to group 0, friend 1 to group 1 and so on, so the
        // ten groups must be open for update together; opening and closing them one at a time
        // would not fit this order.
        for (TZkQQGroup *g : groups)
            g->BeginUpdate();
        for (const Friend &f : friends())
            groups[size_t(f.group)]->AddUser(f.uid, f.name, {}, f.mood, 0, 0);
        for (TZkQQGroup *g : groups)
            g->EndUpdate();
    }
};

// The view is declared after the model and is therefore destroyed first, while the model it shows
// still exists. The items belong to the model through appendRow; groups and byUid only point at
// them.
struct Baseline {
    QStandardItemModel model;
    QTreeView view;
    std::vector<QStandardItem *> groups;
    QHash<int, QStandardItem *> byUid; // the baseline gets a hash too: only the model differs
    Baseline()
    {
        view.resize(320, 536);
        view.setHeaderHidden(true);
        view.setIconSize(QSize(40, 40));
        // Equal row heights spare QTreeView from measuring the rows one by one, which speeds up
        // the baseline.
        view.setUniformRowHeights(true);
        view.show();
    }
    void fill()
    {
        // One grey icon is made here and shared by the 5,000 items, so neither pixels nor
        // conversions are repeated per friend.
        const QIcon grey(QPixmap::fromImage(head().convertToFormat(QImage::Format_Grayscale8)));
        for (int g = 0; g < kGroups; ++g) {
            auto *item = new QStandardItem(QStringLiteral("分组%1[0/0]").arg(g));
            model.appendRow(item);
            groups.push_back(item);
        }
        for (const Friend &f : friends()) {
            auto *item = new QStandardItem(grey, f.name);
            item->setData(f.mood, Qt::ToolTipRole);
            item->setData(f.uid, Qt::UserRole);
            item->setData(true, Qt::UserRole + 1); // offline
            groups[size_t(f.group)]->appendRow(item);
            byUid.insert(f.uid, item);
        }
        // The model is attached after it has been filled, so the appendRow calls above reach no
        // view. expandAll has to follow, because the expanded state is kept by the view for the
        // rows of its current model.
        view.setModel(&model);
        view.expandAll();
    }
};

void render(QWidget &w)
{
    static QImage img(320, 536, QImage::Format_ARGB32_Premultiplied);
    // render paints at once into a fixed image, so painting falls inside the timed part and does
    // not depend on when the platform would send a paint event.
    w.render(&img);
}

void BM_Fill_Contacts(benchmark::State &st)
{
    double bytes = 0;
    for (auto _ : st) {
        st.PauseTiming();
        // Taken before the window is built, so the figure covers the empty window as well as the
        // rows. The StandardModel benchmark brackets its view in the same way.
        const size_t before = heapInUse();
        auto c = std::make_unique<Contacts>();
        st.ResumeTiming();
        c->fill();
        render(c->area);
        st.PauseTiming();
        // The growth is spread over the friends: 5,000,000 bytes more would give 1,000 per friend.
        // The last iteration's value is the one reported.
        bytes = double(heapInUse() - before) / kFriends;
        // The list is freed with the clock paused, so tearing down 5,000 rows is not timed and the
        // next iteration starts from an empty list.
        c.reset();
        st.ResumeTiming();
    }
    st.counters["bytes_per_friend"] = bytes;
}

void BM_Fill_StandardModel(benchmark::State &st)
{
    double bytes = 0;
    for (auto _ : st) {
        st.PauseTiming();
        const size_t before = heapInUse();
        auto b = std::make_unique<Baseline>();
        st.ResumeTiming();
        // Covers building the items, attaching the model and expanding the groups; the render
        // after it adds the first page.
        b->fill();
        render(b->view);
        st.PauseTiming();
        bytes = double(heapInUse() - before) / kFriends;
        b.reset();
        st.ResumeTiming();
    }
    st.counters["bytes_per_friend"] = bytes;
}

void BM_Presence_Contacts(benchmark::State &st)
{
    Contacts c;
    c.fill();
    int i = 0;
    for (auto _ : st) {
        // 7 has no common factor with 5,000, so the walk reaches every friend before it repeats,
        // and neighbours in it lie in different groups (0, 7, 4, 1 ...). i lives outside the
        // iterations: after 2,000 steps from 0 it stands at 4000 and the next iteration goes on
        // from there.
        for (int n = 0; n < kChanges; ++n, i = (i + 7) % kFriends) {
            // false brings the friend online and true takes it offline again, so a step is two
            // state changes and the list ends an iteration with its friends offline.
            SetFriendDownLine(friends()[size_t(i)].uid, false);
            SetFriendDownLine(friends()[size_t(i)].uid, true);
        }
        // Work that was posted for later, such as layout requests, runs here and is therefore
        // counted before the paint.
        QApplication::processEvents();
        render(c.area);
    }
}

void BM_Presence_StandardModel(benchmark::State &st)
{
    Baseline b;
    b.fill();
    // Both icons are made before the loop, so the timed part swaps ready icons and converts
    // nothing.
    const QIcon colour(QPixmap::fromImage(head()));
    const QIcon grey(QPixmap::fromImage(head().convertToFormat(QImage::Format_Grayscale8)));
    int i = 0;
    for (auto _ : st) {
        for (int n = 0; n < kChanges; ++n, i = (i + 7) % kFriends) {
            QStandardItem *item = b.byUid.value(friends()[size_t(i)].uid);
            QStandardItem *parent = item->parent();
            // takeRow hands the row back without deleting it, so the pointers in byUid stay good.
            // insertRow then gives it to the parent again; in between the returned list holds the
            // one reference the row has.
            QList<QStandardItem *> row = parent->takeRow(item->row());
            parent->insertRow(0, row);
            item->setIcon(colour);
            item->setData(false, Qt::UserRole + 1);
            item->setIcon(grey);
            item->setData(true, Qt::UserRole + 1);
        }
        QApplication::processEvents();
        render(b.view);
    }
}

void BM_Unread_Contacts(benchmark::State &st)
{
    Contacts c;
    c.fill();
    int i = 0;
    for (auto _ : st) {
        // 13 has no common factor with 5,000 either, so the friends are covered evenly. The count
        // runs through 0 to 4, which means a fifth of the calls clear the number.
        for (int n = 0; n < kChanges; ++n, i = (i + 13) % kFriends)
            FindUserRow(friends()[size_t(i)].uid, 0)->SetAddNum(n % 5);
        QApplication::processEvents();
        render(c.area);
    }
}

void BM_Unread_StandardModel(benchmark::State &st)
{
    Baseline b;
    b.fill();
    std::vector<int> totals(kGroups);
    int i = 0;
    for (auto _ : st) {
        for (int n = 0; n < kChanges; ++n, i = (i + 13) % kFriends) {
            QStandardItem *item = b.byUid.value(friends()[size_t(i)].uid);
            // A role that was not set yet gives an empty QVariant, and toInt turns that into 0, so
            // the first change to a friend needs no special case.
            const int old = item->data(Qt::UserRole + 2).toInt();
            item->setData(n % 5, Qt::UserRole + 2);
            const int g = friends()[size_t(i)].group;
            // The group total is adjusted by the difference and not summed again: a friend going
            // from 3 unread to 1 changes it by -2.
            totals[size_t(g)] += n % 5 - old;
            b.groups[size_t(g)]->setData(totals[size_t(g)], Qt::UserRole + 2);
        }
        QApplication::processEvents();
        render(b.view);
    }
}

// Member uids start at 200000, clear of the friends' 100000 to 104999.
constexpr int kMembers = 2000;

// The online reply of the group: every member, half of them online, the half shifting each time.
QString onlineReply(int round)
{
    // Round 0 gives "200000=0,200001=1,200002=0,..." and round 1 the opposite, so going from one
    // reply to the other changes the state of every member.
    QStringList pairs;
    for (int i = 0; i < kMembers; ++i)
        pairs
            << QStringLiteral("%1=%2").arg(200000 + i).arg((i + round) % 2 ? QStringLiteral("1") : QStringLiteral("0"));
    return pairs.join(u',');
}

void BM_GroupOnline_MemberList(benchmark::State &st)
{
    QScrollArea area;
    area.resize(170, 536);
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    auto *list = new TZkQQGroup(box, true, false);
    list->SetIsHide(true);
    l->addWidget(list);
    l->addStretch();
    area.setWidget(box);
    area.setWidgetResizable(true);
    area.show();
    list->BeginUpdate();
    for (int i = 0; i < kMembers; ++i)
        list->AddUser(200000 + i, QStringLiteral("成员%1").arg(i), {}, QStringLiteral("签名"), 0, 5);
    list->EndUpdate();
    // Both replies are made before timing. They must alternate, because applying the same one
    // twice would leave the members in the states they already have.
    const QString replies[2] = {onlineReply(0), onlineReply(1)};
    int round = 0;
    for (auto _ : st) {
        ApplyOnlineStates(list, replies[round++ % 2], 1);
        QApplication::processEvents();
        render(area);
    }
}

void BM_GroupOnline_StandardModel(benchmark::State &st)
{
    QStandardItemModel model;
    QTreeView view;
    view.resize(170, 536);
    view.setHeaderHidden(true);
    view.setIconSize(QSize(40, 40));
    view.setUniformRowHeights(true);
    view.show();
    const QIcon colour(QPixmap::fromImage(head()));
    const QIcon grey(QPixmap::fromImage(head().convertToFormat(QImage::Format_Grayscale8)));
    QHash<int, QStandardItem *> byUid;
    for (int i = 0; i < kMembers; ++i) {
        auto *item = new QStandardItem(grey, QStringLiteral("成员%1").arg(i));
        item->setData(QStringLiteral("签名"), Qt::ToolTipRole);
        item->setData(true, Qt::UserRole + 1);
        model.appendRow(item);
        byUid.insert(200000 + i, item);
    }
    view.setModel(&model);
    const QString replies[2] = {onlineReply(0), onlineReply(1)};
    int round = 0;
    for (auto _ : st) {
        // Everyone is set offline first, so the reply below only has to deal with the members
        // marked 1.
        for (int r = 0; r < model.rowCount(); ++r) {
            QStandardItem *item = model.item(r);
            item->setIcon(grey);
            item->setData(true, Qt::UserRole + 1);
        }
        for (const QString &pair : replies[round++ % 2].split(u',')) {
            // In "200001=1" the sign is at position 6: the six characters before it are the uid
            // and the text from position 7 is the state.
            const qsizetype eq = pair.indexOf(u'=');
            // An unknown uid gives a null pointer, which the next test skips together with the
            // members marked 0.
            QStandardItem *item = byUid.value(pair.left(eq).toInt());
            if (!item || !pair.mid(eq + 1).startsWith(u'1'))
                continue;
            QList<QStandardItem *> row = model.takeRow(item->row());
            // Each online member goes in at row 0, so they end in the reverse of the reply's
            // order, the last one on top.
            model.insertRow(0, row);
            item->setIcon(colour);
            item->setData(false, Qt::UserRole + 1);
        }
        QApplication::processEvents();
        render(view);
    }
}

constexpr int kPickerGroups = 20;
// A group of 250 rows read in steps of 10 gives 25 picks, and 20 such groups give exactly these
// 500.
constexpr int kPicked = 500;

// Expects a Contacts without groups: the index into c.groups is uid % 20, so these 20 must be the
// first entries. Uid 100025 goes to group 5.
void fillPickerSource(Contacts &c)
{
    for (int g = 0; g < kPickerGroups; ++g)
        c.groups.push_back(GetFriendGroup(QStringLiteral("分组%1").arg(g), c.box, nullptr, true, true));
    for (TZkQQGroup *g : c.groups)
        g->BeginUpdate();
    for (const Friend &f : friends())
        c.groups[size_t(f.uid % kPickerGroups)]->AddUser(f.uid, f.name, {}, f.mood, 0, 0);
    for (TZkQQGroup *g : c.groups)
        g->EndUpdate();
}

void BM_Picker_Contacts(benchmark::State &st)
{
    Contacts c;
    fillPickerSource(c);
    double bytes = 0;
    for (auto _ : st) {
        st.PauseTiming();
        // The window itself is made at start; what is measured is what the friends cost.
        auto p = std::make_unique<TSeleJRHYForm>();
        // Read after the form exists and before its friends are loaded, so the figure covers the
        // copied rows and the picked ones but not the window.
        const size_t before = heapInUse();
        st.ResumeTiming();
        p->LoadFriends();
        // n runs on across the panels and ends the picking at kPicked, while i starts again at 0
        // in each panel.
        int n = 0;
        for (TZkQQGroup *g : p->FriendPanels())
            for (int i = 0; i < g->Count() && n < kPicked; i += 10, ++n)
                g->Row(i)->SetSelectState(1);
        p->AddSelected();
        // Keeps the compiler from dropping a result that nothing else uses.
        benchmark::DoNotOptimize(p->PickedIDs());
        st.PauseTiming();
        bytes = double(heapInUse() - before) / kFriends;
        // The form goes with the clock paused, and before the contact list it copied from, since c
        // lives until the function ends.
        p.reset();
        st.ResumeTiming();
    }
    st.counters["bytes_per_friend"] = bytes;
}

// The same with two QStandardItemModels: the friends copied group by group, the picked ones
// appended after a look for the uid among the picked items.
void BM_Picker_StandardModel(benchmark::State &st)
{
    Baseline source;
    source.fill();
    double bytes = 0;
    for (auto _ : st) {
        st.PauseTiming();
        const size_t before = heapInUse();
        auto friendsModel = std::make_unique<QStandardItemModel>();
        auto picked = std::make_unique<QStandardItemModel>();
        st.ResumeTiming();
        for (QStandardItem *g : source.groups) {
            auto *ng = new QStandardItem(g->text());
            friendsModel->appendRow(ng);
            for (int i = 0; i < g->rowCount(); ++i) {
                QStandardItem *from = g->child(i);
                auto *item = new QStandardItem(from->icon(), from->text());
                item->setData(from->data(Qt::ToolTipRole), Qt::ToolTipRole);
                item->setData(from->data(Qt::UserRole), Qt::UserRole);
                // The selection has a role of its own, set to 1 for a picked friend and read back
                // by the loop that copies them.
                item->setData(0, Qt::UserRole + 3); // selection
                ng->appendRow(item);
            }
        }
        int n = 0;
        // Picks rows 0, 10, 20 and so on. The source is filled by Baseline::fill with 500 friends
        // per group, so a group gives 50 picks and the ten groups reach kPicked together.
        for (int g = 0; g < friendsModel->rowCount(); ++g)
            for (int i = 0; i < friendsModel->item(g)->rowCount() && n < kPicked; i += 10, ++n)
                friendsModel->item(g)->child(i)->setData(1, Qt::UserRole + 3);
        for (int g = 0; g < friendsModel->rowCount(); ++g)
            for (int i = 0; i < friendsModel->item(g)->rowCount(); ++i) {
                QStandardItem *item = friendsModel->item(g)->child(i);
                if (item->data(Qt::UserRole + 3).toInt() != 1)
                    continue;
                // match stops at the first hit but reads the picked items one after another, so
                // 500 different picks cost 0 + 1 + ... + 499 = 124,750 comparisons. While picked
                // is empty, index(0, 0) is invalid and nothing is found, so the first friend goes
                // in.
                if (picked->match(picked->index(0, 0), Qt::UserRole, item->data(Qt::UserRole), 1, Qt::MatchExactly)
                        .isEmpty()) {
                    auto *copy = new QStandardItem(item->icon(), item->text());
                    copy->setData(item->data(Qt::UserRole), Qt::UserRole);
                    picked->appendRow(copy);
                }
                // The mark is cleared whether the friend was copied or already present, so another
                // pass would not take it again.
                item->setData(0, Qt::UserRole + 3);
            }
        QStringList ids;
        for (int i = 0; i < picked->rowCount(); ++i)
            ids << picked->item(i)->data(Qt::UserRole).toString();
        benchmark::DoNotOptimize(ids.join(u','));
        st.PauseTiming();
        bytes = double(heapInUse() - before) / kFriends;
        friendsModel.reset();
        picked.reset();
        st.ResumeTiming();
    }
    st.counters["bytes_per_friend"] = bytes;
}
} // namespace

// The benchmarks run in the order they are registered here. A fixed iteration count makes both
// sides of a pair do the same number of updates.
BENCHMARK(BM_GroupOnline_MemberList)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GroupOnline_StandardModel)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Fill_Contacts)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Fill_StandardModel)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Presence_Contacts)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Presence_StandardModel)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Unread_Contacts)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Unread_StandardModel)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Picker_Contacts)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Picker_StandardModel)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    // A platform set by the user is kept, so the run can also be watched on a real display. This
    // has to come before QApplication, which reads the variable when it is made.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Builds the static list now, so that the first benchmark does not pay for making the texts.
    friends();
    // Set before the benchmarks run, so the rows they create find the picture in place.
    DefaultRowHead() = head();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
