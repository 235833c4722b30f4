#pragma once
// Ordered name/value pairs written as "<Name>Value</Name>", unescaped.
#include <QStringList>
#include <stdexcept>

struct NodeListError : std::runtime_error {
    explicit NodeListError(const QString &msg) : std::runtime_error(msg.toStdString()), message(msg) {}
    QString message;
};

class TNodeList
{
public:
    explicit TNodeList(const QString &text = {}, bool strict = false);

    bool Strict = false;
    QStringList Names;
    QStringList Values;

    void Add(const QString &name, const QString &value);
    void AddInt(const QString &name, int value) { Add(name, QString::number(value)); }
    void AddInt64(const QString &name, qint64 value) { Add(name, QString::number(value)); }
    void Clear();
    QString GetValue(const QString &name) const;
    // Appends the pairs parsed from text; throws NodeListError on a malformed text.
    void SetText(const QString &text);
    QString GetText() const;
    int Count() const { return int(Names.size()); }
};
