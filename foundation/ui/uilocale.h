#pragma once
// Qt's own texts in Chinese: the standard buttons of message boxes, the file dialog and the
// calendar through Qt's translations, dates in date controls through the Chinese locale. The
// program's own number and date texts (TextFmt) never read the locale, so they do not change.
// A program calls this once after creating its QApplication.
void InstallChineseUi();

class QFileDialog;
// The file list of a file dialog shows its dates, sizes and folder types in the program's locale
// (Qt's own file list uses the system's, which may be English). For a dialog drawn by Qt, not the
// system's own.
void ShowDatesInOwnLocale(QFileDialog *Dialog);
