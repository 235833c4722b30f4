/*
 * Asks the user for a line of text or a time range, and supplies the region picker with rows from
 * the web gateway. Each input box is prepared by Execute, which sets text and button state,
 * centres the window and blocks in the modal run; done then copies the typed text into the result
 * fields before the window closes. The time-range dialog re-checks its two times on every change
 * to decide whether clearing is offered.
 */
#include "zkdialogs.h"

#include "clock.h"
#include "dialogexec.h"
#include "immeedit.h"
#include "myxml.h"
#include "qordatetime.h"
#include "selexzqyunit.h"
#include "zkweb.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

void InputResult(const QString &Typed, QString &ResultText, double &ResultValue)
{
    ResultText = Typed.trimmed();
    bool ok = false;
    ResultValue = ResultText.toDouble(&ok);
    if (!ok)
        ResultValue = 0;
}

namespace {
void centre(QWidget *w)
{
    // The available area leaves out space taken by task bars. Subtracting the widget's own centre
    // turns the screen centre into a top-left position.
    if (QScreen *s = w->screen())
        w->move(s->availableGeometry().center() - w->rect().center());
}

// Creates the button pair shared by both input boxes as children of the form. Accept and reject
// both end in the form's done, where the result is taken.
void buttons(TMyForm *f, QPushButton *&ok, QPushButton *&cancel)
{
    ok = new QPushButton(QStringLiteral("确定"), f);
    ok->setGeometry(186, 68, 75, 25);
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("取消"), f);
    cancel->setGeometry(270, 68, 75, 25);
    QObject::connect(ok, &QPushButton::clicked, f, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, f, &QDialog::reject);
}
} // namespace

namespace Zk {

TInputForm::TInputForm(QWidget *parent) : TMyForm(parent)
{
    ChuoWeiShow = false;
    SetIsMaxIcon(false);
    resize(362, 103);
    SetCaption(QStringLiteral("输入"));
    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(34, 27, 294, 23);
    buttons(this, BitBtn1, BitBtn2);
    connect(Edit1, &QLineEdit::textChanged, this,
            [this](const QString &t) { BitBtn1->setEnabled(!t.trimmed().isEmpty()); });
    // The edit is still empty and has sent no textChanged yet, so the starting state is set by
    // hand.
    BitBtn1->setEnabled(false);
}

bool TInputForm::Execute(const QString &Text, const QString &ACaption, bool ASelectAll)
{
    SetCaption(ACaption);
    LabelBT->setText(ACaption);
    Edit1->setText(Text);
    // setText sends no signal when the text is unchanged, so the button is also set here.
    BitBtn1->setEnabled(!Text.trimmed().isEmpty());
    // Must be stored before the modal run, because showEvent reads it.
    SelectAll = ASelectAll;
    centre(this);
    return Dialogs::execDialog(this) == QDialog::Accepted;
}

void TInputForm::SetMaxLength(int N)
{
    // 32767 is QLineEdit's default limit; zero or a negative N restores it.
    Edit1->setMaxLength(N > 0 ? N : 32767);
}

void TInputForm::showEvent(QShowEvent *e)
{
    TMyForm::showEvent(e);
    Edit1->setFocus();
    // Without selection the cursor goes behind the second character, or to the end of a shorter
    // text.
    if (SelectAll)
        Edit1->selectAll();
    else
        Edit1->setCursorPosition(std::min<int>(2, int(Edit1->text().size())));
}

void TInputForm::done(int r)
{
    // The result is filled on cancel as well, so callers must go by Execute's return value.
    InputResult(Edit1->text(), ResultText, ResultValue);
    // A length limit lasts for one run; a caller that needs one sets it before each Execute.
    SetMaxLength(0);
    TMyForm::done(r);
}

TInputNoXZForm::TInputNoXZForm(QWidget *parent) : TMyForm(parent)
{
    ChuoWeiShow = false;
    SetIsMaxIcon(false);
    resize(362, 103);
    SetCaption(QStringLiteral("输入"));
    Edit1 = new TImmeEdit(this);
    Edit1->setGeometry(34, 31, 295, 21);
    buttons(this, BitBtn1, BitBtn2);
    connect(Edit1->InnerEdit, &QLineEdit::textChanged, this, &TInputNoXZForm::RefreshOk);
}

void TInputNoXZForm::RefreshOk()
{
    // Blanks alone count as empty, matching the trimmed result that done delivers.
    BitBtn1->setEnabled(AllowEmpty || !Edit1->Text().trimmed().isEmpty());
}

bool TInputNoXZForm::Execute(const QString &Text, const QString &AHint, const QString &ACaption, bool AAllowEmpty)
{
    SetCaption(ACaption);
    LabelBT->setText(ACaption);
    // Set ahead of the text, since changing the text can already run RefreshOk, which reads this
    // flag. The later explicit RefreshOk covers a changed flag with unchanged text.
    AllowEmpty = AAllowEmpty;
    Edit1->SetText(Text);
    Edit1->SetHint(AHint);
    RefreshOk();
    centre(this);
    return Dialogs::execDialog(this) == QDialog::Accepted;
}

void TInputNoXZForm::showEvent(QShowEvent *e)
{
    TMyForm::showEvent(e);
    Edit1->SetFocusInner();
}

void TInputNoXZForm::done(int r)
{
    // Read before the base class closes the window, for both accept and reject.
    InputResult(Edit1->Text(), ResultText, ResultValue);
    TMyForm::done(r);
}

} // namespace Zk

bool TimeRangeClearable(qint64 Start, qint64 End)
{
    // Equal times are allowed: they describe a range within a single minute.
    return End >= Start;
}

TSeleTimeForm::TSeleTimeForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("选择时间范围"));
    setFixedSize(297, 127);
    Label1 = new QLabel(QStringLiteral("开始"), this);
    Label1->move(16, 20);
    Label2 = new QLabel(QStringLiteral("结束"), this);
    Label2->move(16, 52);
    QorDateTime1 = new TQORDateTime(this);
    QorDateTime1->setGeometry(56, 14, 220, 24);
    QorDateTime2 = new TQORDateTime(this);
    QorDateTime2->setGeometry(56, 46, 220, 24);
    for (TQORDateTime *t : {QorDateTime1, QorDateTime2}) {
        t->SetTimeIsSecond(true);
        // The time is filled in before OnChange is assigned, because RefreshClear uses Button1,
        // which is created only after this loop.
        t->SetDateTime(Clock::now());
        t->OnChange = [this](QObject *) { RefreshClear(); };
    }
    Button1 = new QPushButton(QStringLiteral("清除"), this);
    Button1->setGeometry(120, 88, 75, 25);
    // Starts disabled although both times are equal; the user has to change one of them before
    // RefreshClear can enable it.
    Button1->setEnabled(false);
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setGeometry(204, 88, 75, 25);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TSeleTimeForm::RefreshClear()
{
    Button1->setEnabled(TimeRangeClearable(QorDateTime1->Date(), QorDateTime2->Date()));
}

void UseMessengerRegionSource(TSeleXZQYForm *Form)
{
    if (!Form)
        return;
    // The function captures nothing, so it does not depend on the life of any dialog. A failed
    // request returns nullopt, which keeps it distinct from an empty list, meaning a query that
    // found no rows.
    Form->Query = [](const QString &sql) -> std::optional<QList<QPair<int, QString>>> {
        const std::unique_ptr<TMyXML> xml = WebQueryToXml(sql, false);
        if (!xml || xml->Error)
            return std::nullopt;
        QList<QPair<int, QString>> rows;
        for (int i = 0; i < xml->RecordCount(); ++i)
            rows.append({xml->GetInt(i, QStringLiteral("ID"), 0), xml->GetStr(i, QStringLiteral("NameJC"), QString())});
        return rows;
    };
}
