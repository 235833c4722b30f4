#pragma once
// What the master-data tests share: a logged-in demo shop under a fresh program root, the shared
// dialogs, the login's rights as the shop server keeps them, and the tips shown.
#include "dataunit.h"
#include "demoshopsession.h"
#include "httpcomm.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "rights.h"
#include "seletreeunit.h"
#include "shareddialogs.h"
#include "testsupport.h"

#include <QStringList>
#include <QTreeWidget>
#include <QWidget>
#include <memory>

struct MasterFixture {
    TempRoot root;
    DemoShopSession shop;
    std::unique_ptr<QWidget> owner = std::make_unique<QWidget>();
    QStringList tips;

    MasterFixture()
    {
        CreateSharedDialogs(owner.get(), DataForm);
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
        ClearRightRegistry();
        loadRights();
    }
    ~MasterFixture() { SetTipObserver({}); }

    bool loadRights()
    {
        TByte blob;
        if (!GetBlob(DataForm->UserIdText.toInt(), blob))
            return false;
        UserRights = blob;
        RightsKind = QString::number(blob.isEmpty() ? 0 : quint8(blob.at(0)));
        return true;
    }
    bool loginAs(int staffId) { return shop.loginAs(staffId, shop.passwordOf(staffId)) && loadRights(); }
    QString one(const QString &sql) { return shop.shopRows(sql).value(0); }
};

inline int gridRow(const TQorExGrid *g, const QString &col, const QString &text)
{
    for (int r = 1; r <= g->LineCount; ++r)
        if (g->GetCell(col, r) == text)
            return r;
    return -1;
}

inline QTreeWidgetItem *treeNode(QTreeWidget *t, const QString &text)
{
    const QList<QTreeWidgetItem *> found = t->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Answers the next tree picker by choosing the node with that text.
inline void chooseInPicker(DialogScript &dialogs, const QString &target)
{
    dialogs.expectForm(QStringLiteral("选择"), [target](QDialog *d) {
        auto *f = static_cast<TSeleTreeForm *>(d);
        QTreeWidgetItem *n = treeNode(f->TreeView1, target);
        if (!n)
            return int(QDialog::Rejected);
        f->TreeView1->setCurrentItem(n);
        return int(QDialog::Accepted);
    });
}
