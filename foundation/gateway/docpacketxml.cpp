#include "docpacketxml.h"

#include <QRegularExpression>

namespace DocPacketXml {

namespace {

// The packet writers escape only "<" and ">"; a bare "&" is taken as the character it is.
QString escapeBareAmpersands(const QString &text)
{
    static const QRegularExpression bare(QStringLiteral("&(?!(?:[A-Za-z][A-Za-z0-9]*|#[0-9]+|#x[0-9A-Fa-f]+);)"));
    QString out = text;
    return out.replace(bare, QStringLiteral("&amp;"));
}

bool parse(pugi::xml_document &doc, const QString &text)
{
    // the declaration is parsed as a node, so that one present is seen and refused
    const QByteArray utf8 = text.toUtf8();
    return doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default | pugi::parse_doctype,
                           pugi::encoding_utf8);
}

bool isRec(const pugi::xml_node &n)
{
    return qstricmp(n.name(), "REC") == 0;
}

} // namespace

bool load(pugi::xml_document &doc, const QString &packet)
{
    if (!parse(doc, packet) && !parse(doc, escapeBareAmpersands(packet)))
        return false;
    for (const pugi::xml_node &n : doc.children())
        if (n.type() == pugi::node_doctype)
            return false;
    const pugi::xml_node root = doc.document_element();
    if (qstricmp(root.name(), "root") != 0)
        return false;
    for (const pugi::xml_node &rec : root.children())
        if (rec.type() == pugi::node_element && !isRec(rec))
            return false;
    return true;
}

qsizetype lines(const QString &packet)
{
    pugi::xml_document doc;
    if (!load(doc, packet))
        return -1;
    qsizetype records = 0;
    for (const pugi::xml_node &rec : doc.document_element().children())
        records += rec.type() == pugi::node_element ? 1 : 0;
    return std::max<qsizetype>(0, records - 1);
}

} // namespace DocPacketXml
