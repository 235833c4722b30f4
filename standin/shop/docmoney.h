#pragma once
// The money of a posted document is what its lines and its form's own arithmetic give: the owed
// amount from the lines' total, the whole-order discount and the odd amount; the paid amount no
// more than what is owed (the rest is change); the arrears what is left; the amounts a kind has
// none of, none. Held in cents, rounded half up from their decimal value as the forms round them.
#include "docrecord.h"

#include <QList>
#include <QString>

namespace DocMoney {

// The words of the refusal of a document (header first, then its lines) whose money does not add
// up, empty when it does. lx is the request (79 goods, 78 cash, 85 card, 70 price protection),
// prefix the kind.
QString refusal(int lx, const QString &prefix, const QList<DocPost::Record> &records);

} // namespace DocMoney
