#pragma once
// Base of every business form: unsaved-data tracking with the process-wide list, the close
// confirmation the main window uses, per-form option bits, the can-close flag and the scan entry.
#include "tmscanmsg.h"

#include <QStringList>
#include <QWidget>
#include <functional>

enum TCloseAction { caNone, caHide, caFree, caMinimize };

class TQORJCForm : public QWidget
{
    Q_OBJECT
public:
    explicit TQORJCForm(QWidget *owner = nullptr);
    ~TQORJCForm() override;

    bool Modified = false;
    quint32 OptionBits = 0;
    // The form's own close and resize steps; they run after the base form's step.
    std::function<void(QObject *Sender, TCloseAction &Action)> SavedOnClose;
    std::function<void(QObject *Sender)> SavedOnResize;
    bool CanClose = true;
    TTaoMaOutPut OnScanCode;

    void SetModified(bool Value);
    bool GetOptionBit(quint8 N) const;
    void SetOptionBit(quint8 N, bool On);

    void BaseClose(QObject *Sender, TCloseAction &Action);
    void BaseResize(QObject *Sender);

    // The main window asks for the show step when it docks the form by its caption; showing the
    // form's tab again runs nothing, so an unsaved entry survives a tab switch.
    void RequestShowStep() { m_showStepPending = true; }

protected:
    // The form's show step (a new document, lists loaded): runs at the first show after
    // construction or after RequestShowStep.
    virtual void ShowStep() {}
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_showStepPending = true;
};

// Names of the forms that hold unsaved data (compared without regard to case).
QStringList &DirtyForms();
bool AnyFormUnsaved();
// Closes one docked form on the user's request; true when it was closed.
bool ConfirmCloseForm(TQORJCForm *Form);
// The translucent panels a resize must repaint: every TAlphaPanel below Control, not looking
// inside a TAlphaPanel.
QList<QWidget *> AlphaPanelsBelow(QWidget *Control);
void InvalidateAlphaPanels(QWidget *Control);

// Order of replies for what a form shows. Events run while a reply waits, so a click may ask for
// the same rows anew inside the wait and be answered first; the older reply, back last, is stale.
// AskFor runs Query (a blocking request) for Target (a grid) and gives the empty answer (false,
// null) for a stale reply, with Overtaken() set: the run that asked stops quietly and the newer
// answer stands.
quint64 BeginAsk(const QObject *Target);
// Ends the ask of Ticket; false when a newer ask for Target began meanwhile.
bool EndAsk(const QObject *Target, quint64 Ticket);
// The last ask's reply was dropped as stale (nothing failed).
bool Overtaken();
template <class Query>
auto AskFor(const QObject *Target, Query &&Q) -> decltype(Q())
{
    const quint64 ticket = BeginAsk(Target);
    auto answer = Q();
    if (!EndAsk(Target, ticket))
        return decltype(Q()){};
    return answer;
}
