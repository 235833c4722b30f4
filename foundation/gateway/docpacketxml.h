#pragma once
// A document packet as the shop server stores it: one parse, shared by the client's own line count
// and the server's post, so the two never count differently. The root "root" holds only REC
// elements (any spelling), the first the header. A DOCTYPE (and with it any entity declaration)
// is refused: no client text sends one, and its internal subset hides markup from a count.
#include <QString>
#include <pugixml.hpp>

namespace DocPacketXml {

// Parses the packet into doc; false when it is no packet the server stores.
bool load(pugi::xml_document &doc, const QString &packet);

// The lines (records less the header) of a packet the server stores; -1 for one it refuses.
qsizetype lines(const QString &packet);

} // namespace DocPacketXml
