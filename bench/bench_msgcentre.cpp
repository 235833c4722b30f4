// The message centre against a QStandardItemModel baseline, in the same run: a GetQQMsg reply of
// 10,000 texts from 500 senders into the centre with the badges of the senders' contact rows,
// opening one sender's waiting messages, and "忽略全部"; memory per waiting message. Also the
// online states of 5,000 friends in 20 groups of which 2,500 are online (ApplyOnLines).
// The baseline keeps the centre's rows and records in two models found by match(), and the
// contact rows in a model with the groups as parents. Goal: >= 5x faster, <= 0.3x the memory.
#include "msgsboxunit.h"
#include "zkmainunit.h"
#include "zkqqgroup.h"

#include <QApplication>
#include <QStandardItemModel>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {
// The sizes are tied together: 10,000 rows from 500 senders leave 20 waiting messages per sender,
// and the contact side holds kSenders * 10 = 5,000 people, 250 in each of the 20 groups.
constexpr int kRows = 10000;
constexpr int kSenders = 500;
constexpr int kGroups = 20;

size_t heapInUse()
{
    // uordblks counts what malloc has in use in its arenas; blocks it took through mmap are
    // counted in hblkhd and are not in this figure.
    return mallinfo2().uordblks;
}

const std::vector<TMsgRecno> &reply()
{
    static const std::vector<TMsgRecno> rows = [] {
        std::vector<TMsgRecno> v;
        for (int i = 0; i < kRows; ++i) {
            TMsgRecno r;
            r.ID = i + 1;
            // Senders take turns, so 100007 owns rows 7, 507, 1007 and so on up to 9507.
            r.FYID = 100000 + i % kSenders;
            r.CKID = 1;
            r.FYXM = QStringLiteral("好友%1").arg(r.FYID);
            r.FYSJ = QStringLiteral("2026-06-01 10:00:00");
            r.MSG = QStringLiteral("<p>消息内容 %1</p>").arg(i);
            v.push_back(r);
        }
        return v;
    }();
    return rows;
}

struct Contacts {
    // Passed to every group as its parent widget, so it owns them; the vector below holds plain
    // pointers.
    QWidget box;
    std::vector<TZkQQGroup *> groups;
    Contacts()
    {
        for (int g = 0; g < kGroups; ++g) {
            groups.push_back(new TZkQQGroup(&box, true, true));
            groups.back()->BeginUpdate();
        }
        // Contact i goes to group i % 20, so every group is being filled until the last row is in.
        // That is why BeginUpdate and EndUpdate stand in loops of their own around this one.
        for (int i = 0; i < kSenders * 10; ++i)
            groups[size_t(i % kGroups)]->AddUser(100000 + i, QStringLiteral("好友%1").arg(i), QString(), QString(), 0,
                                                 0);
        for (TZkQQGroup *g : groups)
            g->EndUpdate();
    }
    // Asks the groups in order and stops at the first hit; 100007 sits in group 7 and takes eight
    // lookups. Null when no group has the uid.
    TZkQQUser *find(int uid) const
    {
        for (TZkQQGroup *g : groups)
            if (TZkQQUser *r = g->FindUser(uid, 0))
                return r;
        return nullptr;
    }
};

void runCentre(TMsgsBoxForm &box, Contacts &c)
{
    for (const TMsgRecno &r : reply()) {
        box.AddMessage(r);
        if (TZkQQUser *row = c.find(r.FYID))
            row->SetAddNum(row->AddNum() + 1);
    }
    TMyForm window;
    // AID names the sender whose waiting messages the window takes, here one with 20 of them.
    window.AID = 100007;
    box.FlushToWindow(&window);
    if (TZkQQUser *row = c.find(100007))
        row->SetAddNum(0);
    box.IgnoreAll();
}

void BM_Centre_MsgsBox(benchmark::State &st)
{
    // Built outside the timed loop and shared by its iterations, so badges that are not reset
    // carry over: a sender other than 100007 stands at 20 after the first run and at 40 after the
    // second.
    Contacts c;
    for (auto _ : st) {
        TMsgsBoxForm box;
        int delivered = 0;
        box.OnDeliverMsg = [&delivered](TMyForm *, const TMsgsBoxForm::Waiting &) { ++delivered; };
        runCentre(box, c);
        benchmark::DoNotOptimize(delivered);
    }
    TMsgsBoxForm box;
    // The loop above has already built reply(), so its rows are not counted as the centre's
    // memory.
    const size_t before = heapInUse();
    for (const TMsgRecno &r : reply())
        box.AddMessage(r);
    st.counters["bytes_per_msg"] = double(heapInUse() - before) / kRows;
}

// UserRole holds the uid, UserRole + 1 the unread count and UserRole + 2 the online state. A
// record's columns are ID, FYID, MSG, FYXM and FYSJ, an order that open() relies on.
struct ModelCentre {
    QStandardItemModel contacts, rows, records;
    ModelCentre()
    {
        for (int g = 0; g < kGroups; ++g)
            contacts.appendRow(new QStandardItem(QStringLiteral("分组%1").arg(g)));
        for (int i = 0; i < kSenders * 10; ++i) {
            auto *item = new QStandardItem(QStringLiteral("好友%1").arg(i));
            item->setData(100000 + i, Qt::UserRole);
            item->setData(0, Qt::UserRole + 1);
            contacts.item(i % kGroups)->appendRow(item);
        }
    }
    void add(const TMsgRecno &r)
    {
        // While rows is empty the start index is invalid and match() finds nothing, so the first
        // message takes the append branch.
        const QModelIndexList found = rows.match(rows.index(0, 0), Qt::UserRole, r.FYID, 1, Qt::MatchExactly);
        if (found.isEmpty()) {
            auto *row = new QStandardItem(r.FYXM);
            row->setData(r.FYID, Qt::UserRole);
            row->setData(1, Qt::UserRole + 1);
            rows.appendRow(row);
        } else {
            rows.setData(found.first(), found.first().data(Qt::UserRole + 1).toInt() + 1, Qt::UserRole + 1);
        }
        QList<QStandardItem *> rec;
        rec << new QStandardItem(QString::number(r.ID)) << new QStandardItem(QString::number(r.FYID))
            << new QStandardItem(r.MSG) << new QStandardItem(r.FYXM) << new QStandardItem(r.FYSJ);
        records.appendRow(rec);
        // MatchExactly without MatchRecursive looks only at siblings of the start index, so each
        // group is searched separately.
        for (int g = 0; g < kGroups; ++g) {
            const QModelIndex parent = contacts.index(g, 0);
            const QModelIndexList hit =
                contacts.match(contacts.index(0, 0, parent), Qt::UserRole, r.FYID, 1, Qt::MatchExactly);
            if (!hit.isEmpty()) {
                contacts.setData(hit.first(), hit.first().data(Qt::UserRole + 1).toInt() + 1, Qt::UserRole + 1);
                break;
            }
        }
    }
    void open(int uid)
    {
        // Goes backwards because removing a row shifts the ones after it; those still to be
        // visited keep their numbers.
        for (int i = records.rowCount() - 1; i >= 0; --i)
            if (records.item(i, 1)->text().toInt() == uid)
                records.removeRow(i);
        const QModelIndexList found = rows.match(rows.index(0, 0), Qt::UserRole, uid, 1, Qt::MatchExactly);
        if (!found.isEmpty())
            rows.removeRow(found.first().row());
    }
    void ignoreAll()
    {
        rows.clear();
        records.clear();
    }
};

void BM_Centre_StandardModel(benchmark::State &st)
{
    for (auto _ : st) {
        ModelCentre m;
        for (const TMsgRecno &r : reply())
            m.add(r);
        m.open(100007);
        m.ignoreAll();
        benchmark::DoNotOptimize(m.rows.rowCount());
    }
    ModelCentre m;
    const size_t before = heapInUse();
    for (const TMsgRecno &r : reply()) {
        QList<QStandardItem *> rec;
        rec << new QStandardItem(QString::number(r.ID)) << new QStandardItem(QString::number(r.FYID))
            << new QStandardItem(r.MSG) << new QStandardItem(r.FYXM) << new QStandardItem(r.FYSJ);
        m.records.appendRow(rec);
    }
    st.counters["bytes_per_msg"] = double(heapInUse() - before) / kRows;
}
const QString &onlineText()
{
    static const QString text = [] {
        QStringList pairs;
        // Odd numbers are online: "100000=0,100001=1,...". As i % 20 keeps the parity of i, the
        // odd groups are wholly online and the even ones wholly offline.
        for (int i = 0; i < kSenders * 10; ++i)
            pairs << QStringLiteral("%1=%2").arg(100000 + i).arg(i % 2);
        return pairs.join(u',');
    }();
    return text;
}

void BM_OnLines_Contacts(benchmark::State &st)
{
    Contacts c;
    // The pointer's number in the key keeps the groups apart even when their names are equal.
    for (TZkQQGroup *g : c.groups)
        FriendGroups().Add(g->GroupName() + QString::number(quintptr(g)), g);
    for (auto _ : st)
        ApplyOnLineStates(onlineText());
    // The registry holds pointers to groups that die with c, so it must be emptied before this
    // function returns.
    FriendGroups().Clear();
}

void BM_OnLines_StandardModel(benchmark::State &st)
{
    ModelCentre m;
    for (auto _ : st) {
        for (int g = 0; g < kGroups; ++g) {
            QStandardItem *parent = m.contacts.item(g);
            // Everyone is set offline first, so the pass over the pairs can skip those marked 0.
            for (int r = 0; r < parent->rowCount(); ++r)
                parent->child(r)->setData(false, Qt::UserRole + 2);
        }
        for (const QString &pair : onlineText().split(u',')) {
            const int uid = pair.section(u'=', 0, 0).toInt();
            const bool on = pair.section(u'=', 1).startsWith(u'1');
            if (!on)
                continue;
            for (int g = 0; g < kGroups; ++g) {
                const QModelIndex parent = m.contacts.index(g, 0);
                const QModelIndexList hit =
                    m.contacts.match(m.contacts.index(0, 0, parent), Qt::UserRole, uid, 1, Qt::MatchExactly);
                if (hit.isEmpty())
                    continue;
                QStandardItem *p = m.contacts.item(g);
                // takeRow hands the items to the caller and insertRow gives them back to the
                // model. Each online contact goes to the top, so the last one handled ends first:
                // group 1 starts with 104981 and ends with 100001.
                QList<QStandardItem *> row = p->takeRow(hit.first().row());
                row.first()->setData(true, Qt::UserRole + 2);
                p->insertRow(0, row);
                break;
            }
        }
    }
}
} // namespace

BENCHMARK(BM_OnLines_Contacts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OnLines_StandardModel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Centre_MsgsBox)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Centre_StandardModel)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
