/*
 * Records where controls and their labels sit in a parent and places them anew when that parent
 * has another width. AddControl takes the measurements, Relayout starts a short timer, and its
 * tick applies every entry. Positions are worked out from the recorded figures, not from the
 * current ones, so rounding does not add up over repeated resizes. Vertical positions and control
 * heights are left alone.
 */
#include "sfcontorlunit.h"

#include "clock.h"

#include <cmath>

namespace {
// x * W / orig rounded to the nearest integer, halves to the even neighbour.
int scaled(int x, int W, int orig)
{
    // A control registered without a parent, or in one of zero width, has no ratio to scale by and
    // keeps its figure.
    if (orig == 0)
        return x;
    return int(std::nearbyint(double(x) * W / orig));
}
} // namespace

void TContorlSFDX::Apply() const
{
    if (!Control || !Control->parentWidget())
        return;
    QWidget *c = Control;
    const int W = c->parentWidget()->width();
    switch (Mode) {
    case 0:
        // The left edge stays and the right edge scales. Left 100 and width 200 in a parent going
        // from 400 to 800 give 200 + 400 - 100 = 500, so the right edge moves from 300 to 600.
        c->resize(scaled(OrigLeft, W, OrigParentWidth) + scaled(OrigWidth, W, OrigParentWidth) - OrigLeft, c->height());
        if (RightLabel)
            RightLabel->move(c->x() + c->width() + RightLabelGap, RightLabel->y());
        break;
    case 1:
        c->setGeometry(scaled(OrigLeft, W, OrigParentWidth), c->y(), scaled(OrigWidth, W, OrigParentWidth),
                       c->height());
        if (RightLabel)
            RightLabel->move(c->x() + c->width() + RightLabelGap, RightLabel->y());
        if (LeftLabel)
            LeftLabel->move(c->x() - LeftLabel->width() - LeftLabelGap, LeftLabel->y());
        break;
    case 2: {
        const int left = scaled(OrigLeft, W, OrigParentWidth);
        // The same control had a right gap of 100: its left becomes 200 and its width 800 - 200 -
        // 100 = 500.
        c->setGeometry(left, c->y(), W - left - OrigRightGap, c->height());
        if (LeftLabel)
            LeftLabel->move(c->x() - LeftLabel->width() - LeftLabelGap, LeftLabel->y());
        break;
    }
    default:
        break;
    }
}

TSuoFangContorl::TSuoFangContorl(QObject *owner) : QObject(owner)
{
    m_timer = new SeamTimer(this);
    m_timer->setInterval(2);
    m_timer->setSingleShot(true);
    connect(m_timer, &SeamTimer::timeout, this, &TSuoFangContorl::RelayoutTick);
}

TSuoFangContorl::~TSuoFangContorl() = default;

void TSuoFangContorl::AddControl(QWidget *Control, QWidget *LeftLabel, QWidget *RightLabel, quint8 Mode)
{
    if (!Control)
        return;
    auto e = std::make_unique<TContorlSFDX>();
    e->Control = Control;
    e->LeftLabel = LeftLabel;
    e->RightLabel = RightLabel;
    e->Mode = Mode;
    const int pw = Control->parentWidget() ? Control->parentWidget()->width() : 0;
    e->OrigLeft = Control->x();
    e->OrigWidth = Control->width();
    e->OrigParentWidth = pw;
    e->OrigRightGap = pw - Control->x() - Control->width();
    // Gaps run from edge to edge: a label at 20, 70 wide, beside a control at 100 gives 10, and
    // Apply subtracts width and gap again.
    if (LeftLabel)
        e->LeftLabelGap = Control->x() - LeftLabel->x() - LeftLabel->width();
    if (RightLabel)
        e->RightLabelGap = RightLabel->x() - Control->x() - Control->width();
    m_entries.push_back(std::move(e));
}

void TSuoFangContorl::Relayout()
{
    m_timer->start();
}

void TSuoFangContorl::RelayoutTick()
{
    m_timer->stop();
    for (const auto &e : m_entries)
        e->Apply();
}
