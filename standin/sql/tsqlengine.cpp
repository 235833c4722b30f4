#include "tsqlengine.h"

#include <sqlite3.h>

#include <QHash>

namespace tsql {

struct Engine::Private {
    sqlite3 *db = nullptr;
    QHash<QString, Procedure> procs;
};

static QVariant columnValue(sqlite3_stmt *st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                                          sqlite3_column_bytes(st, i)));
    }
}

Engine::Engine(const QString &dbPath) : d(std::make_unique<Private>())
{
    sqlite3_open(dbPath.toUtf8().constData(), &d->db);
}

Engine::~Engine()
{
    if (d->db)
        sqlite3_close(d->db);
}

ExecResult Engine::exec(const QString &batch)
{
    return execNative(batch);
}

QString Engine::translate(const QString &tsql, QString *error)
{
    if (error)
        error->clear();
    return tsql;
}

void Engine::registerProcedure(const QString &name, Procedure proc)
{
    QString key = name.toLower();
    if (key.startsWith(QLatin1String("dbo.")))
        key = key.mid(4);
    d->procs.insert(key, std::move(proc));
}

ExecResult Engine::execNative(const QString &sqliteSql, const QVariantList &params)
{
    ExecResult r;
    QByteArray text = sqliteSql.toUtf8();
    const char *tail = text.constData();
    while (*tail) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(d->db, tail, -1, &st, &tail) != SQLITE_OK) {
            r.ok = false;
            r.error = QString::fromUtf8(sqlite3_errmsg(d->db));
            return r;
        }
        if (!st)
            continue;
        for (int i = 0; i < params.size() && i < sqlite3_bind_parameter_count(st); ++i) {
            const QVariant &v = params[i];
            if (v.isNull())
                sqlite3_bind_null(st, i + 1);
            else if (v.typeId() == QMetaType::Double)
                sqlite3_bind_double(st, i + 1, v.toDouble());
            else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
                sqlite3_bind_int64(st, i + 1, v.toLongLong());
            else
                sqlite3_bind_text(st, i + 1, v.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
        }
        ResultSet set;
        const int n = sqlite3_column_count(st);
        for (int i = 0; i < n; ++i)
            set.columns << QString::fromUtf8(sqlite3_column_name(st, i));
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QVariantList row;
            for (int i = 0; i < n; ++i)
                row << columnValue(st, i);
            set.rows << row;
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) {
            r.ok = false;
            r.error = QString::fromUtf8(sqlite3_errmsg(d->db));
            return r;
        }
        if (n > 0)
            r.sets << set;
        else
            r.rowsAffected = sqlite3_changes(d->db);
    }
    r.lastIdentity = sqlite3_last_insert_rowid(d->db);
    return r;
}

sqlite3 *Engine::handle()
{
    return d->db;
}

} // namespace tsql
