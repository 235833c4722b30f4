/*
 * Builds and reads a record set held as a pugixml tree in UTF-8. A request is built with Reset,
 * AddRecord and SetField, where SetField works under the CurRec that AddRecord left. A load clears
 * the tree and parses m_buffer in place, so that buffer must stay untouched while Doc holds its
 * nodes. The getters find their record through Records(), a lazily filled list of node handles
 * that has to be invalidated when the tree is replaced or a record is inserted. GBK is met only on
 * the way in and out.
 */
#include "myxml.h"

#include "gbk.h"
#include "textfmt.h"

namespace {
// Field texts are kept in the element itself (no text child node): half the nodes of a reply.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration | pugi::parse_embed_pcdata;

QByteArray utf8Name(const QString &name)
{
    return name.toUtf8();
}

void setDeclaration(pugi::xml_document &doc)
{
    // The tree itself is UTF-8; the encoding named here describes the bytes that GetXmlGbk
    // produces.
    pugi::xml_node decl = doc.prepend_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "gb2312";
}

struct StringWriter : pugi::xml_writer {
    std::string out;
    // The printer may hand over its output in several pieces, so each one is appended.
    void write(const void *data, size_t size) override { out.append(static_cast<const char *>(data), size); }
};
} // namespace

QString XmlValueText(const QVariant &value)
{
    // A null value becomes an empty text, for which SetField writes no text node, so the getters
    // answer Default for it.
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return TextFmt::floatToStr(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

TMyXML::TMyXML()
{
    Reset();
}

void TMyXML::Reset()
{
    Clear();
    setDeclaration(Doc);
    Root = Doc.append_child("root");
}

void TMyXML::Clear()
{
    // The nodes of a loaded document point into m_buffer, so they go before the bytes do. The
    // handles and the record list would dangle after the reset and are dropped as well.
    Doc.reset();
    m_buffer.clear();
    Root = CurRec = CurField = pugi::xml_node();
    invalidate();
}

pugi::xml_node TMyXML::AddRecord(const QString &Name, int Index)
{
    // Root is null after Clear or a failed load; nothing is added then and CurRec stays as it is.
    if (!Root)
        return {};
    const QByteArray name = utf8Name(Name);
    pugi::xml_node rec;
    pugi::xml_node before;
    // Index counts the children of Root from 0. With three records, Index 1 inserts before the
    // second, while Index 5 finds no node and appends like -1.
    if (Index >= 0) {
        int i = 0;
        for (pugi::xml_node n = Root.first_child(); n; n = n.next_sibling(), ++i) {
            if (i == Index) {
                before = n;
                break;
            }
        }
    }
    rec = before ? Root.insert_child_before(name.constData(), before) : Root.append_child(name.constData());
    // An appended record only extends a valid list, which spares a rescan per record while a long
    // set is built. An insertion shifts the later positions, so the list is rebuilt at the next
    // read.
    if (m_recordsValid && !before)
        m_records.push_back(rec);
    else
        invalidate();
    CurRec = rec;
    return rec;
}

pugi::xml_node TMyXML::SetField(const QString &Name, const QVariant &Value)
{
    if (!CurRec)
        return {};
    // An element is appended even if the record already has one of this name; a lookup by name
    // then still finds the first.
    CurField = CurRec.append_child(utf8Name(Name).constData());
    const QByteArray text = XmlValueText(Value).toUtf8();
    if (!text.isEmpty())
        CurField.append_child(pugi::node_pcdata).set_value(text.constData());
    return CurField;
}

pugi::xml_node TMyXML::SetFieldCData(const QString &Name, const QVariant &Value)
{
    if (!CurRec)
        return {};
    CurField = CurRec.append_child(utf8Name(Name).constData());
    // Unlike SetField, the CDATA node is added for an empty value too, so NodeHasValue is true and
    // GetStr gives an empty text, not Default.
    CurField.append_child(pugi::node_cdata).set_value(XmlValueText(Value).toUtf8().constData());
    return CurField;
}

bool TMyXML::LoadXml(const QString &Text)
{
    return LoadXmlUtf8(Text.toUtf8());
}

bool TMyXML::LoadXmlGbk(const QByteArray &Bytes)
{
    return LoadXmlUtf8(Gbk::decode(Bytes).toUtf8());
}

bool TMyXML::LoadXmlUtf8(QByteArray Utf8)
{
    Clear();
    m_buffer = std::move(Utf8);
    return parseBuffer();
}

bool TMyXML::parseBuffer()
{
    // Parsing in place writes into the buffer, so it must not be shared with another QByteArray.
    m_buffer.detach();
    const pugi::xml_parse_result r =
        Doc.load_buffer_inplace(m_buffer.data(), size_t(m_buffer.size()), kParseOptions, pugi::encoding_utf8);
    // The declaration counts as a node because of parse_declaration: in a declaration followed by
    // "root", the second node is "root", while "root" alone has no second and is refused.
    pugi::xml_node second = r ? Doc.first_child().next_sibling() : pugi::xml_node();
    if (!second) {
        Clear();
        return false;
    }
    // CurRec is still null from Clear, so SetField does nothing until AddRecord is called.
    Root = second;
    return true;
}

// The returned reference shows later changes of the set, so a caller should not iterate it while
// adding records. This const call can fill the list, so two threads must not read one object at
// the same time.
const std::vector<pugi::xml_node> &TMyXML::Records() const
{
    if (!m_recordsValid) {
        m_records.clear();
        pugi::xml_node second = Doc.first_child().next_sibling();
        for (pugi::xml_node n = second.first_child(); n; n = n.next_sibling()) {
            if (n.type() == pugi::node_element)
                m_records.push_back(n);
        }
        m_recordsValid = true;
    }
    return m_records;
}

bool TMyXML::NodeHasValue(pugi::xml_node node)
{
    if (!node)
        return false;
    if (node.type() == pugi::node_element && *node.value())
        return true;
    // Child elements do not count as a value, so a field that holds nothing but elements is
    // treated as null.
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            return true;
    }
    return false;
}

QString TMyXML::NodeText(pugi::xml_node node)
{
    if (!node)
        return {};
    // A loaded field holds its text itself; a built one has one text child. Mixed text is joined.
    const char *own = node.type() == pugi::node_element ? node.value() : "";
    pugi::xml_node first = node.first_child();
    if (!first)
        return QString::fromUtf8(own);
    // The usual single child is returned without joining. Otherwise the pieces are put together in
    // document order: own text "ab" followed by a CDATA child "cd" gives "abcd".
    if (!*own && !first.next_sibling())
        return first.type() == pugi::node_element ? QString() : QString::fromUtf8(first.value());
    QByteArray all(own);
    for (pugi::xml_node c = first; c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            all += c.value();
    }
    return QString::fromUtf8(all);
}

pugi::xml_node TMyXML::field(int index, const QString &name) const
{
    const auto &recs = Records();
    // The negative test comes first, since -1 cast to size_t would become a huge index.
    if (index < 0 || size_t(index) >= recs.size())
        return {};
    return recs[size_t(index)].child(utf8Name(name).constData());
}

int TMyXML::GetInt(int Index, const QString &Name, int Default) const
{
    const pugi::xml_node f = field(Index, Name);
    if (!f || !NodeHasValue(f))
        return Default;
    bool ok = false;
    // The whole trimmed text must be an integer: " 7 " gives 7, while "12.5" gives Default.
    const int v = NodeText(f).trimmed().toInt(&ok);
    return ok ? v : Default;
}

double TMyXML::GetFloat(int Index, const QString &Name, double Default) const
{
    const pugi::xml_node f = field(Index, Name);
    if (!f || !NodeHasValue(f))
        return Default;
    bool ok = false;
    // The conversion uses the C locale, so the decimal sign is a dot whatever the system's
    // settings are.
    const double v = NodeText(f).trimmed().toDouble(&ok);
    return ok ? v : Default;
}

QString TMyXML::GetStr(int Index, const QString &Name, const QString &Default) const
{
    const pugi::xml_node f = field(Index, Name);
    if (!f || !NodeHasValue(f))
        return Default;
    return NodeText(f);
}

QString TMyXML::GetByIndex(int Index, int FieldIndex, const QString &Default) const
{
    const auto &recs = Records();
    if (Index < 0 || size_t(Index) >= recs.size() || FieldIndex < 0)
        return Default;
    int i = 0;
    for (pugi::xml_node n = recs[size_t(Index)].first_child(); n; n = n.next_sibling()) {
        // Only elements advance the position, which keeps FieldIndex in step with GetFieldName.
        if (n.type() != pugi::node_element)
            continue;
        if (i++ == FieldIndex)
            return NodeHasValue(n) ? NodeText(n) : Default;
    }
    return Default;
}

QString TMyXML::GetFieldName(int Index, int FieldIndex) const
{
    const auto &recs = Records();
    if (Index < 0 || size_t(Index) >= recs.size() || FieldIndex < 0)
        return {};
    int i = 0;
    for (pugi::xml_node n = recs[size_t(Index)].first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        if (i++ == FieldIndex)
            return QString::fromUtf8(n.name());
    }
    return {};
}

QString TMyXML::GetXml() const
{
    StringWriter w;
    // The declaration on its own line, the elements without added whitespace.
    for (pugi::xml_node n = Doc.first_child(); n; n = n.next_sibling()) {
        n.print(w, "", pugi::format_raw, pugi::encoding_utf8);
        if (n.type() == pugi::node_declaration)
            w.out += "\r\n";
    }
    return QString::fromUtf8(w.out.data(), qsizetype(w.out.size()));
}

QByteArray TMyXML::GetXmlGbk() const
{
    return Gbk::encode(GetXml());
}
