#pragma once
// Document posts: a document packet is numbered, its header stored in DANJU and its lines written.
// Goods documents (LX=79): lines in ZC_SF (orders: ZC_DH) with their serial, colour/size and batch
// rows, stock and cost moved. A bill made from an order only carries the order's number: the
// client writes the delivered quantities afterwards. Cash documents (LX=78): lines in XJYHMX. Price
// protection (LX=70, JB only): lines in ZC_SF pointing at the protected incoming line, no stock
// moved. Card documents (LX=85, CK top-up, KX use): lines in FCXM_SF. A goods document needs
// lines, and every document's money adds up (docmoney.h). All of it in one transaction; the caller
// holds the database lock.
#include "tsqlengine.h"

#include <QList>
#include <QString>
#include <memory>

namespace DocPost {

struct Record;

// A document packet parsed once, by the parse that stores it, before the writer is taken: its
// line count is what is stored.
class Packet
{
public:
    static Packet parse(const QString &text);
    // the refusal ("错误:" …) of a packet that is not stored; empty for one that may be
    const QString &refusal() const { return m_refusal; }
    qsizetype lines() const;
    // the header's DJID as sent (the stem of the number asked for)
    QString stem() const;
    const QList<Record> &records() const { return *m_records; }

private:
    std::shared_ptr<const QList<Record>> m_records;
    QString m_refusal;
};

// The reply text: the 15-character number, or an error text that does not begin with the stem.
// The same PGUID posted again answers the number stored with it and stores nothing. A number is
// answered only after its commit; *busy is set when the database stayed locked by another
// connection (nothing stored; the same post may be sent again).
QString postDocument(tsql::Engine &engine, int lx, int urlFx, const QString &pguid, const Packet &packet,
                     bool *busy = nullptr);
// The same for a packet not parsed yet (the stand-in's own posts).
QString postDocument(tsql::Engine &engine, int lx, int urlFx, const QString &pguid, const QString &packet,
                     bool *busy = nullptr);

// The right (number; its sub-right 保存 is 0x80) of the form that posts a document of the stem's
// kind, 0 for a kind no form posts.
int saveRight(const QString &stem);

// Stores the attribute rows (serials, colour/size, batches) of a goods line from its QT text;
// false with the reason when the text is malformed (the caller rolls back).
bool storeLineAttributes(tsql::Engine &engine, qint64 lineId, qint64 goods, int fx, const QString &qt, QString *error);

} // namespace DocPost
