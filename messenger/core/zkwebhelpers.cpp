/*
 * Keeps parallel key and value lists, fits pictures into a rectangle, and makes two kinds of
 * gateway call outside the functions of zkweb.h. WebRunSimple compares the plain reply with an
 * expected word, while SQLFormCall sends a sealed node and leaves the checked reply in Dec.
 */
#include "zkwebhelpers.h"

#include "gbk.h"
#include "httpcomm.h"
#include "qornode.h"

#include <QUuid>

// Duplicate keys are accepted; lookups and SetValue then reach only the first.
int TTowStrings::Add(const QString &key, const QString &value)
{
    Keys << key;
    Values << value;
    return int(Keys.size()) - 1;
}

int TTowStrings::indexOf(const QString &key) const
{
    for (int i = 0; i < Keys.size(); ++i)
        if (Keys.at(i).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TTowStrings::GetValue(const QString &key) const
{
    return ValueAt(indexOf(key));
}

QString TTowStrings::ValueAt(int index) const
{
    return index >= 0 && index < Values.size() ? Values.at(index) : QString();
}

bool TTowStrings::HasKey(const QString &key) const
{
    return indexOf(key) >= 0;
}

void TTowStrings::SetValue(const QString &key, const QString &value)
{
    const int i = indexOf(key);
    if (i >= 0 && i < Values.size())
        Values[i] = value;
}

void TTowStrings::SetValueInt(qint64 key, const QString &value)
{
    SetValue(QString::number(key), value);
}

QRect FitCenterRect(int w, int h, int maxW, int maxH)
{
    if (w <= 0 || h <= 0 || maxW <= 0 || maxH <= 0)
        return {};
    // The side that exceeds its limit more sets the scale: 800x600 in 100x100 compares 6 with 8,
    // takes 100/800 and gives 100x75 at left 0, top 12.
    const double s = double(h) / maxH > double(w) / maxW ? double(maxH) / h : double(maxW) / w;
    int fw = w;
    int fh = h;
    if (maxW < w || maxH < h) {
        fw = int(w * s);
        fh = int(h * s);
    }
    return QRect((maxW - fw) / 2, (maxH - fh) / 2, fw, fh);
}

QString NewGuidText()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

bool WebRunSimple(const QString &Extra, const QString &LXF, const QString &IsOk)
{
    QString query = QStringLiteral("ClentForm.aspx?LX=RunSimpleWeb&LXF=%1&IsOk=%2").arg(LXF, IsOk);
    if (!Extra.isEmpty())
        query += u'&' + Extra;
    THttpClient c;
    c.UseCookies = true;
    c.TimeoutMs = 100000;
    const THttpResult r = c.Get(WebBase + query);
    // Any other reply, like a failed request, leads to a session check and false.
    if (r.Ok && r.Body == IsOk.toUtf8())
        return true;
    CheckWebSession();
    return false;
}

void SQLFormCall(const QString &Pairs, int LXNumber, TCrcDec &Dec)
{
    Dec = TCrcDec{};
    QStringList items;
    SplitAppend(items, Pairs, QStringLiteral(","));
    TQORNode node;
    for (const QString &item : items) {
        // Commas separate pairs, so a value cannot contain one. "A=1,B" gives A with 1 and B with
        // an empty value.
        const qsizetype eq = item.indexOf(u'=');
        node.AddValue(eq < 0 ? item : item.left(eq), eq < 0 ? QString() : item.mid(eq + 1));
    }
    THttpClient c;
    c.TimeoutMs = 100000;
    const THttpResult r =
        c.Post(WebBase + QStringLiteral("SQLForm.aspx?LX=%1").arg(LXNumber), AddCrcPrefix(Gbk::encode(node.Text)));
    if (r.Ok)
        CheckCrcPrefix(r.Body, Dec);
}
