/*
 * Shows eighteen colour buttons in a frameless dialog and records the one clicked. A click runs
 * ChooseColour, which stores the value and accepts the dialog; PickSkinColour then hands it to the
 * caller, to DataForm and to the current user's database row. Cancelling changes none of them.
 */
#include "selecolounit.h"

#include "dataunit.h"
#include "dialogexec.h"
#include "sqlquote.h"
#include "textfmt.h"
#include "vclcolor.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The system colour clMenuHighlight as its negative system value.
constexpr int clMenuHighlight = int(0xFF00001D);
// Red sits in the low byte and blue in the high one, so clRed is 0x0000FF.
constexpr int clLime = 0x00FF00, clRed = 0x0000FF, clFuchsia = 0xFF00FF;
} // namespace

const int TSeleColoForm::Colours[18] = {clMenuHighlight, 14326294, 7054897,   clLime,   5881072,  5066112,
                                        clRed,           8479461,  clFuchsia, 10445745, 11188943, 12603755,
                                        9580846,         2004215,  2956990,   2710257,  2366701,  2105123};

TSeleColoForm::TSeleColoForm(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SeleColoForm"));
    setWindowTitle(QStringLiteral("更换皮肤"));
    resize(374, 212);
    auto *lay = new QVBoxLayout(this);
    auto *title = new QHBoxLayout;
    title->addWidget(new QLabel(QStringLiteral("更换皮肤"), this));
    title->addStretch();
    auto *close = new QPushButton(QStringLiteral("×"), this);
    title->addWidget(close);
    lay->addLayout(title);
    auto *grid = new QGridLayout;
    for (int i = 0; i < 18; ++i) {
        auto *b = new QPushButton(this);
        b->setFixedSize(60, 60);
        // Entry 0 is a system colour number (-16777187), not an RGB value, so its button is
        // painted from the palette's highlight.
        const QColor c = i == 0 ? palette().color(QPalette::Highlight) : TextFmt::color(Colours[i]);
        b->setStyleSheet(QStringLiteral("background:%1;border:none;").arg(c.name()));
        if (i == 0)
            b->setToolTip(QStringLiteral("默认"));
        connect(b, &QPushButton::clicked, this, [this, i] { ChooseColour(i); });
        // Six to a row: button 7 lands in row 1, column 1, both counted from 0.
        grid->addWidget(b, i / 6, i % 6);
    }
    lay->addLayout(grid);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TSeleColoForm::ChooseColour(int Index)
{
    // Index must be 0 to 17. Entry 0 passes on the negative system value, not the shade painted on
    // its button.
    ChosenColour = Colours[Index];
    accept();
}

bool PickSkinColour(QWidget *parent, int &Colour)
{
    TSeleColoForm f(parent);
    if (Dialogs::execDialog(&f) != QDialog::Accepted)
        return false;
    Colour = f.ChosenColour;
    DataForm->UserColor = Colour;
    DataForm->ExecSql(QStringLiteral("UPDATE RY_ZiYuan SET Color=%1 WHERE ID=%2")
                          .arg(Sql::num(Colour), Sql::numText(DataForm->UserIdText)));
    return true;
}
