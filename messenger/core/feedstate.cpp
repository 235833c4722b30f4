/*
 * Places post frames in a feed's container and holds two function slots through which the library
 * above plugs in its frame maker and page loader.
 */
#include "feedstate.h"

#include <QBoxLayout>
#include <QScrollArea>

TPostFrame *PostFrameOf(QWidget *Frame)
{
    return dynamic_cast<TPostFrame *>(Frame);
}

std::function<QWidget *(QWidget *)> &PostFrameMaker()
{
    static std::function<QWidget *(QWidget *)> maker;
    return maker;
}

std::function<void(TDTDataStruc &, bool)> &LoadFeedPageProc()
{
    static std::function<void(TDTDataStruc &, bool)> proc;
    return proc;
}

QWidget *NewFeedContainer(TDTDataStruc &State)
{
    auto *c = new QWidget;
    auto *lay = new QVBoxLayout(c);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    // The stretch stays last and pushes the frames to the top.
    lay->addStretch(1);
    // The old container and its frames go with it.
    State.ScrollBox->setWidget(c);
    State.Container = c;
    return c;
}

void PlacePostFrame(TDTDataStruc &State, QWidget *Frame, bool AtTop)
{
    if (!State.Container)
        NewFeedContainer(State);
    auto *lay = static_cast<QBoxLayout *>(State.Container->layout());
    Frame->setParent(State.Container);
    // count() - 1 is the place before the stretch: with three frames it is 3.
    lay->insertWidget(AtTop ? 0 : lay->count() - 1, Frame);
    Frame->show();
}
