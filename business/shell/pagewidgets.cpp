/*
 * Builds the titles, buttons and labelled edits of the pages, each owned by its Qt parent and
 * findable by object name.
 */
#include "pagewidgets.h"

#include "qorctrls.h"

#include <QLabel>
#include <QPushButton>

QLabel *MakePageTitle(QWidget *parent, const char *text)
{
    auto *l = new QLabel(QString::fromUtf8(text), parent);
    // Every title gets this same name, so a lookup has to start from its own page.
    l->setObjectName(QStringLiteral("Label1"));
    QFont big = l->font();
    // Relative to the inherited font: 9 points become 13.
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    l->setFont(big);
    return l;
}

QPushButton *MakePageButton(QWidget *parent, const char *name, const char *caption)
{
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

TQorLabeledEdit *MakeLabeledEdit(QWidget *parent, const char *name, const char *caption, int minWidth)
{
    auto *e = new TQorLabeledEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->EditLabel()->SetCaption(QString::fromUtf8(caption));
    e->SetLabelPosition(lpLeft);
    e->setMinimumWidth(minWidth);
    return e;
}
