#pragma once
// One record of a document packet (its header or one of its lines) as the post reads it.
#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace DocPost {

struct Record {
    // element names (upper case) and texts in the packet's order; a name given twice counts as
    // its last. A record has a few dozen: looked through, they cost no table to build and free.
    std::vector<std::pair<QByteArray, QString>> fields;
    const QString *find(const char *name) const
    {
        for (auto it = fields.crbegin(); it != fields.crend(); ++it)
            if (it->first == name)
                return &it->second;
        return nullptr;
    }
    bool has(const char *name) const { return find(name) != nullptr; }
    QString text(const char *name) const
    {
        const QString *v = find(name);
        return v ? *v : QString();
    }
};

} // namespace DocPost
