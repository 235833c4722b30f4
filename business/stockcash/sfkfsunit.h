#pragma once
// The small pop-up under a grid cell that lists the cash categories of one kind, the settlement
// accounts or the stored-value card items, and adds or deletes a name on the spot.
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QListWidget;
class QMenu;
class QAction;
class QPushButton;

// A card item as the card documents take it.
struct TCardItemRec {
    qint32 ID = 0;
    double DJ = 0;
    QString DW;
};

class TSFKFSForm : public QWidget
{
    Q_OBJECT
public:
    // The chosen item: its id, and for card items its record (nullptr otherwise).
    using TPickItemEvent = std::function<void(qint32 Id, const TCardItemRec *Card, const QString &Name)>;

    explicit TSFKFSForm(QWidget *parent = nullptr);

    QLabel *Label2, *Label1;
    QPushButton *TransPanelClose;
    QListWidget *bsSkinListBox1;
    QMenu *PopupMenu1;
    QAction *N1, *N2;

    QString Table = QStringLiteral("ML_XJYHLB");
    QString Kind; // LX filter, "CK" for card items, empty for the whole table
    TPickItemEvent OnPick;
    bool OwnsRecords = false;

    // The caller places the picker (Left, Top) first. An empty Table means the cash categories.
    void ShowPicker(const QString &ATable, const QString &AKind, TPickItemEvent APick, QObject *Owner);
    int LoadItems();
    void PickSelected();
    void AddItem();
    void DeleteItem();
    void PopupMenu1Popup();

    static QString TitleOf(const QString &Kind);
    qint32 ItemId(int Index) const;

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool event(QEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    void addListItem(const QString &Name, qint32 Id);
    std::vector<TCardItemRec> m_cards;
};
