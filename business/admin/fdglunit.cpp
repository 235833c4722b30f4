#include "fdglunit.h"

#include "dataunit.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "rights.h"
#include "sqlquote.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kTable = QStringLiteral("ML_CK");
enum { cSC = 4, cStop = 5, cGD = 6 };
} // namespace

TFDGLForm::TFDGLForm(QWidget *parent) : TQORJCForm(parent)
{
    setObjectName(QStringLiteral("FDGLForm"));
    setWindowTitle(QStringLiteral("分店管理"));
    auto *lay = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("分店管理"), this);
    bsSkinSpeedButton4 = new QPushButton(QStringLiteral("新增分店"), this);
    bsSkinSpeedButton6 = new QPushButton(QStringLiteral("显示停用分店"), this);
    ThinkEditFind = new QLineEdit(this);
    ThinkEditFind->setPlaceholderText(QStringLiteral("输入分店关键字"));
    top->addWidget(Label1);
    top->addStretch();
    top->addWidget(ThinkEditFind);
    top->addWidget(bsSkinSpeedButton4);
    top->addWidget(bsSkinSpeedButton6);
    lay->addLayout(top);
    EditPanel = new QWidget(this);
    auto *ed = new QHBoxLayout(EditPanel);
    QorLabeledWLDW = new QLineEdit(EditPanel);
    QorLabeledEdit4 = new QLineEdit(EditPanel);
    QorLabeledEdit9 = new QLineEdit(EditPanel);
    bsSkinSpeedButtonSave = new QPushButton(QStringLiteral("保存"), EditPanel);
    bsSkinSpeedButton8 = new QPushButton(QStringLiteral("取消"), EditPanel);
    ed->addWidget(new QLabel(QStringLiteral("分店名称"), EditPanel));
    ed->addWidget(QorLabeledWLDW);
    ed->addWidget(new QLabel(QStringLiteral("电话"), EditPanel));
    ed->addWidget(QorLabeledEdit4);
    ed->addWidget(new QLabel(QStringLiteral("地    址"), EditPanel));
    ed->addWidget(QorLabeledEdit9);
    ed->addWidget(bsSkinSpeedButtonSave);
    ed->addWidget(bsSkinSpeedButton8);
    lay->addWidget(EditPanel);
    QorExGrid1 = new TQorExGrid(this);
    QorExGrid1->SetupColumns({"HH", "MC", "Phone", "Adress", "SC", "Stop", "GD", "ID"},
                             {"行号", "分店名称", "电话", "地址", "删除", "停用", "修改", "ID"},
                             {40, 160, 110, 220, 50, 50, 50, 0}, {1, 1, 1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 1, 1, 1});
    QorExGrid1->HideColumnByName(QStringLiteral("ID"));
    lay->addWidget(QorExGrid1, 1);
    for (QLineEdit *e : {QorLabeledWLDW, QorLabeledEdit4, QorLabeledEdit9})
        connect(e, &QLineEdit::textEdited, this, [this, e] { fieldChanged(e); });
    connect(bsSkinSpeedButton4, &QPushButton::clicked, this, [this] { OpenBranch(0); });
    connect(bsSkinSpeedButton6, &QPushButton::clicked, this, &TFDGLForm::bsSkinSpeedButton6Click);
    connect(bsSkinSpeedButton8, &QPushButton::clicked, this, &TFDGLForm::CloseEditPanel);
    connect(bsSkinSpeedButtonSave, &QPushButton::clicked, this, &TFDGLForm::bsSkinSpeedButtonSaveClick);
    connect(ThinkEditFind, &QLineEdit::returnPressed, this, &TFDGLForm::ThinkEditFindEnterClick);
    QorExGrid1->OnSelectCell = [this](TCustomExGrid *, int c, int r, bool &can) { QorExGrid1SelectCell(c, r, can); };
    SetModified(false);
    RegisterRight(objectName(), windowTitle(), 14, QStringLiteral("新增,保存,删除,停用"));
    CloseEditPanel();
}

bool TFDGLForm::ShowingStopped() const
{
    return bsSkinSpeedButton6->text() == QStringLiteral("隐藏停用分店");
}

void TFDGLForm::ShowStep()
{
    CanClose = false;
    bsSkinSpeedButton6->setText(QStringLiteral("显示停用分店"));
    CloseEditPanel();
    LoadBranches(true);
    CanClose = true;
}

void TFDGLForm::mouseDoubleClickEvent(QMouseEvent *)
{
    if (!EditPanelOpen)
        LoadBranches(true);
}

void TFDGLForm::bsSkinSpeedButton6Click()
{
    bsSkinSpeedButton6->setText(ShowingStopped() ? QStringLiteral("显示停用分店") : QStringLiteral("隐藏停用分店"));
    LoadBranches(true);
}

void TFDGLForm::fillRows(const TMyXML &doc, bool reset)
{
    const int n = doc.RecordCount();
    if (reset) {
        QorExGrid1->ClearRows();
        QorExGrid1->SetRowCount(std::max(50, n + 1));
    }
    for (int i = 0; i < n; ++i) {
        const int r = i + 1;
        QorExGrid1->SetCell(QStringLiteral("ID"), r, doc.GetStr(i, QStringLiteral("ID"), {}));
        QorExGrid1->SetCell(QStringLiteral("MC"), r, doc.GetStr(i, QStringLiteral("MC"), {}));
        QorExGrid1->SetCell(QStringLiteral("Phone"), r, doc.GetStr(i, QStringLiteral("Phone"), {}));
        QorExGrid1->SetCell(QStringLiteral("Adress"), r, doc.GetStr(i, QStringLiteral("Adress"), {}));
        QorExGrid1->SetCell(QStringLiteral("Stop"), r,
                            doc.GetInt(i, QStringLiteral("Stop"), 0) == 1 ? QStringLiteral("启用")
                                                                          : QStringLiteral("停用"));
        QorExGrid1->SetCell(QStringLiteral("SC"), r, QStringLiteral("删除"));
        QorExGrid1->SetCell(QStringLiteral("GD"), r, QStringLiteral("修改"));
    }
    QorExGrid1->SetLineCount(n);
    QorExGrid1->SetRow(1);
}

void TFDGLForm::LoadBranches(bool Reset)
{
    const QString sql =
        ShowingStopped() ? QStringLiteral("SELECT ID,MC,Phone,Adress,Stop FROM %1 WHERE IsMJ=1").arg(kTable)
                         : QStringLiteral("SELECT ID,MC,Phone,Adress,Stop FROM %1 WHERE IsMJ=1 AND Stop=0").arg(kTable);
    TMyXML doc;
    if (!QueryToDocument(doc, 1, sql, false))
        return;
    fillRows(doc, Reset);
}

void TFDGLForm::ThinkEditFindEnterClick()
{
    const QString text = ThinkEditFind->text().trimmed();
    ThinkEditFind->clear();
    if (text.isEmpty())
        return LoadBranches(true);
    const QString l = Sql::like(text), e = Sql::esc(text);
    QString sql = QStringLiteral("SELECT TOP 50 ID,MC,Phone,Adress,Stop FROM %1 WHERE IsMJ=1 AND Stop=0 AND (PY LIKE "
                                 "'%%2%' OR MC LIKE '%%2%' OR Phone LIKE '%%2%' OR Adress LIKE '%%2%') ORDER BY "
                                 "DIFFERENCE('%3',PY) DESC")
                      .arg(kTable, l, e);
    if (ShowingStopped())
        sql.replace(QStringLiteral(" AND Stop=0"), QString());
    TMyXML doc;
    if (QueryToDocument(doc, 1, sql, false))
        fillRows(doc, true);
}

void TFDGLForm::OpenBranch(int Id)
{
    EditingBranchId = Id;
    EditPanelOpen = true;
    EditPanel->show();
    bsSkinSpeedButton4->setEnabled(false);
    ThinkEditFind->setEnabled(false);
    const int r = QorExGrid1->Row();
    QorLabeledWLDW->setText(Id ? QorExGrid1->GetCell(QStringLiteral("MC"), r) : QString());
    QorLabeledEdit4->setText(Id ? QorExGrid1->GetCell(QStringLiteral("Phone"), r) : QString());
    QorLabeledEdit9->setText(Id ? QorExGrid1->GetCell(QStringLiteral("Adress"), r) : QString());
    for (QLineEdit *e : {QorLabeledWLDW, QorLabeledEdit4, QorLabeledEdit9})
        e->setProperty("Tag", 0);
    bsSkinSpeedButtonSave->setEnabled(false);
    SetModified(false);
}

void TFDGLForm::CloseEditPanel()
{
    EditPanelOpen = false;
    EditPanel->hide();
    bsSkinSpeedButton4->setEnabled(true);
    ThinkEditFind->setEnabled(true);
    SetModified(false);
}

void TFDGLForm::fieldChanged(QLineEdit *edit)
{
    edit->setProperty("Tag", 1);
    bsSkinSpeedButtonSave->setEnabled(true);
    SetModified(true);
}

void TFDGLForm::bsSkinSpeedButtonSaveClick()
{
    if (!HasRight(this, QStringLiteral("保存")))
        return ShowControlTip(bsSkinSpeedButtonSave, QStringLiteral("您未获得该项权限"), QStringLiteral("消息"));
    const QString name = QorLabeledWLDW->text().trimmed();
    if (name.isEmpty())
        return ShowControlTip(QorLabeledWLDW, QStringLiteral("请输入分店名称!"), QStringLiteral("消息"));
    const QList<QPair<QString, QLineEdit *>> fields = {{QStringLiteral("MC"), QorLabeledWLDW},
                                                       {QStringLiteral("Phone"), QorLabeledEdit4},
                                                       {QStringLiteral("Adress"), QorLabeledEdit9}};
    QStringList items, cols, vals;
    for (const auto &[col, edit] : fields)
        if (edit->property("Tag").toInt() == 1) {
            items << col + QStringLiteral("=") + Sql::str(edit->text());
            cols << col;
            vals << Sql::str(edit->text());
        }
    QString sql;
    if (EditingBranchId) {
        if (items.isEmpty())
            return;
        if (DataForm->QueryScalar(QStringLiteral("SELECT COUNT(*)+1 XX FROM %1 WHERE MC=%2 AND ID<>%3")
                                      .arg(kTable, Sql::str(QorLabeledWLDW->text()), Sql::num(EditingBranchId))) !=
            QLatin1String("1")) {
            Dialogs::messageBox(QStringLiteral("分店名称已经存在或被隐藏!"), QStringLiteral("错误"),
                                Dialogs::IconError);
            return;
        }
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE ID=%3").arg(kTable, items.join(u','), Sql::num(EditingBranchId));
    } else {
        if (DataForm->QueryScalar(QStringLiteral("SELECT COUNT(*)+1 XX FROM %1 WHERE MC=%2")
                                      .arg(kTable, Sql::str(QorLabeledWLDW->text()))) != QLatin1String("1")) {
            Dialogs::messageBox(QStringLiteral("新增分店已经存在或被隐藏!"), QStringLiteral("错误"),
                                Dialogs::IconError);
            return;
        }
        cols << QStringLiteral("IsMJ") << QStringLiteral("PID");
        vals << QStringLiteral("1") << QStringLiteral("0");
        sql = QStringLiteral("INSERT %1(%2) VALUES(%3)").arg(kTable, cols.join(u','), vals.join(u','));
    }
    if (!RunSqlNoReturn(sql))
        return;
    LoadBranches(true);
    CloseEditPanel();
}

void TFDGLForm::QorExGrid1SelectCell(int ACol, int ARow, bool &CanSelect)
{
    if (ARow < 1 || ARow > QorExGrid1->LineCount) {
        CanSelect = false;
        return;
    }
    if (ACol < cSC || ACol > cGD)
        return;
    CanSelect = false;
    QorExGrid1->SetRow(ARow);
    const int id = QorExGrid1->GetCell(QStringLiteral("ID"), ARow).toInt();
    const QString name = QorExGrid1->GetCell(QStringLiteral("MC"), ARow);
    if (ACol == cGD)
        return OpenBranch(id);
    if (ACol == cSC) {
        if (!HasRight(this, QStringLiteral("删除")))
            return ShowCursorTip(QStringLiteral("您未获得删除权限"), QStringLiteral("消息"));
        if (DataForm->QueryScalar(
                QStringLiteral("SELECT COUNT(*)+1 AS XX FROM ZC_SF WHERE CKID=%1").arg(Sql::num(id))) !=
            QLatin1String("1"))
            return ShowCursorTip(QStringLiteral("由于该分店已有商品收发记录,不能删除!"), QStringLiteral("消息"));
        if (Dialogs::messageBox(QStringLiteral("确定要删除分店【%1】吗?").arg(name), QStringLiteral("消息"),
                                Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
            return;
        if (DataForm->ExecSql(QStringLiteral("DELETE %1 WHERE ID=%2").arg(kTable, Sql::num(id)))) {
            QorExGrid1->RemoveRow(ARow);
            QorExGrid1->SetLineCount(QorExGrid1->LineCount - 1);
        } else {
            Dialogs::messageBox(QStringLiteral("网络故障,未能删除成功!"), QStringLiteral("错误"), Dialogs::IconError);
        }
        return;
    }
    if (!HasRight(this, QStringLiteral("停用")))
        return ShowCursorTip(QStringLiteral("您未获得停用权限"), QStringLiteral("消息"));
    const bool stopped = QorExGrid1->GetCell(QStringLiteral("Stop"), ARow) == QStringLiteral("启用");
    const QString ask = stopped ? QStringLiteral("分店【%1】已经停用，确定要重新启用吗?").arg(name)
                                : QStringLiteral("确定要停用分店【%1】吗?").arg(name);
    if (Dialogs::messageBox(ask, QStringLiteral("消息"), Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
        return;
    if (!DataForm->ExecSql(QStringLiteral("UPDATE %1 SET Stop=%2 WHERE ID=%3")
                               .arg(kTable, stopped ? QStringLiteral("0") : QStringLiteral("1"), Sql::num(id))))
        return;
    if (stopped || ShowingStopped())
        QorExGrid1->SetCell(QStringLiteral("Stop"), ARow, stopped ? QStringLiteral("停用") : QStringLiteral("启用"));
    else
        LoadBranches(true);
}
