/*
 * Draws the history as a time chart: 16 level traces (inputs then outputs) and a session band, one
 * summarized column per pixel of the trace area. The view is start_ plus microsPerPixel_, and xOf
 * and timeAt convert between pixels and times. While following_ is set, every model change, zoom
 * and resize pins the newest data near the right edge. Panning, dragging, Home and cursor jumps
 * clear following_, and End and fitAll set it again. A cursor time, set by a click, Shift+arrow or
 * setCursorTime, is shown as a red line and published as the tooltip and accessible description.
 */
#include "toolkit/qt/history_timeline.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <vector>

#include "history/event_words.h"
#include "history/timeline_summary.h"

namespace tkqt {

namespace {

// Height in pixels of the time axis strip at the top; every trace row starts below it.
constexpr int kAxis = 18;
constexpr int kTraces = 17;              // inputs 0-7, outputs 0-7, the session band
constexpr double kFinest = 10.0;         // µs per pixel
constexpr double kCoarsest = 3.6e9 / 4;  // a quarter of an hour per pixel: weeks in view
// Factor by which one zoom key press or one wheel notch changes the time per pixel.
constexpr double kZoomStep = 2.0;
// The part of the width the end sits at while following: a little room for what comes next.
constexpr double kFollowAt = 0.95;

const QColor kInputColour(0, 128, 0);
const QColor kOutputColour(0, 0, 192);
const QColor kUnknownColour(160, 160, 160);
const QColor kConnectedColour(120, 200, 120);
const QColor kStaleColour(230, 170, 60);
const QColor kNotConnectedColour(200, 200, 200);
const QColor kCursorColour(220, 0, 0);

// One trace's level in a column.
enum Level { none, low, high, both, unknown };

// Traces 0-7 read the input masks and 8-15 the output masks at bit trace % 8; trace 10, for
// example, reads output bit 2. A column with both bits set changed level within its pixel. A
// column with neither bit is unknown only when its seen flags mark that side unknown, and a column
// with seen 0 holds nothing at all.
Level levelOf(const history::Column& column, int trace) {
    if (column.seen == 0) {
        return none;
    }
    const bool input = trace < 8;
    const int bit = trace % 8;
    const bool on = (((input ? column.inputsOn : column.outputsOn) >> bit) & 1) != 0;
    const bool off = (((input ? column.inputsOff : column.outputsOff) >> bit) & 1) != 0;
    if (on && off) {
        return both;
    }
    if (on) {
        return high;
    }
    if (off) {
        return low;
    }
    const auto unknownBit =
        input ? history::Column::kInputsUnknown : history::Column::kOutputsUnknown;
    return (column.seen & unknownBit) != 0 ? unknown : none;
}

}  // namespace

HistoryTimeline::HistoryTimeline(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // The minimum height leaves 14 px per trace below the axis, and paintEvent fills the whole
    // rect, which allows the opaque paint attribute.
    setMinimumSize(320, kAxis + kTraces * 14);
    setAccessibleName(QStringLiteral("Timeline"));
    setAccessibleDescription(readout());
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// A new model drops the old cursor, fits the whole history into view and turns following on.
void HistoryTimeline::setModel(const history::Model* model) {
    model_ = model;
    cursor_.reset();
    fitAll();
    announceReadout();
}

int HistoryTimeline::traceWidth() const {
    // At least 1, so that fitAll's division and the column count stay positive on a collapsed
    // widget.
    return std::max(1, width() - kGutter);
}

history::Micros HistoryTimeline::dataStart() const {
    return model_ == nullptr || model_->empty() ? 0 : model_->row(0).first;
}

history::Micros HistoryTimeline::dataEnd() const {
    return model_ == nullptr || model_->empty() ? 0 : model_->row(model_->size() - 1).last;
}

history::Micros HistoryTimeline::viewEnd() const {
    return start_ + static_cast<history::Micros>(microsPerPixel_ * traceWidth());
}

// floor rather than truncation keeps times just before start_ left of the trace area: 5 µs early
// at 10 µs per pixel gives kGutter - 1, not kGutter.
int HistoryTimeline::xOf(history::Micros at) const {
    return kGutter +
           static_cast<int>(std::floor(static_cast<double>(at - start_) / microsPerPixel_));
}

history::Micros HistoryTimeline::timeAt(int x) const {
    return start_ + static_cast<history::Micros>((x - kGutter) * microsPerPixel_);
}

void HistoryTimeline::fitAll() {
    // A span under 1 ms is widened to 1 ms. Example: a span of 1e6 µs over 1000 px gives 1e6 /
    // 950, about 1053 µs per pixel, clamped to the kFinest..kCoarsest range.
    const history::Micros span = std::max<history::Micros>(dataEnd() - dataStart(), 1000);
    microsPerPixel_ =
        std::clamp(static_cast<double>(span) / (traceWidth() * kFollowAt), kFinest, kCoarsest);
    start_ = dataStart();
    following_ = true;
    update();
}

void HistoryTimeline::follow() {
    // Example: 1000 px at 10 µs per pixel shows 9500 µs; with dataEnd at 20000 the view starts at
    // 10500, but never before dataStart, so a short history stays at the left edge.
    const auto shown = static_cast<history::Micros>(microsPerPixel_ * traceWidth() * kFollowAt);
    start_ = std::max(dataStart(), dataEnd() - shown);
}

void HistoryTimeline::modelChanged() {
    if (following_) {
        follow();
    }
    update();
}

void HistoryTimeline::zoom(double factor, int aroundX) {
    // The time under aroundX is read before the scale changes, so it stays under the same pixel
    // afterwards, unless following re-pins the end.
    const history::Micros anchor = timeAt(aroundX);
    microsPerPixel_ = std::clamp(microsPerPixel_ * factor, kFinest, kCoarsest);
    start_ = anchor - static_cast<history::Micros>((aroundX - kGutter) * microsPerPixel_);
    if (following_) {
        follow();
    }
    update();
}

void HistoryTimeline::panBy(double pixels) {
    // Positive pixels move the view to later times; the current scale converts pixels to µs.
    start_ += static_cast<history::Micros>(pixels * microsPerPixel_);
    following_ = false;
    update();
}

void HistoryTimeline::setCursorTime(history::Micros at) {
    // tell is false, so onCursorMoved is not called back for a cursor set from outside; the view
    // scrolls only when the cursor is off screen.
    moveCursor(at, false);
    keepCursorInView();
}

void HistoryTimeline::moveCursor(history::Micros at, bool tell) {
    cursor_ = at;
    announceReadout();
    update();
    if (tell && onCursorMoved) {
        onCursorMoved(at);
    }
}

void HistoryTimeline::keepCursorInView() {
    if (!cursor_ || (*cursor_ >= start_ && *cursor_ < viewEnd())) {
        return;
    }
    // A cursor outside [start_, viewEnd) is centred in the view.
    start_ = *cursor_ - static_cast<history::Micros>(microsPerPixel_ * traceWidth() / 2);
    following_ = false;
    update();
}

void HistoryTimeline::cursorToEvent(int direction) {
    if (model_ == nullptr || model_->empty()) {
        return;
    }
    // With no cursor, forward starts just before the view and backward from the view's end.
    const history::Micros from = cursor_.value_or(direction > 0 ? start_ - 1 : viewEnd());
    std::size_t i = model_->rowAt(from);
    if (direction > 0) {
        // The code treats a rowAt result equal to size() as no row, so forward then takes row 0;
        // otherwise forward takes the next row.
        i = i == model_->size() ? 0 : i + 1;
        if (i >= model_->size()) {
            return;
        }
    } else {
        if (i == model_->size()) {
            return;
        }
        // Backward goes to the start of the row holding from, or to the previous row when the
        // cursor already sits on that start.
        if (model_->row(i).first == from) {
            if (i == 0) {
                return;
            }
            --i;
        }
    }
    moveCursor(model_->row(i).first, true);
    keepCursorInView();
}

QString HistoryTimeline::readout() const {
    if (model_ == nullptr || model_->empty()) {
        return QStringLiteral("No history yet");
    }
    if (!cursor_) {
        return QStringLiteral("No cursor: click the timeline or press Shift+Right");
    }
    return QString::fromStdString(history::readout(*model_, *cursor_));
}

void HistoryTimeline::announceReadout() {
    setAccessibleDescription(readout());
    setToolTip(readout());
    // The description-change event is sent only while an assistive client is active; the
    // description and tooltip are always updated.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void HistoryTimeline::resizeEvent(QResizeEvent* /*event*/) {
    // A new width changes how much time fits, so following re-pins the end.
    if (following_) {
        follow();
    }
}

void HistoryTimeline::keyPressEvent(QKeyEvent* event) {
    // One arrow press pans by a tenth of the trace width.
    const double page = traceWidth() / 10.0;
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            // Zooming in centres on the cursor when it lies at or right of the gutter, and
            // otherwise on the middle of the traces.
            zoom(1 / kZoomStep,
                 cursor_ && xOf(*cursor_) >= kGutter ? xOf(*cursor_) : kGutter + traceWidth() / 2);
            break;
        case Qt::Key_Minus:
            zoom(kZoomStep, kGutter + traceWidth() / 2);
            break;
        case Qt::Key_Left:
            shift ? cursorToEvent(-1) : panBy(-page);
            break;
        case Qt::Key_Right:
            shift ? cursorToEvent(1) : panBy(page);
            break;
        case Qt::Key_Home:
            start_ = dataStart();
            following_ = false;
            update();
            break;
        case Qt::Key_End:
            following_ = true;
            follow();
            update();
            break;
        case Qt::Key_0:
            fitAll();
            break;
        default:
            // Unhandled keys go to QWidget and are not accepted here.
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void HistoryTimeline::wheelEvent(QWheelEvent* event) {
    // Integer division, so each full 120 units of angle delta is one step. Up (positive) zooms in:
    // 2^-1 halves the µs per pixel.
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0) {
        zoom(std::pow(kZoomStep, -notches), static_cast<int>(event->position().x()));
    }
    event->accept();
}

void HistoryTimeline::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The press point and start_ are kept, so a drag is measured from where it began.
    pressAt_ = event->position().toPoint();
    pressStart_ = start_;
    dragged_ = false;
}

void HistoryTimeline::mouseMoveEvent(QMouseEvent* event) {
    if (!pressAt_) {
        return;
    }
    const int dx = event->position().toPoint().x() - pressAt_->x();
    // Over 3 px the press becomes a drag and stays one even if the pointer comes back, so release
    // won't move the cursor.
    if (std::abs(dx) > 3) {
        dragged_ = true;
    }
    if (dragged_) {
        // Dragging right shows earlier times, and the view moves exactly with the pointer.
        start_ = pressStart_ - static_cast<history::Micros>(dx * microsPerPixel_);
        following_ = false;
        update();
    }
}

void HistoryTimeline::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressAt_ || event->button() != Qt::LeftButton) {
        return;
    }
    // Only a press without a drag, released in the trace area, sets the cursor and tells
    // onCursorMoved.
    if (!dragged_ && event->position().x() >= kGutter) {
        moveCursor(timeAt(static_cast<int>(event->position().x())), true);
    }
    pressAt_.reset();
}

void HistoryTimeline::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    // Example: a height of 256 gives (256 - 18) / 17 = 14 px per row; a row is never below 8 px.
    const int rowHeight = std::max(8, (height() - kAxis) / kTraces);
    const int width = traceWidth();

    // The gutter's names.
    painter.setPen(palette().text().color());
    for (int trace = 0; trace < kTraces; ++trace) {
        const QRect label(2, kAxis + trace * rowHeight, kGutter - 6, rowHeight);
        const QString name = trace < 8    ? QStringLiteral("in %1").arg(trace)
                             : trace < 16 ? QStringLiteral("out %1").arg(trace - 8)
                                          : QStringLiteral("session");
        painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, name);
    }
    if (model_ == nullptr || model_->empty()) {
        painter.drawText(rect().adjusted(kGutter, kAxis, 0, 0), Qt::AlignCenter,
                         QStringLiteral("No history yet"));
        return;
    }

    // The time axis: a few ticks with the local time.
    painter.setPen(palette().mid().color());
    painter.drawLine(kGutter, kAxis - 1, kGutter + width, kAxis - 1);
    // One label per 160 px, at least one interval; 800 px gives 5 intervals and 6 labels, and
    // width - 1 puts the last one on the final pixel.
    const int ticks = std::max(1, width / 160);
    for (int t = 0; t <= ticks; ++t) {
        const int x = kGutter + t * (width - 1) / ticks;
        painter.drawLine(x, kAxis - 5, x, kAxis - 1);
        const QString when = QString::fromStdString(history::clockText(timeAt(x)));
        const int textWidth = painter.fontMetrics().horizontalAdvance(when);
        // Labels are shifted sideways so they stay within the trace area.
        const int left = std::clamp(x - textWidth / 2, kGutter, kGutter + width - textWidth);
        painter.drawText(QRect(left, 0, textWidth, kAxis - 5), Qt::AlignBottom, when);
    }

    const std::vector<history::Column> columns =
        history::summarize(*model_, start_, microsPerPixel_, width, dataEnd() + 1);

    // The session band: runs of one colour.
    const int bandTop = kAxis + 16 * rowHeight + 2;
    // Stale outranks not connected, which outranks connected. Returning the constants' addresses
    // lets runs be compared by pointer.
    auto bandColour = [](const history::Column& c) -> const QColor* {
        if ((c.seen & history::Column::kStale) != 0) {
            return &kStaleColour;
        }
        if ((c.seen & history::Column::kNotConnected) != 0) {
            return &kNotConnectedColour;
        }
        return (c.seen & history::Column::kConnected) != 0 ? &kConnectedColour : nullptr;
    };
    // Neighbouring columns of one colour are merged into one rectangle; columns with no colour are
    // left blank.
    for (int c = 0; c < width;) {
        const QColor* colour = bandColour(columns[static_cast<std::size_t>(c)]);
        int end = c + 1;
        while (end < width && bandColour(columns[static_cast<std::size_t>(end)]) == colour) {
            ++end;
        }
        if (colour != nullptr) {
            painter.fillRect(kGutter + c, bandTop, end - c, rowHeight - 4, *colour);
        }
        c = end;
    }

    // The traces: a run of one level is one line; a column holding both levels is one bar.
    std::vector<QLine> lines;
    std::vector<QLine> unknowns;
    std::vector<QRect> bars;
    for (int trace = 0; trace < 16; ++trace) {
        lines.clear();
        unknowns.clear();
        bars.clear();
        const int top = kAxis + trace * rowHeight + 2;
        const int bottom = kAxis + (trace + 1) * rowHeight - 3;
        const int middle = (top + bottom) / 2;
        Level previous = none;
        for (int c = 0; c < width;) {
            const Level level = levelOf(columns[static_cast<std::size_t>(c)], trace);
            int end = c + 1;
            while (end < width && levelOf(columns[static_cast<std::size_t>(end)], trace) == level) {
                ++end;
            }
            const int x0 = kGutter + c;
            const int x1 = kGutter + end - 1;
            switch (level) {
                case high:
                case low: {
                    const int y = level == high ? top : bottom;
                    lines.emplace_back(x0, y, x1, y);
                    // A vertical edge is drawn only where a high run meets a low run directly;
                    // after a gap, a bar or an unknown run the new level starts without one.
                    if ((previous == high || previous == low) && previous != level) {
                        lines.emplace_back(x0, top, x0, bottom);
                    }
                    break;
                }
                case both:
                    // A column holding both levels is filled over the trace's full height.
                    bars.emplace_back(x0, top, end - c, bottom - top + 1);
                    break;
                case unknown:
                    unknowns.emplace_back(x0, middle, x1, middle);
                    break;
                case none:
                    break;
            }
            previous = level;
            c = end;
        }
        // Each trace's lines and bars are collected first and then drawn in one batch per colour.
        const QColor& colour = trace < 8 ? kInputColour : kOutputColour;
        painter.setPen(colour);
        painter.drawLines(lines.data(), static_cast<int>(lines.size()));
        for (const QRect& bar : bars) {
            painter.fillRect(bar, colour);
        }
        painter.setPen(kUnknownColour);
        painter.drawLines(unknowns.data(), static_cast<int>(unknowns.size()));
        // A separator under trace 7 divides the inputs from the outputs.
        if (trace == 7) {
            painter.setPen(palette().mid().color());
            painter.drawLine(kGutter, bottom + 2, kGutter + width, bottom + 2);
        }
    }

    if (cursor_) {
        const int x = xOf(*cursor_);
        // The cursor line is drawn only when it falls inside the trace area.
        if (x >= kGutter && x < kGutter + width) {
            painter.setPen(kCursorColour);
            painter.drawLine(x, 0, x, height());
        }
    }
    if (hasFocus()) {
        // The widget draws its own dotted focus mark around its whole rect.
        painter.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

}  // namespace tkqt
