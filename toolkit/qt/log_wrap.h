// Where the log's rows wrap: at the last blank that fits, or anywhere when a line has none, as
// plain text boxes wrap. Measured with a table of character widths rather than a general text
// layout: the log's characters need no shaping, and a busy log wraps new rows every frame.
#pragma once

#include <QStringView>
#include <vector>

#include "toolkit/qt/char_widths.h"

namespace tkqt {

// The start of each visual line of `text` wrapped at `width` (the first is always 0; an empty
// text is one line). Blanks at a break hang at the end of their line.
std::vector<int> wrapRow(QStringView text, qreal width, const CharWidths& widths);

// The column in `line` nearest to `x` from the line's left edge.
int columnAt(QStringView line, qreal x, const CharWidths& widths);

}  // namespace tkqt
