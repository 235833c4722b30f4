#pragma once
// The group album page without widgets: its SQL texts (9 photos a page, numbered on the server,
// narrowed to one album name) and the type-ahead condition.
#include "albumlogic.h"

#include <QString>

namespace QunAlbum {
// The album name is a value: quoted, cut to the search key's limit.
QString CountSql(qint64 GroupId, const QString &Album);
// Page N (from 0).
QString PageSql(qint64 GroupId, qint64 Page, const QString &Album);
QString SuggestWhere(qint64 GroupId, const QString &Text);
} // namespace QunAlbum
