#pragma once
// The social library's part of the start-up: it registers the makers and openers the core calls
// through its hooks, and keeps the windows that live for the whole run.
class TAddFrendForm;
class TMakeQunForm;

void RegisterSocialForms();
// The run's group wizard and contact search (nullptr before the main window made them).
TMakeQunForm *MakeQunForm();
TAddFrendForm *AddFrendForm();
