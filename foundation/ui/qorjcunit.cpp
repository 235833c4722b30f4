/*
 * Gives forms a common base that tracks unsaved data and wraps their close and resize hooks, and
 * numbers asks so that a late answer can be told from the latest. Unsaved forms are kept by object
 * name in one static list, which SetModified and the destructor maintain. ConfirmCloseForm puts
 * its question first and then closes the form, which leads through closeEvent to BaseClose. The
 * ask tickets are separate static state.
 */
#include "qorjcunit.h"

#include "dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHash>
#include <QShowEvent>

QStringList &DirtyForms()
{
    static QStringList list;
    return list;
}

bool AnyFormUnsaved()
{
    return !DirtyForms().isEmpty();
}

TQORJCForm::TQORJCForm(QWidget *owner) : QWidget(owner)
{
}

TQORJCForm::~TQORJCForm()
{
    // A form that goes away can no longer hold unsaved data.
    if (Modified)
        DirtyForms().removeAll(objectName());
}

// The list is keyed by object name without regard to case, so the name must be set beforehand and
// stay the same while the form is modified. Repeated calls with true add one entry only.
void TQORJCForm::SetModified(bool Value)
{
    Modified = Value;
    QStringList &dirty = DirtyForms();
    qsizetype found = -1;
    for (qsizetype i = 0; i < dirty.size(); ++i)
        if (dirty.at(i).compare(objectName(), Qt::CaseInsensitive) == 0) {
            found = i;
            break;
        }
    if (Value && found < 0)
        dirty.append(objectName());
    else if (!Value && found >= 0)
        dirty.removeAt(found);
}

bool TQORJCForm::GetOptionBit(quint8 N) const
{
    return (OptionBits >> (N % 32)) & 1u;
}

void TQORJCForm::SetOptionBit(quint8 N, bool On)
{
    // Shifting a 32-bit value by 32 or more is undefined, so N wraps round: 33 means bit 1.
    const quint32 mask = 1u << (N % 32);
    OptionBits = On ? (OptionBits | mask) : (OptionBits & ~mask);
}

void TQORJCForm::BaseClose(QObject *Sender, TCloseAction &Action)
{
    // Cleared first, so SavedOnClose already finds the form unmodified.
    SetModified(false);
    if (SavedOnClose)
        SavedOnClose(Sender, Action);
}

void TQORJCForm::BaseResize(QObject *Sender)
{
    InvalidateAlphaPanels(qobject_cast<QWidget *>(Sender));
    if (SavedOnResize)
        SavedOnResize(Sender);
}

void TQORJCForm::closeEvent(QCloseEvent *event)
{
    // Closing is the default; SavedOnClose keeps the form open by setting caNone.
    TCloseAction action = caHide;
    BaseClose(this, action);
    if (action == caNone)
        event->ignore();
    else
        event->accept();
}

void TQORJCForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shows that come from the window system, such as restoring a minimised window, do not count.
    if (!m_showStepPending || event->spontaneous())
        return;
    // Cleared before the step, so a show event raised inside it cannot run it again.
    m_showStepPending = false;
    ShowStep();
}

void TQORJCForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    BaseResize(this);
}

namespace {
bool isAlphaPanel(const QObject *o)
{
    // Matched by class name so the base form needs no link to the panel's unit.
    for (const QMetaObject *mo = o->metaObject(); mo; mo = mo->superClass()) {
        const QByteArray name(mo->className());
        const qsizetype sep = name.lastIndexOf("::");
        // A namespace prefix is cut off first, and the walk up the base classes lets derived
        // panels match too.
        if ((sep < 0 ? name : name.mid(sep + 2)) == "TAlphaPanel")
            return true;
    }
    return false;
}

void collectPanels(QWidget *parent, QList<QWidget *> &out)
{
    for (QObject *o : parent->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w)
            continue;
        // The search stops at a panel, so panels nested inside another one are not listed.
        if (isAlphaPanel(w))
            out.append(w);
        else
            collectPanels(w, out);
    }
}
} // namespace

QList<QWidget *> AlphaPanelsBelow(QWidget *Control)
{
    QList<QWidget *> out;
    if (Control)
        collectPanels(Control, out);
    return out;
}

void InvalidateAlphaPanels(QWidget *Control)
{
    for (QWidget *w : AlphaPanelsBelow(Control))
        w->update();
}

bool ConfirmCloseForm(TQORJCForm *Form)
{
    if (!Form)
        return false;
    if (Form->Modified) {
        QWidget *owner = QApplication::focusWidget();
        const int answer =
            Dialogs::messageBox(QStringLiteral("数据未保存,确定关闭吗?"), QStringLiteral("消息"),
                                int(Dialogs::OkCancel) | int(Dialogs::IconQuestion), owner ? owner->window() : nullptr);
        if (answer != Dialogs::IdOk)
            return false;
    }
    if (!Form->CanClose)
        return false;
    Form->close();
    // Once detached, the form is no longer deleted along with its former parent.
    Form->setParent(nullptr);
    return true;
}

namespace {
struct AskState {
    // the last ask's ticket per target; only compared within one ask, so a gone target's entry
    // does no harm
    QHash<const QObject *, quint64> Latest;
    bool Overtaken = false;
};
AskState &askState()
{
    static AskState s;
    return s;
}
} // namespace

quint64 BeginAsk(const QObject *Target)
{
    // A missing entry starts at 0, so a target's first ticket is 1, and each new ask outdates the
    // earlier ones.
    return ++askState().Latest[Target];
}

bool EndAsk(const QObject *Target, quint64 Ticket)
{
    AskState &s = askState();
    // If two asks on one target hold tickets 1 and 2, ending 1 returns false and sets Overtaken,
    // while ending 2 returns true and clears it.
    s.Overtaken = s.Latest.value(Target) != Ticket;
    return !s.Overtaken;
}

bool Overtaken()
{
    // Tells about the latest EndAsk for whichever target, so it must be read before another ask
    // ends.
    return askState().Overtaken;
}
