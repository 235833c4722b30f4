#pragma once
// XML record set of the gateway: declaration version "1.0" encoding "gb2312", root "root", one
// element per record (REC), one child element per field whose text is the value.
// Held as a pugixml document in UTF-8; GBK bytes are decoded before parsing.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <pugixml.hpp>
#include <vector>

class TMyXML
{
public:
    TMyXML();
    TMyXML(const TMyXML &) = delete;
    TMyXML &operator=(const TMyXML &) = delete;

    pugi::xml_document Doc;
    pugi::xml_node Root;     // "root" after construction; the second top-level node after LoadXml
    pugi::xml_node CurRec;   // record last added
    pugi::xml_node CurField; // field last added
    bool Error = false;

    // Back to a fresh document: declaration and an empty "root".
    void Reset();
    // An empty, inactive document (no nodes at all).
    void Clear();

    // Adds a record element under Root at Index (-1: at the end) and makes it CurRec.
    pugi::xml_node AddRecord(const QString &Name = QStringLiteral("REC"), int Index = -1);
    // Adds a field element under CurRec with the value as its text; it becomes CurField.
    pugi::xml_node SetField(const QString &Name, const QVariant &Value);
    // The same, the value held in one CDATA section.
    pugi::xml_node SetFieldCData(const QString &Name, const QVariant &Value);

    // Replaces the document with Text. False (document empty) when it does not parse or has no
    // second top-level node, so a text without an XML declaration is refused.
    bool LoadXml(const QString &Text);
    // The same from GBK bytes (a reply body).
    bool LoadXmlGbk(const QByteArray &Bytes);
    // The same from UTF-8 bytes; the buffer is kept and parsed in place.
    bool LoadXmlUtf8(QByteArray Utf8);

    // Children of the second top-level node, one per record.
    const std::vector<pugi::xml_node> &Records() const;
    int RecordCount() const { return int(Records().size()); }

    // Field Name of record Index; Default when there is no such record or field, the value is null
    // (no text), or (for numbers) the text does not convert.
    int GetInt(int Index, const QString &Name, int Default) const;
    double GetFloat(int Index, const QString &Name, double Default) const;
    QString GetStr(int Index, const QString &Name, const QString &Default) const;
    // The same by field position.
    QString GetByIndex(int Index, int FieldIndex, const QString &Default) const;
    // Element name of a field, empty when out of range.
    QString GetFieldName(int Index, int FieldIndex) const;

    // The document's XML text (declaration, then the elements).
    QString GetXml() const;
    // GBK bytes of GetXml (a request body).
    QByteArray GetXmlGbk() const;

    // Text of an element (null: no text child).
    static bool NodeHasValue(pugi::xml_node node);
    static QString NodeText(pugi::xml_node node);

private:
    pugi::xml_node field(int index, const QString &name) const;
    bool parseBuffer();
    void invalidate() { m_recordsValid = false; }

    QByteArray m_buffer; // parsed in place: pugixml points into it
    mutable std::vector<pugi::xml_node> m_records;
    mutable bool m_recordsValid = false;
};

// Variant value as the record text writes it (floats in the shortest general form).
QString XmlValueText(const QVariant &value);
