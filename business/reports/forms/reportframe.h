#pragma once
// The frame every report form shares: hidden-tab pages, period combo and pickers, group-by tiles,
// a keyword edit, read-only report grids filled by column name, the document drill-down, the list
// printout with its paper and the export.
#include "pubfunutil.h" // QueryFailedTipAt
#include "qorjcunit.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class TAlphaPanel;
class TDocViewFrame;
class TMsgComboBox;
class TQorDatePicker;
class TQorExGrid;
class TQorFindEdit;

class ReportFormBase : public TQORJCForm
{
    Q_OBJECT
public:
    using RowHook = std::function<void(TQorExGrid *Grid, int Row)>;

    explicit ReportFormBase(QWidget *Owner = nullptr);
    ~ReportFormBase() override;

    // State of a report.
    quint8 GroupKind = 0;
    int PeriodFrom = 0, PeriodTo = 0;
    QString PeriodCaption;
    QString DimensionCaption;
    QString PaperSetting = QStringLiteral("A4竖放");
    int ReturnPage = 0;
    TDocViewFrame *DocFrame = nullptr;
    int PageNo = 0;
    bool LastPage = false;

    // Pages: RzPageControl1 (tabs hidden) and, on its first page, the criteria bar over RzPageControl2.
    QTabWidget *RzPageControl1 = nullptr;
    QTabWidget *RzPageControl2 = nullptr;
    QWidget *FirstPage = nullptr;
    QWidget *DocPage = nullptr; // host of the document view frame, when the report has one
    QHBoxLayout *CriteriaBar = nullptr;
    QHBoxLayout *TileBar = nullptr;
    QLabel *TitleLabel = nullptr;
    TMsgComboBox *MsgComboBox1 = nullptr;
    TQorDatePicker *QorDatePicker1 = nullptr, *QorDatePicker2 = nullptr;
    QList<TAlphaPanel *> Tiles;

    // A page of RzPageControl1 (Name as "货品明细_2"); its layout is a QVBoxLayout.
    QWidget *AddPage(const QString &Name);
    // A page of RzPageControl2 holding one report grid.
    TQorExGrid *AddInnerGrid(const QString &Name, const QString &GridName);
    // A read-only report grid with footer sums; Columns/Captions/Widths from the design, then the
    // hidden key columns appended; money columns dpCurrency, price columns dpPrice.
    static TQorExGrid *NewReportGrid(QWidget *Parent, const QString &Name, const QStringList &Columns,
                                     const QStringList &Captions, const std::vector<int> &Widths,
                                     const QStringList &Hidden, const QString &Money = QString(),
                                     const QString &Prices = QString());
    // A group-by tile of group 1; the first one added is pressed.
    TAlphaPanel *AddTile(const QString &Caption, int Tag);
    // A button of the criteria bar (or of Bar).
    QPushButton *AddButton(const QString &Caption, QHBoxLayout *Bar = nullptr);
    // A detail page's bar: title, period label and the four buttons "返回(&C)" "打印(&P)" "预览(&V)" "导出(&S)".
    struct DetailBar {
        QLabel *Title = nullptr, *Period = nullptr;
        QPushButton *Return = nullptr, *Print = nullptr, *Preview = nullptr, *Export = nullptr;
    };
    DetailBar AddDetailBar(QWidget *Page);

    // Opening: false (message, the page closes) without the view right.
    bool CheckViewRight();
    // The period combo's change: pickers set; true when the report is to run.
    bool PeriodChanged();
    // Pickers set to "本月" with the combo on item 1, without a run.
    void ResetPeriod();
    // The pickers' dates as yyyymmdd (not yet taken into PeriodFrom/PeriodTo).
    int PickedFrom() const;
    int PickedTo() const;
    // False, with a tip at the end date, when the picked period ends before it starts: it would
    // run as an empty period without a word.
    bool PeriodInOrder();
    // Takes the pickers' period into PeriodFrom, PeriodTo and PeriodCaption (after a good fill).
    void TakePeriod();

    // Runs Sql (LX=1) and fills Grid by column name; Hook after each row. False when the query
    // failed or a newer one for Grid overtook it (AskFor): the grid keeps its rows. The link text
    // goes into LinkCol of every row when given.
    bool FillReportGrid(const QString &Sql, TQorExGrid *Grid, const RowHook &Hook = {},
                        const QString &LinkCol = QString(), const QString &LinkText = QString());
    // A failed query's tip at the control that asked for it; none for a reply dropped as stale.
    void QueryFailedTip(QWidget *At);

    // The one guard of link clicks, shared with the document lists: Link runs unless another
    // link click is being handled.
    static bool RunLink(const std::function<void()> &Link);
    // Routes a click into the link column of Grid to Link(row); other columns select normally.
    void WireLinkColumn(TQorExGrid *Grid, const QString &LinkCol, std::function<void(int Row)> Link);

    // The document of Number on DocPage when its prefix is one of Prefixes ("XS,JH,TH"); false
    // (nothing opens) otherwise or when no view frame exists for it.
    bool ShowDocument(const QString &Number, const QString &Prefixes);
    void ReturnFromDocument();

    // Preview or print of Grid with its checks (print right when CheckRight, rows), tips at Sender.
    void PrintReportGrid(QWidget *Sender, TQorExGrid *Grid, const QString &Title, const QString &PaperKey,
                         const QString &Skip, bool Preview, bool CheckRight = true);
    // "查询期间" text of a printout: the taken period.
    virtual QString PrintPeriod() const;
    // Export of Grid: "<Title> - (<period>)", file "<Title>.xls"; the export right when CheckRight.
    void ExportReportGrid(QWidget *Sender, TQorExGrid *Grid, const QString &Title, const QString &Skip,
                          const QString &TextField, bool CheckRight);

    // Loads the paper of Key ("本地数据", default "A4竖放").
    void LoadPaper(const QString &Key);

protected:
    QVBoxLayout *FirstLayout = nullptr;
    void showEvent(QShowEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    // The form's refresh: the query of the page that shows.
    virtual void Refresh() {}
};
