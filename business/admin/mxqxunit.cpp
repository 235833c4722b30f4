/*
 * Edits one employee's branch and rights in a dialog and writes the rights as a 256-byte block.
 * EmployeeId and EmployeeName must be set before the dialog is shown, because showing it reads the
 * rights and builds a tree of rights with their sub-rights as check items. Typing in the branch
 * edit queries matching branches, and picking one stores its id in the edit's Tag. Saving needs a
 * non-zero Tag; it gathers the ticks into a map, packs them with BuildRightsBlob, writes them and
 * leaves the branch in ChosenBranch for the caller.
 */
#include "mxqxunit.h"

#include "banbenmanage.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "pubfunutil.h"
#include "qorctrls.h"
#include "qorfindedit.h"
#include "rights.h"
#include "sqlquote.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {
// Item data role holding a right's number on its tree node, so that saving need not work it out
// from the node's place. Places shift when rights are left out for a variant.
constexpr int kNumberRole = Qt::UserRole + 1;
}

bool RightOffered(int number, int variant)
{
    return variant == 5 || (number != 50 && number != 51 && number != 52 && number != 54);
}

TByte BuildRightsBlob(const QMap<int, QList<int>> &ticked)
{
    // Starts from zeros, so a right missing from the map, or present with an empty list, ends as a
    // zero byte.
    TByte blob(256, '\0');
    for (auto it = ticked.begin(); it != ticked.end(); ++it) {
        if (it.key() < 1 || it.key() > 256)
            continue;
        // A string of eight digits with position 1 leftmost. Right 3 with positions 1 and 8 ticked
        // gives "10000001", which puts 0x81 into byte 2. Numbers and positions out of range are
        // dropped.
        QString bits(8, u'0');
        for (int pos : it.value())
            if (pos >= 1 && pos <= 8)
                bits[pos - 1] = u'1';
        blob[it.key() - 1] = char(BitsToInt(bits));
    }
    return blob;
}

TMXQXForm::TMXQXForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MXQXForm"));
    setWindowTitle(QStringLiteral("明细权限"));
    auto *lay = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    lay->addWidget(Label1);
    auto *row = new QHBoxLayout;
    QorFindEdit1 = new TQorFindEdit(this);
    QorFindEdit1->setObjectName(QStringLiteral("QorFindEdit1"));
    QorFindEdit1->EditLabel()->setText(QStringLiteral("分店"));
    QorFindEdit1->SetHint(QStringLiteral("选择职员所在分店"));
    bsSkinSpeedButtonSave = new QPushButton(QStringLiteral("保存"), this);
    // Enter in the branch edit picks from its list; it must not save through the dialog
    bsSkinSpeedButtonSave->setAutoDefault(false);
    row->addWidget(QorFindEdit1->EditLabel());
    row->addWidget(QorFindEdit1, 1);
    row->addWidget(bsSkinSpeedButtonSave);
    lay->addLayout(row);
    QorTreeCheck1 = new TQorTreeCheck(this);
    lay->addWidget(QorTreeCheck1, 1);
    resize(360, 480);
    QorFindEdit1->TextChange = [this](QObject *, const QString &, qint32) { QorFindEdit1TextChange(); };
    QorFindEdit1->SeleItemEvent = [this](QObject *, const QString &Text, qint32 Id) { ChooseBranch(Id, Text); };
    // Esc closes an open list and not the dialog; a click outside closes it too.
    QorFindEdit1->OnKeyDown = [this](QObject *, int &Key, Qt::KeyboardModifiers) {
        if (Key == Qt::Key_Escape && QorFindEdit1->ListVisible()) {
            QorFindEdit1->ClearItems();
            Key = 0;
        }
    };
    QorFindEdit1->OnClickOut = [this](QObject *) { QorFindEdit1->ClearItems(); };
    connect(QorTreeCheck1, &QTreeWidget::itemChanged, this, [this] { bsSkinSpeedButtonSave->setEnabled(true); });
    connect(bsSkinSpeedButtonSave, &QPushButton::clicked, this, &TMXQXForm::bsSkinSpeedButtonSaveClick);
}

// Setting the text would normally run QorFindEdit1TextChange, which drops the id and searches.
// SuppressChange prevents that, and the id is set last so it belongs to the new text.
void TMXQXForm::PresetBranch(int Id, const QString &Name)
{
    QorFindEdit1->SuppressChange = true;
    QorFindEdit1->setText(Name);
    QorFindEdit1->SuppressChange = false;
    QorFindEdit1->SetTag(Id);
}

void TMXQXForm::ChooseBranch(int Id, const QString &Name)
{
    PresetBranch(Id, Name);
    QorFindEdit1->setFocus();
    QorFindEdit1->end(false);
    QorFindEdit1->ClearItems();
    // A new branch alone is worth saving, even with no right touched.
    bsSkinSpeedButtonSave->setEnabled(true);
}

void TMXQXForm::QorFindEdit1TextChange()
{
    // Typed text no longer stands for the branch picked earlier, so its id goes at once. Until
    // another one is picked, saving stops with a tip.
    QorFindEdit1->SetTag(0);
    QorFindEdit1->ClearItems();
    const QString text = QorFindEdit1->text().trimmed();
    if (text.isEmpty())
        return;
    const QString l = Sql::like(text);
    TMyXML doc;
    // Typing "ab" searches for '%ab%' in PY and MC, among branches that are not stopped and have
    // IsMJ = 1. DIFFERENCE rates how alike two strings sound from 0 to 4, so descending order
    // lists the closest first. Both values go in with one arg call, so a "%2" in the typed text is
    // not replaced.
    if (!QueryToDocument(doc, 1,
                         QStringLiteral("SELECT TOP 20 ID,MC FROM ML_CK WHERE Stop=0 AND IsMJ=1 AND (PY LIKE '%%1%' OR "
                                        "MC LIKE '%%1%') ORDER BY DIFFERENCE('%2',PY) DESC")
                             .arg(l, Sql::esc(text)),
                         false))
        return;
    for (int i = 0; i < doc.RecordCount(); ++i)
        QorFindEdit1->AddItemData(doc.GetStr(i, QStringLiteral("MC"), {}), doc.GetInt(i, QStringLiteral("ID"), 0));
    QorFindEdit1->ShowList(false);
}

bool TMXQXForm::LoadRights()
{
    Label1->setText(EmployeeName + QStringLiteral(" 的操作权限设置"));
    QorTreeCheck1->clear();
    TByte reply;
    if (!GetBlob(EmployeeId, reply))
        return false;
    // Brings a reply of any length to exactly 256 bytes: a longer one is cut, a shorter one is
    // filled up with zeros.
    RightsBuffer = reply.left(256);
    RightsBuffer.resize(256, '\0');
    // Without the blocker each check state set below would fire itemChanged as if the user had
    // ticked it.
    const QSignalBlocker block(QorTreeCheck1);
    auto *root = new QTreeWidgetItem(QorTreeCheck1, {QStringLiteral("所有权限")});
    SetNodeSel(root, 0);
    const int variant = ShopOptions.GetIndustryVariant();
    for (int n = 1; n <= RightsHighestNumber; ++n) {
        // Numbers, Captions and SubRights are parallel lists, so one index serves all three. A
        // number that is not registered gets no node.
        const int at = RightRegistry.Numbers.indexOf(QString::number(n));
        if (at < 0 || !RightOffered(n, variant))
            continue;
        QTreeWidgetItem *node = QorTreeCheck1->AddCheckItem(root, RightRegistry.Captions.at(at));
        SetNodeSel(node, n);
        node->setData(0, kNumberRole, n);
        // Empty parts are skipped before positions are counted: "新增,,删除" puts "删除" at position 2.
        // Positions are what gets stored, so reordering a right's captions changes the meaning of
        // saved rights.
        const QStringList subs = RightRegistry.SubRights.at(at).split(u',', Qt::SkipEmptyParts);
        // A right has one byte, hence eight positions; captions after the eighth get no box.
        for (int p = 1; p <= subs.size() && p <= 8; ++p) {
            QTreeWidgetItem *sub = QorTreeCheck1->AddCheckItem(node, subs.at(p - 1));
            SetNodeSel(sub, p);
            const bool on = (quint8(RightsBuffer.at(n)) >> (8 - p)) & 1;
            sub->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        }
    }
    root->setExpanded(true);
    bsSkinSpeedButtonSave->setEnabled(false);
    return true;
}

void TMXQXForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    LoadRights();
}

void TMXQXForm::closeEvent(QCloseEvent *e)
{
    QorTreeCheck1->clear();
    QDialog::closeEvent(e);
}

void TMXQXForm::bsSkinSpeedButtonSaveClick()
{
    const int branch = QorFindEdit1->Tag();
    if (branch == 0)
        return ShowControlTip(QorFindEdit1, QStringLiteral("还未选择一个分店"), QStringLiteral("消息"));
    ChosenBranch = branch;
    QMap<int, QList<int>> ticked;
    QTreeWidgetItem *root = QorTreeCheck1->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i) {
        QTreeWidgetItem *node = root->child(i);
        // operator[] creates the entry, so a right with nothing ticked is in the map with an empty
        // list.
        QList<int> &positions = ticked[node->data(0, kNumberRole).toInt()];
        for (int j = 0; j < node->childCount(); ++j)
            if (node->child(j)->checkState(0) == Qt::Checked)
                positions << NodeSel(node->child(j));
    }
    RightsBuffer = BuildRightsBlob(ticked);
    // A refused write is told here; the caller still stores the branch.
    WriteOk = PutBlob(EmployeeId, RightsBuffer);
    if (!WriteOk)
        Dialogs::messageBox(QStringLiteral("【%1】的权限未能保存,请检查网络后重试!").arg(EmployeeName),
                            QStringLiteral("错误"), Dialogs::IconError);
    accept();
}
