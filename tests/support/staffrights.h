#pragma once
// A staff member's form rights in the stand-in shop, as the rights page keeps them: a byte a form,
// its bits the form's sub-rights.
#include "tsqlengine.h"

#include <QByteArray>
#include <initializer_list>
#include <utility>

namespace StaffRights {

// Adds each mask to the byte of its form (numbered from 1) in the rights of staff Id.
inline bool grant(tsql::Engine &e, qint64 id, std::initializer_list<std::pair<int, int>> rights)
{
    QByteArray bits =
        QByteArray::fromHex(e.execNative(QStringLiteral("SELECT QX FROM Standin_Rights WHERE ID=?1"), {id})
                                .sets.value(0)
                                .rows.value(0)
                                .value(0)
                                .toString()
                                .toLatin1());
    bits.resize(256, '\0');
    for (const auto &[number, mask] : rights)
        bits[number - 1] = char(quint8(bits.at(number - 1)) | mask);
    return e
        .execNative(QStringLiteral("UPDATE Standin_Rights SET QX=?2 WHERE ID=?1"),
                    {id, QString::fromLatin1(bits.toHex())})
        .ok;
}

} // namespace StaffRights
