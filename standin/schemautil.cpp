/*
 * Brings a database's tables up to a list of definitions and guards a server's install against a
 * full disk. ensure() asks SQLite which columns a table has, then creates the table or adds the
 * columns missing from it. install() runs the caller's steps once and, if only disk space is
 * lacking on a database that already had tables, once more inside a transaction it rolls back.
 */
#include "schemautil.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSet>

namespace SchemaUtil {

// Splits at commas outside parentheses only, so "a DECIMAL(10,2), UNIQUE(a, b)" gives two items
// and not four. Items come back trimmed, and an empty tail after a last comma is dropped.
static QStringList topLevelItems(const QString &list)
{
    QStringList out;
    int depth = 0;
    QString cur;
    for (const QChar c : list) {
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        if (c == u',' && depth == 0) {
            out << cur.trimmed();
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
    return out;
}

// "PRIMARY KEY(a, b)", "UNIQUE(a)", "CONSTRAINT n ..." and the like constrain the table; they
// are no columns, whatever their spacing.
static bool isTableConstraint(const QString &item)
{
    static const QRegularExpression head(QStringLiteral("^(PRIMARY\\s+KEY|UNIQUE|CHECK|FOREIGN\\s+KEY|CONSTRAINT)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    return head.match(item).hasMatch() || item.section(u' ', 0, 0).contains(u'(');
}

// Columns are compared by name alone: one that exists with another type or default stays as it is.
// The first error ends the run, and ensure() itself undoes nothing done for earlier definitions.
bool ensure(tsql::Engine &engine, const char *const *defs, int count, QString *error)
{
    auto fail = [error](const QString &e) {
        if (error)
            *error = e;
        return false;
    };
    for (int i = 0; i < count; ++i) {
        const QString def = QString::fromUtf8(defs[i]);
        const qsizetype open = def.indexOf(u'(');
        const QString table = def.left(open).trimmed();
        const tsql::ExecResult info =
            engine.execNative(QStringLiteral("SELECT name FROM pragma_table_info(?1)"), {table});
        if (!info.ok)
            return fail(info.error);
        if (info.sets.isEmpty() || info.sets.first().rows.isEmpty()) {
            const tsql::ExecResult r = engine.execNative(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + def);
            if (!r.ok)
                return fail(r.error);
            continue;
        }
        QSet<QString> have;
        for (const QVariantList &row : info.sets.first().rows)
            have.insert(row.value(0).toString().toLower());
        // Takes the text between the first and the last parenthesis, which leaves out anything
        // after the closing one.
        for (QString column : topLevelItems(def.mid(open + 1, def.lastIndexOf(u')') - open - 1))) {
            if (isTableConstraint(column))
                continue;
            // Quotes are removed and case is ignored, as SQLite ignores it in column names: "Name"
            // in quotes matches an existing name.
            const QString name = column.section(u' ', 0, 0).remove(u'"');
            if (have.contains(name.toLower()))
                continue; // a column the table has
            // SQLite refuses to add a PRIMARY KEY or UNIQUE column to an existing table, so these
            // words go: "id INTEGER PRIMARY KEY AUTOINCREMENT" is added as "id INTEGER", without
            // the constraint.
            static const QRegularExpression keyWords(QStringLiteral("\\b(PRIMARY KEY|AUTOINCREMENT|UNIQUE)\\b"));
            column.remove(keyWords);
            const tsql::ExecResult r =
                engine.execNative(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, column.simplified()));
            if (!r.ok)
                return fail(r.error);
        }
    }
    return true;
}

bool install(tsql::Engine &engine, const QString &who, const std::function<bool(QString *)> &steps, QString *error,
             bool *behind)
{
    if (behind)
        *behind = false;
    // Counted before the steps run, because they may create tables before the disk fills, and a
    // new database would then look like an established one.
    const tsql::ExecResult tables =
        engine.execNative(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table'"));
    const bool made =
        tables.ok && !tables.sets.isEmpty() && tables.sets.first().rows.value(0).value(0).toLongLong() > 0;
    QString why;
    // The steps may run twice on the same connection, so they must bear being repeated after a
    // partial first run.
    if (steps(&why))
        return true;
    if (!why.contains(tsql::diskFullText()) || !made) {
        if (error)
            *error = why.contains(tsql::diskFullText())
                         ? QStringLiteral("%1: cannot make its database: %2").arg(who, why)
                         : why;
        return false;
    }
    qWarning().noquote()
        << QStringLiteral("%1: no room to bring the database up to date (%2); serving it as it is").arg(who, why);
    const tsql::ExecResult began = engine.execNative(QStringLiteral("BEGIN"));
    if (!began.ok) {
        if (error)
            *error = began.error;
        return false;
    }
    const bool ok = steps(error);
    // Rolled back whether or not the steps succeeded, so the transaction never outlasts this call;
    // behind is set only if the second run went through.
    engine.rollback();
    if (behind)
        *behind = ok;
    return ok;
}

} // namespace SchemaUtil
