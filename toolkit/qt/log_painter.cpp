/*
 * Paints the visible part of the log. paintLog walks the wrapped lines from the viewport's top,
 * one lineHeight apart, until it passes the area's bottom or reaches the last wrapped line.
 * drawLine draws each line in layers: the find matches, then the selection's highlight, then the
 * text in two pens, then the caret on top. Matches are searched once per row, since a row can wrap
 * over several lines, and are reused for that row's later lines.
 */
#include "toolkit/qt/log_painter.h"

#include <algorithm>
#include <vector>

#include "toolkit/qt/log_glyphs.h"

namespace tkqt {

namespace {

// The columns [from, to) of wrapped line `place` that lie in [start, end) of its row.
std::pair<int, int> partOnLine(const LogWrapped& row, int line, qsizetype start, qsizetype end) {
    // Clamps the row's column range to this line's span, then makes it line-relative: with the
    // line covering columns 40 to 80, the range 30 to 50 gives {0, 10}, and a range outside the
    // line gives an empty pair.
    const int lineStart = row.lineStart(line);
    const int lineEnd = row.lineEnd(line);
    const auto from = static_cast<int>(std::clamp<qsizetype>(start, lineStart, lineEnd));
    const auto to = static_cast<int>(std::clamp<qsizetype>(end, lineStart, lineEnd));
    return {from - lineStart, to - lineStart};
}

void drawLine(QPainter& painter, const LogWrapped& row, LogPlace place, qreal y, qreal margin,
              const LogPaint& paint, const std::vector<std::pair<qsizetype, qsizetype>>& matches,
              const CharWidths& widths) {
    const QStringView line = row.lineText(place.line);
    const qreal height = widths.lineHeight();
    // Widths are measured from the line's start, so the fills line up with the glyphs drawLogText
    // places.
    const auto mark = [&](std::pair<int, int> part, const QBrush& brush) {
        if (part.first < part.second) {
            const qreal left = margin + widths.of(line.left(part.first));
            const qreal width = widths.of(line.mid(part.first, part.second - part.first));
            painter.fillRect(QRectF(left, y, width, height), brush);
        }
    };
    for (const auto& [start, end] : matches) {
        // Translucent, and drawn before the selection, so a selected match shows the selection
        // colour.
        mark(partOnLine(row, place.line, start, end), QColor(255, 220, 0, 140));
    }
    // The anchor is after the caret after a backward selection; min and max put them in order.
    const LogPosition from = std::min(paint.selection.anchor, paint.selection.caret);
    const LogPosition to = std::max(paint.selection.anchor, paint.selection.caret);
    std::pair<int, int> selected{0, 0};
    // from < to leaves out an empty selection; every row strictly between the first and last row
    // is selected whole.
    if (from < to && from.row <= place.row && place.row <= to.row) {
        const qsizetype start = place.row == from.row ? from.column : 0;
        const qsizetype end = place.row == to.row ? to.column : row.text.size();
        selected = partOnLine(row, place.line, start, end);
    }
    painter.setPen(paint.palette.color(QPalette::Text));
    // Nothing of the selection is on this line, so the text is drawn in one piece.
    if (selected.first >= selected.second) {
        drawLogText(painter, margin, y, line, widths);
        return;
    }
    mark(selected, paint.palette.brush(QPalette::Highlight));
    const qreal left = margin + widths.of(line.left(selected.first));
    const QStringView inside = line.mid(selected.first, selected.second - selected.first);
    const qreal right = left + widths.of(inside);
    // Three pieces so that only the selected part takes the HighlightedText pen; `right` comes
    // from the same widths, so the pieces join.
    drawLogText(painter, margin, y, line.left(selected.first), widths);
    drawLogText(painter, right, y, line.mid(selected.second), widths);
    painter.setPen(paint.palette.color(QPalette::HighlightedText));
    drawLogText(painter, left, y, inside, widths);
}

}  // namespace

void paintLog(QPainter& painter, const QRect& area, LogViewport& viewport, const LogPaint& paint) {
    painter.fillRect(area, paint.palette.brush(QPalette::Base));
    const CharWidths& widths = viewport.widths();
    const qreal height = widths.lineHeight();
    LogPlace place = viewport.top();
    std::size_t matchedRow = SIZE_MAX;
    std::vector<std::pair<qsizetype, qsizetype>> matches;
    // Line slots to cover: with bottom 99, margin 4 and height 16, (100 - 4) / 16 = 6, plus 1 for
    // a partly visible line, gives 7.
    const int lines = static_cast<int>((area.bottom() + 1 - paint.margin) / height) + 1;
    for (int line = 0; line < lines; ++line) {
        const qreal y = paint.margin + line * height;
        // Lines above the area's top are still stepped over but not drawn, since a partial repaint
        // can start lower down.
        if (y + height >= area.top()) {
            const LogWrapped& row = viewport.wrapped(place.row);
            // matchedRow starts at SIZE_MAX, so the first row drawn is always searched.
            if (place.row != matchedRow) {
                matchedRow = place.row;
                matches = paint.highlighted.isEmpty()
                              ? std::vector<std::pair<qsizetype, qsizetype>>{}
                              : findAllInRow(row.text, paint.highlighted, paint.findOptions);
            }
            drawLine(painter, row, place, y, paint.margin, paint, matches, widths);
            // The caret is a one-pixel bar, only on the wrapped line that placeOf gives it.
            if (paint.caretShown && viewport.placeOf(paint.selection.caret) == place) {
                const qreal x = paint.margin + viewport.xOf(paint.selection.caret);
                painter.fillRect(QRectF(x, y, 1, height), paint.palette.color(QPalette::Text));
            }
        }
        const LogPlace next = viewport.step(place, 1);
        // A step that stays in place marks the last wrapped line, which ends the loop early.
        if (next == place) {
            break;
        }
        place = next;
    }
}

}  // namespace tkqt
