// The group member list against QStandardItemModel + QTreeView on the same 2,000 members, in the
// same run: from the SeleSQL reply to the first paint, the 20-pixel heads read from the local
// store (the list: one read for the painted rows, decoded then; the baseline: its own head query
// per row), and memory per member. Each run of the list starts with no head decoded.
// The goal: the member list at least 5x faster, with at most 0.3x the memory of the baseline.
#include "headcache.h"
#include "localdb.h"
#include "myxml.h"
#include "quncyform.h"
#include "zkqqgroup.h"
#include "zksession.h"

#include <QApplication>
#include <QBuffer>
#include <QScrollArea>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {
constexpr int kMembers = 2000;
constexpr qint64 kAccount = 1;

size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The reply text of the member query, made once.
const QString &reply()
{
    static const QString x = [] {
        TMyXML doc;
        for (int i = 0; i < kMembers; ++i) {
            doc.AddRecord(QStringLiteral("REC"));
            doc.SetField(QStringLiteral("FrdID"), 100000 + i);
            doc.SetField(QStringLiteral("BZName"), QStringLiteral("成员%1").arg(i));
            doc.SetField(QStringLiteral("BZ"), QStringLiteral("今天天气不错 %1").arg(i % 97));
            doc.SetField(QStringLiteral("IsMange"), i == 0 ? 2 : (i < 5 ? 1 : 0));
        }
        return doc.GetXml();
    }();
    return x;
}

// The local store lives in main, inside the application's life: a database connection closed
// after the application is gone (as a function-static one would be) crashes at exit.
TLocalDb *g_store = nullptr;

TLocalDb &store()
{
    return *g_store;
}

void fillStore(TLocalDb &db, const QString &path)
{
    db.Open(path);
    db.CreateAccountTables(kAccount);
    db.SetCurrentAccount(kAccount);
    QImage img(60, 60, QImage::Format_ARGB32);
    img.fill(QColor(90, 140, 200));
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    for (int i = 0; i < kMembers; ++i)
        db.SaveHeadToDb(png, 100000 + i, TLocalDb::KindFriend);
}

struct Members {
    QScrollArea area;
    QWidget *box = new QWidget;
    TZkQQGroup *rows;
    Members()
    {
        area.resize(300, 440);
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        rows = new TZkQQGroup(box, false, false);
        rows->SetIsHide(true);
        rows->MoodTexWidh = 15;
        l->addWidget(rows);
        l->addStretch();
        area.setWidget(box);
        area.setWidgetResizable(true);
        area.show();
    }
    void fill()
    {
        TMyXML doc;
        doc.LoadXml(reply());
        FillRoleRows(rows, doc, QStringLiteral("FrdID"), QStringLiteral("BZName"), 0,
                     {QStringLiteral("群主"), QStringLiteral("管理员"), QStringLiteral("成员")});
    }
};

struct Baseline {
    QStandardItemModel model;
    QTreeView view;
    Baseline()
    {
        view.resize(300, 440);
        view.setHeaderHidden(true);
        view.setIconSize(QSize(20, 20));
        view.setUniformRowHeights(true);
        view.show();
    }
    void fill()
    {
        TMyXML doc;
        doc.LoadXml(reply());
        QSqlQuery q(QSqlDatabase::database(store().ConnectionName()));
        q.prepare(QStringLiteral("SELECT P20 FROM Frend%1 WHERE UID=?").arg(kAccount));
        const QStringList roles = {QStringLiteral("群主"), QStringLiteral("管理员"), QStringLiteral("成员")};
        for (int i = 0; i < doc.RecordCount(); ++i) {
            const int uid = doc.GetInt(i, QStringLiteral("FrdID"), 0);
            q.addBindValue(uid);
            QImage head;
            if (q.exec() && q.next())
                head.loadFromData(q.value(0).toByteArray(), "PNG");
            auto *item =
                new QStandardItem(QIcon(QPixmap::fromImage(head)), doc.GetStr(i, QStringLiteral("BZName"), {}));
            item->setData(doc.GetStr(i, QStringLiteral("BZ"), {}), Qt::ToolTipRole);
            item->setData(uid, Qt::UserRole);
            item->setData(roles.value(2 - doc.GetInt(i, QStringLiteral("IsMange"), 0)), Qt::StatusTipRole);
            model.appendRow(item);
        }
        view.setModel(&model);
    }
};

void render(QWidget &w)
{
    static QImage img(300, 440, QImage::Format_ARGB32_Premultiplied);
    w.render(&img);
}

template <class T> void run(benchmark::State &st)
{
    double bytes = 0;
    for (auto _ : st) {
        st.PauseTiming();
        HeadCache::Clear();
        const size_t before = heapInUse();
        auto t = std::make_unique<T>();
        st.ResumeTiming();
        t->fill();
        if constexpr (std::is_same_v<T, Members>)
            render(t->area);
        else
            render(t->view);
        st.PauseTiming();
        bytes = double(heapInUse() - before) / kMembers;
        t.reset();
        st.ResumeTiming();
    }
    st.counters["bytes_per_member"] = bytes;
}

void BM_MemberList(benchmark::State &st)
{
    run<Members>(st);
}

void BM_MemberList_StandardModel(benchmark::State &st)
{
    run<Baseline>(st);
}

} // namespace

BENCHMARK(BM_MemberList)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MemberList_StandardModel)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    reply();
    {
        QTemporaryDir dir;
        TLocalDb db;
        fillStore(db, dir.filePath(QStringLiteral("bench.db")));
        g_store = &db;
        GetHeadProc = [&db](QImage &img, int kind, int size, qint64 uid) { return db.GetHead(img, kind, size, uid); };
        HeadCache::ReadHeadsProc() = [&db](int kind, int size, const QList<qint64> &uids) {
            return db.HeadBytes(kind, size, uids);
        };
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        HeadCache::Clear();
        HeadCache::ReadHeadsProc() = {};
        GetHeadProc = {};
        g_store = nullptr;
    }
    return 0;
}
