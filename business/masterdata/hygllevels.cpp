// Page 1 of "会员管理": the member levels and the points rate.
#include "dataunit.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "hyglunit.h"
#include "memberlevels.h"
#include "myxml.h"
#include "popupplace.h"
#include "pubfununit.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "rights.h"
#include "seleiconunit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
const QString kLevelsTip = QStringLiteral("消息");

QString rateText(double rate)
{
    return QString::number(rate, 'g', 15);
}
} // namespace

QWidget *THYGLForm::buildLevelPage()
{
    auto *page = new QWidget(this);
    auto *lay = new QVBoxLayout(page);
    QorExGrid2 = new TQorExGrid(page);
    QorExGrid2->SetupColumns({"GridCol0", "ID", "MC", "DJFS", "TXH", "SC"},
                             {"行号", "等级", "会员等级名称", "所需积分", "等级图标", "删除"},
                             {64, 78, 275, 217, 129, 91}, {1, 1, 1, 1, 1, 1}, {1, 1, 0, 0, 1, 1});
    QorExGrid2->CheckInputCol = 2;
    // These are column positions: 1 is ID, 4 is TXH and 5 is SC. LevelDontSelectClick tests for 4
    // and 5, so a new column order in SetupColumns has to be carried over to both places.
    QorExGrid2->DontSelectCell = QStringList{QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("5")};
    lay->addWidget(QorExGrid2, 1);
    auto *rate = new QHBoxLayout;
    QorLabeledEditJFXS = new QLineEdit(QStringLiteral("1"), page);
    rate->addWidget(new QLabel(QStringLiteral("消费积分系数"), page));
    rate->addWidget(QorLabeledEditJFXS);
    rate->addWidget(new QLabel(QStringLiteral("分/元（每消费1元所获得的积分，可更改）"), page));
    rate->addStretch();
    lay->addLayout(rate);
    lay->addWidget(
        new QLabel(QStringLiteral("说明：  1、会员等级可自行增减，名称可根据实际需要进行修改。\n\n        "
                                  "2、会员等级总数不能超过4个。\n\n        3、等级达标积分：表示当积分达到设定"
                                  "数额时，会员自动升级为对应会员等级。"),
                   page));
    auto *buttons = new QHBoxLayout;
    bsSkinSpeedButtonSaveDJ = new QPushButton(QStringLiteral("保存"), page);
    bsSkinSpeedButtonCancelDJ = new QPushButton(QStringLiteral("返回"), page);
    buttons->addStretch();
    buttons->addWidget(bsSkinSpeedButtonSaveDJ);
    buttons->addWidget(bsSkinSpeedButtonCancelDJ);
    lay->addLayout(buttons);
    SeleIconForm = new TSeleIconForm(this);
    // The row comes back from the ShowFor call in LevelDontSelectClick. Picking an icon counts as
    // an edit, so the buttons are switched here as in LevelCellChanged.
    SeleIconForm->OnIconSelected = [this](int, int row, int index) {
        QorExGrid2->SetCell(QStringLiteral("TXH"), row, QString::number(index));
        bsSkinSpeedButtonSaveDJ->setEnabled(true);
        bsSkinSpeedButtonCancelDJ->setText(QStringLiteral("取消"));
    };
    connect(bsSkinSpeedButtonSaveDJ, &QPushButton::clicked, this, &THYGLForm::SaveLevelsClick);
    connect(bsSkinSpeedButtonCancelDJ, &QPushButton::clicked, this, &THYGLForm::CancelLevelsClick);
    // textEdited fires for typing but not for setText, so the setText calls in ShowLevels,
    // CancelLevelsClick and SaveLevelsClick do not mark the rate as changed.
    connect(QorLabeledEditJFXS, &QLineEdit::textEdited, this, [this] {
        RateChanged = true;
        bsSkinSpeedButtonSaveDJ->setEnabled(true);
        bsSkinSpeedButtonCancelDJ->setText(QStringLiteral("取消"));
    });
    QorExGrid2->CellValueChange = [this](QObject *, int, int row) { LevelCellChanged(row); };
    QorExGrid2->OnDontSelectClick = [this](QObject *, int col, int row) { LevelDontSelectClick(col, row); };
    return page;
}

// The buttons are reset after the load, so the page opens as unedited whatever filling the grid
// did to them.
void THYGLForm::ShowLevels()
{
    RzPageControl1->setCurrentIndex(1);
    LoadLevels();
    QorLabeledEditJFXS->setText(rateText(PointsRate));
    RateChanged = false;
    bsSkinSpeedButtonSaveDJ->setEnabled(false);
    bsSkinSpeedButtonCancelDJ->setText(QStringLiteral("返回"));
}

// Fills the grid and rebuilds MemberLevelNames and MemberLevelModes from the same rows. A failed
// query returns before anything is cleared, so the old grid and both lists stay in step.
void THYGLForm::LoadLevels()
{
    TMyXML doc;
    if (!QueryToDocument(doc, 1, QStringLiteral("SELECT ID,MC,DJFS,TXH FROM ML_HYDJ ORDER BY ID"), false) || doc.Error)
        return;
    const int n = doc.RecordCount();
    QorExGrid2->ClearRows();
    // Row 0 holds the headings, so n levels need n + 1 rows. The minimum of 50 leaves blank rows
    // for new levels: 3 levels still give 50 rows.
    QorExGrid2->SetRowCount(std::max(50, n + 1));
    MemberLevelNames.clear();
    MemberLevelModes.clear();
    for (int i = 0; i < n; ++i) {
        const int r = i + 1;
        for (const char *c : {"ID", "MC", "DJFS", "TXH"})
            QorExGrid2->SetCell(QLatin1String(c), r, doc.GetStr(i, QLatin1String(c), {}));
        QorExGrid2->SetCell(QStringLiteral("SC"), r, QStringLiteral("删除"));
        const QString id = QorExGrid2->GetCell(QStringLiteral("ID"), r);
        // Both lists hold "ID=value" entries in the same order, so one index means the same level
        // in each.
        MemberLevelNames << id + u'=' + QorExGrid2->GetCell(QStringLiteral("MC"), r);
        MemberLevelModes << id + u'=' + QorExGrid2->GetCell(QStringLiteral("DJFS"), r);
    }
    QorExGrid2->SetLineCount(n);
    QorExGrid2->SetRow(1);
}

// Typing a name into a blank row turns it into a level: a name in row 5 gets ID 5 and a delete
// cell, and LineCount rises to 5 if it was lower. A row that already has an ID keeps it.
void THYGLForm::LevelCellChanged(int Row)
{
    bsSkinSpeedButtonSaveDJ->setEnabled(true);
    bsSkinSpeedButtonCancelDJ->setText(QStringLiteral("取消"));
    if (!QorExGrid2->GetCell(QStringLiteral("MC"), Row).trimmed().isEmpty() &&
        QorExGrid2->GetCell(QStringLiteral("ID"), Row).isEmpty()) {
        // Should SetCell itself raise CellValueChange, the nested call finds the ID filled and
        // skips this block.
        QorExGrid2->SetCell(QStringLiteral("ID"), Row, QString::number(Row));
        QorExGrid2->SetCell(QStringLiteral("SC"), Row, QStringLiteral("删除"));
        if (Row > QorExGrid2->LineCount)
            QorExGrid2->SetLineCount(Row);
    }
}

// Handles clicks on the cells that cannot be selected. Rows without a name are ignored, so an icon
// can be set only once the level is named.
void THYGLForm::LevelDontSelectClick(int ACol, int ARow)
{
    if (QorExGrid2->GetCell(QStringLiteral("MC"), ARow).trimmed().isEmpty())
        return;
    if (ACol == 4) {
        const QRect cell = QorExGrid2->CellRect(ACol, ARow);
        PopupPlace::placeBeside(SeleIconForm,
                                PopupPlace::globalRect(QorExGrid2->viewport(), cell.adjusted(0, 0, 0, 1)));
        // An empty TXH cell converts to 0, which is then the icon number handed to the picker.
        SeleIconForm->ShowFor(0, ARow, QorExGrid2->GetCell(QStringLiteral("TXH"), ARow).toInt());
        return;
    }
    if (ACol == 5 && Dialogs::messageBox(QStringLiteral("确定要删除当前记录吗?"), kLevelsTip,
                                         Dialogs::OkCancel | Dialogs::IconQuestion) == Dialogs::IdOk) {
        // The removal touches the grid only. The table changes on saving, so cancelling brings the
        // row back through LoadLevels.
        QorExGrid2->RemoveRow(ARow);
        if (QorExGrid2->LineCount >= ARow)
            QorExGrid2->SetLineCount(QorExGrid2->LineCount - 1);
        bsSkinSpeedButtonSaveDJ->setEnabled(true);
        bsSkinSpeedButtonCancelDJ->setText(QStringLiteral("取消"));
    }
}

// The caption of the button is the state. With 返回 nothing is unsaved and the click leaves the
// page; with 取消 it drops the edits and restores 返回, so a second click leaves.
void THYGLForm::CancelLevelsClick()
{
    if (bsSkinSpeedButtonCancelDJ->text() == QStringLiteral("返回"))
        return RzPageControl1->setCurrentIndex(0);
    LoadLevels();
    bsSkinSpeedButtonSaveDJ->setEnabled(false);
    bsSkinSpeedButtonCancelDJ->setText(QStringLiteral("返回"));
    QorLabeledEditJFXS->setText(rateText(PointsRate));
    RateChanged = false;
}

bool THYGLForm::SaveLevels()
{
    QList<TLevelRow> rows;
    // Every grid row after the headings is read, not just those up to LineCount, and rows with a
    // blank name are dropped. Each entry keeps its grid row number as its first value.
    for (int r = 1; r < QorExGrid2->RowCount(); ++r)
        if (!QorExGrid2->GetCell(QStringLiteral("MC"), r).trimmed().isEmpty())
            rows.append({r, QorExGrid2->GetCell(QStringLiteral("MC"), r),
                         QorExGrid2->GetCell(QStringLiteral("DJFS"), r),
                         QorExGrid2->GetCell(QStringLiteral("TXH"), r)});
    const QString refusal = CheckLevelRows(rows);
    if (!refusal.isEmpty()) {
        ShowControlTip(QorExGrid2, refusal, kLevelsTip);
        return false;
    }
    QString reply;
    // The condition is built from the number of named rows: three levels give "ID>3".
    SaveTableRows(QStringLiteral("ID>") + QString::number(rows.size()), LevelRowsXml(rows), QStringLiteral("ML_HYDJ"),
                  QStringLiteral("ID"), reply);
    TCrcDec dec;
    CheckCrcPrefix(reply.toUtf8(), dec);
    // An empty reply counts as a failure just like a nonzero flag, so both must be tested before
    // the save is taken as done.
    if (reply.isEmpty() || dec.Flag != 0) {
        Dialogs::messageBox(SubmitErrorText(), kLevelsTip, Dialogs::Ok | Dialogs::IconError);
        return false;
    }
    return true;
}

void THYGLForm::SaveLevelsClick()
{
    if (!HasRight(this, QStringLiteral("保存")))
        return ShowControlTip(bsSkinSpeedButtonSaveDJ, QStringLiteral("您未获得保存权限"), kLevelsTip);
    // Disabled during the save so that a second click cannot send the rows again; a failure
    // enables it so the user can correct and retry.
    bsSkinSpeedButtonSaveDJ->setEnabled(false);
    if (!SaveLevels()) {
        bsSkinSpeedButtonSaveDJ->setEnabled(true);
        return;
    }
    // Reloading shows what the server now holds and refreshes the two level lists.
    LoadLevels();
    bsSkinSpeedButtonSaveDJ->setEnabled(false);
    bsSkinSpeedButtonCancelDJ->setText(QStringLiteral("返回"));
    // The rate is written only after the levels were saved, and only if the user typed in its box.
    if (!RateChanged)
        return;
    bool ok = false;
    const double rate = QorLabeledEditJFXS->text().trimmed().toDouble(&ok);
    PointsRate = ok ? rate : 1;
    // The rate is stored as it is used, not as it was typed.
    QorLabeledEditJFXS->setText(rateText(PointsRate));
    RateChanged = false;
    DataForm->WriteSysIni(QStringLiteral("定价积分系数"), rateText(PointsRate));
}
