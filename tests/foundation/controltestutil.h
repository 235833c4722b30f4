#pragma once
// Steps the control tests share: a control's picture saved and checked, the mouse entering it.
#include "testsupport.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QTest>
#include <QWidget>

// The picture of an edit control, saved as ctla_<name>: whether it shows anything.
inline bool savedNotBlank(QWidget *w, const QString &name)
{
    return grabNotBlank(w, QStringLiteral("ctla_") + name);
}

// The same for the other controls (ctlb_<name>), failing the test when it is blank.
inline void saveAndCheck(QWidget *w, const QString &name)
{
    QVERIFY2(grabNotBlank(w, QStringLiteral("ctlb_") + name), qPrintable(name));
}

inline void enter(QWidget *w)
{
    QEnterEvent e(QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), w->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(w, &e);
}
