// Entry page of the goods bills: header edits, line grid, totals, type-ahead and scans.
// The save steps are in docframesave.cpp, the list page in docframelist.cpp.
#include "docframe.h"

#include "clock.h"
#include "dataunit.h"
#include "docpacket.h"
#include "docviewframe.h"
#include "httpcomm.h"
#include "immeedit.h"
#include "lineattrs.h"
#include "msgeditunit.h"
#include "myxml.h"
#include "pickers.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qrdjcxb.h"
#include "rights.h"
#include "sockettask.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tradegrid.h"
#include "tradeprint.h"
#include "tradesql.h"
#include "tradesteps.h"
#include "xpdypub.h"

#include "banbenmanage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace PubVar;

namespace {
QPushButton *button(const QString &Caption, QWidget *Parent, const char *Name)
{
    auto *b = new QPushButton(Caption, Parent);
    b->setObjectName(QString::fromLatin1(Name));
    return b;
}

// Works for an edit class that has an EditLabel. The label is not placed here: the caller adds it
// to the layout beside the edit.
template <class E> E *labeled(const QString &Caption, QWidget *Parent, const char *Name)
{
    auto *e = new E(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    e->EditLabel()->setText(Caption);
    return e;
}
} // namespace

TDocFrameForm::TDocFrameForm(const DocFrameKind &Kind, QWidget *parent) : TQORJCForm(parent), K(Kind)
{
    setObjectName(K.FormName);
    setWindowTitle(K.Caption);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    RzPageControl1 = new QTabWidget(this);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    // The clerk does not see tabs; the form's own code switches the three pages.
    RzPageControl1->tabBar()->hide();
    lay->addWidget(RzPageControl1);
    TabSheet1 = new QWidget;
    TabSheet2 = new QWidget;
    TabSheet3 = new QWidget;
    TabSheet3->setLayout(new QVBoxLayout);
    TabSheet3->layout()->setContentsMargins(0, 0, 0, 0);
    RzPageControl1->addTab(TabSheet1, QString());
    RzPageControl1->addTab(TabSheet2, QString());
    RzPageControl1->addTab(TabSheet3, QString());
    buildEntryPage();
    buildListPage();
    if (!K.RelatedPrefix.isEmpty())
        buildRelatedPages();

    // creation (T2)
    RzPageControl1->setCurrentIndex(0);
    SetModified(false);
    if (K.RightNo > 0) // a page without a number of its own registers nothing
        RegisterRight(K.FormName, K.Caption, K.RightNo, QStringLiteral("保存,打印,查看,导出"), 4);
    MemberLevel = 0;
    OnScanCode = [this](QObject *Sender, const QString &Code) { ScanCode(Sender, Code); };
    // Made before wireEntry, which hands it to WireLineGrid; the queue has to exist by then.
    Tasks = new TSocketTask(this);
    Tasks->OnTask = [this](QWidget *c, quint8 k, const QString &sql, const QRect &r, const QString &key) {
        RunLookupTask(c, k, sql, r, key);
    };
    wireEntry();
    SetupLineColumns();
}

TDocFrameForm::~TDocFrameForm()
{
    // The kinds' handlers call into the form: none may run while its children are deleted.
    for (TQorExGrid *g : {QorExGrid1, QorExGrid2, QorExGrid4})
        if (g)
            g->DropFormHandlers();
}

// Builds the page from top to bottom: header, line grid, footer, buttons, then the tab order. The
// delivery field and the related-documents button are made only for kinds that ask for them, so
// code that uses them must test for null.
void TDocFrameForm::buildEntryPage()
{
    auto *v = new QVBoxLayout(TabSheet1);
    auto *head = new QGridLayout;
    auto *title = new QLabel(K.Caption, TabSheet1);
    LabelDJH = new QLabel(TabSheet1);
    LabelDJH->setObjectName(QStringLiteral("LabelDJH"));
    LabelDJH->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bsSkinSpeedButtonHost = button(QStringLiteral("查看历史单据"), TabSheet1, "bsSkinSpeedButtonHost");
    QorDatePicker1 = new TQorDatePicker(TabSheet1);
    QorDatePicker1->setObjectName(QStringLiteral("QorDatePicker1"));
    QorDatePicker1->setDisplayFormat(QStringLiteral("yyyy年MM月dd日"));
    QorLabeledWLDW = labeled<TQorFindEdit>(K.PartnerCaption, TabSheet1, "QorLabeledWLDW");
    QorLabeledWLDW->SetHint(K.PartnerHint);
    QorLabeledYWY = labeled<TQorFindEdit>(QStringLiteral("业务"), TabSheet1, "QorLabeledYWY");
    QorLabeledYWY->SetHint(QStringLiteral("输入业务员"));
    head->addWidget(title, 0, 0);
    head->addWidget(LabelDJH, 0, 2);
    head->addWidget(bsSkinSpeedButtonHost, 0, 3);
    head->addWidget(QorLabeledWLDW->EditLabel(), 1, 0);
    head->addWidget(QorLabeledWLDW, 2, 0);
    head->addWidget(QorLabeledYWY->EditLabel(), 1, 1);
    head->addWidget(QorLabeledYWY, 2, 1);
    if (K.Delivery) {
        QorLabeledSHR = labeled<TQorFindEdit>(QStringLiteral("配送"), TabSheet1, "QorLabeledSHR");
        QorLabeledSHR->SetHint(QStringLiteral("默认客户自提"));
        head->addWidget(QorLabeledSHR->EditLabel(), 1, 2);
        head->addWidget(QorLabeledSHR, 2, 2);
    }
    head->addWidget(QorDatePicker1, 2, 3);
    if (!K.RelatedPrefix.isEmpty()) {
        bsSkinSpeedButtonXG = button(K.RelatedButton, TabSheet1, "bsSkinSpeedButtonXG");
        head->addWidget(bsSkinSpeedButtonXG, 0, 4);
    }
    for (TQorFindEdit *e : {QorLabeledWLDW, QorLabeledYWY, QorLabeledSHR})
        if (e) {
            e->SetIsRightButton(true);
            e->SetPubParent(this);
        }
    v->addLayout(head);

    QorExGrid1 = new TQorExGrid(TabSheet1);
    QorExGrid1->setObjectName(QStringLiteral("QorExGrid1"));
    QorExGrid1->SetPubParent(this);
    // every kind's lines, whatever columns it sets up
    QorExGrid1->GrowLines = true;
    v->addWidget(QorExGrid1, 1);
    PopupMenu1 = new QMenu(this);
    QAction *delLine = PopupMenu1->addAction(QStringLiteral("删除行"));
    QAction *delAll = PopupMenu1->addAction(QStringLiteral("清空"));
    connect(delLine, &QAction::triggered, this, &TDocFrameForm::DelLineClick);
    connect(delAll, &QAction::triggered, this, &TDocFrameForm::DelallClick);
    QorExGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The caption of the clear button tells the state: DelallClick sets it to 清空(&C), which leaves
    // both entries enabled, and a caption beginning with 新增 greys them out.
    connect(QorExGrid1, &QWidget::customContextMenuRequested, this, [this, delLine, delAll](const QPoint &p) {
        // disabled while a saved bill is shown
        const bool on = !bsSkinSpeedButtonCancel->text().startsWith(QStringLiteral("新增"));
        delLine->setEnabled(on);
        delAll->setEnabled(on);
        PopupMenu1->popup(QorExGrid1->mapToGlobal(p));
    });

    auto *foot = new QGridLayout;
    QorLabeledZDZK = labeled<TQorLabeledEdit>(QStringLiteral("整单折扣"), TabSheet1, "QorLabeledZDZK");
    MsgComboBox1 = new TMsgComboBox(TabSheet1);
    MsgComboBox1->setObjectName(QStringLiteral("MsgComboBox1"));
    // First content of the account box; FormShow hands it to TradeSteps::FillAccounts, and
    // DelallClick goes back to the first entry.
    for (const char *a :
         {"现金", "农业银行(未设帐号)", "工商银行(未设帐号)", "建设银行(未设帐号)", "中国银行(未设帐号)"})
        MsgComboBox1->addItem(QString::fromUtf8(a));
    LabeledZY = labeled<TQorLabeledEdit>(QStringLiteral("摘要"), TabSheet1, "LabeledZY");
    QorLabeledLSQK = labeled<TQorLabeledEdit>(QStringLiteral("历史欠款"), TabSheet1, "QorLabeledLSQK");
    QorLabeledLSQK->setReadOnly(true);
    QorLabeledSSJE = labeled<TQorLabeledEdit>(K.PaidCaption, TabSheet1, "QorLabeledSSJE");
    QorLabeledSSJE->SetHint(K.PaidHint);
    // the clerk reads its whole hint; the other footer fields give up the room
    QorLabeledSSJE->setMinimumWidth(QorLabeledSSJE->fontMetrics().horizontalAdvance(K.PaidHint) + 12);
    QorLabeledYSJE = labeled<TQorLabeledEdit>(K.ReceivableCaption, TabSheet1, "QorLabeledYSJE");
    QorLabeledYSJE->setReadOnly(true);
    QorLabeledBDQK = labeled<TQorLabeledEdit>(QStringLiteral("本单欠款"), TabSheet1, "QorLabeledBDQK");
    QorLabeledBDQK->setReadOnly(true);
    QorLabeledEditYHLT = labeled<TQorLabeledEdit>(QStringLiteral("优惠零头"), TabSheet1, "QorLabeledEditYHLT");
    // Label and edit share column c, which moves on after the edit: the seven fields take columns
    // 0 to 6 and the account box gets 7.
    int c = 0;
    for (TQorLabeledEdit *e : {QorLabeledZDZK, LabeledZY, QorLabeledLSQK, QorLabeledEditYHLT, QorLabeledYSJE,
                               QorLabeledSSJE, QorLabeledBDQK}) {
        foot->addWidget(e->EditLabel(), 0, c);
        foot->addWidget(e, 1, c++);
    }
    auto *accountLabel = new QLabel(QStringLiteral("结算帐户"), TabSheet1);
    foot->addWidget(accountLabel, 0, c);
    foot->addWidget(MsgComboBox1, 1, c);
    // Hidden, not left out: Totals and DelallClick use these edits whatever the kind, so they have
    // to exist.
    if (!K.Footer) {
        // a document without money on its entry page keeps the memo only
        for (TQorLabeledEdit *e :
             {QorLabeledZDZK, QorLabeledLSQK, QorLabeledEditYHLT, QorLabeledYSJE, QorLabeledSSJE, QorLabeledBDQK}) {
            e->hide();
            e->EditLabel()->hide();
        }
        accountLabel->hide();
        MsgComboBox1->hide();
    }
    v->addLayout(foot);
    auto *buttons = new QHBoxLayout;
    SpeedButtonPOST = button(QStringLiteral("保存(&S)"), TabSheet1, "SpeedButtonPOST");
    SpeedButtonPrint = button(QStringLiteral("打印(&P)"), TabSheet1, "SpeedButtonPrint");
    SpeedButtonPView = button(QStringLiteral("预览(&V)"), TabSheet1, "SpeedButtonPView");
    bsSkinSpeedButtonCancel = button(QStringLiteral("清空(&C)"), TabSheet1, "bsSkinSpeedButtonCancel");
    buttons->addStretch();
    for (QPushButton *b : {SpeedButtonPOST, SpeedButtonPrint, SpeedButtonPView, bsSkinSpeedButtonCancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    v->addLayout(buttons);
    // the header's fields hand over to the lines, the code cell first; a header button (the
    // related documents) comes after the bill
    QWidget *prev = QorLabeledWLDW;
    // prev moves on only past a field that exists, so without a delivery field the order runs
    // straight from the staff edit to the grid.
    for (QWidget *w : std::initializer_list<QWidget *>{QorLabeledYWY, QorLabeledSHR, QorExGrid1})
        if (w) {
            QWidget::setTabOrder(prev, w);
            prev = w;
        }
    // keys run from the lines through the footer as it reads, left to right, then the buttons
    for (QWidget *w :
         std::initializer_list<QWidget *>{QorLabeledZDZK, LabeledZY, QorLabeledLSQK, QorLabeledEditYHLT, QorLabeledYSJE,
                                          QorLabeledSSJE, QorLabeledBDQK, MsgComboBox1, SpeedButtonPOST,
                                          SpeedButtonPrint, SpeedButtonPView, bsSkinSpeedButtonCancel}) {
        QWidget::setTabOrder(prev, w);
        prev = w;
    }
}

void TDocFrameForm::SetupLineColumns()
{
    // These columns serve the code: openAttrDialog, for one, reads ML_ID. IsDJXS is added only
    // where prices come from the customer's level.
    QStringList extra{QStringLiteral("ML_ID"), QStringLiteral("PID"), QStringLiteral("InFJ")};
    if (K.Price == DocFrameKind::LinePrice::Level)
        extra << QStringLiteral("IsDJXS");
    TradeGrid::SetupDocLines(*QorExGrid1, K.Sales ? Flags().SalesLineDiscountOn : Flags().PurchaseLineDiscountOn, false,
                             extra);
    if (TGridCol *dw = QorExGrid1->ColByName(QStringLiteral("DW"))) {
        dw->SetControlType(ctCombo);
        dw->SetComboItems(UnitNames());
    }
    for (const char *n : {"ZC_MC", "GG"})
        if (TGridCol *col = QorExGrid1->ColByName(QString::fromLatin1(n)))
            col->SetControlType(ctButton);
}

void TDocFrameForm::LoadUnitNames()
{
    // The built-in names go in first, so that a failed query still leaves a usable list; names
    // from the server are added to them.
    UnitNames() = QStringLiteral("个,支,台,条,桶,盒").split(QLatin1Char(','));
    auto doc = QueryToXml(TradeSql::UnitNames());
    if (!doc || doc->Error)
        return;
    for (int i = 0; i < doc->RecordCount(); ++i)
        AddUnitName(doc->GetStr(i, QStringLiteral("DW"), QString()));
}

void TDocFrameForm::wireEntry()
{
    // customer (T4, T5, T10)
    QorLabeledWLDW->TextChange = [this](QObject *, const QString &t, qint32) {
        // Typing only queues the look-up; the list is filled when the task comes back through
        // RunLookupTask.
        TradeEdits::QueueLookup(QorLabeledWLDW, Tasks, true, K.Sales, t);
    };
    QorLabeledWLDW->TagChange = [this](QObject *, qint32 tag) { QorLabeledWLDWTagChange(tag); };
    QorLabeledWLDW->ButtonClick = [this](QObject *) { TradeEdits::OpenPartnerPicker(QorLabeledWLDW); };
    QorLabeledWLDW->OnClickOut = [this](QObject *) { QorLabeledWLDW->ListBox()->hide(); };
    // Enter and Right leave the edit only while its list is closed, and Right only from the end of
    // the text, so that both keep their use within the edit. Down opens the picker when no look-up
    // entries are there.
    QorLabeledWLDW->OnKeyDown = [this](QObject *, int &key, Qt::KeyboardModifiers) {
        const bool open = QorLabeledWLDW->ListVisible();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !open)
            QorLabeledYWY->setFocus();
        else if (key == Qt::Key_Escape && open)
            QorLabeledWLDW->ListBox()->hide();
        else if (key == Qt::Key_Right && !open && QorLabeledWLDW->cursorPosition() == QorLabeledWLDW->text().size())
            QorLabeledYWY->setFocus();
        else if (key == Qt::Key_Down && !open && QorLabeledWLDW->Count() == 0)
            TradeEdits::OpenPartnerPicker(QorLabeledWLDW);
    };
    QorLabeledWLDW->SeleItemEvent = [this](QObject *, const QString &item, qint32 id) {
        TradeEdits::TakeItem(QorLabeledWLDW, item, id);
    };
    // The staff and delivery edits behave alike. e is captured by value, since the loop variable
    // is gone when the handlers run. Left or Up at the start of the text leads back to the
    // partner.
    for (TQorFindEdit *e : {QorLabeledYWY, QorLabeledSHR}) {
        if (!e)
            continue;
        e->TextChange = [this, e](QObject *, const QString &t, qint32) {
            TradeEdits::QueueLookup(e, Tasks, false, false, t);
        };
        e->ButtonClick = [e](QObject *) { TradeEdits::OpenStaffPicker(e); };
        e->OnClickOut = [e](QObject *) { e->ListBox()->hide(); };
        e->OnKeyDown = [this, e](QObject *, int &key, Qt::KeyboardModifiers) {
            const bool open = e->ListVisible();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !open)
                focusLines();
            else if (key == Qt::Key_Escape && open)
                e->ListBox()->hide();
            else if ((key == Qt::Key_Left || key == Qt::Key_Up) && !open && e->cursorPosition() == 0)
                QorLabeledWLDW->setFocus();
            else if (key == Qt::Key_Right && !open && e->cursorPosition() == e->text().size())
                focusLines();
            else if (key == Qt::Key_Down && !open && e->Count() == 0)
                TradeEdits::OpenStaffPicker(e);
        };
        e->SeleItemEvent = [e](QObject *, const QString &item, qint32 id) { TradeEdits::TakeItem(e, item, id); };
    }
    if (QorLabeledSHR)
        QorLabeledSHR->OnChange = [this](QObject *) {
            // An emptied name must also drop the id chosen before, or the edit would keep a
            // delivery person that is no longer shown.
            if (QorLabeledSHR->text().trimmed().isEmpty())
                QorLabeledSHR->SetTag(0);
        };

    // line grid
    TradeEdits::WireLineGrid(QorExGrid1, Tasks, [this] { SetModified(true); });
    // a typed code fills the line as a scan of it would
    TradeEdits::WireTypedCode(QorExGrid1, [this](int Row, const TGoods &G) { fillLineFromGoods(Row, G, true); });
    // The list is emptied and closed even if no goods could be read from the choice.
    QorExGrid1->SeleItemEvent = [this](QObject *, const QString &, qint32) {
        if (const auto g = TradeEdits::ChosenGoods(QorExGrid1))
            fillLineFromGoods(QorExGrid1->Row(), *g, false);
        QorExGrid1->ListClear();
        QorExGrid1->ListBox()->hide();
    };
    QorExGrid1->OnJEChange = [this](QObject *) { Totals(); };
    QorExGrid1->OnSelectCell = [this](TCustomExGrid *, int c, int r, bool &can) { gridSelectCell(c, r, can); };
    QorExGrid1->OnButtonClick = [this](QWidget *) { openGoodsPicker(); };
    // Setting key to 0 marks the press as used up. The order counts: looking up the typed code
    // again has precedence over the move to the next line.
    QorExGrid1->NewKeyDown = [this](QObject *, int &key, Qt::KeyboardModifiers) {
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && TradeEdits::LookupAgain(QorExGrid1)) {
            key = 0;
            return;
        }
        const int idx = QorExGrid1->ColIndexAt(QorExGrid1->Col());
        // Enter on the quantity finishes the line: it is calculated first, then the cursor goes to
        // the code cell of the next row. On the last row the key is left to the grid.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && idx == TradeGrid::cSL &&
            QorExGrid1->Row() + 1 < QorExGrid1->RowCount()) {
            QorExGrid1->CalcLine(QorExGrid1->Col(), false);
            QorExGrid1->FocusCell(QorExGrid1->PositionOfColIndex(TradeGrid::cZC_ID), QorExGrid1->Row() + 1);
            key = 0;
        } else if (key == Qt::Key_Up && QorExGrid1->Row() == 1) {
            // From the first line Up leaves the grid for the header, as only the captions lie
            // above it.
            QorLabeledYWY->setFocus();
            key = 0;
        }
    };

    // footer
    QorLabeledZDZK->OnChange = [this](QObject *) {
        TradeSteps::DiscountAccepted(QorLabeledZDZK);
        Totals();
    };
    QorLabeledEditYHLT->OnChange = [this](QObject *) {
        TradeSteps::FooterAmountAccepted(QorLabeledEditYHLT, QStringLiteral("优惠零头"));
        Totals();
    };
    QorLabeledSSJE->OnChange = [this](QObject *) {
        TradeSteps::FooterAmountAccepted(QorLabeledSSJE, K.PaidCaption);
        // A paid amount changes the balance only; the receivable stays, so Totals is not needed.
        QorLabeledSSJEChange();
    };
    QorLabeledSSJE->installEventFilter(this);
    for (TQorFindEdit *e : {QorLabeledWLDW, QorLabeledYWY, QorLabeledSHR})
        if (e)
            e->installEventFilter(this);
    // each page takes the clerk back to the field last used on it
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Remembers the focused widget under the index of the page that holds it. Buttons are
        // passed over, so that clicking one does not replace the field to return to.
        for (int i = 0; now && i < RzPageControl1->count(); ++i)
            if (RzPageControl1->widget(i)->isAncestorOf(now) && !qobject_cast<QAbstractButton *>(now))
                m_pageFocus.insert(i, now);
    });
    connect(RzPageControl1, &QTabWidget::currentChanged, this, &TDocFrameForm::restorePageFocus);
    connect(SpeedButtonPOST, &QPushButton::clicked, this, &TDocFrameForm::SpeedButtonPOSTClick);
    connect(bsSkinSpeedButtonCancel, &QPushButton::clicked, this, &TDocFrameForm::DelallClick);
    connect(SpeedButtonPrint, &QPushButton::clicked, this, [this] { PrintBill(false); });
    connect(SpeedButtonPView, &QPushButton::clicked, this, [this] { PrintBill(true); });
    connect(bsSkinSpeedButtonHost, &QPushButton::clicked, this, &TDocFrameForm::bsSkinSpeedButtonHostClick);
}

bool TDocFrameForm::eventFilter(QObject *o, QEvent *e)
{
    // A double-click takes the receivable over as the paid amount; the event still goes on to the
    // base class.
    if (o == QorLabeledSSJE && e->type() == QEvent::MouseButtonDblClick && !QorLabeledSSJE->isReadOnly())
        QorLabeledSSJE->setText(QorLabeledYSJE->text());
    // Enter on a header edit that holds its choice takes the form's own step on: the edit's
    // picker would only ask again
    if (e->type() == QEvent::KeyPress && (o == QorLabeledWLDW || o == QorLabeledYWY || o == QorLabeledSHR)) {
        auto *edit = static_cast<TQorFindEdit *>(o);
        auto *k = static_cast<QKeyEvent *>(e);
        int key = k->key();
        // Taken over only when the list is closed and empty and an id is already chosen. The
        // handler gets a copy of the key, and returning true keeps the edit from seeing the press
        // as well.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !edit->ListVisible() && edit->Count() == 0 &&
            edit->Tag() != 0 && edit->OnKeyDown) {
            edit->OnKeyDown(edit, key, k->modifiers());
            return true;
        }
    }
    return TQORJCForm::eventFilter(o, e);
}

void TDocFrameForm::focusLines()
{
    // as Tab enters them: the first cell a clerk types into on the current line, the code
    QorExGrid1->setFocus(Qt::TabFocusReason);
}

// Looks for the nearest widget that can take the focus, climbing from the remembered one towards
// the page. If none is found, the entry page falls back to the partner edit, and on the other
// pages the focus is left alone.
void TDocFrameForm::restorePageFocus(int Page)
{
    QWidget *page = RzPageControl1->widget(Page);
    QWidget *w = m_pageFocus.value(Page);
    if (w && !page->isAncestorOf(w))
        w = nullptr;
    // a cell's editor closes with its page: its grid opens it again
    while (w && w != page && !(w->isVisibleTo(page) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)))
        w = w->parentWidget();
    if (!w || w == page)
        w = Page == 0 ? static_cast<QWidget *>(QorLabeledWLDW) : nullptr;
    if (w)
        w->setFocus(Qt::OtherFocusReason);
}

// CanClose is false while the page prepares itself and true again at the very end. What may have
// changed since the last show, such as units, accounts, paper and attribute kind, is read again.
void TDocFrameForm::FormShow()
{
    // T3
    CanClose = false;
    RzPageControl1->setCurrentIndex(0);
    QorExGrid1->InitOptions(false);
    QorExGrid2->InitOptions(false);
    QorLabeledWLDW->setFocus();
    if (TGridCol *dw = QorExGrid1->ColByName(QStringLiteral("DW")))
        dw->SetComboItems(UnitNames());
    DelallClick();
    TradeSteps::FillAccounts(MsgComboBox1);
    PGUID = TDataForm::NewGuid();
    ListPaper = ListPaperSetting(K.PaperKey);
    // the cash members seed their own categories
    if (DataForm && !K.CashCategory.isEmpty())
        DataForm->ExecSql(TradeSql::CashCategory(K.CashCategory, K.Prefix));
    AttrKind = LineAttrKind();
    CreateDocPrinter(Printer, this, K.PrintKind);
    CanClose = true;
}

// ---- totals (T8) ----

void TDocFrameForm::Totals()
{
    // With lines of 250.00, a rate of 90 and 5.00 of odd money taken off, the steps below give
    // 22500 - 500 = 22000 cents, a receivable of 220.
    LinesTotal = TradeGrid::Num(QorExGrid1->GetSumText(QStringLiteral("JE")));
    // a rate that is none leaves the total undiscounted: no amount is reckoned from it
    double disc = 100;
    DocPacket::DiscountRate(QorLabeledZDZK->text(), disc);
    const double odd = DocPacket::AmountOr(QorLabeledEditYHLT->text(), 0);
    // in cents: what the clerk sees is what is stored and taken
    QorLabeledYSJE->setText(
        TextFmt::moneyText(double(TextFmt::toCents(LinesTotal * disc / 100) - TextFmt::toCents(odd)) / 100));
    // Last, because the balance is worked out from the receivable just written.
    QorLabeledSSJEChange();
}

void TDocFrameForm::QorLabeledSSJEChange()
{
    TradeSteps::ShowBalance(QorLabeledBDQK, TradeGrid::Num(QorLabeledSSJE->text()),
                            TradeGrid::Num(QorLabeledYSJE->text()));
}

double TDocFrameForm::ChangeAmount() const
{
    // Change and arrears share one field; the caption given here says which of the two is asked
    // for.
    return TradeSteps::BalanceUnder(QorLabeledBDQK, QStringLiteral("找回金额"));
}

double TDocFrameForm::ArrearsAmount() const
{
    return TradeSteps::BalanceUnder(QorLabeledBDQK, QStringLiteral("本单欠款"));
}

// ---- partner, staff, goods look-ups (T5) ----

void TDocFrameForm::ScanCode(QObject *, const QString &Code)
{
    // The focus decides what the code means: a sales bill whose grid is not focused takes it for a
    // member card, and otherwise it is taken for goods.
    QWidget *f = QApplication::focusWidget();
    const bool inGrid = f && (f == QorExGrid1 || QorExGrid1->isAncestorOf(f));
    if (inGrid || !K.Sales) {
        // The cell is noted now, because the answer comes later through RunLookupTask and the
        // clerk may have moved on by then.
        Scanned = TradeEdits::CellScannedInto({QorExGrid1});
        Tasks->AddTask(QorExGrid1, 2, TradeSql::GoodsScan(Code), {}, Code);
    } else {
        QorLabeledWLDW->setFocus();
        Tasks->AddTask(QorLabeledWLDW, 5, TradeSql::MemberCard(Code), {}, Code);
    }
}

void TDocFrameForm::RunLookupTask(QWidget *Control, quint8 Kind, const QString &SQL, const QRect &Rect,
                                  const QString &KeyText)
{
    // Kind tells who asked: 1 is the goods list of the grid, 2 a goods scan, and the rest, such as
    // the member card's 5, goes to FillFindEdit with the control it was asked for.
    auto doc = QueryToXml(SQL);
    if (!doc || doc->Error) {
        // a look-up typed or asked for says at its field that its list cannot be had; a scan has
        // its own word
        if (Kind == 1 || Kind == 3 || Kind == 4)
            TradeEdits::LookupFailed(Control, Rect);
        return;
    }
    const int n = doc->RecordCount();
    switch (Kind) {
    case 1:
        TradeEdits::ShowGoodsList(QorExGrid1, *doc, Rect);
        break;
    case 2:
        // The answer may arrive after the entry page was left or saving was disabled; the scan is
        // dropped then, so that no line changes behind the clerk's back.
        if (RzPageControl1->currentIndex() != 0 || !SpeedButtonPOST->isEnabled())
            return;
        // The code goes along so that a miss can be reported with it. On a hit the line is looked
        // up from the row noted at the scan, or from the current row if none was noted.
        if (n == 0)
            TradeEdits::ScanMissed(QorExGrid1, Scanned, KeyText);
        else
            fillLineFromGoods(TradeEdits::ScanLine(QorExGrid1, Scanned.Grid ? Scanned.Row : QorExGrid1->Row()),
                              *TradeEdits::GoodsOf(*doc, 0), true);
        break;
    default:
        TradeSteps::FillFindEdit(Kind, Control, *doc, QorLabeledWLDW);
        break;
    }
}

// ---- goods into a line (T6) ----

void TDocFrameForm::AddGoodsLine(const TGoods &Goods)
{
    fillLineFromGoods(QorExGrid1->Row(), Goods, false);
}

// Common end of the ways goods get into a line: list, picker, scan and typed code. It fills the
// line, then brings the totals, the modified mark and the cursor up to date. The parameter Scanned
// hides the member of that name.
void TDocFrameForm::fillLineFromGoods(int Row, const TGoods &G, bool Scanned)
{
    // Row 0 holds the captions and cannot take goods.
    if (Row < 1)
        return;
    TQorExGrid *g = QorExGrid1;
    // Compared again at the end: if the user pressed something in the meantime, the cursor is not
    // pulled to the quantity or price.
    const int presses = g->UserPresses();
    // purchase prices are typed; the purchase grid has no fixed-price column
    const bool level = K.Price == DocFrameKind::LinePrice::Level;
    // Three cases: a level kind asks for the price of the customer's level, a return starts from
    // the goods' own DJ, and a kind with typed prices starts at 0.
    const double price = level ? LevelPrice(MemberLevel, G.ID) : K.Price == DocFrameKind::LinePrice::Return ? G.DJ : 0;
    // A price of 0 is left open even with the lock on, so that the clerk can still type one.
    const bool locked = level && ShopOptions.GetFixedPriceLock() && price > 0;
    TradeEdits::FillGoodsLine(g, Row, G, price, locked, AttrKind);
    // After the fill, as returnPrice starts from the YDJ cell and overwrites it.
    if (K.Price == DocFrameKind::LinePrice::Return)
        returnPrice(Row, G.ID);
    Totals();
    if (!Scanned)
        g->ListClear();
    SetModified(true);
    if (g->UserPresses() == presses)
        TradeEdits::ClickQtyOrPrice(g, Row, locked);
    g->setFocus();
}

// A returned line is priced as the customer bought it: the server's price and discount for the
// customer and the entry date; without a picked customer the list price at 100.
void TDocFrameForm::returnPrice(int Row, int GoodsId)
{
    TQorExGrid *g = QorExGrid1;
    // Tag is the id of the chosen partner; 0 means none, and then the line keeps its YDJ with 100
    // as discount.
    const int customer = QorLabeledWLDW->Tag();
    QString price = g->GetCell(QStringLiteral("YDJ"), Row), discount = QStringLiteral("100");
    if (customer > 0) {
        const QString reply = DataForm ? DataForm->QueryScalar(TradeSql::ReturnPrice(
                                             GoodsId, TextFmt::dateToInt(QorDatePicker1->date()), customer))
                                       : QString();
        // The reply holds price and discount in one text: with 12.5,90 the comma is at 4, which
        // gives 12.5 and 90. Without a comma the whole reply is the price and the discount stays
        // empty.
        const int comma = reply.indexOf(QLatin1Char(','));
        price = comma < 0 ? reply : reply.left(comma);
        discount = comma < 0 ? QString() : reply.mid(comma + 1);
    }
    g->SetCell(QStringLiteral("YDJ"), Row, price);
    g->SetCell(QStringLiteral("ZKB"), Row, discount);
    // Both cells must be set by now, since the line is calculated after them.
    g->CalcLine(g->JSYDJ_Col, true);
}

// ---- cell selection (T9) ----

void TDocFrameForm::gridSelectCell(int ACol, int ARow, bool &CanSelect)
{
    // While saving is disabled the document takes no entry, so selecting a cell opens no dialog
    // and shows no tip.
    if (!SpeedButtonPOST->isEnabled() || ARow < 1)
        return;
    TQorExGrid *g = QorExGrid1;
    if (g->IndexOfColName(QStringLiteral("QT")) < 0) // an entry line of its own design
        return;
    const int idx = g->ColIndexAt(ACol);
    if (idx == TradeGrid::cQT) {
        // The attribute cell is not typed into: selection is refused and the dialog opens instead,
        // provided the line has a specification.
        CanSelect = false;
        if (!g->GetCell(QStringLiteral("GG"), ARow).trimmed().isEmpty())
            openAttrDialog(ARow);
    } else if (idx == TradeGrid::cSL) {
        // A quantity built from attributes must not be typed over. Read-only belongs to the whole
        // column, so it is set anew for the line on each selection. The tip appears only while the
        // column is still open, so going from one such line to the next does not repeat it.
        const bool hasAttr = !g->GetCell(QStringLiteral("QT"), ARow).trimmed().isEmpty();
        TGridCol *sl = g->ColByName(QStringLiteral("SL"));
        if (hasAttr && sl && !sl->EditReadOnly) {
            ShowPointTip(g->CellCenter(ACol, ARow),
                         QStringLiteral("输入了【%1】,数量已自动生成!").arg(Flags().LineAttrCaption),
                         QStringLiteral("消息"));
        }
        g->SetColEditReadOnly(QStringLiteral("SL"), hasAttr);
    } else if (K.Price == DocFrameKind::LinePrice::Level && idx >= TradeGrid::cYDJ && idx <= TradeGrid::cJE) {
        TradeEdits::LockPriceCell(g, ACol, ARow);
    }
}

void TDocFrameForm::openAttrDialog(int Row)
{
    TQorExGrid *g = QorExGrid1;
    EditLineAttrs(Flags().LineAttrColumn, g->GetCellInt(QStringLiteral("ML_ID"), Row), g, K.AttrDirection,
                  g->GetCell(QStringLiteral("QT"), Row), Row);
}

// ---- pickers (T4, T6) ----

void TDocFrameForm::openGoodsPicker()
{
    TradeEdits::OpenGoodsPicker(QorExGrid1, [this](const TGoods &g) { AddGoodsLine(g); });
}

// ---- customer change (T10) ----

void TDocFrameForm::QorLabeledWLDWTagChange(qint32 Tag)
{
    // The balance is shown whatever the kind; the level matters only where prices depend on it.
    TradeSteps::ShowPartnerBalanceIn(QorLabeledLSQK, Tag);
    if (K.Price != DocFrameKind::LinePrice::Level)
        return;
    const int level = PartnerLevel(Tag);
    if (level == MemberLevel)
        return;
    MemberLevel = level;
    if (TradeSteps::RepriceLines(QorExGrid1, level))
        Totals();
}

// ---- clear, delete line, saved state (T11, T12) ----

void TDocFrameForm::DelallClick()
{
    // Brings the form back to an empty new document, from a draft as well as from a saved one on
    // show.
    for (TQorFindEdit *e : {QorLabeledWLDW, QorLabeledYWY, QorLabeledSHR})
        if (e)
            TradeEdits::ClearEdit(e);
    QorDatePicker1->setDate(Clock::now().date());
    QorExGrid1->ClearRows();
    QorExGrid1->SetLineCount(0);
    QorLabeledZDZK->clear();
    QorLabeledEditYHLT->clear();
    QorLabeledSSJE->clear();
    // Run on the emptied edits, so receivable and balance are reset too.
    Totals();
    if (MsgComboBox1->count() > 0)
        MsgComboBox1->setCurrentIndex(0);
    LabelDJH->clear();
    LabeledZY->clear();
    SpeedButtonPOST->setEnabled(true);
    bsSkinSpeedButtonCancel->setText(QStringLiteral("清空(&C)"));
    SetSavedState(false);
    // Called outright so that the customer level goes back to that of no partner; the lines are
    // already gone, so nothing is left to reprice.
    QorLabeledWLDWTagChange(0);
    // Comes after the clearing above, whose changes may themselves have marked the form as
    // modified.
    SetModified(false);
    // a new document starts with its partner
    if (isVisible())
        QorLabeledWLDW->setFocus(Qt::OtherFocusReason);
}

void TDocFrameForm::DelLineClick()
{
    const int r = QorExGrid1->Row();
    // Blanks the cells from column 1 on and keeps the row, so the lines below it do not move up.
    for (int c = 1; c < QorExGrid1->ColCount(); ++c)
        QorExGrid1->SetCells(c, r, QString());
    Totals();
}

// Saved documents are locked for entry, and printing is open only to them. The save button is not
// touched here; DelallClick enables it itself.
void TDocFrameForm::SetSavedState(bool Saved)
{
    for (QLineEdit *e : std::initializer_list<QLineEdit *>{QorLabeledWLDW, QorLabeledYWY, LabeledZY, QorLabeledZDZK,
                                                           QorLabeledEditYHLT, QorLabeledSSJE})
        e->setReadOnly(Saved);
    QorDatePicker1->setEnabled(!Saved);
    MsgComboBox1->setEnabled(!Saved);
    QorExGrid1->SetGridReadOnly(Saved);
    SpeedButtonPView->setEnabled(Saved);
    SpeedButtonPrint->setEnabled(Saved);
}

bool TDocFrameForm::LoadLines(const QString &SQL, TQorExGrid *Grid)
{
    return TradeGrid::LoadRows(*Grid, SQL);
}

// ---- the forms ----

TXSDForm::TXSDForm(QWidget *parent) : TDocFrameForm(DocFrameKindOf(QStringLiteral("XS")), parent)
{
}

// The form adds nothing of its own here: its prefix picks the row of values from which the base
// builds the page, as with the other three.
TJHDForm::TJHDForm(QWidget *parent) : TDocFrameForm(DocFrameKindOf(QStringLiteral("JH")), parent)
{
}

TXSTHDForm::TXSTHDForm(QWidget *parent) : TDocFrameForm(DocFrameKindOf(QStringLiteral("TH")), parent)
{
}

TJHTHDForm::TJHTHDForm(QWidget *parent) : TDocFrameForm(DocFrameKindOf(QStringLiteral("FH")), parent)
{
}
