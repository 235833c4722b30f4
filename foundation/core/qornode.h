#pragma once
// Brace record text: "{Name}" + escaped value + "{/Name}" per item.
#include <QString>

// Thrown by DecodeNodeValue on a malformed escape.
struct NodeDecodeError {
    QString text;
};

bool IsSingleByteChar(QChar c);
QString EncodeNodeValue(const QString &s);
QString DecodeNodeValue(const QString &s);

class TQORNode
{
public:
    QString Text;
    bool Error = false;

    void AddValue(const QString &name, const QString &value);
    void AddInt(const QString &name, qint64 value);
    void Clear() { Text.clear(); }
    void SetText(const QString &s) { Text = s; }
    QString GetValue(const QString &name) const;
    QString GetValueAt(int index) const;
};
