#include "toolkit/qt/log_widget.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace tkqt {

namespace {

constexpr qreal kMargin = 4;  // around the text, as a plain text box leaves
// Wrapped rows kept; far more than a view shows, so scrolling a little wraps nothing again.
constexpr std::size_t kMostLayouts = 256;
// Lines of text drawn per loop turn: a turn stays short even while a flood of lines comes in.
constexpr int kLinesPerTurn = 2;

bool isWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

}  // namespace

// Redrawn only when what it shows changes: following a flood of lines moves the range every
// frame, but a handle already at the end of a long log stays where it is.
class LogScrollBar : public QScrollBar {
  public:
    LogScrollBar() : QScrollBar(Qt::Vertical) {}

    void set(int maximum, int value, int pageStep) {
        holding_ = true;
        setRange(0, maximum);
        setPageStep(pageStep);
        setValue(value);
        holding_ = false;
        if (shown() != drawn_) {
            update();
        }
    }

  protected:
    void sliderChange(SliderChange change) override {
        if (holding_ || (change != SliderOrientationChange && shown() == drawn_)) {
            return;
        }
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent* event) override {
        drawn_ = shown();
        QScrollBar::paintEvent(event);
    }

  private:
    struct Shown {
        QRect handle;
        bool atStart = false;
        bool atEnd = false;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    Shown shown() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                        this),
                value() == minimum(), value() == maximum()};
    }
    bool holding_ = false;
    Shown drawn_;
};

namespace {

template <typename P>
bool before(const P& a, const P& b) {
    return a.row < b.row || (a.row == b.row && a.line < b.line);
}

}  // namespace

LogWidget::LogWidget(const std::vector<std::string>& lines, QWidget* parent)
    : QAbstractScrollArea(parent), text_(lines) {
    scrollBar_ = new LogScrollBar;
    setVerticalScrollBar(scrollBar_);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view paints every pixel of itself, so nothing behind it is painted first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    takeFont();
    showNewLines();
}

// ---- wrapping

void LogWidget::takeFont() {
    // The log holds plain Latin-1 text, which needs no shaping (kerning, ligatures).
    plainFont_ = font();
    plainFont_.setStyleStrategy(QFont::PreferNoShaping);
    widths_ = std::make_unique<CharWidths>(plainFont_);
}

const LogWidget::Wrapped& LogWidget::wrappedOf(std::size_t row) {
    if (const auto found = layouts_.find(row); found != layouts_.end()) {
        return found->second;
    }
    if (layouts_.size() >= kMostLayouts) {
        layouts_.clear();
    }
    Wrapped wrapped;
    wrapped.text = text_.row(row);
    wrapped.starts = wrapRow(wrapped.text, wrapWidth(), *widths_);
    return layouts_.emplace(row, std::move(wrapped)).first->second;
}

void LogWidget::forgetLayouts() {
    layouts_.clear();
}

qreal LogWidget::wrapWidth() const {
    return std::max<qreal>(1, viewport()->width() - 2 * kMargin);
}

int LogWidget::viewLines() const {
    return std::max(1,
                    static_cast<int>((viewport()->height() - 2 * kMargin) / widths_->lineHeight()));
}

LogWidget::Place LogWidget::step(Place from, int count) {
    for (; count > 0; --count) {
        if (from.line + 1 < wrappedOf(from.row).lineCount()) {
            ++from.line;
        } else if (from.row + 1 < text_.rowCount()) {
            from = {from.row + 1, 0};
        } else {
            break;
        }
    }
    for (; count < 0; ++count) {
        if (from.line > 0) {
            --from.line;
        } else if (from.row > 0) {
            from = {from.row - 1, wrappedOf(from.row - 1).lineCount() - 1};
        } else {
            break;
        }
    }
    return from;
}

int LogWidget::columnOn(Place place, qreal x) {
    const Wrapped& wrapped = wrappedOf(place.row);
    const int column =
        wrapped.lineStart(place.line) + columnAt(wrapped.lineText(place.line), x, *widths_);
    // Past the end of a wrapped line is before its break, not on the next line.
    const bool wrappedLine = place.line + 1 < wrapped.lineCount();
    return wrappedLine && column == wrapped.lineEnd(place.line)
               ? std::max(wrapped.lineStart(place.line), column - 1)
               : column;
}

// ---- scrolling

LogWidget::Place LogWidget::topShowingAtBottom(Place last) {
    return step(last, 1 - viewLines());
}

LogWidget::Place LogWidget::lastPlace() {
    const std::size_t row = text_.rowCount() - 1;
    return {row, wrappedOf(row).lineCount() - 1};
}

LogWidget::Place LogWidget::placeOf(LogPosition at) {
    const std::vector<int>& starts = wrappedOf(at.row).starts;
    const auto line = std::upper_bound(starts.begin(), starts.end(), at.column) - starts.begin();
    return {at.row, static_cast<int>(line) - 1};
}

void LogWidget::updateScrollRange(bool toBottom) {
    bottom_ = topShowingAtBottom(lastPlace());
    if (toBottom || before(bottom_, top_)) {
        top_ = bottom_;
    }
    redraw();
    showScrollPosition();
}

void LogWidget::setTop(Place top) {
    top_ = top;
    showScrollPosition();
    redraw();
}

void LogWidget::showScrollPosition() {
    // The bar's own change must not come back as the operator scrolling (scrollContentsBy).
    settingScroll_ = true;
    scrollBar_->set(static_cast<int>(bottom_.row), static_cast<int>(top_.row), viewLines());
    settingScroll_ = false;
}

void LogWidget::scrollContentsBy(int /*dx*/, int /*dy*/) {
    if (settingScroll_) {
        return;
    }
    const auto row = static_cast<std::size_t>(verticalScrollBar()->value());
    top_ = row >= bottom_.row ? bottom_ : Place{row, 0};
    redraw();
}

void LogWidget::ensureCaretVisible() {
    const Place caret = placeOf(caret_);
    if (before(caret, top_)) {
        setTop(caret);
        return;
    }
    const Place lowest = topShowingAtBottom(caret);
    if (before(top_, lowest)) {
        setTop(lowest);
    }
}

bool LogWidget::showsEnd() {
    return !before(top_, bottom_);
}

// ---- the model's lines

void LogWidget::showNewLines() {
    const bool wasEmpty = text_.rowCount() == 1 && text_.rowLength(0) == 0;
    if (!text_.takeNewLines()) {
        return;
    }
    if (wasEmpty) {
        forgetLayouts();  // the empty row laid out before is now a line of the model
    }
    caret_ = anchor_ = text_.end();
    goalX_ = -1;
    updateScrollRange(true);
}

void LogWidget::showFromStart() {
    text_.reset();
    forgetLayouts();
    top_ = {};
    caret_ = anchor_ = text_.end();
    goalX_ = -1;
    updateScrollRange(true);
}

// ---- drawing

void LogWidget::redraw() {
    restartDrawing_ = true;
    if (!drawQueued_) {
        drawQueued_ = true;
        QTimer::singleShot(0, this, [this] { drawSome(); });
    }
}

void LogWidget::drawSome() {
    drawQueued_ = false;
    const qreal ratio = viewport()->devicePixelRatioF();
    if (restartDrawing_) {
        restartDrawing_ = false;
        drawingPainter_.reset();
        drawing_ = QImage(viewport()->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        drawing_.setDevicePixelRatio(ratio);
        drawing_.fill(palette().color(QPalette::Base));
        drawingPainter_ = std::make_unique<QPainter>(&drawing_);
        drawingPainter_->setFont(plainFont_);
        drawingAt_ = top_;
        drawingY_ = kMargin;
    }
    for (int lines = 0; lines < kLinesPerTurn; ++lines) {
        const bool last = drawingY_ + widths_->lineHeight() >= viewport()->height();
        drawLine(*drawingPainter_, drawingAt_, drawingY_);
        drawingY_ += widths_->lineHeight();
        const Place next = step(drawingAt_, 1);
        if (last || next == drawingAt_) {
            drawingPainter_.reset();
            shown_ = std::move(drawing_);
            drawing_ = QImage();
            viewport()->update();
            return;
        }
        drawingAt_ = next;
    }
    drawQueued_ = true;
    QTimer::singleShot(0, this, [this] { drawSome(); });
}

void LogWidget::drawLine(QPainter& painter, Place place, qreal y) {
    const QColor text = palette().color(QPalette::Text);
    const LogPosition from = std::min(anchor_, caret_);
    const LogPosition to = std::max(anchor_, caret_);
    const qreal height = widths_->lineHeight();
    const Wrapped& wrapped = wrappedOf(place.row);
    const int start = wrapped.lineStart(place.line);
    const int end = wrapped.lineEnd(place.line);
    const QStringView line = wrapped.lineText(place.line);
    // The selected part of this line, in its own columns.
    int selStart = 0;
    int selEnd = 0;
    if (from < to && from.row <= place.row && place.row <= to.row) {
        selStart = place.row == from.row ? std::max(0, static_cast<int>(from.column) - start) : 0;
        selEnd =
            place.row == to.row ? std::min(end, static_cast<int>(to.column)) - start : end - start;
    }
    const qreal baseline = y + widths_->ascent();
    painter.setPen(text);
    if (selStart >= selEnd) {
        painter.drawText(QPointF(kMargin, baseline), line.toString());
        return;
    }
    const qreal left = kMargin + widths_->of(line.left(selStart));
    const QStringView selected = line.mid(selStart, selEnd - selStart);
    const qreal width = widths_->of(selected);
    painter.fillRect(QRectF(left, y, width, height), palette().brush(QPalette::Highlight));
    painter.drawText(QPointF(kMargin, baseline), line.left(selStart).toString());
    painter.drawText(QPointF(left + width, baseline), line.mid(selEnd).toString());
    painter.setPen(palette().color(QPalette::HighlightedText));
    painter.drawText(QPointF(left, baseline), selected.toString());
}

void LogWidget::paintEvent(QPaintEvent* event) {
    // The text was drawn a line per loop turn beforehand (see drawSome): one paint of a busy log
    // costs no more than copying the picture, so the loop is never held up for long.
    QPainter painter(viewport());
    const QRect area = event->rect();
    if (shown_.isNull() || shown_.deviceIndependentSize().toSize() != viewport()->size()) {
        painter.fillRect(area, palette().brush(QPalette::Base));
    }
    if (!shown_.isNull()) {
        painter.drawImage(QPointF(0, 0), shown_);
    }
    if (hasFocus()) {
        const QRect caret = caretRect();
        if (!caret.isNull()) {
            painter.fillRect(caret, palette().color(QPalette::Text));
        }
    }
}

QRect LogWidget::caretRect() {
    const Place caret = placeOf(caret_);
    if (before(caret, top_)) {
        return {};
    }
    // Only as far as the view reaches: the caret may be far below it.
    int lines = 0;
    for (Place place = top_; before(place, caret); ++lines) {
        if (lines > viewLines()) {
            return {};
        }
        place = step(place, 1);
    }
    const qreal height = widths_->lineHeight();
    return QRectF(kMargin + caretX(caret), kMargin + lines * height, 1, height).toAlignedRect();
}

qreal LogWidget::caretX(Place caret) {
    const Wrapped& wrapped = wrappedOf(caret.row);
    return widths_->of(wrapped.lineText(caret.line)
                           .left(static_cast<int>(caret_.column) - wrapped.lineStart(caret.line)));
}

void LogWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const bool following = showsEnd();
    forgetLayouts();
    top_.line = 0;
    updateScrollRange(following);
}

void LogWidget::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        takeFont();
        forgetLayouts();
        top_.line = 0;
        updateScrollRange();
        ensureCaretVisible();
    }
}

void LogWidget::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void LogWidget::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// ---- the operator

LogPosition LogWidget::positionAt(QPointF point) {
    const auto lines = static_cast<int>(std::floor((point.y() - kMargin) / widths_->lineHeight()));
    const Place place = step(top_, lines);
    return {place.row, columnOn(place, point.x() - kMargin)};
}

void LogWidget::moveCaret(LogPosition to, bool select) {
    caret_ = text_.clamp(to);
    if (!select) {
        anchor_ = caret_;
    }
    ensureCaretVisible();
    redraw();
}

LogPosition LogWidget::verticalMove(int lines) {
    const Place from = placeOf(caret_);
    if (goalX_ < 0) {
        goalX_ = caretX(from);
    }
    const Place to = step(from, lines);
    if (to == from) {
        return lines > 0 ? text_.end() : (lines < 0 ? LogPosition{} : caret_);
    }
    return {to.row, columnOn(to, goalX_)};
}

QString LogWidget::selectedText() const {
    return text_.text(std::min(anchor_, caret_), std::max(anchor_, caret_));
}

void LogWidget::copySelection() const {
    if (anchor_ != caret_) {
        QGuiApplication::clipboard()->setText(selectedText());
    }
}

void LogWidget::cutSelection() {
    copySelection();
    if (removeSelection()) {
        afterEdit();
    }
}

void LogWidget::selectAll() {
    anchor_ = {};
    moveCaret(text_.end(), true);
}

bool LogWidget::removeSelection() {
    if (anchor_ == caret_) {
        return false;
    }
    const LogPosition from = std::min(anchor_, caret_);
    text_.remove(from, std::max(anchor_, caret_));
    caret_ = anchor_ = text_.clamp(from);
    return true;
}

void LogWidget::insertText(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    removeSelection();
    caret_ = anchor_ = text_.insert(caret_, text);
    afterEdit();
}

void LogWidget::afterEdit() {
    // Edits are the operator's, a few a second: laying out the rows in view again is cheap.
    forgetLayouts();
    goalX_ = -1;
    updateScrollRange();
    ensureCaretVisible();
}

void LogWidget::keyPressEvent(QKeyEvent* event) {
    const auto nextCharacter = [this] {
        if (caret_.column < text_.rowLength(caret_.row)) {
            return LogPosition{caret_.row, caret_.column + 1};
        }
        return caret_.row + 1 < text_.rowCount() ? LogPosition{caret_.row + 1, 0} : caret_;
    };
    const auto previousCharacter = [this] {
        if (caret_.column > 0) {
            return LogPosition{caret_.row, caret_.column - 1};
        }
        return caret_.row > 0 ? LogPosition{caret_.row - 1, text_.rowLength(caret_.row - 1)}
                              : caret_;
    };
    const auto word = [this](bool forward) {
        const QString row = text_.row(caret_.row);
        qsizetype at = caret_.column;
        if (forward) {
            if (at == row.size()) {
                return caret_.row + 1 < text_.rowCount() ? LogPosition{caret_.row + 1, 0} : caret_;
            }
            while (at < row.size() && isWordCharacter(row[at])) {
                ++at;
            }
            while (at < row.size() && !isWordCharacter(row[at])) {
                ++at;
            }
            return LogPosition{caret_.row, at};
        }
        if (at == 0) {
            return caret_.row > 0 ? LogPosition{caret_.row - 1, text_.rowLength(caret_.row - 1)}
                                  : caret_;
        }
        while (at > 0 && !isWordCharacter(row[at - 1])) {
            --at;
        }
        while (at > 0 && isWordCharacter(row[at - 1])) {
            --at;
        }
        return LogPosition{caret_.row, at};
    };
    const auto lineEdge = [this](bool end) {
        const Place place = placeOf(caret_);
        const Wrapped& wrapped = wrappedOf(place.row);
        if (!end) {
            return LogPosition{place.row, wrapped.lineStart(place.line)};
        }
        // A wrapped line's end is the next line's start; stay before it.
        const bool wrappedLine = place.line + 1 < wrapped.lineCount();
        return LogPosition{place.row, wrapped.lineEnd(place.line) - (wrappedLine ? 1 : 0)};
    };
    const int page = verticalScrollBar()->pageStep();

    struct Move {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        std::function<LogPosition()> to;
        bool keepsGoal = false;
    };
    const Move moves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, nextCharacter},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, previousCharacter},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, [&] { return word(true); }},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord,
         [&] { return word(false); }},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine,
         [this] { return verticalMove(1); }, true},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine,
         [this] { return verticalMove(-1); }, true},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage,
         [&] { return verticalMove(page); }, true},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage,
         [&] { return verticalMove(-page); }, true},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine,
         [&] { return lineEdge(false); }},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine,
         [&] { return lineEdge(true); }},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument,
         [] { return LogPosition{}; }},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument,
         [this] { return text_.end(); }},
    };
    for (const Move& move : moves) {
        const bool select = event->matches(move.select);
        if (select || event->matches(move.move)) {
            const LogPosition to = move.to();
            if (!move.keepsGoal) {
                goalX_ = -1;
            }
            moveCaret(to, select);
            event->accept();
            return;
        }
    }

    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Copy)) {
        copySelection();
    } else if (event->matches(QKeySequence::Cut)) {
        cutSelection();
    } else if (event->matches(QKeySequence::Paste)) {
        insertText(QGuiApplication::clipboard()->text());
    } else if (event->key() == Qt::Key_Backspace || event->matches(QKeySequence::Delete)) {
        if (!removeSelection()) {
            const bool back = event->key() == Qt::Key_Backspace;
            const LogPosition other = back ? previousCharacter() : nextCharacter();
            text_.remove(std::min(caret_, other), std::max(caret_, other));
            caret_ = anchor_ = text_.clamp(std::min(caret_, other));
        }
        afterEdit();
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        insertText(QStringLiteral("\n"));
    } else if (const QString typed = event->text();
               !typed.isEmpty() &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
               std::all_of(typed.cbegin(), typed.cend(), [](QChar c) { return c.isPrint(); })) {
        insertText(typed);
    } else {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

QMenu* LogWidget::createContextMenu() {
    auto* menu = new QMenu(this);
    const bool selected = anchor_ != caret_;
    const auto add = [menu](const QString& text, QKeySequence::StandardKey key, bool enabled,
                            const std::function<void()>& action) {
        // The keys are only shown: the box takes them itself (see keyPressEvent).
        QAction* item = menu->addAction(
            text + u'\t' + QKeySequence(key).toString(QKeySequence::NativeText), action);
        item->setEnabled(enabled);
    };
    add(QStringLiteral("Cu&t"), QKeySequence::Cut, selected, [this] { cutSelection(); });
    add(QStringLiteral("&Copy"), QKeySequence::Copy, selected, [this] { copySelection(); });
    add(QStringLiteral("&Paste"), QKeySequence::Paste,
        !QGuiApplication::clipboard()->text().isEmpty(),
        [this] { insertText(QGuiApplication::clipboard()->text()); });
    add(QStringLiteral("&Delete"), QKeySequence::Delete, selected, [this] {
        if (removeSelection()) {
            afterEdit();
        }
    });
    menu->addSeparator();
    add(QStringLiteral("Select &All"), QKeySequence::SelectAll, text_.end() != LogPosition{},
        [this] { selectAll(); });
    return menu;
}

void LogWidget::contextMenuEvent(QContextMenuEvent* event) {
    // Shown without a loop of its own: the controller's lines keep coming in meanwhile.
    QMenu* menu = createContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void LogWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    goalX_ = -1;
    selecting_ = true;
    moveCaret(positionAt(event->position()), event->modifiers().testFlag(Qt::ShiftModifier));
}

void LogWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_) {
        return;
    }
    // Dragged past an edge: the view follows a line at a time.
    if (event->position().y() < 0) {
        moveCaret(verticalMove(-1), true);
    } else if (event->position().y() > viewport()->height()) {
        moveCaret(verticalMove(1), true);
    } else {
        moveCaret(positionAt(event->position()), true);
    }
}

void LogWidget::mouseReleaseEvent(QMouseEvent* event) {
    selecting_ = false;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void LogWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const LogPosition at = positionAt(event->position());
    const QString row = text_.row(at.row);
    qsizetype start = at.column;
    qsizetype end = at.column;
    while (start > 0 && isWordCharacter(row[start - 1])) {
        --start;
    }
    while (end < row.size() && isWordCharacter(row[end])) {
        ++end;
    }
    anchor_ = {at.row, start};
    moveCaret({at.row, end}, true);
}

}  // namespace tkqt
