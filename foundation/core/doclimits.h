#pragma once
// The most lines one document may carry. The client's line grids set no limit, so this is a cap
// far above any real bill (a shop's bills run to tens or hundreds of lines), low enough that the
// largest document posts within about a second on a grown shop while others keep posting. The
// client keeps to it before sending; the shop server refuses a document beyond it before it
// takes the writer.
#include <QString>
#include <algorithm>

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

// The lines of a document packet as the server's parser stores them: the elements directly under
// the root named REC in any spelling (rec, Rec …), less the header. An element of that name inside
// a record is a field, and markup inside comments and CDATA is text; a tag's quoted attribute may
// hold ">". A packet that is no well-formed document is refused by the parser whatever this says.
inline qsizetype packetLines(const QString &packet)
{
    const QChar *p = packet.constData();
    const QChar *const end = p + packet.size();
    auto startsWith = [&](const QChar *at, QLatin1StringView s) {
        return end - at >= s.size() && QStringView(at, s.size()) == s;
    };
    // past the first occurrence of s at or after at (end when there is none)
    auto past = [&](const QChar *at, QLatin1StringView s) {
        const qsizetype i = QStringView(at, end).indexOf(s);
        return i < 0 ? end : at + i + s.size();
    };
    qsizetype records = 0;
    int depth = 0;
    while ((p = std::find(p, end, u'<')) != end) {
        if (startsWith(p, QLatin1StringView("<!--"))) {
            p = past(p + 4, QLatin1StringView("-->"));
        } else if (startsWith(p, QLatin1StringView("<![CDATA["))) {
            p = past(p + 9, QLatin1StringView("]]>"));
        } else if (startsWith(p, QLatin1StringView("<?"))) {
            p = past(p + 2, QLatin1StringView("?>"));
        } else if (startsWith(p, QLatin1StringView("<!"))) {
            // a declaration, with its internal subset in brackets
            int brackets = 0;
            for (++p; p != end && (*p != u'>' || brackets > 0); ++p)
                brackets += *p == u'[' ? 1 : *p == u']' ? -1 : 0;
        } else if (startsWith(p, QLatin1StringView("</"))) {
            --depth;
            p = std::find(p, end, u'>');
        } else {
            const QChar *name = ++p;
            while (p != end && *p != u'>' && *p != u'/' && !p->isSpace())
                ++p;
            const bool record =
                depth == 1 && QStringView(name, p).compare(QLatin1StringView("REC"), Qt::CaseInsensitive) == 0;
            QChar quote;
            for (; p != end && (!quote.isNull() || *p != u'>'); ++p)
                if (quote.isNull() && (*p == u'"' || *p == u'\''))
                    quote = *p;
                else if (*p == quote)
                    quote = QChar();
            const bool empty = p != end && *(p - 1) == u'/';
            if (record)
                ++records;
            if (!empty)
                ++depth;
        }
    }
    return std::max<qsizetype>(0, records - 1);
}

} // namespace DocLimits
