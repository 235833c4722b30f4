#pragma once
// Colour and opacity of one tile state (hover, normal, down).
#include "vclcolor.h"

// Opacity in percent, 0..100.
using TBlendValue = int;

struct TColorTran {
    int Color = VclColor::clYellow;
    TBlendValue Tran = 50;
    // Percent to an alpha value: 60 -> 153, 50 -> 127, 90 -> 229.
    static int alpha(TBlendValue v) { return qBound(0, v, 100) * 255 / 100; }
};
