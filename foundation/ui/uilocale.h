#pragma once
// Qt's own texts in Chinese: the standard buttons of message boxes, the file dialog and the
// calendar through Qt's translations, dates in date controls through the Chinese locale. The
// program's own number and date texts (TextFmt) never read the locale, so they do not change.
// A program calls this once after creating its QApplication.
void InstallChineseUi();
