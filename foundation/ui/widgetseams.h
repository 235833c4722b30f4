#pragma once
// The program's real dialogs and debug window behind the widget-free seams of the foundation
// (Dialogs::setBackend, SetDebugSink). Each program calls this once after creating its
// QApplication; tests answer dialogs with a responder instead.
void InstallWidgetSeams();

class QWidget;
// Returns once the window of Owner is on the screen when it is shown but not yet there (being
// mapped), a second at most; at once otherwise. Every real dialog waits so for its owner.
void WaitUntilOnScreen(QWidget *Owner);
