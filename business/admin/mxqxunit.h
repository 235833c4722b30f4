#pragma once
// "明细权限": one employee's branch and detail rights, right by right and sub-right by sub-right.
#include "idhashcrc.h"

#include <QDialog>
#include <QList>
#include <QMap>

class QLabel;
class QPushButton;
class TQorFindEdit;
class TQorTreeCheck;

// The 256 bytes to write for the ticked sub-rights: rights[n] holds the ticked positions (1..8)
// of right n; byte n-1 gets them with position 1 as the most significant bit.
TByte BuildRightsBlob(const QMap<int, QList<int>> &ticked);
// Whether a right number is offered in the shop's industry variant (50-52, 54 only in variant 5).
bool RightOffered(int number, int variant);

class TMXQXForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMXQXForm(QWidget *parent = nullptr);

    int EmployeeId = 0;
    QString EmployeeName;
    int CurrentBranch = 0;
    int ChosenBranch = 0;
    TByte RightsBuffer;
    // False after OK when the rights write was refused (reported to the user).
    bool WriteOk = true;

    QLabel *Label1;
    TQorFindEdit *QorFindEdit1; // 分店
    QPushButton *bsSkinSpeedButtonSave;
    TQorTreeCheck *QorTreeCheck1;

    // Presets the branch edit without firing its change notifications.
    void PresetBranch(int Id, const QString &Name);
    void ChooseBranch(int Id, const QString &Name);
    // Reads the rights and builds the tree (show step); false when the read failed.
    bool LoadRights();
    void bsSkinSpeedButtonSaveClick();
    void QorFindEdit1TextChange();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
};
