// Document lines typed the way a clerk types them: clicks on the cells' rectangles and keys at a
// person's pace through the scanner detector, then the save. What reached the shop server and
// the totals the form shows must be what was typed where it was typed.
#include "../reports/reportstestutil.h"
#include "bandreport.h"
#include "cashdocform.h"
#include "clock.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "docframe.h"
#include "jfdhdunit.h"
#include "jgbhdunit.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qrdjcxb.h"
#include "rights.h"
#include "stockdocform.h"
#include "testsupport.h"
#include "textfmt.h"
#include "tmscanmsg.h"
#include "tradeedits.h"
#include "tradetestutil.h"
#include "xsddunit.h"

#include "testmain.h"
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace PubVar;

namespace {
struct Desk {
    QWidget *Form = nullptr;
    TQorExGrid *Grid = nullptr;
    QPushButton *Save = nullptr;
    QLabel *Number = nullptr;
    std::function<QString()> Total;
    // "name" of a line pick → the pick, as the form's picker hands it over
    std::function<void(const QString &)> Pick;
    std::function<QLineEdit *(const QString &)> Edit;
    // the line grids of the form by name, for "grid:<name>"
    QHash<QString, TQorExGrid *> Grids;
};
} // namespace

class TestGridEntry : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    QStringList tips;

    QString one(const QString &sql) { return s->shopRows(sql).value(0); }

    static void clickCell(TQorExGrid *G, const QString &Col, int Row) { clickGridCell(G, Col, Row); }

    // Each key to the control that has the focus when it is pressed, a person's pace apart.
    static void typeKeys(const QString &Text) { typeKeysAt(Text, kPersonKeyGap); }

    // A barcode scanner's keys: 8 ms apart.
    static void scanKeys(const QString &Text) { typeKeysAt(Text, 8); }

    static Qt::Key keyNamed(const QString &Name)
    {
        if (Name == QLatin1String("Tab"))
            return Qt::Key_Tab;
        if (Name == QLatin1String("Backtab"))
            return Qt::Key_Backtab;
        if (Name == QLatin1String("Backspace"))
            return Qt::Key_Backspace;
        if (Name == QLatin1String("F2"))
            return Qt::Key_F2;
        if (Name == QLatin1String("Escape"))
            return Qt::Key_Escape;
        return Qt::Key_Return;
    }

    QString categoryId(const QString &Name, const QString &Kind)
    {
        return one(QStringLiteral("SELECT ID FROM ML_XJYHLB WHERE MC='%1' AND LX='%2'").arg(Name, Kind));
    }

    // The cash forms: "cat:<name>" picks the category, "acct:<column>:<id>:<name>" an account.
    std::unique_ptr<TCashDocForm> cashForm(const QString &Kind, Desk &D)
    {
        std::unique_ptr<TCashDocForm> f;
        if (Kind == QLatin1String("YH"))
            f = std::make_unique<TXJYHForm>();
        else if (Kind == QLatin1String("SK"))
            f = std::make_unique<TSKDForm>();
        else if (Kind == QLatin1String("FY"))
            f = std::make_unique<TFYDForm>();
        else
            f = std::make_unique<TQTSRDForm>();
        TCashDocForm *form = f.get();
        D.Form = form;
        D.Grid = form->QorExGrid1;
        D.Save = form->SpeedButtonPOST;
        D.Number = form->LabelDJH;
        const QString amount = form->C.AmountColumn;
        D.Total = [form, amount] { return form->QorExGrid1->GetSumText(amount); };
        D.Pick = [this, form, Kind](const QString &What) {
            TQorExGrid *g = form->QorExGrid1;
            const QStringList p = What.split(QLatin1Char(':'));
            if (p[0] == QLatin1String("cat")) {
                g->FocusCell(g->IndexOfColName(QStringLiteral("LBMC")), g->Row());
                form->PickCategory(categoryId(p[1], Kind).toInt(), p[1]);
            } else {
                const QString idCol = p[1] == QLatin1String("CZMC") ? QStringLiteral("CZFS") : QStringLiteral("RZFS");
                g->FocusCell(g->IndexOfColName(p[1]), g->Row());
                form->PickAccount(p[1], idCol, p[2].toInt(), p[3]);
            }
        };
        D.Edit = [](const QString &) { return nullptr; };
        return f;
    }

private slots:
    void initTestCase()
    {
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        useTypingSettings();
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
    }

    void cleanupTestCase()
    {
        SetTipObserver({});
        TBandReport::PrintHook() = nullptr;
        FreePrintServices();
        s.reset();
    }

    void init() { tips.clear(); }

    // Steps: "click:<column>@<row>", "dclick:<column>@<row>" (a double click), "type:<keys>", "paste:<text>" (by the
    // keyboard), "scan:<keys>" (at a scanner's pace), "key:Tab|Backtab|Enter|Backspace|F2|Escape", "wait" (the look-ups
    // answered), "ime:<text>" (committed to the focused field by an input method, as an emoji picker does),
    // "pick:<form's pick>", "edit:<field>=<keys>" (a footer field clicked and typed into), "grid:<name>"
    // (the clicks go to that line grid of the form), "save", "printed:<text>" (the saved bill printed shows the text in
    // a line cell whole or elided, never cut). No stored row: nothing may have been saved.
    void typedWhereClicked_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("stored"); // SELECT of the saved lines, %1 the number
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("tip");
        // lines as shown at the end, "<column>[@<row>]=<text>;…" (row 1 unless given)
        QTest::addColumn<QString>("cells");

        // an account picked with "…", then the amount clicked and typed: it stays in 金额
        QTest::newRow("现金银行 amount after the accounts")
            << "YH" << QStringList{"pick:acct:CZMC:1:现金",
                                   "pick:acct:RZMC:3:工商银行",
                                   "click:JE@1",
                                   "type:1000",
                                   "key:Tab",
                                   "save"}
            << "SELECT CZFS,RZFS,JE,COALESCE(BZ,'') FROM XJYHMX WHERE DJID='%1'"
            << "1\t3\t1000\t"
            << "1000.00"
            << ""
            << "";
        QTest::newRow("收款单 amount after the account")
            << "SK"
            << QStringList{"pick:cat:销售收款", "pick:acct:RZMC:1:现金", "click:JE@1", "type:20", "key:Tab", "save"}
            << "SELECT LBMC,RZFS,JE,COALESCE(BZ,'') FROM XJYHMX WHERE DJID='%1'"
            << "销售收款\t1\t20\t"
            << "20.00"
            << ""
            << "";
        // 实付 typed and Tab: 应付 takes it and the save goes through
        QTest::newRow("费用单 paid then Tab")
            << "FY" << QStringList{"pick:cat:运费", "pick:acct:CZMC:1:现金", "click:JE@1", "type:30", "key:Tab", "save"}
            << "SELECT LBMC,CZFS,YSYF,JE FROM XJYHMX WHERE DJID='%1'"
            << "运费\t1\t30\t30"
            << "30.00"
            << ""
            << "";
        QTest::newRow("费用单 due typed, paid typed") << "FY" << QStringList{"pick:cat:电费", "pick:acct:CZMC:1:现金",
                                                                             "click:YSYF@1",  "type:300",
                                                                             "key:Tab",       "type:300",
                                                                             "key:Enter",     "save"}
                                                      << "SELECT LBMC,CZFS,YSYF,JE FROM XJYHMX WHERE DJID='%1'"
                                                      << "电费\t1\t300\t300"
                                                      << "300.00"
                                                      << ""
                                                      << "";
        QTest::newRow("其它收入单 due after the account")
            << "SR" << QStringList{"pick:cat:上门服务", "pick:acct:RZMC:1:现金",
                                   "click:YSYF@1",      "type:150",
                                   "key:Tab",           "type:150",
                                   "key:Tab",           "save"}
            << "SELECT LBMC,RZFS,YSYF,JE FROM XJYHMX WHERE DJID='%1'"
            << "上门服务\t1\t150\t150"
            << "150.00"
            << ""
            << "";
        // a negative amount is refused at the cell with its tip; the typed one after it is taken
        QTest::newRow("收款单 negative amount refused")
            << "SK" << QStringList{"pick:cat:销售收款", "pick:acct:RZMC:1:现金",
                                   "click:JE@1",        "type:-20",
                                   "key:Tab",           "type:25",
                                   "key:Tab",           "save"}
            << "SELECT LBMC,RZFS,JE,COALESCE(BZ,'') FROM XJYHMX WHERE DJID='%1'"
            << "销售收款\t1\t25\t"
            << "25.00"
            << "请在【金额】输入正确的数字"
            << "";
        // the price offered is selected, typing replaces it; Enter commits the quantity and the
        // total follows at once; the saved order shows the stored total
        QTest::newRow("进货订单 two lines, deposit")
            << "DH" << QStringList{"click:ZC_ID@1", "pick:11",       "type:120",      "key:Backtab", "type:10",
                                   "key:Enter",     "click:ZC_ID@2", "pick:10",       "type:4200",   "key:Backtab",
                                   "type:2",        "key:Enter",     "edit:SSJE=500", "save"}
            << "SELECT SUM(SL),SUM(JE) FROM ZC_DH WHERE DJID='%1'"
            << "12\t9600"
            << "9600"
            << ""
            << "";
        // the goods list by pinyin, closed with Escape: the same letters typed again bring it back
        QTest::newRow("销售单 pick list again after Escape")
            << "XS"
            << QStringList{"click:ZC_ID@1", "type:lyej", "key:Enter", "wait",      "key:Escape",    "click:ZC_ID@1",
                           "type:lyej",     "key:Enter", "wait",      "key:Enter", "edit:SSJE=199", "save"}
            << "SELECT ML_ID,SL,DJ,JE FROM ZC_SF WHERE DJID='%1'"
            << "11\t1\t199\t199"
            << "199"
            << ""
            << "ZC_MC=蓝牙耳机";
        QTest::newRow("销售单 negative price refused")
            << "XS" << QStringList{"click:ZC_ID@1", "pick:11", "type:-50", "key:Enter", "edit:SSJE=199", "save"}
            << "SELECT SL,DJ,JE FROM ZC_SF WHERE DJID='%1'"
            << "1\t199\t199"
            << "199"
            << "请在【单价】输入正确的数字"
            << "";
        // with line discounts shown the first Tab after the pick goes from 单价 to 折扣率
        QTest::newRow("销售单 rate after the pick")
            << "XSZ"
            << QStringList{"click:ZC_ID@1", "pick:11", "key:Tab", "type:90", "key:Tab", "edit:SSJE=179.1", "save"}
            << "SELECT SL,ZKB,DJ,JE FROM ZC_SF WHERE DJID='%1'"
            << "1\t90\t179.1\t179.1"
            << "179.1"
            << ""
            << "";
        // after the goods, the quantity clicked and typed stays in 价保数量 and the price in its cell
        QTest::newRow("价保单 quantity then price")
            << "JB"
            << QStringList{"click:ZC_ID@1", "pick:11", "click:SL@1", "type:5", "click:DJ@1", "type:100", "key:Enter"}
            << ""
            << ""
            << ""
            << ""
            << "SL=5;DJ=100";
        QTest::newRow("价保单 quantity refused with the form's tip")
            << "JB" << QStringList{"click:ZC_ID@1", "pick:11", "click:SL@1", "type:-5", "click:DJ@1"} << ""
            << ""
            << ""
            << "未输入正确价保数量"
            << "SL=1";
        QTest::newRow("销售单 quantity with 13 digits refused")
            << "XS"
            << QStringList{"click:ZC_ID@1", "pick:11",       "key:Backtab", "type:9999999999999", "key:Enter", "type:3",
                           "key:Enter",     "edit:SSJE=597", "save"}
            << "SELECT SL,DJ,JE FROM ZC_SF WHERE DJID='%1'"
            << "3\t199\t597"
            << "597"
            << "【金额】不能超过9999999999999.99"
            << "";
        // a code typed whole and Tab: the goods item of that code fills the line, the price follows
        QTest::newRow("销售单 code typed, Tab")
            << "XS" << QStringList{"click:ZC_ID@1", "type:6901234567891", "key:Tab", "type:150",
                                   "key:Enter",     "edit:SSJE=150",      "save"}
            << "SELECT ML_ID,ZC_ID,ZC_MC,SL,DJ,JE FROM ZC_SF WHERE DJID='%1'"
            << "11\t6901234567891\t蓝牙耳机\t1\t150\t150"
            << "150"
            << ""
            << "";
        // the item taken from the code's list with Enter, then the quantity clicked and typed
        QTest::newRow("销售单 code from the list, quantity clicked")
            << "XS"
            << QStringList{"click:ZC_ID@1", "type:6901234567891", "key:Enter",     "click:SL@1", "key:Backspace",
                           "type:3",        "key:Enter",          "edit:SSJE=597", "save"}
            << "SELECT SL,DJ,JE FROM ZC_SF WHERE DJID='%1'"
            << "3\t199\t597"
            << "597"
            << ""
            << "";
        // a price that is no number is refused whole, not kept in part ("1e5" is no 15)
        QTest::newRow("销售单 1e5 typed as the price")
            << "XS" << QStringList{"click:ZC_ID@1", "pick:11",   "type:1e5",      "key:Enter",
                                   "type:150",      "key:Enter", "edit:SSJE=150", "save"}
            << "SELECT SL,DJ,JE FROM ZC_SF WHERE DJID='%1'"
            << "1\t150\t150"
            << "150"
            << "请在【单价】输入正确的数字"
            << "DJ=150";
        // lines pasted into a line's memo are kept side by side, as the cell shows them
        QTest::newRow("销售单 lines pasted into a memo")
            << "XS" << QStringList{"click:ZC_ID@1", "pick:11",       "click:SMEMO@1", "paste:送货上门\n下午三点\n",
                                   "key:Tab",       "edit:SSJE=199", "save"}
            << "SELECT SMEMO FROM ZC_SF WHERE DJID='%1'"
            << "送货上门 下午三点"
            << "199"
            << ""
            << "SMEMO=送货上门 下午三点";
        // a memo pasted into a line without goods cannot be saved with it: the save says so and
        // stores nothing, the memo kept where it was pasted
        QTest::newRow("销售单 memo pasted into an empty line")
            << "XS" << QStringList{"click:ZC_ID@1", "pick:11",       "click:SMEMO@2", "paste:送货上门\n下午三点",
                                   "key:Tab",       "edit:SSJE=199", "save"}
            << ""
            << ""
            << "199"
            << "请输入货品信息"
            << "SMEMO@2=送货上门 下午三点";
        // a character the shop's encoding has no code for is refused at the field, in words, rather
        // than stored as "?"; what the clerk then enters is kept
        QTest::newRow("销售单 emoji refused in a line's memo")
            << "XS" << QStringList{"click:ZC_ID@1",  "pick:11", "click:SMEMO@1", "paste:送货上门😀",
                                   "paste:送货上门", "key:Tab", "edit:SSJE=199", "save"}
            << "SELECT SMEMO FROM ZC_SF WHERE DJID='%1'"
            << "送货上门"
            << "199"
            << "不能输入【😀】，系统的文字编码(GBK)不支持该字符"
            << "SMEMO=送货上门";
        QTest::newRow("销售单 emoji refused in the summary")
            << "XS"
            << QStringList{"click:ZC_ID@1", "pick:11", "edit:ZY=", "ime:到货😀", "ime:到货验收", "edit:SSJE=199", "save"}
            << "SELECT ZY FROM DANJU WHERE DJID='%1'"
            << "到货验收"
            << "199"
            << "不能输入【😀】，系统的文字编码(GBK)不支持该字符"
            << "";
        // pinyin typed into the code cell is looked up as a name; Enter takes the item offered
        QTest::newRow("销售单 pinyin in the code cell")
            << "XS" << QStringList{"click:ZC_ID@1", "type:LYEJ", "key:Tab", "key:Enter", "edit:SSJE=199", "save"}
            << "SELECT ML_ID,ZC_ID,SL,DJ FROM ZC_SF WHERE DJID='%1'"
            << "11\t6901234567891\t1\t199"
            << "199"
            << ""
            << "";
        // a quantity typed into the code of a picked line is no code: the line is not saved
        QTest::newRow("销售单 quantity in the code of a picked line")
            << "XS" << QStringList{"click:ZC_ID@1",     "pick:11",       "click:ZC_ID@1",
                                   "type:999999999999", "click:SL@1",    "type:2",
                                   "key:Enter",         "edit:SSJE=398", "save"}
            << ""
            << ""
            << "398"
            << "没有代码为【999999999999】的货品"
            << "ZC_ID=999999999999;SL=2";
        // the code of another goods item typed over a picked line's: that item takes the line
        QTest::newRow("进货订单 another code over a picked line")
            << "DH" << QStringList{"click:ZC_ID@1",      "pick:11",       "click:ZC_ID@1",
                                   "type:6901234567890", "key:Tab",       "type:4000",
                                   "key:Enter",          "edit:SSJE=500", "save"}
            << "SELECT ML_ID,ZC_ID,SL,JE FROM ZC_DH WHERE DJID='%1'"
            << "10\t6901234567890\t1\t4000"
            << "4000"
            << ""
            << "";
        // a cell reached by Tab, Enter or a click shows its value selected: the first key typed
        // replaces it; only a second click puts the caret at the end
        QTest::newRow("销售单 amount reached by Tab, typed over")
            << "XS" << QStringList{"click:ZC_ID@1", "pick:11", "key:Tab", "type:2", "key:Tab", "edit:SSJE=2", "save"}
            << "SELECT SL,DJ,JE FROM ZC_SF WHERE DJID='%1'"
            << "1\t2\t2"
            << "2"
            << ""
            << "";
        QTest::newRow("销售单 amount reached by Enter, typed over")
            << "XS"
            << QStringList{"click:ZC_ID@1", "pick:11", "key:Enter", "type:300", "key:Enter", "edit:SSJE=300", "save"}
            << "SELECT SL,DJ,JE FROM ZC_SF WHERE DJID='%1'"
            << "1\t300\t300"
            << "300"
            << ""
            << "";
        QTest::newRow("销售单 amount clicked, typed over")
            << "XS"
            << QStringList{"click:ZC_ID@1", "pick:11", "click:JE@1", "type:300", "key:Tab", "edit:SSJE=300", "save"}
            << "SELECT SL,DJ,JE FROM ZC_SF WHERE DJID='%1'"
            << "1\t300\t300"
            << "300"
            << ""
            << "";
        // one click on the cell the editor is already in, however it got there, keeps the value
        // whole: what is typed replaces it. Only F2 or a double click edit inside the value.
        QTest::newRow("销售单 price clicked after the pick")
            << "XS"
            << QStringList{"click:ZC_ID@1", "pick:11", "click:YDJ@1", "type:150", "key:Tab", "edit:SSJE=150", "save"}
            << "SELECT SL,DJ,JE FROM ZC_SF WHERE DJID='%1'"
            << "1\t150\t150"
            << "150"
            << ""
            << "";
        QTest::newRow("销售单 price clicked after the list's Enter")
            << "XS" << QStringList{"click:ZC_ID@1", "type:LYEJ", "key:Tab",      "key:Enter", "click:YDJ@1",
                                   "type:80",       "key:Tab",   "edit:SSJE=80", "save"}
            << "SELECT SL,DJ,JE FROM ZC_SF WHERE DJID='%1'"
            << "1\t80\t80"
            << "80"
            << ""
            << "";
        QTest::newRow("销售单 price clicked after Tab")
            << "XS" << QStringList{"click:ZC_ID@1", "type:6901234567891", "key:Tab",       "click:YDJ@1",
                                   "type:150",      "key:Enter",          "edit:SSJE=150", "save"}
            << "SELECT SL,DJ,JE FROM ZC_SF WHERE DJID='%1'"
            << "1\t150\t150"
            << "150"
            << ""
            << "";
        QTest::newRow("销售单 amount clicked after Tab")
            << "XS" << QStringList{"click:ZC_ID@1", "pick:11", "key:Tab",       "click:JE@1",
                                   "type:300",      "key:Tab", "edit:SSJE=300", "save"}
            << "SELECT SL,DJ,JE FROM ZC_SF WHERE DJID='%1'"
            << "1\t300\t300"
            << "300"
            << ""
            << "";
        QTest::newRow("销售单 amount clicked after Enter")
            << "XS" << QStringList{"click:ZC_ID@1", "pick:11", "key:Enter",     "click:JE@1",
                                   "type:250",      "key:Tab", "edit:SSJE=250", "save"}
            << "SELECT SL,DJ,JE FROM ZC_SF WHERE DJID='%1'"
            << "1\t250\t250"
            << "250"
            << ""
            << "";
        QTest::newRow("销售单 quantity clicked after Backtab")
            << "XS" << QStringList{"click:ZC_ID@1", "pick:11",   "key:Backtab",   "click:SL@1",
                                   "type:3",        "key:Enter", "edit:SSJE=597", "save"}
            << "SELECT SL,DJ,JE FROM ZC_SF WHERE DJID='%1'"
            << "3\t199\t597"
            << "597"
            << ""
            << "";
        QTest::newRow("销售单 quantity clicked twice")
            << "XS" << QStringList{"click:ZC_ID@1", "pick:11",   "click:SL@1",    "click:SL@1",
                                   "type:2",        "key:Enter", "edit:SSJE=398", "save"}
            << "SELECT SL,DJ,JE FROM ZC_SF WHERE DJID='%1'"
            << "2\t199\t398"
            << "398"
            << ""
            << "";
        QTest::newRow("调拨单 quantity clicked after the pick")
            << "DB" << QStringList{"click:ZC_ID@1", "pick:11", "click:SL@1", "type:5", "key:Enter", "save"}
            << "SELECT SL FROM ZC_SF WHERE DJID='%1' ORDER BY ID"
            << "5\n5"
            << ""
            << ""
            << "";
        QTest::newRow("报损单 quantity clicked after the pick")
            << "BS" << QStringList{"click:ZC_ID@1", "pick:11", "click:SL@1", "type:2", "key:Enter", "save"}
            << "SELECT SL FROM ZC_SF WHERE DJID='%1'"
            << "2"
            << ""
            << ""
            << "";
        QTest::newRow("销售单 double click edits at the end")
            << "XS" << QStringList{"click:ZC_ID@1", "pick:11",   "click:SL@1",     "dclick:SL@1",
                                   "type:2",        "key:Enter", "edit:SSJE=2388", "save"}
            << "SELECT SL,DJ,JE FROM ZC_SF WHERE DJID='%1'"
            << "12\t199\t2388"
            << "2388"
            << ""
            << "";
        QTest::newRow("销售单 F2 edits at the end")
            << "XS" << QStringList{"click:ZC_ID@1", "pick:11", "click:SL@1",     "key:F2",
                                   "type:5",        "key:Tab", "edit:SSJE=2985", "save"}
            << "SELECT SL,DJ,JE FROM ZC_SF WHERE DJID='%1'"
            << "15\t199\t2985"
            << "2985"
            << ""
            << "";
        // a scan into a filled line adds its goods as a line of their own; the filled line keeps
        // its code and quantity
        QTest::newRow("销售单 scan into a filled line")
            << "XS" << QStringList{"click:ZC_ID@1", "pick:11", "click:SL@1", "scan:6901234567890", "key:Tab", "save"}
            << "SELECT ML_ID,ZC_ID,SL FROM ZC_SF WHERE DJID='%1' ORDER BY ID"
            << "11\t6901234567891\t1\n10\t6901234567890\t1"
            << "5198"
            << ""
            << "";
        // a scanner-fast run that is no goods code was typing: it stays in the cell typed into
        QTest::newRow("销售单 scanner-fast run of no code")
            << "XS" << QStringList{"click:ZC_ID@1", "pick:11", "type:10", "click:SL@1", "scan:1234567", "key:Tab"} << ""
            << ""
            << "12345670"
            << ""
            << "ZC_ID=6901234567891;SL=1234567;ZC_ID@2=";
        // quantities and prices up to what their columns store, to the cent (15 digits: 13 integer
        // digits for quantities, 11 for prices); amounts up to what the printed bill spells out in
        // words (99999999.99 in all); one digit more is refused at the cell with its tip
        QTest::newRow("销售单 largest quantity")
            << "XS" << QStringList{"click:ZC_ID@1",         "pick:11",   "type:0", "key:Backtab",
                                   "type:9999999999999.99", "key:Enter", "save",   "printed:9999999999999.99"}
            << "SELECT SL,DJ,JE FROM ZC_SF WHERE DJID='%1'"
            << "9999999999999.99\t0\t0"
            << "0"
            << ""
            << "";
        QTest::newRow("销售单 quantity one digit more")
            << "XS"
            << QStringList{"click:ZC_ID@1", "pick:11", "type:1", "key:Backtab", "type:10000000000000", "key:Enter"}
            << ""
            << ""
            << "1"
            << "【数量】不能超过9999999999999.99"
            << "SL=1;DJ=1";
        QTest::newRow("销售单 largest price")
            << "XS" << QStringList{"click:ZC_ID@1",       "pick:11", "key:Backtab", "type:0", "key:Tab",
                                   "type:99999999999.99", "key:Tab", "save"}
            << "SELECT SL,DJ,JE FROM ZC_SF WHERE DJID='%1'"
            << "0\t99999999999.99\t0"
            << "0"
            << ""
            << "";
        QTest::newRow("销售单 price one digit more")
            << "XS" << QStringList{"click:ZC_ID@1", "pick:11", "type:100000000000", "key:Tab"} << ""
            << ""
            << "199"
            << "【单价】不能超过99999999999.99"
            << "DJ=199";
        QTest::newRow("销售单 largest amount")
            << "XS" << QStringList{"click:ZC_ID@1",      "pick:11", "key:Tab", "type:99999999.99", "key:Tab", "save",
                                   "printed:99999999.99"}
            << "SELECT SL,DJ,JE FROM ZC_SF WHERE DJID='%1'"
            << "1\t99999999.99\t99999999.99"
            << "99999999.99"
            << ""
            << "";
        QTest::newRow("销售单 amount one digit more")
            << "XS" << QStringList{"click:ZC_ID@1", "pick:11", "key:Tab", "type:100000000", "key:Tab"} << ""
            << ""
            << "199"
            << "【金额】合计不能超过99999999.99"
            << "JE=199;DJ=199";
        QTest::newRow("销售单 second line beyond the bill's total")
            << "XS" << QStringList{"click:ZC_ID@1", "pick:11", "key:Tab", "type:60000000", "key:Tab",
                                   "click:ZC_ID@2", "pick:11", "key:Tab", "type:50000000", "key:Tab"}
            << ""
            << ""
            << "60000199"
            << "【金额】合计不能超过99999999.99"
            << "JE=60000000.00;JE@2=199";
        // a 12-digit quantity at the goods' price makes a line beyond the largest amount
        QTest::newRow("销售单 quantity whose amount is too large")
            << "XS" << QStringList{"click:ZC_ID@1", "pick:11", "key:Backtab", "type:999999999999", "key:Enter"} << ""
            << ""
            << "199"
            << "【金额】不能超过9999999999999.99"
            << "SL=1;JE=199";
        // the exchange: a typed code fills the line unpriced, the exchange price and the points
        // typed with Enter count at once
        QTest::newRow("积分兑换单 code, price and points with Enter")
            << "JF" << QStringList{"click:ZC_ID@1", "type:6901234567891", "key:Tab",   "type:50", "key:Enter",
                                   "click:JF@1",    "type:100",           "key:Enter", "save"}
            << "SELECT ML_ID,SL,JF,DJ,JE FROM ZC_SF WHERE DJID='%1'"
            << "11\t1\t100\t50\t50"
            << "50"
            << ""
            << "";
        QTest::newRow("积分兑换单 negative price refused")
            << "JF" << QStringList{"click:ZC_ID@1", "type:6901234567891", "key:Tab", "type:-50", "key:Enter"} << ""
            << ""
            << "0"
            << "请在【兑换单价】输入正确的数字"
            << "ZC_MC=蓝牙耳机;YDJ=0";
        // the assembly: each side's code typed, its price or quantity typed with Enter; the
        // difference follows every cell; saved, the phone leaves at its stock cost (4200)
        QTest::newRow("拆装单 both sides typed")
            << "ZC" << QStringList{"click:ZC_ID@1", "type:6901234567890", "key:Tab",       "type:4000",
                                   "key:Enter",     "grid:QorExGrid4",    "click:ZC_ID@1", "type:6901234567891",
                                   "key:Tab",       "key:Backtab",        "type:30",       "key:Enter",
                                   "save:-400.00"}
            << "SELECT ML_ID,SL,YDJ,JE FROM ZC_SF WHERE DJID='%1' ORDER BY FXF"
            << "10\t1\t4000\t4000\n11\t30\t120\t3600"
            << "-600.00"
            << ""
            << "";
        QTest::newRow("拆装单 negative quantity refused")
            << "ZC"
            << QStringList{"click:ZC_ID@1", "type:6901234567891", "key:Tab", "key:Backtab", "type:-3", "key:Enter"}
            << ""
            << ""
            << "-120.00"
            << "请在【数量】输入正确的数字"
            << "ZC_MC=蓝牙耳机;SL=1";
    }

    void typedWhereClicked()
    {
        QFETCH(QString, form);
        QFETCH(QStringList, steps);
        QFETCH(QString, stored);
        QFETCH(QString, row);
        QFETCH(QString, total);
        // every amount total reads in cents (the exchange's total is points)
        if (bool number = false; total.toDouble(&number), number && form != QLatin1String("JF"))
            total = TextFmt::moneyText(total.toDouble());
        QFETCH(QString, tip);
        QFETCH(QString, cells);
        DialogScript dialogs;
        dialogs.always(QStringLiteral("本单有欠款"), Dialogs::IdOk);
        dialogs.always(QStringLiteral("货品的单价有为零的情况"), Dialogs::IdOk);
        FakeClock clock(Clock::now());
        FormScanner scan;
        auto unhook = qScopeGuard([] { Flags().SalesLineDiscountOn = false; });

        Desk d;
        std::unique_ptr<QWidget> owner;
        const TGoods goods[] = {testGoods(10, QStringLiteral("6901234567890"), QStringLiteral("华为手机P60"),
                                          QStringLiteral("8G+256G"), QStringLiteral("台"), 4999),
                                testGoods(11, QStringLiteral("6901234567891"), QStringLiteral("蓝牙耳机"),
                                          QStringLiteral("标准版"), QStringLiteral("副"), 89)};
        auto goodsOf = [&goods](const QString &Id) { return goods[Id.toInt() == 10 ? 0 : 1]; };
        if (form == QLatin1String("DH") || form == QLatin1String("XD")) {
            auto f = std::make_unique<TJHDDForm>();
            TXSDDForm *x = f.get();
            d.Form = x;
            d.Grid = x->QorExGrid1;
            d.Save = x->SpeedButtonPOST;
            d.Number = x->LabelDJH;
            d.Total = [x] { return x->QorLabeledYSJE->text(); };
            d.Pick = [x, goodsOf](const QString &What) { x->AddGoodsLine(goodsOf(What)); };
            d.Edit = [x](const QString &) -> QLineEdit * { return x->QorLabeledSSJE; };
            owner = std::move(f);
        } else if (form.startsWith(QLatin1String("XS"))) {
            Flags().SalesLineDiscountOn = form == QLatin1String("XSZ");
            form = QStringLiteral("XS");
            auto f = std::make_unique<TXSDForm>();
            TDocFrameForm *x = f.get();
            x->SetupLineColumns();
            d.Form = x;
            d.Grid = x->QorExGrid1;
            d.Save = x->SpeedButtonPOST;
            d.Number = x->LabelDJH;
            d.Total = [x] { return x->QorLabeledYSJE->text(); };
            d.Pick = [x, goodsOf](const QString &What) { x->AddGoodsLine(goodsOf(What)); };
            d.Edit = [x](const QString &Name) -> QLineEdit * {
                return Name == QLatin1String("ZY") ? x->LabeledZY : x->QorLabeledSSJE;
            };
            owner = std::move(f);
        } else if (form == QLatin1String("JF")) {
            auto f = std::make_unique<TJFDHDForm>();
            TJFDHDForm *x = f.get();
            d.Form = x;
            d.Grid = x->QorExGrid1;
            d.Save = x->SpeedButtonPOST;
            d.Number = x->LabelDJH;
            d.Total = [x] { return x->QorLabeledSSJE->text(); };
            d.Pick = [x, goodsOf](const QString &What) { x->AddGoodsLine(goodsOf(What)); };
            d.Edit = [](const QString &) -> QLineEdit * { return nullptr; };
            owner = std::move(f);
        } else if (form == QLatin1String("ZC")) {
            auto f = std::make_unique<TCZDForm>();
            TCZDForm *x = f.get();
            d.Form = x;
            d.Grid = x->QorExGrid1;
            d.Grids = {{QStringLiteral("QorExGrid1"), x->QorExGrid1}, {QStringLiteral("QorExGrid4"), x->QorExGrid4}};
            d.Save = x->SpeedButtonPOST;
            d.Number = x->LabelDJH;
            d.Total = [x] { return x->QorLabeledCE->text(); };
            d.Pick = [](const QString &) {};
            d.Edit = [](const QString &) -> QLineEdit * { return nullptr; };
            owner = std::move(f);
        } else if (form == QLatin1String("DB") || form == QLatin1String("BS")) {
            std::unique_ptr<TStockDocForm> f;
            if (form == QLatin1String("DB"))
                f = std::make_unique<TDBDForm>();
            else
                f = std::make_unique<TBSDForm>();
            TStockDocForm *x = f.get();
            d.Form = x;
            d.Grid = x->QorExGrid1;
            d.Save = x->SpeedButtonPOST;
            d.Number = x->LabelDJH;
            d.Total = [] { return QString(); };
            d.Pick = [x, goodsOf](const QString &What) { x->PickGoods(goodsOf(What)); };
            d.Edit = [](const QString &) -> QLineEdit * { return nullptr; };
            owner = std::move(f);
        } else if (form == QLatin1String("JB")) {
            auto f = std::make_unique<TJGBHDForm>();
            TJGBHDForm *x = f.get();
            d.Form = x;
            d.Grid = x->QorExGrid1;
            d.Save = x->SpeedButtonPOST;
            d.Number = x->LabelDJH;
            d.Total = [] { return QString(); };
            d.Pick = [x, goodsOf](const QString &What) { x->AddGoodsLine(goodsOf(What)); };
            d.Edit = [](const QString &) -> QLineEdit * { return nullptr; };
            owner = std::move(f);
        } else {
            owner = cashForm(form, d);
        }
        d.Form->resize(1280, 760);
        d.Form->show();
        d.Form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(d.Form));
        if (auto *x = qobject_cast<TXSDDForm *>(d.Form)) {
            x->AttrKind = 0;
            TradeEdits::TakeItem(x->QorLabeledWLDW, QStringLiteral("深圳数码批发"), 20);
            TradeEdits::TakeItem(x->QorLabeledYWY, QStringLiteral("王小明"), 3);
        } else if (auto *x = qobject_cast<TCZDForm *>(d.Form)) {
            x->AttrKind = 0;
            TradeEdits::TakeItem(x->QorDCCK, QStringLiteral("总店"), 1);
            TradeEdits::TakeItem(x->QorLabeledWLDW, QStringLiteral("总店"), 1);
            TradeEdits::TakeItem(x->QorLabeledYWY, QStringLiteral("王小明"), 3);
        } else if (auto *x = qobject_cast<TJFDHDForm *>(d.Form)) {
            x->AttrKind = 0;
            TradeEdits::TakeItem(x->QorLabeledWLDW, QStringLiteral("张三"), 11);
            TradeEdits::TakeItem(x->QorLabeledYWY, QStringLiteral("王小明"), 3);
        } else if (auto *x = qobject_cast<TDBDForm *>(d.Form)) {
            x->AttrKind = 0;
            TradeEdits::TakeItem(x->QorDCCK, QStringLiteral("总店"), 1);
            TradeEdits::TakeItem(x->QorLabeledWLDW, QStringLiteral("西城分店"), 2);
            TradeEdits::TakeItem(x->QorLabeledYWY, QStringLiteral("王小明"), 3);
        } else if (auto *x = qobject_cast<TBSDForm *>(d.Form)) {
            x->AttrKind = 0;
            TradeEdits::TakeItem(x->QorLabeledWLDW, QStringLiteral("总店"), 1);
            TradeEdits::TakeItem(x->QorLabeledYWY, QStringLiteral("王小明"), 3);
        } else if (auto *x = qobject_cast<TDocFrameForm *>(d.Form)) {
            x->AttrKind = 0;
            const bool transfer = form == QLatin1String("YH");
            TradeEdits::TakeItem(x->QorLabeledWLDW,
                                 transfer ? QStringLiteral("销售部")
                                 : form == QLatin1String("XS") || form == QLatin1String("SK")
                                     ? QStringLiteral("晨光超市")
                                     : QStringLiteral("深圳数码批发"),
                                 transfer                                                     ? 2
                                 : form == QLatin1String("XS") || form == QLatin1String("SK") ? 10
                                                                                              : 20);
            TradeEdits::TakeItem(x->QorLabeledYWY, QStringLiteral("王小明"), 3);
        }

        for (const QString &step : steps) {
            const QString verb = step.section(QLatin1Char(':'), 0, 0), arg = step.section(QLatin1Char(':'), 1);
            if (verb == QLatin1String("click")) {
                clickCell(d.Grid, arg.section(QLatin1Char('@'), 0, 0), arg.section(QLatin1Char('@'), 1).toInt());
                QCoreApplication::processEvents();
            } else if (verb == QLatin1String("dclick")) {
                TQorExGrid *G = d.Grid;
                const QRect r = G->CellRect(G->IndexOfColName(arg.section(QLatin1Char('@'), 0, 0)),
                                            arg.section(QLatin1Char('@'), 1).toInt());
                QWidget *on = G->viewport()->childAt(r.center());
                QVERIFY(on);
                QTest::mouseDClick(on, Qt::LeftButton, {}, on->mapFrom(G->viewport(), r.center()));
                QCoreApplication::processEvents();
            } else if (verb == QLatin1String("type")) {
                typeKeys(arg);
            } else if (verb == QLatin1String("paste")) {
                QGuiApplication::clipboard()->setText(arg);
                QTest::keySequence(QApplication::focusWidget(), QKeySequence::Paste);
                QCoreApplication::processEvents();
            } else if (verb == QLatin1String("ime")) {
                QInputMethodEvent e;
                e.setCommitString(arg);
                QCoreApplication::sendEvent(QApplication::focusWidget(), &e);
                QCoreApplication::processEvents();
            } else if (verb == QLatin1String("scan")) {
                scanKeys(arg);
            } else if (verb == QLatin1String("key")) {
                QTest::keyClick(QApplication::focusWidget(), keyNamed(arg));
                // what the key set going runs before the next key, as in the event loop
                QCoreApplication::processEvents();
            } else if (verb == QLatin1String("wait")) {
                // the look-ups the last key set going answered
                for (int i = 0; i < 3; ++i) {
                    Clock::advance(60);
                    QCoreApplication::processEvents();
                }
            } else if (verb == QLatin1String("grid")) {
                QVERIFY2(d.Grids.contains(arg), qPrintable(arg));
                d.Grid = d.Grids.value(arg);
            } else if (verb == QLatin1String("pick")) {
                d.Pick(arg);
            } else if (verb == QLatin1String("edit")) {
                QLineEdit *e = d.Edit(arg.section(QLatin1Char('='), 0, 0));
                QVERIFY(e);
                QTest::mouseClick(e, Qt::LeftButton);
                typeKeys(arg.section(QLatin1Char('='), 1));
            } else if (verb == QLatin1String("printed")) {
                // the saved bill printed
                auto *x = qobject_cast<TDocFrameForm *>(d.Form);
                QVERIFY(x);
                TBandReport *printed = nullptr;
                TBandReport::PrintHook() = [&printed](TBandReport *r) { printed = r; };
                auto unhookPrint = qScopeGuard([] { TBandReport::PrintHook() = nullptr; });
                Clock::advance(500);
                QCoreApplication::processEvents();
                QTest::mouseClick(x->SpeedButtonPrint, Qt::LeftButton);
                QVERIFY(printed);
                printed->Prepare();
                // the line's cell shows it whole or, where it cannot fit, "###": never a part of it
                bool shown = false;
                for (const TRenderedPage &pg : printed->RenderedPages())
                    for (const TRenderedItem &it : pg.Items)
                        if (it.Name.startsWith(QLatin1String("_QRCell"))) {
                            QVERIFY2(!it.Clipped, qPrintable(it.Text));
                            QVERIFY2(!it.Text.contains(QStringLiteral("…")), qPrintable(it.Text));
                            shown = shown || it.Text == arg ||
                                    (!it.Text.isEmpty() && it.Text.count(QLatin1Char('#')) == it.Text.size());
                        }
                QVERIFY2(shown, qPrintable(renderedText(*printed)));
            } else if (verb == QLatin1String("save")) {
                Clock::advance(500);
                QCoreApplication::processEvents();
                // "save:<total>": the total as typed, when the server books another
                QCOMPARE(d.Total(), arg.isEmpty() ? total : arg);
                QTest::mouseClick(d.Save, Qt::LeftButton);
            }
            if (QTest::currentTestFailed())
                return;
        }
        Clock::advance(500);
        QCoreApplication::processEvents();
        if (!stored.isEmpty()) {
            QVERIFY2(d.Number->text().startsWith(QStringLiteral("单据编号:")), qPrintable(tips.join('|')));
            const QString no = d.Number->text().mid(5);
            QCOMPARE(s->shopRows(stored.arg(no)).join('\n'), row);
        } else {
            QVERIFY2(!d.Number->text().startsWith(QStringLiteral("单据编号:")), qPrintable(d.Number->text()));
        }
        QCOMPARE(d.Total(), total);
        // the saved purchase order prints the stored total; a deposit below it is no arrears
        if (auto *x = qobject_cast<TXSDDForm *>(d.Form); x && !stored.isEmpty()) {
            TBandReport *printed = nullptr;
            TBandReport::PrintHook() = [&printed](TBandReport *r) { printed = r; };
            auto unhookPrint = qScopeGuard([] { TBandReport::PrintHook() = nullptr; });
            QTest::mouseClick(x->SpeedButtonPrint, Qt::LeftButton);
            QVERIFY(printed);
            printed->Prepare();
            const QString text = renderedText(*printed);
            QVERIFY2(text.contains(QStringLiteral("本单合计:%1元").arg(total)), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("签名:")) && !text.contains(QStringLiteral("欠款签名:")),
                     qPrintable(text));
        }
        for (const QString &c : cells.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString cell = c.section(QLatin1Char('='), 0, 0);
            const int line = cell.contains(QLatin1Char('@')) ? cell.section(QLatin1Char('@'), 1).toInt() : 1;
            QCOMPARE(d.Grid->GetCell(cell.section(QLatin1Char('@'), 0, 0), line), c.section(QLatin1Char('='), 1));
        }
        QCOMPARE(tips.value(0), tip);
        QCOMPARE(scan.Scanner.bufferedCount(), 0);
    }
};

QUELBO_TEST_MAIN(TestGridEntry)
#include "test_gridentry.moc"
