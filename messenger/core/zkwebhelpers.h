#pragma once
// Small companions of the web layer: the key and value store of the conversation windows, their
// paging record, the fitted picture rectangle, the page words without a seal, and SQLForm calls.
#include "pubfununit.h"

#include <QRect>
#include <QString>
#include <QStringList>

class TTowStrings
{
public:
    QStringList Keys;
    QStringList Values;

    int Add(const QString &key, const QString &value);
    QString GetValue(const QString &key) const; // first match, case-insensitive; empty when none
    QString ValueAt(int index) const;           // empty outside the lists
    bool HasKey(const QString &key) const;
    void SetValue(const QString &key, const QString &value); // nothing when the key is absent
    void SetValueInt(qint64 key, const QString &value);

private:
    int indexOf(const QString &key) const;
};

struct TPageDownState {
    bool NoMore = false;
    qint64 LastID = 0;
    int LastXH = 0;
    void Reset() { *this = TPageDownState{}; }
};

// Left and top of the fitted picture, its width and height in the rectangle's size; pictures
// are made smaller to fit, never larger.
QRect FitCenterRect(int w, int h, int maxW, int maxH);

// A new GUID as 32 hexadecimal digits.
QString NewGuidText();

// GET ClentForm.aspx?LX=RunSimpleWeb&LXF=..&IsOk=..[&Extra]: true when the reply is exactly IsOk.
bool WebRunSimple(const QString &Extra, const QString &LXF, const QString &IsOk);
// POST SQLForm.aspx?LX=<n> of name=value pairs separated by ","; no cookie, no session check.
void SQLFormCall(const QString &Pairs, int LXNumber, TCrcDec &Dec);
