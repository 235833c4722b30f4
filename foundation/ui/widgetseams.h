#pragma once
// The program's real dialogs and debug window behind the widget-free seams of the foundation
// (Dialogs::setBackend, SetDebugSink). Each program calls this once after creating its
// QApplication; tests answer dialogs with a responder instead.
void InstallWidgetSeams();
