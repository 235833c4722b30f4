#pragma once
// The most lines one document may carry. The client's line grids set no limit, so this is a cap
// far above any real bill (a shop's bills run to tens or hundreds of lines), low enough that the
// largest document posts within about a second on a grown shop while others keep posting. The
// client keeps to it before sending; the shop server refuses a document beyond it before it
// takes the writer. The lines are counted by the server's own parse (DocPacketXml).
#include <QString>

namespace DocLimits {

constexpr int kMaxLines = 5000;

inline QString tooManyLinesText()
{
    return QStringLiteral("错误:单据明细不能超过%1行,请分成几张单据保存").arg(kMaxLines);
}

// The posts of goods, cash and card documents (LX 79, 78, 70, 85) carry documents a clerk typed;
// a stock-take's counts are not capped.
constexpr bool capped(int lx)
{
    return lx == 79 || lx == 78 || lx == 70 || lx == 85;
}

// The most bytes (as sent, in GBK) of one document packet: room for the most lines with long
// texts; a larger one is refused unread, before it is parsed.
constexpr qsizetype kMaxPacketBytes = 6 * 1024 * 1024;

inline QString tooLargeText()
{
    return QStringLiteral("错误:单据数据过大,请分成几张单据保存");
}

} // namespace DocLimits
