// A find edit's drop-down, brought up by typing as a clerk does, closes on Esc and on a click
// elsewhere in the form.
#pragma once

#include "qorfindedit.h"

#include <QTest>
#include <functional>

// `TypeUntilShown` types into the edit until its list shows (and checks that it does).
inline void CheckListCloses(TQorFindEdit *Edit, QWidget *Elsewhere, const std::function<void()> &TypeUntilShown,
                            bool Esc, const char *What)
{
    if (Esc) {
        TypeUntilShown();
        QTest::keyClick(Edit, Qt::Key_Escape);
        QVERIFY2(!Edit->ListVisible(), What);
    }
    TypeUntilShown();
    QTest::mouseClick(Elsewhere, Qt::LeftButton);
    QVERIFY2(!Edit->ListVisible(), What);
}
