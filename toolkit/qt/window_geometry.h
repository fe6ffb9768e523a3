// Where the window and its controls go: pure arithmetic on rectangles, so the rules are plain
// to read and test apart from any screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include "toolkit/controls.h"

namespace tkqt {

// A control's place once its parent has grown by `growth` beyond its designed size (never
// less: the designed size is the smallest). `designed` is its place at the designed size;
// `size` its size now, which a control that does not stretch keeps (a label sized to its text).
QRect anchoredRect(const QRect& designed, QSize size, tk::TAnchors anchors, QSize growth);

// The top-left corner that puts a window whose frame is `frame` fully inside `available`, as
// near to where it was meant to be as it can; a window larger than `available` keeps its
// top-left corner (title bar and first controls) on screen.
QPoint placeOnScreen(const QRect& frame, const QRect& available);

// Where a second window of `size` (no smaller than `minimum`) hides least of the window whose
// frame is `main`: to its right, else below it; where neither has room it takes the room below
// down to its minimum height before it covers the main window. Kept inside `available`.
QRect placeBeside(const QRect& main, QSize size, QSize minimum, const QRect& available);

}  // namespace tkqt
