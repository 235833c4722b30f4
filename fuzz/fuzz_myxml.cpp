// Record sets arrive from servers as sealed GBK or UTF-8 XML: reading any of them, valid or not,
// must never crash, and a loaded set survives its own text.
#include "myxml.h"
#include "pubfununit.h"

#include <cstddef>
#include <cstdint>

namespace {
void readAll(const TMyXML &x)
{
    const int n = std::min(x.RecordCount(), 64);
    for (int i = -1; i <= n; ++i) {
        for (int f = -1; f < 4; ++f) {
            x.GetByIndex(i, f, QString());
            const QString name = x.GetFieldName(i, f);
            x.GetStr(i, name, QString());
            x.GetInt(i, name, 0);
            x.GetFloat(i, name, 0);
        }
        x.GetStr(i, QStringLiteral("SQL"), QString());
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    // As a reply: the seal first, then the payload as GBK.
    TCrcDec dec;
    CheckCrcPrefix(raw, dec);
    TMyXML gbk;
    if (gbk.LoadXmlGbk(dec.Flag == 0 ? dec.Text : raw))
        readAll(gbk);
    // Behind a proper declaration and root, so that the records themselves get explored.
    TMyXML framed;
    if (framed.LoadXmlGbk("<?xml version=\"1.0\" encoding=\"gb2312\"?><root>" + raw + "</root>"))
        readAll(framed);
    TMyXML utf8;
    if (!utf8.LoadXmlUtf8(raw))
        return 0;
    readAll(utf8);
    // What was loaded writes out as text that loads again with as many records.
    TMyXML again;
    if (!again.LoadXml(utf8.GetXml()) || again.RecordCount() != utf8.RecordCount())
        __builtin_trap();
    again.AddRecord();
    again.SetField(QStringLiteral("X"), QStringLiteral("<&>"));
    again.GetXmlGbk();
    return 0;
}
