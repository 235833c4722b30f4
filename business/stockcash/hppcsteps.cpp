/*
 * Builds the SQL and the XML packets for the stock-take, and turns the check marks of the tree and
 * the goods list into stored text or node states and back. The functions keep no state between
 * calls: they work on the grid, tree or values passed in, and their callers run the queries and
 * post the packets. RestoreCategoryChecks is the one that changes what it is given. It reads the
 * id-state pairs that CheckedCategories writes, so the two must keep the same format.
 */
#include "hppcsteps.h"

#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "sqlquote.h"

#include <QStringList>
#include <functional>

using PubVar::CleanXmlText;
using PubVar::XmlField;
using PubVar::XmlFieldFloat;
using PubVar::XmlFieldInt;

namespace HPPCSteps {

namespace {
// The root element is left open here, so each packet has to end with the closing root tag.
const QString kHead = QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root>");

// Visits a node before its children and goes down the whole tree. The starting node itself is not
// passed to F.
void eachNode(const QTreeWidgetItem *Parent, const std::function<void(const QTreeWidgetItem *)> &F)
{
    for (int i = 0; i < Parent->childCount(); ++i) {
        F(Parent->child(i));
        eachNode(Parent->child(i), F);
    }
}
} // namespace

QString ListSql(int From, int To, const QString &Keyword)
{
    const QString k = Keyword.trimmed();
    const QString head = QStringLiteral("SELECT RQA,DJID,RYB,ZY,(SELECT MC FROM ML_CK WHERE ID=CKA) CKMC,CKA,IsOver,"
                                        "Enabled FROM DANJU WHERE DJID LIKE 'PC%' AND RQA BETWEEN %1 AND %2")
                             .arg(From)
                             .arg(To);
    const QString tail = QStringLiteral(" ORDER BY RQA DESC,CreateDT DESC");
    if (k.isEmpty())
        return head + tail;
    // The keyword is put into its own piece of text before the pieces are joined. It is therefore
    // never searched for the places that the two dates fill.
    return head + QStringLiteral(" AND (RYB LIKE '%%1%' OR DJID LIKE '%%1%')").arg(Sql::like(k)) + tail;
}

QString LinesSql(const QString &DocNo)
{
    return QStringLiteral("SELECT A.ID,TM,MC,GG,DW,ZMKC,SJKC,SMEMO FROM ZC_PC A INNER JOIN ML_ZCA B ON ML_ID=B.ID "
                          "WHERE DJID='%1'")
        .arg(Sql::esc(DocNo));
}

// The goods of a category are found by the start of their JGBM: a node with code 01 also takes in
// 0102 and everything deeper. IsMJ=1 leaves out the categories themselves, and ZC_SF limits the
// result to goods known at the branch. Node 0 drops the code filter.
QString CategoryGoodsSql(int Node, int Branch)
{
    if (Node != 0)
        return QStringLiteral("SELECT ID,TM,MC,GG,DW FROM ML_ZCA WHERE JGBM LIKE (SELECT JGBM FROM ML_ZCA WHERE ID=%1)"
                              "+'%' AND IsMJ=1 AND Stop=0 AND ID IN (SELECT ML_ID FROM ZC_SF WHERE CKID=%2)")
            .arg(Sql::num(Node), Sql::num(Branch));
    return QStringLiteral(
               "SELECT ID,TM,MC,GG,DW FROM ML_ZCA WHERE IsMJ=1 AND Stop=0 AND ID IN (SELECT ML_ID FROM ZC_SF "
               "WHERE CKID=%1)")
        .arg(Sql::num(Branch));
}

// The conditions are those of CategoryGoodsSql for a node and must stay the same. Otherwise
// ticking a category would choose goods that its list does not show.
QString CategoryIdsSql(int Node, int Branch)
{
    return QStringLiteral("SELECT ID FROM ML_ZCA WHERE JGBM LIKE (SELECT JGBM FROM ML_ZCA WHERE ID=%1)+'%' AND IsMJ=1 "
                          "AND Stop=0 AND ID IN (SELECT ML_ID FROM ZC_SF WHERE CKID=%2)")
        .arg(Sql::num(Node), Sql::num(Branch));
}

// Goods directly at the top, with PID 0, lie under no category, so the queries by category miss
// them.
QString LooseIdsSql(int Branch)
{
    return QStringLiteral("SELECT ID FROM ML_ZCA WHERE PID=0 AND IsMJ=1 AND Stop=0 AND ID IN (SELECT ML_ID FROM ZC_SF "
                          "WHERE CKID=%1)")
        .arg(Sql::num(Branch));
}

// A scope packet is a single REC without lines: the goods and categories travel as comma lists in
// the header.
QString ScopePacket(const ScopeHeader &H)
{
    const QString summary =
        CleanXmlText(QStringLiteral("分店【%1】于【%2】进行盘存").arg(H.BranchName, IntDateTextNZ(H.CutOff)));
    return kHead + QStringLiteral("<REC>") + XmlField(QStringLiteral("EDITFS"), QStringLiteral("E")) +
           XmlField(QStringLiteral("DJID"), H.DocNo) + XmlField(QStringLiteral("ML_ID"), H.Goods) +
           XmlField(QStringLiteral("ML_ML"), H.Categories) +
           XmlField(QStringLiteral("MC"), QStringLiteral("货品盘存单")) + XmlField(QStringLiteral("ZY"), summary) +
           XmlFieldInt(QStringLiteral("RQA"), H.CutOff) + XmlFieldInt(QStringLiteral("CKA"), H.Branch) +
           XmlField(QStringLiteral("ZDR"), H.Maker) + XmlField(QStringLiteral("ZDRID"), H.MakerId) +
           XmlField(QStringLiteral("RYB"), H.Counter) + XmlFieldInt(QStringLiteral("RYBID"), H.CounterId) +
           XmlFieldInt(QStringLiteral("FX"), 0) + QStringLiteral("</REC></root>");
}

// Only lines marked IsChange are sent, so a draft without changes is an empty root element.
QString DraftPacket(const TQorExGrid *Grid)
{
    QString p = kHead;
    for (int r = 1; r <= Grid->LineCount; ++r) {
        if (Grid->GetCell(QStringLiteral("IsChange"), r) != QLatin1String("1"))
            continue;
        // a line whose count was emptied goes back to not counted (an empty SJKC)
        const QString typed = Grid->GetCell(QStringLiteral("SJKC"), r).trimmed();
        // A typed "12.5" is sent as the number 12.5. A typed "0" is a real count of zero and
        // differs from an empty cell, which is sent as an empty SJKC.
        bool ok = false;
        double qty = typed.toDouble(&ok);
        if (!ok)
            qty = 0;
        p += QStringLiteral("<REC>") + XmlField(QStringLiteral("ID"), Grid->GetCell(QStringLiteral("ID"), r)) +
             (typed.isEmpty() ? XmlField(QStringLiteral("SJKC"), QString())
                              : XmlFieldFloat(QStringLiteral("SJKC"), qty)) +
             XmlField(QStringLiteral("SMEMO"), Grid->GetCell(QStringLiteral("SMEMO"), r)) + QStringLiteral("</REC>");
    }
    return p + QStringLiteral("</root>");
}

// Only nodes without children are written, and those in state 1, not checked, are left out. A
// category 12 fully checked and a 15 partly checked give "12-2,15-3".
QString CheckedCategories(const TQorTreeCheck *Tree)
{
    QStringList out;
    eachNode(Tree->invisibleRootItem(), [&](const QTreeWidgetItem *n) {
        if (n->childCount() == 0 && TQorTreeCheck::NodeState(n) != 1)
            out << QStringLiteral("%1-%2").arg(NodeSel(n)).arg(TQorTreeCheck::NodeState(n));
    });
    return out.join(u',');
}

// The pair "12-2" is cut at its first dash into id 12 and state 2. A pair in which either part is
// not a number is skipped, and so is an id no longer in the tree.
void RestoreCategoryChecks(TQorTreeCheck *Tree, const QString &Stored)
{
    for (const QString &pair : Stored.split(u',', Qt::SkipEmptyParts)) {
        const QString name = pair.section(u'-', 0, 0).trimmed();
        bool okId = false, okState = false;
        const int id = name.toInt(&okId);
        const int state = pair.section(u'-', 1).trimmed().toInt(&okState);
        if (!okId || !okState)
            continue;
        // The matching nodes are collected first and set afterwards, so the tree is not changed
        // while it is being walked.
        QList<QTreeWidgetItem *> hits;
        eachNode(Tree->invisibleRootItem(), [&](const QTreeWidgetItem *n) {
            if (NodeSel(n) == id)
                hits << const_cast<QTreeWidgetItem *>(n);
        });
        for (QTreeWidgetItem *n : hits)
            Tree->SetNodeState(n, state);
    }
}

// The result is a node state: of five goods, none ticked gives 1, all five give 2 and two give 3.
// Rows with neither GG nor ID do not count. A list without goods gives 1, because the test for no
// ticks comes first.
int GoodsCheckState(const TQorExGrid *Grid)
{
    int lines = 0, checked = 0;
    for (int r = 1; r <= Grid->LineCount; ++r) {
        if (Grid->GetCell(QStringLiteral("GG"), r).trimmed().isEmpty() &&
            Grid->GetCell(QStringLiteral("ID"), r).trimmed().isEmpty())
            continue;
        ++lines;
        if (Grid->GetCell(QStringLiteral("XZ"), r) == QLatin1String("1"))
            ++checked;
    }
    return checked == 0 ? 1 : checked == lines ? 2 : 3;
}

// The search includes the Start row, stops at the last line without starting over, and minds upper
// and lower case. Lines begin at 1, so 0 can mean "not found". To go on from a hit, pass its row
// plus one; an empty Text matches the first line looked at.
int FindLine(const TQorExGrid *Grid, const QString &Text, int Start)
{
    for (int r = std::max(1, Start); r <= Grid->LineCount; ++r)
        for (const char *c : {"TM", "MC", "GG"})
            if (Grid->GetCell(QLatin1String(c), r).contains(Text, Qt::CaseSensitive))
                return r;
    return 0;
}

} // namespace HPPCSteps
