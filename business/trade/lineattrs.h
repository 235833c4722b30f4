#pragma once
// Line attributes of a goods line: serial numbers (kind 1), colour and size (2), batch with
// production and expiry dates (3). One dialog for the run, not modal: on OK it writes QT, SL and
// InFJ back into the line and fires the grid's forced cell change.
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class TQorExGrid;

class TInputXLHDengForm : public QWidget
{
    Q_OBJECT
public:
    static TInputXLHDengForm &Instance();
    // Destroys the run's instance (program end, test clean-up).
    static void Destroy();

    // Direction 1 into stock (typed), -1 out of stock (chosen from stock), 2 free entry.
    void EditLineAttributes(int Kind, int GoodsId, int Direction, const QString &Text, int Row, TQorExGrid *Grid,
                            int Branch = 0);
    void ViewLineAttributes(const QString &Text);

    QStackedWidget *Pages = nullptr;
    TQorExGrid *QorExGrid1 = nullptr, *QorExGrid2 = nullptr, *QorExGrid3 = nullptr;
    QComboBox *MsgComboBox1 = nullptr;
    QLabel *SizeTypeLabel = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;
    QList<QPushButton *> ClearButtons;

    int Kind = 1;
    int GoodsId = -1;
    int Direction = 1;
    int TargetRow = 0;
    int Branch = 0; // the out side offers this branch's stock (0: every branch)
    TQorExGrid *TargetGrid = nullptr;

    TQorExGrid *PageGrid() const;
    // Items a column offers (stock lists on the out side, the fixed lists on the in side).
    QStringList ColumnItems(int Col, int Row);
    // Picks an item into a cell as the drop-down does.
    void ChooseItem(int Col, int Row, const QString &Item);
    // OK: false (dialog stays, tip shown) when an entry is refused.
    bool BitBtn1Click();
    void SizeTypeChange(int Index);
    static QStringList SizesOfType(int Index);
    static QStringList Colours();

private:
    TInputXLHDengForm();
    void loadText(const QString &Text);
    void prepareLists();
    void showDialog(bool View);
    bool refuse(int Col, int Row, const QString &Tip);
    void cellTextChange(TQorExGrid *G, const QString &Text, int ACol, int ARow);
    QStringList m_serials, m_colours, m_batches, m_sizes;
    QString m_sizesColour;
};

// The data module's entry points (open the dialog for a grid line, or for a saved line).
void EditLineAttrs(int Kind, int GoodsId, TQorExGrid *Grid, int Direction, const QString &Text, int Row,
                   int Branch = 0);
void ShowLineAttrs(int LineId);
// Attribute kind digit of an attribute text (its last item), 0 when none.
int AttrKindOf(const QString &Text);
