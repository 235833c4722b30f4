#pragma once
// Small builders shared by the administration pages: the title label, the footer buttons and the
// labelled edits, each named as the pages address them.
class QLabel;
class QPushButton;
class QWidget;
class TQorLabeledEdit;

// A bold title "Label1".
QLabel *MakePageTitle(QWidget *parent, const char *text);
QPushButton *MakePageButton(QWidget *parent, const char *name, const char *caption);
// A labelled edit with its caption on the left.
TQorLabeledEdit *MakeLabeledEdit(QWidget *parent, const char *name, const char *caption, int minWidth);
