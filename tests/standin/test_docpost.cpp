// Goods document posts (LX=79) end to end against the in-process demo shop: numbering, stock per
// branch, serial numbers, cost of sales, reversal through the data module's own batch, the order
// cycle with the client's delivered-quantity batches (overlapping ones too), the same PGUID twice,
// texts kept as sent, refused packets; every stock report against the stock table after each kind
// of document (a price protection among them), losses, overflows and assemblies at their branch's
// cost.
#include "dataunit.h"
#include "httpcomm.h"
#include "myxml.h"
#include "pubvarunit.h"
#include "qorfindedit.h"
#include "shopserver.h"
#include "standin.h"
#include "standintestutil.h"
#include "testsupport.h"
#include "textfmt.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QDate>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <thread>
#include <utility>

using namespace StandinTest;
using PubVar::XmlField;
using PubVar::XmlFieldFloat;
using PubVar::XmlFieldInt;

namespace {
// A goods item as the tests hold it after creating it: the ML_ZCA id that every query filters by,
// and the name sent with its lines. An id of 0 stands for goods the shop does not have yet, as the
// kit of the assembly test.
struct Goods {
    qint64 id;
    QString name;
};

// One goods line of a packet. The tests fill it by position, as in {g, 2, 30, {}, {}} for 2 pieces
// at 30 with no attributes and no memo, so inserting or reordering fields here would silently
// change what those lists mean wherever the types still convert.
struct DocLine {
    Goods goods;
    double qty;
    double price;
    QString attrs; // the QT text
    QString memo;
};

// A demo shop file at Path, seeded by a first start of the stand-ins and closed again.
bool seedShopFile(const QString &Path, QString *Error)
{
    Standin::Options o;
    o.dbPath = Path;
    o.demo = true;
    // The servers are a local, so they are gone when the function returns. The upgrade tests open
    // the same file directly right afterwards and then start their own servers on it.
    Standin::Servers first(o);
    return first.start(Error);
}

// The rows Sql reads from the shop file at Path, fields joined by '|'.
QStringList storedRows(const QString &Path, const QString &Sql)
{
    // Runs through execNative, unlike the test's rows(), because these queries use the database's
    // own functions such as printf and round to get amounts with a fixed number of decimals.
    tsql::Engine db(Path, false);
    return resultRows(db.execNative(Sql), u'|');
}
} // namespace

// Runs goods documents against one shop that all slots share. Qt Test runs the slots in
// declaration order and nothing is rolled back between them, so each test creates its own goods,
// and a test that expects number 00001 needs a day on which its kind has not been stored before.
// Helpers build packets and post them over HTTP as the client does, while rows(), one() and num()
// read the result straight from the shop's engine. The last test checks the lines the earlier ones
// left behind.
class TestDocPost : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempRoot> m_root;
    // Members are destroyed in reverse order, so the data module goes before the servers it talks
    // to, and the servers before the temporary root. Keep the declaration order when adding
    // members.
    std::unique_ptr<Standin::Servers> m_servers;
    std::unique_ptr<TDataForm> m_data;
    int m_port = 0;
    // The admin's login token, sent with each request the tests post themselves; the data module
    // gets the same one through ShopAccessToken.
    QString m_token;

    // Runs a batch inside the running shop's engine, without HTTP or a login, and returns the rows
    // of all result sets as fields joined by '|'. Tests also use it to change data directly, for
    // instance to stop a member or to rename an account.
    QStringList rows(const QString &sql)
    {
        QStringList out;
        m_servers->shop().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.exec(sql);
            // A failed statement becomes a row of its own at the front, so a comparison against
            // expected rows fails with the engine's error text in the message instead of with an
            // empty list.
            if (!r.ok)
                out << QStringLiteral("ERROR: ") + r.error;
            for (const tsql::ResultSet &s : r.sets)
                for (const QVariantList &row : s.rows) {
                    // A NULL turns into an empty field here, so the positions of the other fields
                    // hold. An expected row such as '...|30||0' therefore has an empty text in its
                    // second last place.
                    QStringList f;
                    for (const QVariant &v : row)
                        f << v.toString();
                    out << f.join(u'|');
                }
        });
        return out;
    }
    // The first row or an empty string when there is none, so callers may split the result and
    // read fields by value() without checking it first.
    QString one(const QString &sql) { return rows(sql).value(0); }
    // No row and an empty field both read as 0. That is what lets stock() answer 0 for goods that
    // have no stock row yet.
    double num(const QString &sql) { return one(sql).toDouble(); }

    // Creates a goods item under parent 1 and returns its new id. The kind is 1 for goods tracked
    // by serial number and 0 in the other tests. The name is pasted into the SQL text as it is, so
    // it must not contain an apostrophe.
    Goods addGoods(const QString &name, int attrKind)
    {
        // Insert and identity query are one batch, so the id read back belongs to this insert.
        // IsMJ is 1 because the totals check in reportsAgree counts goods with that flag and would
        // otherwise leave these out.
        const QStringList r = rows(QStringLiteral("INSERT ML_ZCA(PID,IsMJ,JGBM,TM,MC,GG,DW,DJ1,SRXLH) VALUES(1,1,'01',"
                                                  "'TM','%1','标准','个',100,%2);SELECT @@IDENTITY")
                                       .arg(name)
                                       .arg(attrKind));
        return {r.value(0).toLongLong(), name};
    }

    // The packet as the client's writers build it: header in the kind's order, then the lines.
    static QString packet(const QString &stem, const QString &kindName, int headerFx,
                          const QList<QPair<QString, QString>> &extra, const QList<DocLine> &lines,
                          const QString &partner = QStringLiteral("晨光超市"), int partnerId = 10)
    {
        // The header amount is the plain sum of quantity times price: lines of 5 at 100 and 4 at
        // 10 give 540. Tests that need a discounted or partly paid bill change the finished text
        // or add fields of their own.
        double total = 0;
        for (const DocLine &l : lines)
            total += l.qty * l.price;
        // The stem is a two-letter kind followed by a day as yyyyMMdd, and the shop adds the
        // running number. RQA is cut from it, so XS20250602 gives 20250602. Both branches start as
        // 1; branchPacket and some tests find exactly that text and replace it, so changing how it
        // is written here would make their replacements do nothing.
        QString p = QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC>") +
                    XmlField(QStringLiteral("EDITFS"), QStringLiteral("E")) + XmlField(QStringLiteral("DJID"), stem) +
                    XmlField(QStringLiteral("MC"), kindName) + XmlField(QStringLiteral("ZY"), QStringLiteral("测试")) +
                    XmlFieldInt(QStringLiteral("RQA"), stem.mid(2).toLongLong()) +
                    XmlFieldInt(QStringLiteral("CKA"), 1) + XmlFieldInt(QStringLiteral("CKB"), 1) +
                    XmlField(QStringLiteral("ZDR"), QStringLiteral("系统管理员")) +
                    XmlField(QStringLiteral("ZDRID"), QStringLiteral("1")) + XmlField(QStringLiteral("RYA"), partner) +
                    XmlFieldInt(QStringLiteral("RYAID"), partnerId) + XmlFieldFloat(QStringLiteral("JE"), total);
        // the money fields of the kind's form: a bill paid in full, an order's amount, none else
        const QString kind = stem.left(2);
        // Bills get the amount due, the amount paid and a document rate of 100, and orders only
        // their amount. The stock kinds DB, BY, BS and ZC as well as JB get no money fields from
        // here; a price protection passes its own through extra.
        if (QStringList{QStringLiteral("XS"), QStringLiteral("JH"), QStringLiteral("TH"), QStringLiteral("FH"),
                        QStringLiteral("JF")}
                .contains(kind))
            p += XmlFieldFloat(QStringLiteral("YSYFJE"), total) + XmlFieldFloat(QStringLiteral("JEF"), total) +
                 XmlFieldFloat(QStringLiteral("ZDZK"), 100);
        else if (kind == QLatin1String("XD") || kind == QLatin1String("DH"))
            p += XmlFieldFloat(QStringLiteral("DHJE"), total) + XmlFieldFloat(QStringLiteral("ZDZK"), 100);
        QString points; // an exchange's points are its first line's
        // Extra fields follow the kind's own fields and do not replace them. A test that passes
        // JEF for a sale therefore sends two of them, the full amount first and its own value
        // after it.
        for (const auto &[name, value] : extra) {
            p += XmlField(name, value);
            if (name == QLatin1String("JF"))
                points = XmlField(name, value);
        }
        // This header FX is the sign of the money side. It is separate from the FX in the request
        // address, which callers pass to postDoc: a purchase has -1 here and 1 there, a sale the
        // reverse.
        p += XmlFieldInt(QStringLiteral("FX"), headerFx) + QStringLiteral("</REC>");
        // The goods id is sent twice, as ML_ID and as the code TM plus id. The amount is written
        // with 15 significant digits because the default of 6 would turn 999999 times 2, which is
        // 1999998, into 2e+06. std::exchange gives the points field to the first line and leaves
        // an empty text for the later ones.
        for (const DocLine &l : lines)
            p += QStringLiteral("<REC><EDITFS>E</EDITFS>") +
                 XmlField(QStringLiteral("ZC_ID"), QStringLiteral("TM%1").arg(l.goods.id)) +
                 XmlField(QStringLiteral("ZC_MC"), l.goods.name) +
                 XmlField(QStringLiteral("GG"), QStringLiteral("标准")) + XmlField(QStringLiteral("QT"), l.attrs) +
                 XmlField(QStringLiteral("DW"), QStringLiteral("个")) +
                 XmlField(QStringLiteral("SL"), QString::number(l.qty)) +
                 XmlField(QStringLiteral("YDJ"), QString::number(l.price)) +
                 XmlField(QStringLiteral("ZKB"), QStringLiteral("100")) +
                 XmlField(QStringLiteral("DJ"), QString::number(l.price)) +
                 XmlField(QStringLiteral("JE"), QString::number(l.qty * l.price, 'g', 15)) +
                 XmlField(QStringLiteral("SMEMO"), l.memo) +
                 XmlField(QStringLiteral("ML_ID"), QString::number(l.goods.id)) +
                 XmlField(QStringLiteral("PID"), QStringLiteral("1")) + XmlField(QStringLiteral("IsDJXS"), QString()) +
                 std::exchange(points, QString()) + QStringLiteral("</REC>");
        return p + QStringLiteral("</root>");
    }

    // Posts a packet and hands the reply back unjudged, which the refusal tests need to read the
    // error text. The text is encoded to GBK before the prefix is added, since the checksum has to
    // cover the bytes that are really sent.
    Reply postRaw(int fx, const QString &text, const QString &pguid)
    {
        return post(m_port, QStringLiteral("SQLForm.aspx?LX=79&FX=%1&PGUID=%2").arg(fx).arg(pguid),
                    AddCrcPrefix(Gbk::encode(text)), m_token, true);
    }
    // Posts and returns the number (empty when refused).
    QString postDoc(int fx, const QString &text, const QString &pguid = newGuid())
    {
        // A stored document answers with its number, which is 15 characters long: 2 for the kind,
        // 8 for the day and 5 for the sequence, as in XS2025060200001. Anything else counts as
        // refused. The default pguid is made anew on each call, so repeating a call stores a
        // second document unless the test passes the same value.
        const Reply r = postRaw(fx, text, pguid);
        if (r.status != 200 || !r.sealOk || r.text.size() != 15)
            return QString();
        return r.text;
    }
    // A purchase from supplier 20 into branch 1, paid in full. The 1 in the request brings the
    // goods in. A test that buys into another branch has to build its packet itself.
    QString buy(const QString &day, const QList<DocLine> &lines)
    {
        return postDoc(1, packet(QStringLiteral("JH") + day, QStringLiteral("货品进货单"), -1, {}, lines,
                                 QStringLiteral("深圳数码批发"), 20));
    }
    // A sale out of branch 1 to the default partner 10, paid in full. With an order number given,
    // it is sent as DDBH, which ties the bill to the order but does not by itself touch the
    // order's delivered quantities.
    QString sell(const QString &day, const QList<DocLine> &lines, const QString &order = {})
    {
        QList<QPair<QString, QString>> extra;
        if (!order.isEmpty())
            extra << qMakePair(QStringLiteral("DDBH"), order);
        return postDoc(-1, packet(QStringLiteral("XS") + day, QStringLiteral("货品销售单"), 1, extra, lines));
    }
    // An order is posted with direction 2 and moves no stock. DDBH, which on a sale names the
    // order, holds the order's own state here, starting as 执行中.
    QString order(const QString &day, const QList<DocLine> &lines)
    {
        return postDoc(2, packet(QStringLiteral("XD") + day, QStringLiteral("销售订单"), 1,
                                 {{QStringLiteral("DDBH"), QStringLiteral("执行中")}}, lines));
    }

    // What the client sends after a delivery was stored: one batch of relative, capped updates of
    // the order's lines and the completion guarded by the lines' state.
    bool delivered(const QString &order, const QList<DocLine> &lines)
    {
        // The updates are relative to what the row holds when they run, not to what this client
        // last read, so two clients delivering at once both count. With 6 of 10 delivered, another
        // 12 gives 18 and is capped at 10. Two lines of the same goods become two updates that add
        // up.
        QString sql;
        for (const DocLine &l : lines)
            sql += QStringLiteral("UPDATE ZC_DH SET YFSL=CASE WHEN YFSL+%1>SL THEN SL ELSE YFSL+%1 END WHERE "
                                  "ML_ID=%2 AND DJID='%3';")
                       .arg(l.qty)
                       .arg(l.goods.id)
                       .arg(order);
        // This has to come after the line updates in the same batch, since it looks at their
        // result. The order is finished only if none of its lines is still below the ordered
        // quantity, so one full line among several leaves the state alone.
        sql += QStringLiteral("UPDATE DANJU SET DDBH='已完成' WHERE DJID='%1' AND NOT EXISTS(SELECT * FROM ZC_DH WHERE "
                              "DJID='%1' AND YFSL<SL)")
                   .arg(order);
        // All statements travel in a single request. Sending them one by one would let another
        // client's batch run between a line update and the completion check.
        const Reply r = post(m_port, QStringLiteral("SQLForm.aspx?LX=30"), AddCrcPrefix(Gbk::encode(sql)), m_token);
        return r.status == 200 && r.sealOk;
    }
    // A delivery of an order: the bill, then the client's follow-up batch.
    QString deliver(const QString &day, const QString &order, const QList<DocLine> &lines)
    {
        // Bill and follow-up are two requests, so other clients can get in between; the
        // overlapping test relies on that being harmless. An empty result means that either the
        // bill or the follow-up failed, even if the bill itself is already stored.
        const QString number = sell(day, lines, order);
        return !number.isEmpty() && delivered(order, lines) ? number : QString();
    }

    // The list's reversal: the data module's batch, then the sales list's follow-up on an order.
    bool reverse(const QString &number)
    {
        // The data module asks for confirmation before it reverses, and the script answers OK to
        // that question for as long as it lives. It must be in place before ReverseDocument is
        // called.
        DialogScript script;
        script.always(QStringLiteral("确定要红冲单据吗"), Dialogs::IdOk);
        bool authorized = true;
        // The reversal is booked under an authorizer, which is set here as the administrator, the
        // same id 1 that the packets name as their author.
        m_data->ReversalAuthorizerId = 1;
        m_data->ReversalAuthorizerName = QStringLiteral("系统管理员");
        if (!m_data->ReverseDocument(number, QStringLiteral("测试"), authorized))
            return false;
        // Reads the reversed bill's link to an order through the data module. On a sale made
        // without an order this is empty.
        const QString orderNo =
            m_data->QueryScalar(QStringLiteral("SELECT DDBH FROM DANJU WHERE DJID='%1'").arg(number), true);
        // Only a full document number has 15 characters, so an empty DDBH or a state text such as
        // 执行中 ends here, and the order batch below runs for bills that name an order.
        if (orderNo.size() != 15)
            return true;
        // The bill's lines are summed per goods before the join, because an update through a join
        // applies a single matching row: lines of 1 and 2 have to take 3 off, 9 back to 6. MAXVAL
        // keeps the delivered quantity from going below 0. The order is reopened only if one of
        // its lines is now short, so a bill with none of the order's goods leaves it finished.
        return m_data->ExecSql(
            QStringLiteral(
                "UPDATE A SET A.YFSL=DBO.MAXVAL(A.YFSL-B.SL,0) FROM ZC_DH A INNER JOIN (SELECT ML_ID,SUM(SL) "
                "SL FROM ZC_SF WHERE DJID='%2' GROUP BY ML_ID) B ON A.ML_ID=B.ML_ID WHERE A.DJID='%1';"
                "UPDATE DANJU SET DDBH='执行中' WHERE DJID='%1' AND EXISTS(SELECT * FROM ZC_DH WHERE "
                "DJID='%1' AND YFSL<SL)")
                .arg(orderNo, number));
    }

    // A stock document of the kinds that name branches: lines as (goods, qty, price, own FX).
    static QString branchPacket(const QString &stem, int cka, int ckb, const QList<DocLine> &lines,
                                const QList<int> &lineFx = {})
    {
        // Builds on packet() with a header FX of 0 and no money fields, since these kinds are not
        // in its list of bills. CKA is the branch goods leave and CKB the one they reach; losses
        // and overflows name the same branch twice.
        QString p =
            packet(stem, QStringLiteral("货品单据"), 0, {{QStringLiteral("RYC"), QStringLiteral("客户自提")}}, lines);
        p.replace(QStringLiteral("<CKA>1</CKA>"), QStringLiteral("<CKA>%1</CKA>").arg(cka));
        p.replace(QStringLiteral("<CKB>1</CKB>"), QStringLiteral("<CKB>%1</CKB>").arg(ckb));
        // Each entry of lineFx goes into the line at the same position, just before its IsDJXS
        // field. There may be fewer entries than lines but not more. With no entries the lines
        // carry no direction of their own.
        qsizetype at = 0;
        for (int fx : lineFx) {
            at = p.indexOf(QStringLiteral("<IsDJXS>"), at);
            const QString field = XmlFieldInt(QStringLiteral("FX"), fx);
            p.insert(at, field);
            // After the insert, the IsDJXS tag just used starts exactly field.size() further on.
            // The extra 1 steps past its opening bracket, so the next search finds the following
            // line's tag and not the same one again.
            at += field.size() + 1;
        }
        return p;
    }

    // Quantity held as the stock table keeps it. Branch 0 is the row for the whole shop, so moving
    // goods between branches changes the rows of both branches and leaves 0 as it was.
    double stock(qint64 goods, int branch = 1)
    {
        return num(QStringLiteral("SELECT KC FROM ML_CKKC WHERE ML_ID=%1 AND CKID=%2").arg(goods).arg(branch));
    }

    // Each stock report of goods Ids in every branch (0: all) against the stock table: closing
    // quantity and value of the stock report (paged, by goods, totals), in less out of the goods
    // flow, the stock value function.
    void reportsAgree(const QString &Step, const QList<qint64> &Ids)
    {
        // The period covers all days, so nothing can lie before it and the closing quantity must
        // equal what was received less what was issued. With a narrower period the opening stock
        // would have to be added.
        const QString from = QStringLiteral("0"), to = QStringLiteral("99991231");
        for (int branch : {0, 1, 2}) {
            const QString b = QString::number(branch);
            // The report of all goods is read once per branch and kept by its first field, the
            // goods id. Goods without a row in it give an empty list below, which reads as 0 and
            // so agrees only if nothing is held.
            QHash<QString, QStringList> paged;
            for (const QString &row : rows(QStringLiteral("EXEC HPKC_MX 1,45,%1,%2,%3,1").arg(from, to, b)))
                paged.insert(row.section(u'|', 0, 0), row.split(u'|'));
            for (qint64 id : Ids) {
                const QString what = QStringLiteral("%1: goods %2 branch %3").arg(Step).arg(id).arg(branch);
                const QStringList held =
                    one(QStringLiteral("SELECT KC,JE FROM ML_CKKC WHERE ML_ID=%1 AND CKID=%2").arg(id).arg(branch))
                        .split(u'|');
                const double kc = held.value(0).toDouble(), je = held.value(1).toDouble();
                // QVERIFY2 returns from the function it stands in, which here is the lambda. After
                // a mismatch the test is marked as failed but the remaining checks still run, so
                // one run shows each report that disagrees. Half a cent is allowed for rounding.
                const auto same = [&](double a, double b, const char *which) {
                    QVERIFY2(
                        std::abs(a - b) < 0.005,
                        qPrintable(
                            QStringLiteral("%1: %2 %3 against %4 held").arg(what, QLatin1String(which)).arg(a).arg(b)));
                };
                // Fields are read by position: 7 and 9 are quantities received and issued, 11 and
                // 12 the closing quantity and value. The trailing underscore keeps the variable
                // from hiding the member function one() that fills it.
                const QStringList one_ =
                    one(QStringLiteral("EXEC HPKC_MX_TJ 0,%1,%2,%3,'%4',0").arg(from, to, b).arg(id)).split(u'|');
                same(one_.value(11).toDouble(), kc, "stock report closing quantity");
                same(one_.value(12).toDouble(), je, "stock report closing value");
                same(one_.value(7).toDouble() - one_.value(9).toDouble(), kc, "stock report received less issued");
                const QStringList all = paged.value(QString::number(id));
                same(all.value(11).toDouble(), kc, "stock report of all goods closing quantity");
                same(all.value(12).toDouble(), je, "stock report of all goods closing value");
                // The goods flow gives in and out as fields 5 and 6. It has no closing field, so
                // the difference over the whole period is compared with the stock held.
                const QStringList flow =
                    one(QStringLiteral("EXEC HPKCLS_MX_TJ 0,%1,%2,%3,'%4',0").arg(from, to, b).arg(id)).split(u'|');
                same(flow.value(5).toDouble() - flow.value(6).toDouble(), kc, "goods flow in less out");
                same(num(QStringLiteral("SELECT JE FROM dbo.GETKCCBJE(%1,%2,%3)").arg(id).arg(branch).arg(to)), je,
                     "GETKCCBJE");
            }
            // The totals cover all goods of the shop, those of earlier tests included, not just
            // Ids. A wrong total here can therefore come from goods another test moved. The join
            // keeps categories out, since the report counts goods only.
            const QStringList sum = one(QStringLiteral("EXEC HPKC_MX_SUM %1,%2,%3").arg(from, to, b)).split(u'|');
            const QStringList held = one(QStringLiteral("SELECT SUM(KC) FROM ML_CKKC K INNER JOIN ML_ZCA A ON "
                                                        "A.ID=K.ML_ID WHERE A.IsMJ=1 AND K.CKID=%1")
                                             .arg(branch))
                                         .split(u'|');
            QVERIFY2(std::abs(sum.value(6).toDouble() - held.value(0).toDouble()) < 0.005,
                     qPrintable(QStringLiteral("%1: branch %2 totals %3 against %4 held")
                                    .arg(Step)
                                    .arg(branch)
                                    .arg(sum.value(6), held.value(0))));
        }
    }

    // A price protection of a purchased line, as the form posts it: the lines GETJBHPREC offers.
    QString protect(const QString &Day, const Goods &G, double Qty, double NewPrice)
    {
        // Asks for the purchase lines of supplier 20 that can carry a protection of this quantity.
        // Each row names the purchase line it came from, and the packet has to send that link
        // back.
        const QStringList offered =
            rows(QStringLiteral("SELECT * FROM DBO.GETJBHPREC(%1,20,%2)").arg(G.id).arg(Qty, 0, 'f', 2));
        QString lines;
        // left counts down the quantity still to be protected. Whatever remains after the offered
        // lines are used up is not covered, and the header states Qty less left and not Qty.
        double left = Qty, difference = 0;
        for (const QString &row : offered) {
            const QStringList f = row.split(u'|'); // DJID,ML_ID,YDSL,YDDJ,IDF,RQF
            // A line takes no more than it offers and no more than is still wanted. Asking for 5
            // against offers of 3 and 10 would take 3 and then 2.
            const double sl = std::min(left, f.value(2).toDouble());
            left -= sl;
            // Each line is rounded to cents before it is added, so the header equals the sum of
            // the line amounts. A lower price makes the difference negative: 5 pieces from 4200
            // down to 4000 give -1000. The header then carries the amount as 1000 with direction
            // 1, and a price raise gets -1.
            difference += TextFmt::roundCents((NewPrice - f.value(3).toDouble()) * sl);
            lines +=
                QStringLiteral("<REC><EDITFS>E</EDITFS>") + XmlField(QStringLiteral("ZC_ID"), QStringLiteral("TM")) +
                XmlField(QStringLiteral("ZC_MC"), G.name) + XmlField(QStringLiteral("GG"), QStringLiteral("标准")) +
                XmlField(QStringLiteral("DW"), QStringLiteral("个")) +
                XmlField(QStringLiteral("SL"), QString::number(sl)) + XmlField(QStringLiteral("YDDJ"), f.value(3)) +
                XmlField(QStringLiteral("DJ"), QString::number(NewPrice)) +
                XmlField(QStringLiteral("ML_ID"), QString::number(G.id)) + XmlField(QStringLiteral("IDF"), f.value(4)) +
                XmlField(QStringLiteral("RQF"), f.value(5)) + QStringLiteral("</REC>");
        }
        // what the lines take off, and the quantity they protect
        QString text = packet(QStringLiteral("JB") + Day, QStringLiteral("货品价保单"), difference > 0 ? -1 : 1,
                              {{QStringLiteral("YSYFJE"), TextFmt::moneyText(std::abs(difference))},
                               {QStringLiteral("DHJE"), QString::number(Qty - left, 'f', 2)}},
                              {}, QStringLiteral("深圳数码批发"), 20);
        // packet() was called without lines because its line layout does not fit this kind. The
        // lines built above, with the old price and the link to the purchase line, are put in
        // before the closing tag instead.
        text.replace(QStringLiteral("</root>"), lines + QStringLiteral("</root>"));
        const Reply r = post(m_port, QStringLiteral("SQLForm.aspx?LX=70&FX=0&PGUID=%1").arg(newGuid()),
                             AddCrcPrefix(Gbk::encode(text)), m_token, true);
        // On refusal the shop's own text comes back with a marker, so a test that checks the start
        // of the number prints the reason when it fails.
        return r.sealOk && r.text.size() == 15 ? r.text : r.text + QStringLiteral(" (refused)");
    }

    // The line price of a loss or an overflow as the form reads it when it saves.
    double formCost(const Goods &G, const QString &Day)
    {
        // Goes through the data module over HTTP and not through rows(), so the price reaches the
        // test the way it reaches the client. The answer depends on the day, which is passed as
        // yyyyMMdd.
        return m_data->QueryScalar(QStringLiteral("SELECT dbo.Kvd_CFHP_CKJ(%1,%2)").arg(G.id).arg(Day)).toDouble();
    }

private slots:
    // Starts the shop and logs in as its first demo user. If a check fails here, Qt Test runs none
    // of the test functions, so they may take the port, token and data module for granted.
    void initTestCase()
    {
        // The temporary root comes first, so it exists before the servers or the client side can
        // write any files.
        m_root = std::make_unique<TempRoot>();
        Standin::Options o;
        o.demo = true;
        m_servers = std::make_unique<Standin::Servers>(o);
        QString error;
        QVERIFY2(m_servers->start(&error), qPrintable(error));
        m_port = m_servers->shopPort();
        const Standin::DemoLogin admin = m_servers->demoLogins().first();
        m_token = shopLogin(m_port, admin.staffId, admin.serverPassword).value(1);
        QVERIFY(!m_token.isEmpty());
        // The data module takes its connection from these globals. They are set before it is
        // created, so its queries and reversals go to this shop under the same login as the
        // packets posted directly.
        ShopAccessToken = m_token;
        ShopServerIP = QStringLiteral("127.0.0.1");
        ShopServerPort = m_port;
        ShopBaseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
        m_data = std::make_unique<TDataForm>();
    }

    void serialSaleAndReversal()
    {
        // The item is of kind 1, and the attribute text ends with that same 1 after the serial
        // numbers. The blank in 'SN 01' checks that a serial number with a space stays one entry.
        const Goods phone = addGoods(QStringLiteral("序列号手机"), 1);
        const QString serials = ListToCommaText(
            {QStringLiteral("SN 01"), QStringLiteral("SN-02"), QStringLiteral("SN-03"), QStringLiteral("1")});
        QVERIFY(!buy(today(), {{phone, 3, 100, serials, {}}}).isEmpty());
        QCOMPARE(stock(phone.id), 3.0);

        const QString sold = ListToCommaText({QStringLiteral("SN 01"), QStringLiteral("SN-03"), QStringLiteral("1")});
        const QString number = sell(today(), {{phone, 2, 150, sold, {}}});
        // The first sale numbered today. Other tests sell on today's date as well, so this one has
        // to stay ahead of them in the class.
        QCOMPARE(number, QStringLiteral("XS") + today() + QStringLiteral("00001"));
        QCOMPARE(stock(phone.id), 1.0);
        QCOMPARE(stock(phone.id, 0), 1.0);
        // The dialog's in-stock serial query: only the unsold one is left.
        const QString inStock = QStringLiteral("SELECT XLH FROM(SELECT XLH,SUM(SL*FX*Enabled) SL FROM ZC_SF_XLH "
                                               "WHERE ML_ID=%1 GROUP BY XLH)A WHERE SL>0")
                                    .arg(phone.id);
        // Receipt and issue of a serial number cancel out in the sum, so a sold number drops to 0
        // and is not listed. The factor Enabled takes a reversed document's numbers out of the
        // sum, which brings the sold ones back later.
        QCOMPARE(rows(inStock), QStringList{QStringLiteral("SN-02")});
        QCOMPARE(one(QStringLiteral("SELECT CKJ FROM ZC_SF WHERE DJID='%1'").arg(number)).toDouble(), 100.0);
        // Of 3 bought at 100, the sale of 2 took out 200 at cost. The selling price of 150 has no
        // effect on the stock value.
        QCOMPARE(num(QStringLiteral("SELECT JE FROM ML_CKKC WHERE ML_ID=%1 AND CKID=1").arg(phone.id)), 100.0);

        // The reversal must undo quantity, serial numbers and value together, for the branch as
        // well as for the shop as a whole. The bill itself stays on file and is marked by Enabled
        // 0.
        QVERIFY(reverse(number));
        QCOMPARE(stock(phone.id), 3.0);
        QCOMPARE(stock(phone.id, 0), 3.0);
        QCOMPARE(rows(inStock).size(), 3);
        QCOMPARE(num(QStringLiteral("SELECT JE FROM ML_CKKC WHERE ML_ID=%1 AND CKID=1").arg(phone.id)), 300.0);
        QCOMPARE(one(QStringLiteral("SELECT Enabled FROM DANJU WHERE DJID='%1'").arg(number)), QStringLiteral("0"));
    }

    void costFollowsReceiptsReturnsAndReversals()
    {
        const Goods g = addGoods(QStringLiteral("成本测试"), 0);
        // Two receipts give 4 pieces worth 20 plus 40, so 15 each. The sale of 3 takes 45 and
        // leaves 1 piece worth 15. The days are fixed because cost is worked out in the order of
        // the documents' dates.
        const QString first = buy(QStringLiteral("20250301"), {{g, 2, 10, {}, {}}});
        QVERIFY(!buy(QStringLiteral("20250302"), {{g, 2, 20, {}, {}}}).isEmpty());
        const QString sale = sell(QStringLiteral("20250303"), {{g, 3, 30, {}, {}}});
        QVERIFY(!first.isEmpty() && !sale.isEmpty());
        const QString saleCost = QStringLiteral("SELECT CKJ FROM ZC_SF WHERE DJID='%1'").arg(sale);
        // At the branch's moving average, 2 at 10 and 2 at 20; the one left holds the rest of the value.
        QCOMPARE(num(saleCost), 15.0);
        QCOMPARE(num(QStringLiteral("SELECT JE FROM dbo.GETKCCBJE(%1,1,20251231)").arg(g.id)), 15.0);
        // The item's purchase price is that of the latest receipt, 20, and not the average of 15.
        QCOMPARE(num(QStringLiteral("SELECT JHJ FROM ML_ZCA WHERE ID=%1").arg(g.id)), 20.0);
        // A sales return costs what the customer's sale cost.
        const QString ret = postDoc(
            1, packet(QStringLiteral("TH20250304"), QStringLiteral("销售退货单"), -1, {}, {{g, 1, 30, {}, {}}}));
        QVERIFY(!ret.isEmpty());
        const QString retCost = QStringLiteral("SELECT CKJ FROM ZC_SF WHERE DJID='%1'").arg(ret);
        // The return goes back in at 15, the cost of the sale to the same partner, although it was
        // sent with the selling price of 30.
        QCOMPARE(num(retCost), 15.0);
        QCOMPARE(stock(g.id), 2.0);
        // Reversing the first purchase takes its quantity out of the sequence: sale and return follow.
        QVERIFY(reverse(first));
        // Without the first purchase just 2 pieces at 20 were received. The sale of 3 already
        // stored is priced again at 20, and so is the return that depends on it. The stock runs 2,
        // then -1, then 0, and the value has to end at exactly 0.
        QCOMPARE(num(saleCost), 20.0);
        QCOMPARE(num(retCost), 20.0);
        QCOMPARE(stock(g.id), 0.0);
        QCOMPARE(num(QStringLiteral("SELECT JE FROM ML_CKKC WHERE ML_ID=%1 AND CKID=1").arg(g.id)), 0.0);
    }

    void transferCarriesTheSendersCost()
    {
        const Goods g = addGoods(QStringLiteral("调拨测试"), 0);
        QVERIFY(!buy(QStringLiteral("20250310"), {{g, 5, 12, {}, {}}}).isEmpty());
        // The transfer is sent with price 0, as the client does not know the cost. The target
        // branch is set by replacing the text that packet() writes for CKB.
        QString text = packet(QStringLiteral("DB20250311"), QStringLiteral("货品调拨单"), 0, {}, {{g, 2, 0, {}, {}}});
        text.replace(QStringLiteral("<CKB>1</CKB>"), QStringLiteral("<CKB>2</CKB>"));
        const QString number = postDoc(0, text);
        QVERIFY(!number.isEmpty());
        QCOMPARE(stock(g.id, 1), 3.0);
        QCOMPARE(stock(g.id, 2), 2.0);
        QCOMPARE(stock(g.id, 0), 5.0);
        // One line of the packet becomes two stored lines, out of branch 1 and into branch 2.
        // Price, amount and cost are filled in from the sender's cost: 2 pieces at 12 make 24. The
        // sent price of 0 must not survive, or the goods would arrive worth nothing.
        QCOMPARE(
            rows(QStringLiteral("SELECT CKID,FX,YDJ,DJ,ZKB,JE,CKJ FROM ZC_SF WHERE DJID='%1' ORDER BY ID").arg(number)),
            (QStringList{QStringLiteral("1|-1|12|12|100|24|12"), QStringLiteral("2|1|12|12|100|24|12")}));
    }

    void cashDocumentLines()
    {
        // A receipt with two cash lines into different accounts, 100 and 50, whose header says
        // 150. Cash documents go to LX=78 and their packet is written out here, since packet()
        // builds goods lines only.
        const QString text = QStringLiteral(
            "<?xml version='1.0' encoding='gb2312' ?><root><REC><EDITFS>E</EDITFS><DJID>SK20250320</DJID>"
            "<MC>收款单</MC><RYA>晨光超市</RYA><RYAID>10</RYAID><ZY>收款</ZY><RQA>20250320</RQA><ZDR>系统管理员"
            "</ZDR><ZDRID>1</ZDRID><RYB>王小明</RYB><RYBID>3</RYBID><JEF>150.00</JEF><JEZK>0.00</JEZK>"
            "<FX>1</FX></REC><REC><EDITFS>E</EDITFS><LBMC>销售单收款</LBMC><JE>100</JE><BZ>a</BZ>"
            "<LBID>1</LBID><RZFS>1</RZFS></REC><REC><EDITFS>E</EDITFS><LBMC>销售单收款</LBMC><JE>50</JE>"
            "<BZ></BZ><LBID>1</LBID><RZFS>2</RZFS></REC></root>");
        const Reply r = post(m_port, QStringLiteral("SQLForm.aspx?LX=78&FX=1&PGUID=%1").arg(newGuid()),
                             AddCrcPrefix(Gbk::encode(text)), m_token, true);
        QCOMPARE(r.text, QStringLiteral("SK2025032000001"));
        QCOMPARE(rows(QStringLiteral("SELECT LBMC,RZFS,JE,FX FROM XJYHMX WHERE DJID='SK2025032000001' ORDER BY ID")),
                 (QStringList{QStringLiteral("销售单收款|1|100|1"), QStringLiteral("销售单收款|2|50|1")}));
        // A receipt has nothing due and 150 paid, so it counts as -150 and lowers what the
        // customer owes by that amount.
        QCOMPARE(one(QStringLiteral("SELECT (YSYFJE-JEF)*FX FROM DANJU WHERE DJID='SK2025032000001'")).toDouble(),
                 -150.0);
    }

    // Two exchanges of one member's points at once, each payable alone, not both: one is stored with
    // its points spent in the same step, the other refused in words with nothing stored. A member
    // who may not spend points (stopped) spends none.
    void exchangesSpendPointsOnce()
    {
        const Goods gift = addGoods(QStringLiteral("兑换礼品"), 0);
        const double had = num(QStringLiteral("SELECT HYJF FROM RY_GYS WHERE ID=11"));
        QVERIFY(had >= 2);
        // Just over half of the points, so one exchange can be paid and two cannot. With 100
        // points each takes 51, and 102 is more than there is. The check above makes sure that a
        // single exchange is still within the balance.
        const qint64 each = qint64(had) / 2 + 1;
        // Returns the reply text whether stored or refused, because one of the two calls is
        // expected to fail. It posts over HTTP and touches no test state, so both threads can run
        // it at once; each writes its own variable, which is read after the joins.
        auto exchange = [&](int member, qint64 points) {
            const QString text = packet(QStringLiteral("JF20250601"), QStringLiteral("积分兑换单"), 1,
                                        {{QStringLiteral("JF"), QString::number(points)}}, {{gift, 1, 0, {}, {}}},
                                        member == 11 ? QStringLiteral("张三") : QStringLiteral("李四"), member);
            const Reply r = postRaw(-1, text, newGuid());
            return r.sealOk ? r.text : QStringLiteral("(bad seal)");
        };
        QString first, second;
        std::thread a([&] { first = exchange(11, each); });
        std::thread b([&] { second = exchange(11, each); });
        a.join();
        b.join();
        const QStringList replies = QStringList{first, second};
        // Which thread wins is open, so the replies are counted and not compared in order. The
        // patterns match the whole text: one reply must be the first number of the day and the
        // other the refusal.
        QCOMPARE(replies.filter(QRegularExpression(QStringLiteral("^JF2025060100001$"))).size(), 1);
        QCOMPARE(replies.filter(QRegularExpression(QStringLiteral("^错误:积分不够!$"))).size(), 1);
        QCOMPARE(rows(QStringLiteral("SELECT DJID FROM DANJU WHERE DJID LIKE 'JF20250601%'")),
                 QStringList{QStringLiteral("JF2025060100001")});
        // There is exactly one points entry, written as an issue of the amount spent. Together
        // with the balance below it shows that the refused exchange neither left an entry nor took
        // points.
        QCOMPARE(rows(QStringLiteral("SELECT ReJF,FX,BZ,YXLJ FROM HY_JFInfo WHERE DJID LIKE 'JF20250601%'")),
                 QStringList{QStringLiteral("%1|-1|兑换使用|0").arg(each)});
        QCOMPARE(num(QStringLiteral("SELECT HYJF FROM RY_GYS WHERE ID=11")), had - double(each));

        // Member 12 is stopped for the length of this check and released at the end, so later
        // tests find the demo data as it was. A single point is asked for, so a member in good
        // standing with any points would be able to pay.
        rows(QStringLiteral("UPDATE RY_GYS SET HYStop=1 WHERE ID=12"));
        QCOMPARE(exchange(12, 1), QStringLiteral("错误:积分不够!"));
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE RYAID=12 AND DJID LIKE 'JF%'")),
                 QStringLiteral("0"));
        rows(QStringLiteral("UPDATE RY_GYS SET HYStop=0 WHERE ID=12"));
    }

    // Receipts and payments an older build stored with their 优惠零头 left owed are brought right
    // when the shop file opens, once; other documents' discounts are in their open amount already.
    void olderDiscountsSettledOnOpen()
    {
        // Works on a shop file of its own, because the change under test happens while a file is
        // opened and the shared shop is already running.
        QTemporaryDir dir;
        Standin::Options o;
        o.dbPath = dir.filePath(QStringLiteral("shop.db"));
        QString error;
        QVERIFY2(seedShopFile(o.dbPath, &error), qPrintable(error));
        const auto stored = [&](const QString &sql) { return storedRows(o.dbPath, sql); };
        const QString rowsSql =
            QStringLiteral("SELECT DJID,printf('%.2f',YSYFJE),printf('%.2f',JEF),printf('%.2f',JEZK) FROM DANJU WHERE "
                           "RYAID IN (10,20) "
                           "ORDER BY DJID");
        {
            // The inner block closes the engine before the servers open the same file.
            tsql::Engine db(o.dbPath, false);
            // The demo documents of both partners are removed, so their balances below come from
            // the four inserted ones alone and can be worked out by hand.
            QVERIFY(db.execNative(QStringLiteral("DELETE FROM DANJU WHERE RYAID IN (10,20)")).ok);
            QVERIFY(db.execNative(
                          QStringLiteral("INSERT INTO DANJU(DJID,MC,RQA,RYA,RYAID,YSYFJE,JEF,JEZK,FX,Enabled) VALUES"
                                         "('FK2025010100001','付款单',20250101,'深圳数码批发',20,0,70,10,-1,1),"
                                         "('SK2025010100001','收款单',20250101,'晨光超市',10,0,990,10,1,1),"
                                         "('SK2025010100002','收款单',20250101,'晨光超市',10,0,50,0,1,1),"
                                         "('XS2025010100001','货品销售单',20250101,'晨光超市',10,1090,0,10,1,1)"))
                        .ok);
        }
        // The discount of a receipt or payment is taken off its open amount, 0 less 10 giving -10.
        // The receipt without a discount stays at 0, and the sale keeps 1090 although it has a
        // discount of 10 too.
        const QStringList settled = {
            QStringLiteral("FK2025010100001|-10.00|70.00|10.00"), QStringLiteral("SK2025010100001|-10.00|990.00|10.00"),
            QStringLiteral("SK2025010100002|0.00|50.00|0.00"), QStringLiteral("XS2025010100001|1090.00|0.00|10.00")};
        // The second start must change nothing. If the correction ran again, the open amounts
        // would go from -10 to -20.
        for (int start = 0; start < 2; ++start) {
            Standin::Servers servers(o);
            QVERIFY2(servers.start(&error), qPrintable(error));
            QCOMPARE(stored(rowsSql), settled);
            // Partner 10 owes 1090 from the sale, less 1000 and 50 for the two receipts, which
            // leaves 40. For partner 20 the payment counts as (-10 - 70) times -1, which is 80.
            QCOMPARE(
                stored(QStringLiteral("SELECT ID,printf('%.2f',YE) FROM YSYFView WHERE ID IN (10,20) ORDER BY ID")),
                (QStringList{QStringLiteral("10|40.00"), QStringLiteral("20|80.00")}));
        }
    }

    // A sales bill an older build stored with the bill's rate on every line (97.5 % of 3 lines of
    // 0.10 each, due 0.29) gets its lines' shares in cents when the shop file opens, once, so its
    // lines add up to the bill; the costs settled before stay as they were, not settled again.
    void olderBillsSplitOnOpen()
    {
        QTemporaryDir dir;
        Standin::Options o;
        o.dbPath = dir.filePath(QStringLiteral("shop.db"));
        QString error;
        QVERIFY2(seedShopFile(o.dbPath, &error), qPrintable(error));
        const auto stored = [&](const QString &sql) { return storedRows(o.dbPath, sql); };
        {
            tsql::Engine db(o.dbPath, false);
            // Clearing the record of upgrades lets the next start treat this freshly seeded file
            // as an older one. At 0.975 each line of 0.10 rounds to 0.10, so the lines add up to
            // 0.30 while the bill says 0.29. JCJJ gets a value no settling would produce, and the
            // stamp says that nothing is waiting to be settled.
            for (const char *sql :
                 {"DELETE FROM Standin_Upgrades",
                  "INSERT INTO DANJU(DJID,MC,RQA,RYAID,JE,YSYFJE,JEZK,ZDZK,FX,Enabled) "
                  "VALUES('XS2025010100009','货品销售单',"
                  "20250101,10,0.3,0.29,0,97.5,1,1)",
                  "INSERT INTO ZC_SF(DJID,RQ,CKID,ML_ID,SL,DJ,JE,ZDZK,CKJ,FX,Enabled) "
                  "VALUES('XS2025010100009',20250101,1,"
                  "11,1,0.1,0.1,0.975,120,-1,1),('XS2025010100009',20250101,1,12,1,0.1,0.1,0.975,40,-1,1),"
                  "('XS2025010100009',20250101,1,13,1,0.1,0.1,0.975,220,-1,1)",
                  // a settled file: a cost settling would write again
                  "UPDATE ZC_SF SET JCJJ=12345 WHERE DJID='XS2025010100009'",
                  "UPDATE standin_cost_stamp SET Seen=Moves"})
                QVERIFY2(db.execNative(QString::fromUtf8(sql)).ok, sql);
        }
        for (int start = 0; start < 2; ++start) {
            Standin::Servers servers(o);
            QVERIFY2(servers.start(&error), qPrintable(error));
            // The cent has to come off one line, giving 0.10, 0.10 and 0.09. Two lines then share
            // one rate and the third has another, hence two distinct rates. The second start has
            // to find the same state.
            QCOMPARE(
                stored(QStringLiteral("SELECT printf('%.2f',SUM(round(JE*ZDZK,2))),COUNT(DISTINCT ZDZK) FROM ZC_SF "
                                      "WHERE DJID='XS2025010100009'")),
                QStringList{QStringLiteral("0.29|2")});
            // The marker is still there, so the costs were not worked out again by the upgrade.
            QCOMPARE(stored(QStringLiteral("SELECT DISTINCT JCJJ FROM ZC_SF WHERE DJID='XS2025010100009'")),
                     QStringList{QStringLiteral("12345.000000")});
            // Changing the rates must not count as a stock movement either, or the next settling
            // would go over the lines after all.
            QCOMPARE(stored(QStringLiteral("SELECT Moves=Seen FROM standin_cost_stamp")),
                     QStringList{QStringLiteral("1")});
        }
    }

    // A cash line whose account id names no settlement account is refused with nothing stored; a
    // transfer between one account and itself too; expense and income lines with nothing paid
    // need no account.
    // Money paid with a goods document is a cash line of the kind's category into or out of the
    // document's account; nothing paid, no line.
    void paidGoodsDocumentsBookTheirCash()
    {
        // Two documents are paid in full through an account named by JSZH, a purchase of 40 from
        // account 3 and a sale of 30 into account 2.
        const Goods g = addGoods(QStringLiteral("收款货品"), 0);
        const QString jh = postDoc(1, packet(QStringLiteral("JH") + today(), QStringLiteral("货品进货单"), -1,
                                             {{QStringLiteral("JSZH"), QStringLiteral("3")}}, {{g, 4, 10, {}, {}}},
                                             QStringLiteral("深圳数码批发"), 20));
        const QString xs = postDoc(-1, packet(QStringLiteral("XS") + today(), QStringLiteral("货品销售单"), 1,
                                              {{QStringLiteral("JSZH"), QStringLiteral("2")}}, {{g, 2, 15, {}, {}}}));
        // The JEF of 0 given here comes after the full amount of 15 that packet() writes itself,
        // and the expected result is that of a bill with nothing paid. The account is still named,
        // which shows that the amount and not the account decides whether there is a cash line.
        const QString unpaid = postDoc(
            -1, packet(QStringLiteral("XS") + today(), QStringLiteral("货品销售单"), 1,
                       {{QStringLiteral("JSZH"), QStringLiteral("2")}, {QStringLiteral("JEF"), QStringLiteral("0")}},
                       {{g, 1, 15, {}, {}}}));
        QVERIFY(!jh.isEmpty() && !xs.isEmpty() && !unpaid.isEmpty());
        // Money in names its account in RZFS and money out in CZFS. ISNULL turns the side that is
        // not used into 0, so it shows up as a plain value in the expected rows.
        const QString line = QStringLiteral("SELECT LBMC,ISNULL(RZFS,0),ISNULL(CZFS,0),JE,FX,Enabled FROM XJYHMX WHERE "
                                            "DJID='%1'");
        QCOMPARE(rows(line.arg(xs)), QStringList{QStringLiteral("销售单收款|2|0|30|1|1")});
        QCOMPARE(rows(line.arg(jh)), QStringList{QStringLiteral("进货单付款|0|3|40|-1|1")});
        QVERIFY(rows(line.arg(unpaid)).isEmpty());
    }

    // One row per case: kind, direction, the fields of the single cash line and whether it should
    // be stored. Accounts 1, 2 and 3 exist in the demo shop, while 0, 77, 999 and an empty text
    // name none. An account is demanded as soon as JE is not 0, and a transfer needs two different
    // ones.
    void cashAccountsChecked_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("fx");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("stored");
        QTest::newRow("receipt known") << "SK" << 1 << "<JE>5</JE><RZFS>2</RZFS>" << true;
        QTest::newRow("receipt unknown") << "SK" << 1 << "<JE>5</JE><RZFS>999</RZFS>" << false;
        QTest::newRow("receipt none") << "SK" << 1 << "<JE>5</JE><RZFS></RZFS>" << false;
        QTest::newRow("payment unknown") << "FK" << -1 << "<JE>5</JE><CZFS>0</CZFS>" << false;
        QTest::newRow("payment known") << "FK" << -1 << "<JE>5</JE><CZFS>2</CZFS>" << true;
        QTest::newRow("expense unpaid") << "FY" << -1 << "<YSYF>5</YSYF><JE>0</JE><CZFS>0</CZFS>" << true;
        QTest::newRow("expense paid") << "FY" << -1 << "<YSYF>5</YSYF><JE>5</JE><CZFS>0</CZFS>" << false;
        QTest::newRow("income paid") << "SR" << 1 << "<YSYF>5</YSYF><JE>5</JE><RZFS>77</RZFS>" << false;
        QTest::newRow("income unpaid") << "SR" << 1 << "<YSYF>5</YSYF><JE>0</JE><RZFS>77</RZFS>" << true;
        QTest::newRow("transfer") << "YH" << 1 << "<JE>5</JE><RZFS>3</RZFS><CZFS>1</CZFS>" << true;
        QTest::newRow("transfer same") << "YH" << 1 << "<JE>5</JE><RZFS>3</RZFS><CZFS>3</CZFS>" << false;
        QTest::newRow("transfer no out") << "YH" << 1 << "<JE>5</JE><RZFS>3</RZFS><CZFS>0</CZFS>" << false;
    }
    void cashAccountsChecked()
    {
        QFETCH(QString, prefix);
        QFETCH(int, fx);
        QFETCH(QString, line);
        QFETCH(bool, stored);
        const QString stem = prefix + QStringLiteral("20250321");
        // the header sums the line as the kind's form does
        const auto amount = [&](const QString &name) {
            // Reads one field back out of the line's text, so the header and the line cannot
            // disagree by accident. A field the line does not have gives an empty text.
            return QRegularExpression(QStringLiteral("<%1>([^<]*)</%1>").arg(name)).match(line).captured(1);
        };
        // Each kind keeps its amount in a different header field. A transfer uses JE, receipts and
        // payments JEF, while expenses and income state what is due in YSYFJE and what was paid in
        // JEF; the unpaid expense has 5 and 0.
        const QString money =
            prefix == QLatin1String("YH") ? XmlField(QStringLiteral("JE"), amount("JE"))
            : prefix == QLatin1String("SK") || prefix == QLatin1String("FK")
                ? XmlField(QStringLiteral("JEF"), amount("JE"))
                : XmlField(QStringLiteral("YSYFJE"), amount("YSYF")) + XmlField(QStringLiteral("JEF"), amount("JE"));
        // The last call fills the two lowest markers left, so the line goes to %3 and the money
        // fields to %4, although %4 stands first in the text.
        const QString text = QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC><EDITFS>E</EDITFS>"
                                            "<DJID>%1</DJID><MC>测试</MC><RQA>20250321</RQA>%4<FX>%2</FX></REC>"
                                            "<REC><EDITFS>E</EDITFS><LBMC>类</LBMC>%3</REC></root>")
                                 .arg(stem)
                                 .arg(fx)
                                 .arg(line, money);
        const int before = one(QStringLiteral("SELECT COUNT(*) FROM XJYHMX")).toInt();
        const int heads = one(QStringLiteral("SELECT COUNT(*) FROM DANJU")).toInt();
        const Reply r = post(m_port, QStringLiteral("SQLForm.aspx?LX=78&FX=%1&PGUID=%2").arg(fx).arg(newGuid()),
                             AddCrcPrefix(Gbk::encode(text)), m_token, true);
        // For an accepted case the reply must begin with the kind and day. For a refused one it
        // must not, and it then has to be an error text.
        QCOMPARE(r.text.startsWith(stem), stored);
        if (!stored)
            QVERIFY2(r.text.startsWith(QStringLiteral("错误:")), qPrintable(r.text));
        // Counting headers and cash lines separately catches a refusal that comes after the header
        // was already written.
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM XJYHMX")).toInt(), before + (stored ? 1 : 0));
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM DANJU")).toInt(), heads + (stored ? 1 : 0));
    }

    // Categories and accounts get their pinyin code from the name when stored or renamed, so the
    // pinyin look-ups of the cash lines find them.
    void cashNamesGetPinyin()
    {
        // The rows are added with plain inserts that give no PY, so the code can only come from
        // the shop itself: 销售收款 becomes XSSK.
        rows(QStringLiteral("INSERT ML_XJYHLB(MC,LX) VALUES('销售收款','SK')"));
        rows(QStringLiteral("INSERT ML_JSZH(MC) VALUES('邮政储蓄')"));
        QCOMPARE(one(QStringLiteral("SELECT PY FROM ML_XJYHLB WHERE MC='销售收款'")), QStringLiteral("XSSK"));
        QCOMPARE(one(QStringLiteral("SELECT PY FROM ML_JSZH WHERE MC='邮政储蓄'")), QStringLiteral("YZCX"));
        // A rename has to replace the code, or a look-up by the new name's initials would miss the
        // account.
        rows(QStringLiteral("UPDATE ML_JSZH SET MC='支付宝' WHERE MC='邮政储蓄'"));
        QCOMPARE(one(QStringLiteral("SELECT PY FROM ML_JSZH WHERE MC='支付宝'")), QStringLiteral("ZFB"));
        QCOMPARE(one(QStringLiteral("SELECT MC FROM ML_JSZH WHERE PY LIKE '%ZFB%'")), QStringLiteral("支付宝"));
    }

    void orderDeliveredInTwoStepsThenReversed()
    {
        const Goods g = addGoods(QStringLiteral("订单货品"), 0);
        QVERIFY(!buy(QStringLiteral("20250401"), {{g, 50, 10, {}, {}}}).isEmpty());
        const QString xd = order(QStringLiteral("20250402"), {{g, 10, 30, {}, {}}});
        QCOMPARE(xd, QStringLiteral("XD2025040200001"));
        const QString state = QStringLiteral("SELECT DDBH FROM DANJU WHERE DJID='%1'").arg(xd);
        const QString done = QStringLiteral("SELECT YFSL FROM ZC_DH WHERE DJID='%1'").arg(xd);
        QCOMPARE(one(state), QStringLiteral("执行中"));
        QCOMPARE(stock(g.id), 50.0); // an order moves no stock

        // The post alone leaves the order as it is: the client writes what was delivered.
        const QString first = sell(QStringLiteral("20250403"), {{g, 6, 30, {}, {}}}, xd);
        QVERIFY(!first.isEmpty());
        // The bill already names the order, yet the delivered quantity is still 0. If the shop
        // added it on its own as well, the client's batch would count the same delivery twice.
        QCOMPARE(num(done), 0.0);
        QCOMPARE(one(QStringLiteral("SELECT DDBH FROM DANJU WHERE DJID='%1'").arg(first)), xd);
        QVERIFY(delivered(xd, {{g, 6, 30, {}, {}}}));
        QCOMPARE(num(done), 6.0);
        QCOMPARE(one(state), QStringLiteral("执行中"));
        // 6 and 4 make the full 10, so the same batch also sets the state to finished.
        const QString second = deliver(QStringLiteral("20250404"), xd, {{g, 4, 30, {}, {}}});
        QCOMPARE(num(done), 10.0);
        QCOMPARE(one(state), QStringLiteral("已完成"));
        QCOMPARE(stock(g.id), 40.0);

        // Taking 4 back leaves 6 of 10, which is short, so the order is open again. The stock goes
        // from 40 to 44.
        QVERIFY(reverse(second));
        QCOMPARE(num(done), 6.0);
        QCOMPARE(one(state), QStringLiteral("执行中"));
        QCOMPARE(stock(g.id), 44.0);

        // Two lines of one goods item count together, on the way in and back.
        const QString twice = deliver(QStringLiteral("20250405"), xd, {{g, 1, 30, {}, {}}, {g, 2, 30, {}, {}}});
        // The bill has lines of 1 and 2 for the same goods, so 6 becomes 9. The reversal has to
        // take off all 3.
        QCOMPARE(num(done), 9.0);
        QVERIFY(reverse(twice));
        QCOMPARE(num(done), 6.0);

        // More than is open is capped at what was ordered.
        QVERIFY(!deliver(QStringLiteral("20250406"), xd, {{g, 12, 30, {}, {}}}).isEmpty());
        // 6 delivered and 12 more would be 18. The surplus leaves the stock but is not counted on
        // the order.
        QCOMPARE(num(done), 10.0);
        QCOMPARE(one(state), QStringLiteral("已完成"));

        // Reversing a bill that gave the order nothing leaves it done.
        const Goods extra = addGoods(QStringLiteral("订单外货品"), 0);
        QVERIFY(!buy(QStringLiteral("20250407"), {{extra, 5, 10, {}, {}}}).isEmpty());
        // These goods are not on the order, so neither the delivery nor its reversal matches an
        // order line. Since no line is short, the reopening statement does nothing and the order
        // stays finished.
        const QString outside = deliver(QStringLiteral("20250408"), xd, {{extra, 1, 30, {}, {}}});
        QVERIFY(!outside.isEmpty());
        QVERIFY(reverse(outside));
        QCOMPARE(num(done), 10.0);
        QCOMPARE(one(state), QStringLiteral("已完成"));
    }

    // Deliveries made from one order view at the same time: every client adds its own quantities,
    // so none is lost, and the order completes only once every line is full.
    void overlappingDeliveriesAddUp()
    {
        const Goods a = addGoods(QStringLiteral("并发甲"), 0);
        const Goods b = addGoods(QStringLiteral("并发乙"), 0);
        QVERIFY(!buy(QStringLiteral("20250501"), {{a, 100, 10, {}, {}}, {b, 100, 10, {}, {}}}).isEmpty());
        const QString xd = order(QStringLiteral("20250502"), {{a, 10, 30, {}, {}}, {b, 10, 30, {}, {}}});
        QVERIFY(!xd.isEmpty());
        const QString state = QStringLiteral("SELECT DDBH FROM DANJU WHERE DJID='%1'").arg(xd);
        const QString done = QStringLiteral("SELECT YFSL FROM ZC_DH WHERE DJID='%1' ORDER BY ID").arg(xd);
        // Runs n deliveries in parallel on one day. Each thread writes its own element of a vector
        // that already has its full size, so no lock is needed. It succeeds if n different numbers
        // came back and none is empty, which also checks that parallel bills never share a number.
        auto atOnce = [&](int n, const QList<DocLine> &lines) {
            std::vector<QString> results(static_cast<size_t>(n));
            std::vector<std::thread> pool;
            for (int i = 0; i < n; ++i)
                pool.emplace_back([&, i] { results[size_t(i)] = deliver(QStringLiteral("20250503"), xd, lines); });
            for (std::thread &t : pool)
                t.join();
            QStringList numbers(results.begin(), results.end());
            numbers.removeDuplicates();
            return numbers.size() == n && !numbers.contains(QString());
        };
        QVERIFY(atOnce(8, {{a, 1, 30, {}, {}}, {b, 1, 30, {}, {}}}));
        // Eight clients delivered 1 of each item. Had each written a total it worked out from its
        // own earlier view, the result would be less than 8.
        QCOMPARE(rows(done), (QStringList{QStringLiteral("8"), QStringLiteral("8")}));
        QCOMPARE(one(state), QStringLiteral("执行中"));
        // One line full is not the whole order.
        QVERIFY(!deliver(QStringLiteral("20250504"), xd, {{a, 2, 30, {}, {}}}).isEmpty());
        // The first item goes from 8 to 10 and is full, while the second stays at 8, so the order
        // has to remain open.
        QCOMPARE(rows(done), (QStringList{QStringLiteral("10"), QStringLiteral("8")}));
        QCOMPARE(one(state), QStringLiteral("执行中"));
        // The last two at once: whichever batch runs second sees every line full.
        QVERIFY(atOnce(2, {{b, 1, 30, {}, {}}}));
        QCOMPARE(rows(done), (QStringList{QStringLiteral("10"), QStringLiteral("10")}));
        QCOMPARE(one(state), QStringLiteral("已完成"));
        // 100 bought, less 8 from the first round and 2 after it. The goods leave the stock by the
        // bills, the order quantities change by the batches, and both have to arrive at 10
        // delivered.
        QCOMPARE(stock(a.id), 90.0);
        QCOMPARE(stock(b.id), 90.0);
    }

    void samePguidStoresOnce()
    {
        const Goods g = addGoods(QStringLiteral("重复提交"), 0);
        QVERIFY(!buy(QStringLiteral("20250601"), {{g, 5, 10, {}, {}}}).isEmpty());
        const QString text =
            packet(QStringLiteral("XS20250602"), QStringLiteral("货品销售单"), 1, {}, {{g, 2, 30, {}, {}}});
        const QString guid = newGuid();
        // The text and the PGUID are kept so the second request is an exact repeat, as a client
        // sends it after losing the reply.
        const QString first = postDoc(-1, text, guid);
        QCOMPARE(first, QStringLiteral("XS2025060200001"));
        // The repeat answers with the number already given and not with an error, so the client
        // can carry on as if the first reply had arrived. The counts below show a single header
        // and line, and the stock fell once, from 5 to 3.
        QCOMPARE(postDoc(-1, text, guid), first);
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE DJID LIKE 'XS20250602%'")), QStringLiteral("1"));
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE DJID='%1'").arg(first)), QStringLiteral("1"));
        QCOMPARE(stock(g.id), 3.0);
        // A new attempt is a new document with the next number.
        QCOMPARE(postDoc(-1, text), QStringLiteral("XS2025060200002"));
    }

    void textsStoredAsSent()
    {
        const Goods g = addGoods(QStringLiteral("文字测试"), 0);
        // Escaped "&" of the new writers, a bare "&" of the old ones, apostrophes and a CDATA memo.
        QString text = packet(QStringLiteral("JH20250701"), QStringLiteral("货品进货单"), -1,
                              {{QStringLiteral("RYC"), QStringLiteral("A&B")}}, {{g, 1, 10, {}, QStringLiteral("x<y")}},
                              QStringLiteral("O'Brien & Sons"), 20);
        // The packet already escapes the values it is given. These two replacements put other
        // spellings into the finished text: one escaped by hand, and one with a bare ampersand
        // that strict XML would not allow.
        text.replace(QStringLiteral("<ZY>测试</ZY>"), QStringLiteral("<ZY>it's 5&amp;6</ZY>"));
        text.replace(QStringLiteral("O'Brien &amp; Sons"),
                     QStringLiteral("O'Brien & Sons")); // an old writer's bare "&"
        const QString number = postDoc(1, text);
        QVERIFY(!number.isEmpty());
        // The header is read back through the client's own query request, so the special
        // characters have to survive being stored, written into the reply as XML and parsed again.
        // The memo further down is read straight from the table.
        const QByteArray q =
            sealedNode({{"SQL", QStringLiteral("SELECT RYA,ZY,RYC FROM DANJU WHERE DJID='%1'").arg(number)}});
        const Reply r = post(m_port, QStringLiteral("SQLForm.aspx?LX=1"), q, m_token);
        QVERIFY(r.sealOk);
        TMyXML x;
        QVERIFY(x.LoadXml(r.text));
        QCOMPARE(x.GetStr(0, QStringLiteral("RYA"), {}), QStringLiteral("O'Brien & Sons"));
        QCOMPARE(x.GetStr(0, QStringLiteral("ZY"), {}), QStringLiteral("it's 5&6"));
        QCOMPARE(x.GetStr(0, QStringLiteral("RYC"), {}), QStringLiteral("A&B"));
        QCOMPARE(one(QStringLiteral("SELECT SMEMO FROM ZC_SF WHERE DJID='%1'").arg(number)), QStringLiteral("x<y"));
    }

    void malformedPacketsRefused_data()
    {
        QTest::addColumn<int>("fx");
        QTest::addColumn<QString>("text");
        // One valid sale of the demo goods 10, from which most cases are made by a single change,
        // so a refusal can be put down to that change.
        const QString good = packet(QStringLiteral("XS20250801"), QStringLiteral("货品销售单"), 1, {},
                                    {{Goods{10, QStringLiteral("华为手机P60")}, 1, 10, {}, {}}});
        // The closing tags of the last line and of the document take 13 characters, so cutting 20
        // also breaks the last field of the line.
        QTest::newRow("cut short") << -1 << good.left(good.size() - 20);
        QTest::newRow("no header") << -1 << QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root></root>");
        QTest::newRow("not a record text") << -1 << QStringLiteral("<?xml version='1.0' ?><doc><REC/></doc>");
        // The kind and day are replaced in the document stem only. The date field holds the day
        // without the letters in front and keeps its valid value, so it is the stem that must be
        // checked.
        QTest::newRow("no date in the stem")
            << -1 << QString(good).replace(QStringLiteral("XS20250801"), QStringLiteral("XS2025"));
        QTest::newRow("impossible date") << -1
                                         << QString(good).replace(QStringLiteral("XS20250801"),
                                                                  QStringLiteral("XS20251301"));
        QTest::newRow("unknown kind") << -1
                                      << QString(good).replace(QStringLiteral("XS20250801"),
                                                               QStringLiteral("QQ20250801"));
        // The packet itself is fine, but 1 brings goods in and a sale must use -1.
        QTest::newRow("direction of another kind") << 1 << good;
        // money with no goods: a header alone would book its cash
        QTest::newRow("no goods lines") << -1
                                        << good.left(good.indexOf(QLatin1String("</REC>")) + 6) +
                                               QStringLiteral("</root>");
        QTest::newRow("quantity not a number")
            << -1 << QString(good).replace(QStringLiteral("<SL>1</SL>"), QStringLiteral("<SL>1x</SL>"));
        // The attribute text has to end with the kind of its entries, as the serial test sends it.
        // Two serial numbers alone lack that last entry.
        QTest::newRow("attribute text without kind")
            << -1 << QString(good).replace(QStringLiteral("<QT></QT>"), QStringLiteral("<QT>SN1,SN2</QT>"));
    }
    void malformedPacketsRefused()
    {
        QFETCH(int, fx);
        QFETCH(QString, text);
        const QString counts = QStringLiteral("SELECT (SELECT COUNT(*) FROM DANJU),(SELECT COUNT(*) FROM ZC_SF),"
                                              "(SELECT COUNT(*) FROM ZC_SF_XLH),(SELECT KC FROM ML_CKKC WHERE ML_ID=10 "
                                              "AND CKID=1)");
        // Counts of documents, lines and serial numbers and the stock of the goods are read as one
        // row, so a single comparison shows that a refused packet changed none of them.
        const QString before = one(counts);
        const Reply r = postRaw(fx, text, newGuid());
        // A refusal is an ordinary sealed reply with status 200. What tells it apart from a
        // document number is the text it starts with.
        QCOMPARE(r.status, 200);
        QVERIFY(r.sealOk);
        QVERIFY2(r.text.startsWith(QStringLiteral("错误:")), qPrintable(r.text));
        QCOMPARE(one(counts), before);
    }

    void badSealStoresNothing()
    {
        const QString before = one(QStringLiteral("SELECT COUNT(*) FROM DANJU"));
        const QString text = packet(QStringLiteral("XS20250802"), QStringLiteral("货品销售单"), 1, {},
                                    {{Goods{10, QStringLiteral("华为手机P60")}, 1, 10, {}, {}}});
        QByteArray body = AddCrcPrefix(Gbk::encode(text));
        // Swaps the first character of the prefix for a digit that is sure to differ, so the
        // checksum no longer fits while the packet behind it stays whole.
        body[0] = body[0] == '0' ? '1' : '0';
        const Reply r =
            post(m_port, QStringLiteral("SQLForm.aspx?LX=79&FX=-1&PGUID=%1").arg(newGuid()), body, m_token, true);
        // The request may be turned down by its status or by its text. What matters is that no
        // sales number comes back and that the number of documents stays the same.
        QVERIFY(r.status != 200 || !r.text.startsWith(QStringLiteral("XS")));
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM DANJU")), before);
    }

    void lossAndOverflowMoveOneBranch()
    {
        const Goods g = addGoods(QStringLiteral("报溢测试"), 0);
        // Found goods bring their own cost, since nothing else is known about an item without
        // receipts: 10 pieces at 120.
        const QString found = postDoc(1, branchPacket(QStringLiteral("BY20250401"), 1, 1, {{g, 10, 120, {}, {}}}));
        QVERIFY(found.startsWith(QStringLiteral("BY20250401")));
        QCOMPARE(stock(g.id), 10.0);
        const QString lost = postDoc(-1, branchPacket(QStringLiteral("BS20250402"), 1, 1, {{g, 1, 0, {}, {}}}));
        QVERIFY(lost.startsWith(QStringLiteral("BS20250402")));
        QCOMPARE(stock(g.id), 9.0);
        // The loss was sent with price 0 but is stored at 120, the cost of what is held. The sent
        // price of a loss must not decide its cost.
        QCOMPARE(rows(QStringLiteral("SELECT FX,CKJ FROM ZC_SF WHERE ML_ID=%1 ORDER BY ID").arg(g.id)),
                 (QStringList{QStringLiteral("1|120"), QStringLiteral("-1|120")}));
        QCOMPARE(one(QStringLiteral("SELECT RYC FROM DANJU WHERE DJID='%1'").arg(found)), QStringLiteral("客户自提"));
        // a reversed loss gives its stock back
        QVERIFY(reverse(lost));
        QCOMPARE(stock(g.id), 10.0);
        // one transfer packet posted twice with one PGUID is one document
        const QString guid = newGuid();
        // The same repeat check as for a sale, here with a document that writes two stock lines. A
        // second booking would leave 2 and 8 in place of 6 and 4.
        const QString text = branchPacket(QStringLiteral("DB20250403"), 1, 2, {{g, 4, 0, {}, {}}});
        const QString once = postDoc(0, text, guid);
        QVERIFY(once.startsWith(QStringLiteral("DB20250403")));
        QCOMPARE(postDoc(0, text, guid), once);
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE DJID LIKE 'DB20250403%'")), QStringLiteral("1"));
        QCOMPARE(stock(g.id, 1), 6.0);
        QCOMPARE(stock(g.id, 2), 4.0);
    }

    // Every goods item's value over all branches (CKID 0) is the sum of its branch values, in the
    // stock table and as GETKCCBJE reads it, whatever the branch and cost of the receipts.
    void branchesAddUp(const QString &Step)
    {
        // Qt Test runs only slots without parameters, so this one is a helper even though it
        // stands among the slots. It looks at the whole shop, goods of earlier tests included. The
        // query lists goods whose branch values miss the total by more than half a cent, and an
        // empty result is the good case.
        const QStringList off =
            rows(QStringLiteral("SELECT A.ML_ID,A.JE,(SELECT ISNULL(SUM(B.JE),0) FROM ML_CKKC B WHERE "
                                "B.ML_ID=A.ML_ID AND B.CKID<>0) FROM ML_CKKC A "
                                "WHERE A.CKID=0 AND abs(A.JE-(SELECT ISNULL(SUM(B.JE),0) FROM ML_CKKC B "
                                "WHERE B.ML_ID=A.ML_ID AND B.CKID<>0))>0.005"));
        QVERIFY2(off.isEmpty(), qPrintable(Step + QStringLiteral(": ") + off.join(u',')));
        // The value function is asked per branch for each goods item that has ever moved. Its
        // branch values must add up to its own total, and that total must match the stock table,
        // so both ways of getting the value are held against each other.
        for (const QString &goods : rows(QStringLiteral("SELECT DISTINCT ML_ID FROM ZC_SF"))) {
            const double all = num(QStringLiteral("SELECT JE FROM dbo.GETKCCBJE(%1,0,99991231)").arg(goods));
            double sum = 0;
            for (const QString &b : rows(QStringLiteral("SELECT DISTINCT CKID FROM ZC_SF WHERE ML_ID=%1").arg(goods)))
                sum += num(QStringLiteral("SELECT JE FROM dbo.GETKCCBJE(%1,%2,99991231)").arg(goods, b));
            QVERIFY2(std::abs(all - sum) < 0.005,
                     qPrintable(QStringLiteral("%1: goods %2 %3 against %4").arg(Step, goods).arg(all).arg(sum)));
            QVERIFY2(
                std::abs(all - num(QStringLiteral("SELECT JE FROM ML_CKKC WHERE ML_ID=%1 AND CKID=0").arg(goods))) <
                    0.005,
                qPrintable(Step + QStringLiteral(": goods ") + goods));
        }
    }

    // Receipts at different costs into different branches, then each stock document in turn.
    void branchValuesAddUpAfterEveryStockDocument()
    {
        const Goods g = addGoods(QStringLiteral("分店价值"), 0);
        const Goods part = addGoods(QStringLiteral("分店配件"), 0);
        QVERIFY(!buy(QStringLiteral("20250601"), {{g, 5, 100, {}, {}}, {part, 4, 10, {}, {}}}).isEmpty());
        branchesAddUp(QStringLiteral("purchase"));
        // an overflow in the other branch, entered at another cost: found goods come in at the price
        // they were sent with, and each branch holds its quantity at the shop's average (590.00 / 6)
        QVERIFY(!postDoc(1, branchPacket(QStringLiteral("BY20250602"), 2, 2, {{g, 1, 90, {}, {}}})).isEmpty());
        branchesAddUp(QStringLiteral("overflow"));
        // 500 and 90 make 590 for 6 pieces, or 98.33 each. Branch 1 holds 5 of them for 491.67 and
        // branch 2 one for 98.33, although it came in at 90. The rounded values still have to add
        // up to 590.00.
        QCOMPARE(num(QStringLiteral("SELECT JE FROM ML_CKKC WHERE ML_ID=%1 AND CKID=1").arg(g.id)), 491.67);
        QCOMPARE(num(QStringLiteral("SELECT JE FROM ML_CKKC WHERE ML_ID=%1 AND CKID=2").arg(g.id)), 98.33);
        QCOMPARE(num(QStringLiteral("SELECT JE FROM ML_CKKC WHERE ML_ID=%1 AND CKID=0").arg(g.id)), 590.0);
        // opening stock of the other branch at a third cost, its opening entry not yet finished
        rows(QStringLiteral("UPDATE DANJU SET Enabled=0 WHERE DJID='QC0001000000002'"));
        // Opening stock is sent as plain text and not as XML: the entry's header, the column names
        // and then the rows, separated by semicolons. This row adds 2 pieces at 80, worth 160.
        const Reply opening = post(
            m_port, QStringLiteral("SQLForm.aspx?LX=72&FX=0&PGUID=%1").arg(newGuid()),
            AddCrcPrefix(Gbk::encode(QStringLiteral("1,0,QC0001000000002,2,系统管理员,1;ML_ID,SL,YDJ,ZKB,DJ,JE;%1,2.00,"
                                                    "80.00,100,80.00,160.00,")
                                         .arg(g.id))),
            m_token, false);
        QVERIFY2(opening.sealOk, qPrintable(opening.text));
        // 1 from the overflow and 2 from the opening entry.
        QCOMPARE(stock(g.id, 2), 3.0);
        branchesAddUp(QStringLiteral("opening"));
        QVERIFY(!postDoc(0, branchPacket(QStringLiteral("DB20250603"), 1, 2, {{g, 2, 0, {}, {}}})).isEmpty());
        branchesAddUp(QStringLiteral("transfer"));
        const QString lost = postDoc(-1, branchPacket(QStringLiteral("BS20250604"), 2, 2, {{g, 1, 0, {}, {}}}));
        QVERIFY(!lost.isEmpty());
        branchesAddUp(QStringLiteral("loss"));
        // An assembly has direction 3 and gives each line its own sign: 2 parts leave branch 1 and
        // one made item arrives in branch 2.
        const Reply made = postRaw(
            3, branchPacket(QStringLiteral("ZC20250605"), 1, 2, {{part, 2, 10, {}, {}}, {g, 1, 120, {}, {}}}, {-1, 1}),
            newGuid());
        QVERIFY2(made.text.startsWith(QStringLiteral("ZC20250605")), qPrintable(made.text));
        branchesAddUp(QStringLiteral("assembly"));
        QVERIFY(!sell(QStringLiteral("20250606"), {{g, 1, 150, {}, {}}}).isEmpty());
        branchesAddUp(QStringLiteral("sale"));
        QVERIFY(reverse(lost));
        branchesAddUp(QStringLiteral("reversal"));
        // more out of a branch than it holds: still the sum
        QVERIFY(!postDoc(-1, branchPacket(QStringLiteral("BS20250607"), 2, 2, {{g, 9, 0, {}, {}}})).isEmpty());
        // Branch 2 holds 6 at this point, so losing 9 leaves -3. The check makes sure that the
        // following comparison really sees a negative stock.
        QVERIFY(stock(g.id, 2) < 0);
        branchesAddUp(QStringLiteral("negative"));
    }

    // Selling far more than is held leaves stock owed: the stock table values it at the cost it was
    // issued at, and every stock report and the value function show that same value, also after a
    // receipt at another price (which settles what it covers at that cost) and after the sale is
    // reversed.
    void owedStockValuedAlikeEverywhere()
    {
        const Goods water = addGoods(QStringLiteral("欠货矿泉水"), 0);
        QVERIFY(!buy(QStringLiteral("20250901"), {{water, 240, 0.8, {}, {}}}).isEmpty());
        // Far more than the 240 in stock is sold, which the shop accepts. 240 less 999999 is
        // -999759, and at 0.80 each that is worth -799807.20.
        const QString sale = sell(QStringLiteral("20250902"), {{water, 999999, 2, {}, {}}});
        QVERIFY(!sale.isEmpty());
        QCOMPARE(stock(water.id), -999759.0);
        const auto value = [&](int branch) {
            return num(QStringLiteral("SELECT JE FROM ML_CKKC WHERE ML_ID=%1 AND CKID=%2").arg(water.id).arg(branch));
        };
        QVERIFY2(std::abs(value(1) - -799807.20) < 0.005, qPrintable(QString::number(value(1), 'f', 2)));
        QVERIFY2(std::abs(value(0) - -799807.20) < 0.005, qPrintable(QString::number(value(0), 'f', 2)));
        reportsAgree(QStringLiteral("oversold"), {water.id});
        QVERIFY(!buy(QStringLiteral("20250903"), {{water, 1000, 1, {}, {}}}).isEmpty());
        // 1000 pieces arrive at 1.00, but the value rises by only 800, because they cover pieces
        // that were issued at 0.80. The remaining 998759 owed are still valued at 0.80.
        QVERIFY2(std::abs(value(1) - -799007.20) < 0.005, qPrintable(QString::number(value(1), 'f', 2)));
        reportsAgree(QStringLiteral("received while owed"), {water.id});
        QVERIFY(reverse(sale));
        QCOMPARE(stock(water.id), 1240.0);
        // With the sale gone nothing was ever owed, so both receipts count at their own price: 240
        // at 0.80 is 192, and 1000 at 1.00 makes 1192.
        QVERIFY2(std::abs(value(1) - 1192.0) < 0.005, qPrintable(QString::number(value(1), 'f', 2)));
        reportsAgree(QStringLiteral("sale reversed"), {water.id});
    }

    // Every kind of document that moves stock, a price protection among them, then a reversal: after
    // each, every stock report of the goods agrees with the stock table, in quantity and value.
    void stockReportsAgreeAfterEveryDocument()
    {
        const Goods phone = addGoods(QStringLiteral("报表手机"), 0);
        const Goods part = addGoods(QStringLiteral("报表配件"), 0);
        const QList<qint64> ids{phone.id, part.id};
        QVERIFY(!buy(QStringLiteral("20250801"), {{phone, 5, 4200, {}, {}}, {part, 8, 10, {}, {}}}).isEmpty());
        reportsAgree(QStringLiteral("purchase"), ids);
        QVERIFY(!buy(QStringLiteral("20250802"), {{phone, 10, 4100, {}, {}}}).isEmpty());
        // Protects 5 of the 15 pieces at a new price of 4000. It runs between two purchases and
        // the first sale, so a wrong effect on cost would show in the reports that follow.
        const QString protection = protect(QStringLiteral("20250803"), phone, 5, 4000);
        QVERIFY2(protection.startsWith(QStringLiteral("JB20250803")), qPrintable(protection));
        // the protection moves nothing: 15 held at what they were bought for
        QCOMPARE(stock(phone.id, 0), 15.0);
        // 5 at 4200 and 10 at 4100 are 21000 and 41000. The new price of 4000 must not appear in
        // this value.
        QCOMPARE(num(QStringLiteral("SELECT JE FROM ML_CKKC WHERE ML_ID=%1 AND CKID=0").arg(phone.id)), 62000.0);
        reportsAgree(QStringLiteral("price protection"), ids);
        // the form reloads its lines by their FXF, the protected line by IDF
        QCOMPARE(rows(QStringLiteral("SELECT B.DJID,A.SL,YDDJ=B.DJ,A.DJ FROM ZC_SF A INNER JOIN ZC_SF B ON A.IDF=B.ID "
                                     "WHERE A.FXF=1 AND A.DJID='%1'")
                          .arg(protection))
                     .size(),
                 1);
        // nor is it a line of the goods' flow in the period it was made in
        QCOMPARE(one(QStringLiteral("EXEC HPKCLS_MX_TJ 0,20250803,20250803,0,'%1',0").arg(phone.id)).section(u'|', 5),
                 QStringLiteral("|"));

        QVERIFY(!sell(QStringLiteral("20250804"), {{phone, 3, 5000, {}, {}}}).isEmpty());
        reportsAgree(QStringLiteral("sale"), ids);
        QVERIFY(!postDoc(1, packet(QStringLiteral("TH20250805"), QStringLiteral("销售退货单"), -1, {},
                                   {{phone, 1, 5000, {}, {}}}))
                     .isEmpty());
        reportsAgree(QStringLiteral("sales return"), ids);
        QVERIFY(!postDoc(-1, packet(QStringLiteral("FH20250806"), QStringLiteral("进货退货单"), 1, {},
                                    {{part, 1, 10, {}, {}}}, QStringLiteral("深圳数码批发"), 20))
                     .isEmpty());
        reportsAgree(QStringLiteral("purchase return"), ids);
        QVERIFY(!postDoc(-1, packet(QStringLiteral("JF20250807"), QStringLiteral("积分兑换单"), 1, {},
                                    {{part, 1, 0, {}, {}}}))
                     .isEmpty());
        reportsAgree(QStringLiteral("points exchange"), ids);
        QVERIFY(!postDoc(0, branchPacket(QStringLiteral("DB20250808"), 1, 2, {{phone, 4, 0, {}, {}}})).isEmpty());
        reportsAgree(QStringLiteral("transfer"), ids);
        QVERIFY(!postDoc(1, branchPacket(QStringLiteral("BY20250809"), 2, 2, {{phone, 1, 1, {}, {}}})).isEmpty());
        reportsAgree(QStringLiteral("overflow"), ids);
        const QString lost = postDoc(-1, branchPacket(QStringLiteral("BS20250810"), 1, 1, {{phone, 2, 1, {}, {}}}));
        QVERIFY(!lost.isEmpty());
        reportsAgree(QStringLiteral("loss"), ids);
        // The assembly follows the loss, and the loss is reversed next. The reports must therefore
        // also hold when a document in the middle of the sequence drops out and later costs
        // change.
        const Reply made = postRaw(
            3,
            branchPacket(QStringLiteral("ZC20250811"), 1, 2, {{part, 2, 10, {}, {}}, {phone, 1, 20, {}, {}}}, {-1, 1}),
            newGuid());
        QVERIFY2(made.text.startsWith(QStringLiteral("ZC20250811")), qPrintable(made.text));
        reportsAgree(QStringLiteral("assembly"), ids);
        QVERIFY(reverse(lost));
        reportsAgree(QStringLiteral("reversal"), ids);
        // Taking back the protection goes through the same reversal as other documents and again
        // may not change quantity or value.
        QVERIFY(reverse(protection));
        reportsAgree(QStringLiteral("reversed price protection"), ids);
    }

    // A branch's loss and overflow are worth the shop's average, whatever the branch's own receipts
    // cost: the form prices them at the cost function's answer, the stored lines, the document and
    // the shop's stock value say the same, and the branches add up to the shop.
    void lossAndOverflowAtTheBranchsCost()
    {
        const Goods water = addGoods(QStringLiteral("成本矿泉水"), 0);
        const Goods shirt = addGoods(QStringLiteral("成本纯棉T恤"), 0);
        QVERIFY(!buy(QStringLiteral("20250901"), {{water, 10, 2, {}, {}}, {shirt, 1, 45, {}, {}}}).isEmpty());
        QString west = packet(QStringLiteral("JH20250902"), QStringLiteral("货品进货单"), -1, {},
                              {{water, 120, 0.8, {}, {}}}, QStringLiteral("深圳数码批发"), 20);
        // buy() always uses branch 1, so this purchase is built by hand and its branch replaced:
        // 120 bottles at 0.80 go to branch 2.
        west.replace(QStringLiteral("<CKA>1</CKA>"), QStringLiteral("<CKA>2</CKA>"));
        QVERIFY(!postDoc(1, west).isEmpty());
        // the newest receipt of any branch: one bottle made of a shirt at the head office
        const Reply made = postRaw(
            3,
            branchPacket(QStringLiteral("ZC20250903"), 1, 1, {{shirt, 1, 45, {}, {}}, {water, 1, 45, {}, {}}}, {-1, 1}),
            newGuid());
        QVERIFY2(made.text.startsWith(QStringLiteral("ZC20250903")), qPrintable(made.text));
        const auto value = [&](int branch) {
            return num(QStringLiteral("SELECT JE FROM ML_CKKC WHERE ML_ID=%1 AND CKID=%2").arg(water.id).arg(branch));
        };
        // the shop: 10 at 2.00, 120 at 0.80 and 1 at 45.00, 161.00 for 131
        QCOMPARE(value(0), 161.0);
        // One document per row: the stem with its day, the direction and the quantity. The
        // overflow runs second and so meets the stock the loss has left.
        struct Case {
            const char *stem;
            int fx;
            double qty;
        };
        for (const Case &c : {Case{"BS20250904", -1, 2}, Case{"BY20250905", 1, 3}}) {
            const QString day = QString::fromLatin1(c.stem).mid(2);
            const double beforeAll = value(0), price = formCost(water, day);
            // The form's price must be the shop's average even though branch 2 itself bought at
            // 0.80. The stock value is kept in cents, so the comparison allows a small difference.
            QVERIFY2(std::abs(price - beforeAll / stock(water.id, 0)) < 1e-4, qPrintable(QString::number(price)));
            const QString number =
                postDoc(c.fx, branchPacket(QString::fromLatin1(c.stem), 2, 2, {{water, c.qty, price, {}, {}}}));
            QVERIFY2(number.startsWith(QLatin1String(c.stem)), c.stem);
            // The amount is rounded once, on the line: 2 bottles at about 1.229 are 2.458, stored
            // as 2.46. The same figure is then expected in the line, the header, the change of the
            // shop's value and the loss and overflow table.
            const double moved = std::round(c.qty * price * 100) / 100;
            const QStringList line =
                one(QStringLiteral("SELECT YDJ,DJ,JE,CKJ FROM ZC_SF WHERE DJID='%1'").arg(number)).split(u'|');
            QCOMPARE(line.size(), 4);
            // Fields 0, 1 and 3 are prices per piece and compared with a tolerance, as the packet
            // sends the price with 6 significant digits. Field 2 is the amount and has to match to
            // the cent.
            for (int i : {0, 1, 3})
                QVERIFY2(std::abs(line[i].toDouble() - price) < 0.005, qPrintable(line.join(u' ')));
            QCOMPARE(line[2].toDouble(), moved);
            QCOMPARE(num(QStringLiteral("SELECT JE FROM DANJU WHERE DJID='%1'").arg(number)), moved);
            QVERIFY2(std::abs(value(0) - beforeAll - c.fx * moved) < 1e-6, c.stem);
            QVERIFY2(std::abs(value(1) + value(2) - value(0)) < 1e-6, c.stem);
            QCOMPARE(num(QStringLiteral("SELECT SUM(JE) FROM BSBYCE WHERE DJID='%1'").arg(number)), moved);
        }
        reportsAgree(QStringLiteral("branch costs"), {water.id, shirt.id});
    }

    // A receipt entered later but dated before a loss moves the shop's average at its place and
    // prices the document again: the document's amounts that were its value (the amount, the
    // amount due and the amount paid) follow its lines. Goods found keep the price they were sent
    // with.
    void repricedLossOrOverflowKeepsItsHeaderWhole_data()
    {
        QTest::addColumn<QString>("stem");
        QTest::addColumn<int>("fx");
        QTest::addColumn<QString>("receipt"); // the day of the later receipt at another cost
        QTest::addColumn<QString>("after");
        // dated before the first receipt, and between it and the document
        QTest::newRow("loss") << "BS20251004" << -1 << "20251001" << "3.25";
        QTest::newRow("overflow") << "BY20251004" << 1 << "20251003" << "2.5";
    }
    void repricedLossOrOverflowKeepsItsHeaderWhole()
    {
        QFETCH(QString, stem);
        QFETCH(int, fx);
        QFETCH(QString, receipt);
        QFETCH(QString, after);
        const Goods g = addGoods(QStringLiteral("重估") + stem, 0);
        // The goods are bought on the 2nd and the document is dated the 4th, so both late receipts
        // fall ahead of the document although they are entered after it.
        QVERIFY(!buy(QStringLiteral("20251002"), {{g, 10, 2.5, {}, {}}}).isEmpty());
        const QString number = postDoc(fx, branchPacket(stem, 1, 1, {{g, 1, 2.5, {}, {}}}));
        QVERIFY2(number.startsWith(stem), qPrintable(number));
        const QString header = QStringLiteral("SELECT JE,YSYFJE,JEF FROM DANJU WHERE DJID='%1'").arg(number);
        // a loss or an overflow owes nothing
        QCOMPARE(one(header), QStringLiteral("2.5|0|0"));
        // This purchase triggers the new pricing. The document itself is not posted again; only
        // its stored line and header may change.
        QVERIFY(!buy(receipt, {{g, 10, 4, {}, {}}}).isEmpty());
        // 10 at 2.50 and 10 at 4.00
        QCOMPARE(num(QStringLiteral("SELECT SUM(JE) FROM ZC_SF WHERE DJID='%1'").arg(number)), after.toDouble());
        // The header amount follows the line, while the amount due and the amount paid stay at 0,
        // since these documents owe nothing.
        QCOMPARE(one(header), QStringLiteral("%1|0|0").arg(after));
    }

    void assemblyBooksEachLineByItsOwnDirection()
    {
        const Goods part = addGoods(QStringLiteral("拆装配件"), 0);
        QVERIFY(!buy(QStringLiteral("20250501"), {{part, 5, 10, {}, {}}}).isEmpty());
        // the made goods are new to the shop: tied by nothing, created under the line's category
        const Goods kit{0, QStringLiteral("O'Kit 套装")};
        // 3 parts leave branch 1 and one new kit arrives in branch 2. The kit is sent with id 0
        // and, after the next replacement, without a code, so nothing links it to existing goods.
        // The apostrophe in its name checks that it is escaped when the item is created.
        QString text =
            branchPacket(QStringLiteral("ZC20250502"), 1, 2, {{part, 3, 10, {}, {}}, {kit, 1, 30, {}, {}}}, {-1, 1});
        text.replace(QStringLiteral("<ZC_ID>TM0</ZC_ID>"), QStringLiteral("<ZC_ID></ZC_ID>"));
        // Adds a responsible person to the first line only. The stored rows must show the name
        // there and an empty one on the second line.
        text.replace(QStringLiteral("<ZC_MC>拆装配件</ZC_MC>"),
                     QStringLiteral("<ZC_MC>拆装配件</ZC_MC><ZRR>王小明</ZRR><ZRRID>3</ZRRID>"));
        const Reply r = postRaw(3, text, newGuid());
        QVERIFY2(r.text.startsWith(QStringLiteral("ZC20250502")), qPrintable(r.text));
        const qint64 made = one(QStringLiteral("SELECT ID FROM ML_ZCA WHERE MC='O''Kit 套装'")).toLongLong();
        QVERIFY(made > 0);
        const QStringList item =
            one(QStringLiteral("SELECT PID,IsMJ,JGBM,PY FROM ML_ZCA WHERE ID=%1").arg(made)).split(u'|');
        // The new item takes the parent that the line names, which packet() sends as 1, and it is
        // goods and not a category. Its own code has to extend the parent's, and it needs a pinyin
        // code to be found by look-ups.
        QCOMPARE(item.mid(0, 2), (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
        const QString parentCode = one(QStringLiteral("SELECT JGBM FROM ML_ZCA WHERE ID=1"));
        QVERIFY(item.value(2).startsWith(parentCode) && item.value(2).size() > parentCode.size());
        QVERIFY(!item.value(3).isEmpty());
        QCOMPARE(stock(part.id, 1), 2.0);
        QCOMPARE(stock(made, 2), 1.0);
        // The part goes out at its cost of 10 and the kit comes in at 30. Each line has the branch
        // that fits its direction, although the header names both branches for the whole document.
        QCOMPARE(rows(QStringLiteral("SELECT ML_ID,CKID,FX,CKJ,ZRR,ZRRID FROM ZC_SF WHERE DJID='%1' ORDER BY ID")
                          .arg(r.text)),
                 (QStringList{QStringLiteral("%1|1|-1|10|王小明|3").arg(part.id),
                              QStringLiteral("%1|2|1|30||0").arg(made)}));
        // a line with no id is tied by its exact code
        QString again =
            branchPacket(QStringLiteral("ZC20250503"), 1, 1, {{part, 1, 10, {}, {}}, {kit, 1, 30, {}, {}}}, {-1, 1});
        rows(QStringLiteral("UPDATE ML_ZCA SET TMF='PART-01' WHERE ID=%1").arg(part.id));
        // The part now has an id of 0 and just the code PART-01 to go by, which was stored in TMF
        // a moment ago. If the code were not matched, this outgoing line would be refused as
        // unknown goods.
        again.replace(QStringLiteral("<ZC_ID>TM%1</ZC_ID>").arg(part.id), QStringLiteral("<ZC_ID>PART-01</ZC_ID>"));
        again.replace(QStringLiteral("<ZC_ID>TM0</ZC_ID>"), QStringLiteral("<ZC_ID>O'Kit</ZC_ID>"));
        again.replace(QStringLiteral("<ML_ID>%1</ML_ID>").arg(part.id), QStringLiteral("<ML_ID>0</ML_ID>"));
        const Reply r2 = postRaw(3, again, newGuid());
        QVERIFY2(r2.text.startsWith(QStringLiteral("ZC20250503")), qPrintable(r2.text));
        QCOMPARE(rows(QStringLiteral("SELECT ML_ID FROM ZC_SF WHERE DJID='%1' ORDER BY ID").arg(r2.text)).value(0),
                 QString::number(part.id));
        // 5 bought, 3 used by the first assembly and 1 by this one, so the second document took
        // from the same part and not from a new item.
        QCOMPARE(stock(part.id, 1), 1.0);
    }

    void branchDocumentsRefused_data()
    {
        QTest::addColumn<int>("fx");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reply");
        // Goods 11 of the demo shop exist, so each refusal comes from the one thing the row gets
        // wrong. The expected replies are complete texts and include the line number where a line
        // is at fault.
        const Goods g{11, QStringLiteral("蓝牙耳机")};
        const QString db = QStringLiteral("DB20250601");
        // Branch 0 is the whole-shop row of the stock table and not a branch, so goods cannot be
        // sent there.
        QTest::newRow("transfer to no branch")
            << 0 << branchPacket(db, 1, 0, {{g, 1, 0, {}, {}}}) << QStringLiteral("错误:分店不存在");
        QTest::newRow("transfer to an unknown branch")
            << 0 << branchPacket(db, 1, 999, {{g, 1, 0, {}, {}}}) << QStringLiteral("错误:分店不存在");
        QTest::newRow("transfer within one branch")
            << 0 << branchPacket(db, 2, 2, {{g, 1, 0, {}, {}}}) << QStringLiteral("错误:相同分店不能调拨");
        QTest::newRow("negative quantity")
            << 0 << branchPacket(db, 1, 2, {{g, -1, 0, {}, {}}}) << QStringLiteral("错误:第1行数量不能为负数");
        QTest::newRow("unknown goods") << 0
                                       << branchPacket(db, 1, 2,
                                                       {{g, 1, 0, {}, {}},
                                                        {Goods{987654, QStringLiteral("无此货品")}, 1, 0, {}, {}}})
                                       << QStringLiteral("错误:第2行货品【无此货品】不存在");
        QTest::newRow("loss at an unknown branch")
            << -1 << branchPacket(QStringLiteral("BS20250601"), 999, 999, {{g, 1, 0, {}, {}}})
            << QStringLiteral("错误:分店不存在");
        // Only the assembly takes a direction from its lines, so a 0 there would leave open
        // whether the goods come in or go out.
        QTest::newRow("assembly line without direction")
            << 3 << branchPacket(QStringLiteral("ZC20250601"), 1, 2, {{g, 1, 0, {}, {}}}, {0})
            << QStringLiteral("错误:第1行的库存方向不应为0");
        // An unknown item is created when it comes in, as the kit test shows. Going out it has no
        // stock to take from, so it is refused instead.
        QTest::newRow("assembly: out line of unknown goods is never created")
            << 3
            << branchPacket(QStringLiteral("ZC20250601"), 1, 2, {{Goods{0, QStringLiteral("新货")}, 1, 0, {}, {}}},
                            {-1})
            << QStringLiteral("错误:第1行货品【新货】不存在");
    }
    void branchDocumentsRefused()
    {
        QFETCH(int, fx);
        QFETCH(QString, text);
        QFETCH(QString, reply);
        // The number of goods is part of the comparison, so an item created before the refusal
        // would show. The stock of goods 11 is read for each branch, since a half-booked transfer
        // would change just one of them.
        const QString counts = QStringLiteral("SELECT (SELECT COUNT(*) FROM DANJU),(SELECT COUNT(*) FROM ZC_SF),"
                                              "(SELECT COUNT(*) FROM ML_ZCA),(SELECT group_concat(KC) FROM ML_CKKC "
                                              "WHERE ML_ID=11)");
        const QString before = one(counts);
        const Reply r = postRaw(fx, text, newGuid());
        QCOMPARE(r.status, 200);
        QVERIFY(r.sealOk);
        QCOMPARE(r.text, reply);
        QCOMPARE(one(counts), before);
    }

    void costTable()
    {
        // Reads the cost of a document's first line, so the sale or purchase can be posted inside
        // the call. The cases below use goods of their own and may share days without affecting
        // each other's costs.
        const auto cost = [this](const QString &number) {
            return num(QStringLiteral("SELECT CKJ FROM ZC_SF WHERE DJID='%1' ORDER BY ID").arg(number));
        };
        // no receipts: nothing to take a cost from
        const Goods none = addGoods(QStringLiteral("成本无进货"), 0);
        QCOMPARE(cost(sell(QStringLiteral("20250701"), {{none, 2, 50, {}, {}}})), 0.0);
        // a sale beyond the receipts costs what the receipts cost
        const Goods over = addGoods(QStringLiteral("成本超卖"), 0);
        QVERIFY(!buy(QStringLiteral("20250701"), {{over, 10, 10, {}, {}}}).isEmpty());
        // 15 sold with 10 held: the 5 pieces that are missing cost the same 10 as the ones in
        // stock.
        QCOMPARE(cost(sell(QStringLiteral("20250702"), {{over, 15, 50, {}, {}}})), 10.0);
        // a whole-document discount lowers the cost of a purchase
        const Goods disc = addGoods(QStringLiteral("成本整单折扣"), 0);
        QString text = packet(QStringLiteral("JH20250701"), QStringLiteral("货品进货单"), -1, {},
                              {{disc, 10, 10, {}, {}}}, QStringLiteral("深圳数码批发"), 20);
        // The packet is turned into a bill at 90 percent, with 90.00 due and paid in place of 100.
        // The second pattern stops after the opening of the end tag, so the rest of that tag
        // stays, and \1 puts back whichever name was found.
        text.replace(QRegularExpression(QStringLiteral("<ZDZK>[^<]*</ZDZK>")), QStringLiteral("<ZDZK>90</ZDZK>"))
            .replace(QRegularExpression(QStringLiteral("<(YSYFJE|JEF)>[^<]*</")), QStringLiteral("<\\1>90.00</"));
        // 90.00 paid for 10 pieces gives 9, while the line's own price still says 10.
        QCOMPARE(cost(postDoc(1, text)), 9.0);
        // a transfer carries the sender's cost to the sale at the other branch
        const Goods moved = addGoods(QStringLiteral("成本调拨"), 0);
        QVERIFY(!buy(QStringLiteral("20250701"), {{moved, 10, 10, {}, {}}}).isEmpty());
        const QString db = postDoc(0, branchPacket(QStringLiteral("DB20250702"), 1, 2, {{moved, 4, 0, {}, {}}}));
        QVERIFY(!db.isEmpty());
        QCOMPARE(rows(QStringLiteral("SELECT CKJ,JE FROM ZC_SF WHERE DJID='%1' ORDER BY ID").arg(db)),
                 (QStringList{QStringLiteral("10|40"), QStringLiteral("10|40")}));
        QString sale =
            packet(QStringLiteral("XS20250703"), QStringLiteral("货品销售单"), 1, {}, {{moved, 2, 30, {}, {}}});
        sale.replace(QStringLiteral("<CKA>1</CKA>"), QStringLiteral("<CKA>2</CKA>"));
        // The goods sold here reached branch 2 by transfer alone. Their cost of 10 can therefore
        // only come from the purchase in branch 1, carried over by the transfer.
        QCOMPARE(cost(postDoc(-1, sale)), 10.0);
        // a return from a partner who never bought this item costs what the last sale cost
        const Goods back = addGoods(QStringLiteral("成本退货"), 0);
        QVERIFY(!buy(QStringLiteral("20250701"), {{back, 10, 12, {}, {}}}).isEmpty());
        QCOMPARE(cost(sell(QStringLiteral("20250702"), {{back, 1, 30, {}, {}}})), 12.0);
        const QString ret = postDoc(1, packet(QStringLiteral("TH20250703"), QStringLiteral("销售退货单"), -1, {},
                                              {{back, 1, 30, {}, {}}}, QStringLiteral("从未购买的客户"), 77));
        // Partner 77 has no sale of this item to take the cost from, so the last sale to anyone is
        // used, which went out at 12.
        QCOMPARE(cost(ret), 12.0);
        // selling more than is held leaves a negative stock value at the receipts' cost
        const Goods neg = addGoods(QStringLiteral("成本负库存"), 0);
        QVERIFY(!buy(QStringLiteral("20250701"), {{neg, 5, 10, {}, {}}}).isEmpty());
        QVERIFY(!sell(QStringLiteral("20250702"), {{neg, 8, 30, {}, {}}}).isEmpty());
        // 5 held and 8 sold leave -3 at 10 each. The function is called with EXEC here and with
        // SELECT in the other tests, so both forms are covered.
        QCOMPARE(num(QStringLiteral("EXEC GETKCCBJE %1,0,20251231").arg(neg.id)), -30.0);
    }

    // After every kind of document above (sales, purchases, returns, transfers, losses,
    // overflows, assemblies, reversals), no line keeps the cost or place it was inserted with
    // until settled.
    void everyLineSettled()
    {
        // A line carries a cost or place of 1e14 or more until settling has given it the real one,
        // so none may be left at that size.
        QCOMPARE(num(QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE CKJ>=1e14 OR LunXu>=1e14")), 0.0);
        // Guards against an empty result above: the check means something only if earlier tests
        // have stored lines. For that reason it has to stay last and does not hold when run
        // without them.
        QVERIFY(num(QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE FX IN (-1,1)")) > 20);
    }

    void cleanupTestCase()
    {
        // The data module is released while the shop is still up, in case it has anything left to
        // say to it. Only then are the servers stopped.
        m_data.reset();
        m_servers->stop();
    }
};

QUELBO_TEST_MAIN(TestDocPost)
#include "test_docpost.moc"
