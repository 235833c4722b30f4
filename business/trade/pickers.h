#pragma once
// Pop-up pickers under the asking control: trading partner, staff member, goods item. Each is
// one window for the run, shown non-modally; a choice goes to the target edit or a handler.
#include <QPointer>
#include <QWidget>
#include <functional>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TQorExGrid;
class TQorFindEdit;
namespace PubVar {
struct TGoods;
}

class TPickerForm : public QWidget
{
    Q_OBJECT
public:
    QPushButton *bsSkinSpeedButton2 = nullptr; // "选择类别"
    QTreeWidget *QorTreeView1 = nullptr;
    TQorExGrid *QorExGrid1 = nullptr;
    bool AllowCategory = false;

    // Shows the picker below Around (a global rectangle: the edit or cell it is for), or above it
    // where the screen has no room below, owned by Anchor's window while it is open; one already
    // open comes to the front (a click on the main window may have left it behind). False, with
    // the reports' tip at Anchor and no picker, when its list could not be had.
    bool ShowFor(QWidget *Anchor, const QRect &Around);
    // ShowFor under an edit: from its point (-2, height - 1).
    bool ShowUnder(QWidget *Edit);
    // The selected node's category id (0 = root).
    int SelectedNode() const;
    // False when the server gave no answer.
    bool LoadTree();
    bool ListLeaves(int NodeId);
    // Chooses the list's current row; false when it lies below the last filled line.
    bool ChooseRow(int Row);
    void ChooseCategory();

protected:
    struct Setup {
        QString Table, NameField, TreeSql, LeafSqlNode, LeafSqlRoot, RootText;
        QStringList Cols, Captions, Hidden;
        std::vector<int> Widths;
        QSize Size;
        bool TreeOnce = false;
    };
    explicit TPickerForm(const Setup &S);
    virtual void choose(int Row) = 0;
    virtual void categoryChosen(int, const QString &) {}
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool event(QEvent *e) override;
    // Text, Tag, caret and item flag of a target find edit, then its SelectOK.
    static void fillEdit(TQorFindEdit *Edit, const QString &Text, int Id, bool IsRecord);
    // Closed by the clerk (a choice, Escape, the close button): the focus goes back to the
    // control that had it when the picker was asked for.
    void closeBack();
    const Setup m_setup;
    bool m_treeLoaded = false;

private:
    void prepareList();
    bool m_listReady = false; // loaded by ShowFor for the show under way
    QPointer<QWidget> m_returnTo;
};

class TSeleWldwForm : public TPickerForm
{
    Q_OBJECT
public:
    static TSeleWldwForm &Instance();
    using TSelectPartnerEvent = std::function<void(TSeleWldwForm *Sender, const QString &Name, int ID)>;
    void SetTargetEdit(TQorFindEdit *Edit);
    void SetOnSelected(TSelectPartnerEvent Handler);

private:
    TSeleWldwForm();
    void choose(int Row) override;
    void categoryChosen(int Id, const QString &Text) override;
    TQorFindEdit *m_target = nullptr;
    TSelectPartnerEvent m_handler;
};

class TSeleYWYForm : public TPickerForm
{
    Q_OBJECT
public:
    static TSeleYWYForm &Instance();
    void SetTargetEdit(TQorFindEdit *Edit);
    void SetTargetGrid(TQorExGrid *Grid);
    void SetTargetPhoneControl(QWidget *Control);
    int Mode = 2;

private:
    TSeleYWYForm();
    void choose(int Row) override;
    void categoryChosen(int Id, const QString &Text) override;
    TQorFindEdit *m_edit = nullptr;
    TQorExGrid *m_grid = nullptr;
    QWidget *m_phone = nullptr;
};

class TSeleSPForm : public TPickerForm
{
    Q_OBJECT
public:
    static TSeleSPForm &Instance();
    using TSelectGoodsEvent = std::function<void(const PubVar::TGoods &Goods)>;
    void SetTargetEdit(TQorFindEdit *Edit);
    void SetOnSelected(TSelectGoodsEvent Handler);

private:
    TSeleSPForm();
    void choose(int Row) override;
    void categoryChosen(int Id, const QString &Text) override;
    TQorFindEdit *m_target = nullptr;
    TSelectGoodsEvent m_handler;
};

// Destroys the run's pickers (program end, test clean-up).
void DestroyPickers();
