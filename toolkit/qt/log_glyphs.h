// How the log draws its characters: runs of text, and a control byte without a picture in the
// font as a small box of its two hex digits (see char_widths.h).
#pragma once

#include <QPainter>
#include <QStringView>

#include "toolkit/qt/char_widths.h"

namespace tkqt {

// Draws `text` from `left` on the line whose top is `top`, in the painter's pen and font.
void drawLogText(QPainter& painter, qreal left, qreal top, QStringView text,
                 const CharWidths& widths);

}  // namespace tkqt
