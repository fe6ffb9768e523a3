/*
 * Pure rectangle arithmetic behind window layout, with no state kept between calls. anchoredRect
 * moves or stretches a control one axis at a time through anchorAxis. placeOnScreen clamps a frame
 * into the available area through placeAxis. placeBeside picks a spot right of or below the main
 * window and hands it to placeOnScreen.
 */
#include "toolkit/qt/window_geometry.h"

#include <algorithm>

namespace tkqt {

namespace {

// One axis: the control's start and length, given which of the parent's edges it keeps.
void anchorAxis(int& start, int& length, bool nearEdge, bool farEdge, int growth) {
    // Both edges kept: the control stretches by the growth. Far edge only: it slides by it. Near
    // edge only, or neither: it stays put.
    if (nearEdge && farEdge) {
        length += growth;
    } else if (farEdge) {
        start += growth;
    }
}

int placeAxis(int start, int length, int availableStart, int availableLength) {
    // The min pulls the far edge inside; the max then wins for a frame longer than the area, so
    // its start stays visible. Start 900, length 200 in 0..1000 gives 800; length 1200 gives 0.
    return std::max(availableStart, std::min(start, availableStart + availableLength - length));
}

}  // namespace

QRect anchoredRect(const QRect& designed, QSize size, tk::TAnchors anchors, QSize growth) {
    int left = designed.left();
    int top = designed.top();
    int width = size.width();
    int height = size.height();
    const bool stretchesAcross = (anchors & tk::akLeft) != 0 && (anchors & tk::akRight) != 0;
    const bool stretchesDown = (anchors & tk::akTop) != 0 && (anchors & tk::akBottom) != 0;
    // A stretching control starts from its designed length, because its current one may already
    // include growth. Designed width 80 plus growth 40 gives 120.
    if (stretchesAcross) {
        width = designed.width();
    }
    if (stretchesDown) {
        height = designed.height();
    }
    anchorAxis(left, width, (anchors & tk::akLeft) != 0, (anchors & tk::akRight) != 0,
               std::max(0, growth.width()));
    anchorAxis(top, height, (anchors & tk::akTop) != 0, (anchors & tk::akBottom) != 0,
               std::max(0, growth.height()));
    return {left, top, width, height};
}

QPoint placeOnScreen(const QRect& frame, const QRect& available) {
    return {placeAxis(frame.left(), frame.width(), available.left(), available.width()),
            placeAxis(frame.top(), frame.height(), available.top(), available.height())};
}

QRect placeBeside(const QRect& main, QSize size, QSize minimum, const QRect& available) {
    // QRect::right() is left + width − 1, so this asks whether the beside rect's last column,
    // main.right() + width, is within available.right().
    if (main.right() + size.width() < available.right() + 1) {
        const QRect beside(QPoint(main.right() + 1, main.top()), size);
        return {placeOnScreen(beside, available), size};
    }
    const int roomBelow = available.bottom() - main.bottom();
    // Too little room below: the height shrinks to that room but not under the minimum, and
    // placeOnScreen may then push the window up over the main one.
    if (roomBelow < size.height()) {
        size.setHeight(std::max(roomBelow, minimum.height()));
    }
    const QRect below(QPoint(main.left(), main.bottom() + 1), size);
    return {placeOnScreen(below, available), size};
}

}  // namespace tkqt
