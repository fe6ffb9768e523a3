#include "toolkit/qt/log_widget.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <utility>

#include "toolkit/qt/log_accessible.h"
#include "toolkit/qt/log_find_bar.h"
#include "toolkit/qt/log_glyphs.h"

namespace tkqt {

namespace {

constexpr qreal kMargin = 4;  // around the text, as a plain text box leaves
// Wrapped rows kept; far more than a view shows, so scrolling a little wraps nothing again.
constexpr std::size_t kMostLayouts = 256;
// Lines of text drawn per loop turn: a turn stays short even while a flood of lines comes in.
constexpr int kLinesPerTurn = 2;

// Text beyond this is not kept for undoing its removal: a day's log selected and deleted would
// hold it twice.
constexpr std::size_t kMostUndoCharacters = std::size_t{1} << 24;

bool isWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

int clampedInt(std::size_t n) {
    return static_cast<int>(std::min<std::size_t>(n, INT_MAX));
}

}  // namespace

bool PrimarySelection::supported() const {
    return QGuiApplication::clipboard()->supportsSelection();
}

void PrimarySelection::set(const QString& text) {
    if (supported()) {
        QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
    }
}

QString PrimarySelection::text() const {
    return supported() ? QGuiApplication::clipboard()->text(QClipboard::Selection) : QString();
}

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

LogWidget::LogWidget(const tk::MemoLines& lines, QWidget* parent)
    : QAbstractScrollArea(parent), text_(lines) {
    scrollBar_ = new LogScrollBar;
    setVerticalScrollBar(scrollBar_);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view paints every pixel of itself, so nothing behind it is painted first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    setAttribute(Qt::WA_InputMethodEnabled);
    primary_ = std::make_unique<PrimarySelection>();
    findBar_ = new LogFindBar(this);
    findBar_->onFind = [this](const QString& term, bool forward) { return find(term, forward); };
    findBar_->onClose = [this] { setFocus(Qt::OtherFocusReason); };
    chooseSaveFile = [this] {
        return QFileDialog::getSaveFileName(
            this, QStringLiteral("Save Log As"), QString(),
            QStringLiteral("Log files (*.log *.txt);;All files (*)"));
    };
    installLogAccessibility();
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
    // The operator scrolled: back at the end the view follows again, anywhere else it stays.
    following_ = showsEnd();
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
    LogPosition oldEnd = text_.end();
    std::size_t oldCount = text_.characterCount();
    const bool caretAtEnd = caret_ == anchor_ && caret_ == oldEnd;
    const bool endInView = showsEnd();
    const LogTake take = text_.takeNewLines();
    if (take.restarted) {
        restart(oldCount);
        return;
    }
    if (!take.any()) {
        return;
    }
    if (take.rowsDropped > 0) {
        dropRows(take);
        oldEnd = shifted(oldEnd, take.rowsDropped).value_or(LogPosition{});
        oldCount -= std::min(oldCount, take.charactersDropped);
    }
    if (wasEmpty) {
        forgetLayouts();  // the empty row laid out before is now a line of the model
        undo_.clear();    // undoing would put old text before the new line
        redo_.clear();
    }
    if (caretAtEnd) {
        caret_ = anchor_ = text_.end();
        goalX_ = -1;
    }
    if (announcing() && take.added) {
        QAccessibleTextInsertEvent inserted(this, clampedInt(oldCount),
                                            text_.text(oldEnd, text_.end()));
        announce(inserted);
    }
    if (following_ || endInView) {
        updateScrollRange(following_);
        return;
    }
    // Scrolled back: the new lines are below the view, only the scroll bar grows.
    bottom_ = topShowingAtBottom(lastPlace());
    showScrollPosition();
    if (take.rowsDropped > 0) {
        redraw();
    }
}

std::optional<LogPosition> LogWidget::shifted(LogPosition at, std::size_t rows) {
    if (at.row < rows) {
        return std::nullopt;
    }
    at.row -= rows;
    return at;
}

void LogWidget::dropRows(const LogTake& take) {
    const std::size_t rows = take.rowsDropped;
    // The operator's place stays on its text; a caret whose row went starts the text, and a
    // selection whose end went is gone.
    const auto caret = shifted(caret_, rows);
    const auto anchor = shifted(anchor_, rows);
    caret_ = text_.clamp(caret.value_or(LogPosition{}));
    anchor_ = caret && anchor ? text_.clamp(*anchor) : caret_;
    top_ = top_.row < rows ? Place{} : Place{top_.row - rows, top_.line};
    forgetLayouts();
    // Undo steps keep their places; one on a row that went can no longer be undone.
    const auto shiftEdits = [this, rows](std::vector<Edit>& edits) {
        for (Edit& e : edits) {
            const auto at = shifted(e.at, rows);
            const auto caretBefore = shifted(e.caretBefore, rows);
            const auto anchorBefore = shifted(e.anchorBefore, rows);
            if (!at || !caretBefore || !anchorBefore) {
                return false;
            }
            e = {*at, e.removed, e.inserted, *caretBefore, *anchorBefore};
        }
        return true;
    };
    if (!shiftEdits(undo_) || !shiftEdits(redo_)) {
        undo_.clear();
        redo_.clear();
    }
    if (announcing()) {
        QAccessibleTextRemoveEvent removed(this, 0,
                                           QString(clampedInt(take.charactersDropped), u' '));
        announce(removed);
        announceCaret();
    }
}

void LogWidget::restart(std::size_t oldCount) {
    // The model's lines are gone already, so the old text cannot be read; its length can.
    forgetLayouts();
    undo_.clear();
    redo_.clear();
    typingRun_ = false;
    following_ = true;
    top_ = {};
    caret_ = anchor_ = text_.end();
    goalX_ = -1;
    updateScrollRange(true);
    if (announcing() && oldCount > 0) {
        // Spaces stand for the removed text, as Qt's own text boxes send when they lack it.
        QAccessibleTextRemoveEvent removed(this, 0, QString(clampedInt(oldCount), u' '));
        announce(removed);
    }
    if (announcing() && text_.characterCount() > 0) {
        QAccessibleTextInsertEvent inserted(this, 0, text_.toPlainText());
        announce(inserted);
    }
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
    painter.setPen(text);
    if (selStart >= selEnd) {
        drawLogText(painter, kMargin, y, line, *widths_);
        return;
    }
    const qreal left = kMargin + widths_->of(line.left(selStart));
    const QStringView selected = line.mid(selStart, selEnd - selStart);
    const qreal width = widths_->of(selected);
    painter.fillRect(QRectF(left, y, width, height), palette().brush(QPalette::Highlight));
    drawLogText(painter, kMargin, y, line.left(selStart), *widths_);
    drawLogText(painter, left + width, y, line.mid(selEnd), *widths_);
    painter.setPen(palette().color(QPalette::HighlightedText));
    drawLogText(painter, left, y, selected, *widths_);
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
    const QRect at = characterRect(caret_);
    return at.isNull() ? at : QRect(at.topLeft(), QSize(1, at.height()));
}

QRect LogWidget::characterRect(LogPosition at) {
    at = text_.clamp(at);
    const Place place = placeOf(at);
    if (before(place, top_)) {
        return {};
    }
    // Only as far as the view reaches: the place may be far below it.
    int lines = 0;
    for (Place line = top_; before(line, place); ++lines) {
        if (lines > viewLines()) {
            return {};
        }
        line = step(line, 1);
    }
    const Wrapped& wrapped = wrappedOf(place.row);
    const QStringView text = wrapped.lineText(place.line);
    const auto column = static_cast<int>(at.column) - wrapped.lineStart(place.line);
    const qreal left = widths_->of(text.left(column));
    const qreal width = column < text.size() ? widths_->of(text[column]) : 1;
    const qreal height = widths_->lineHeight();
    return QRectF(kMargin + left, kMargin + lines * height, width, height).toAlignedRect();
}

qreal LogWidget::caretX(Place caret) {
    const Wrapped& wrapped = wrappedOf(caret.row);
    return widths_->of(wrapped.lineText(caret.line)
                           .left(static_cast<int>(caret_.column) - wrapped.lineStart(caret.line)));
}

void LogWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    forgetLayouts();
    top_.line = 0;
    updateScrollRange(following_);
    placeFindBar();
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
    typingRun_ = false;
    ensureCaretVisible();
    followIfAtEnd();
    redraw();
    announceCaret();
}

void LogWidget::followIfAtEnd() {
    following_ = caret_ == anchor_ && caret_ == text_.end();
}

void LogWidget::select(LogPosition anchor, LogPosition caret) {
    anchor_ = text_.clamp(anchor);
    goalX_ = -1;
    moveCaret(caret, true);
}

void LogWidget::scrollToShow(LogPosition at) {
    const Place place = placeOf(text_.clamp(at));
    if (before(place, top_)) {
        setTop(place);
    } else if (const Place lowest = topShowingAtBottom(place); before(top_, lowest)) {
        setTop(lowest);
    }
    following_ = following_ && showsEnd();
}

void LogWidget::offerPrimarySelection() {
    if (anchor_ != caret_ && primary_->supported()) {
        primary_->set(selectedText());
    }
}

void LogWidget::setPrimarySelection(std::unique_ptr<PrimarySelection> selection) {
    primary_ = std::move(selection);
}

// ---- find

bool LogWidget::find(const QString& term, bool forward) {
    const LogPosition from = forward ? std::max(anchor_, caret_) : std::min(anchor_, caret_);
    const auto match = text_.find(term, from, forward);
    if (!match) {
        return false;
    }
    anchor_ = match->from;
    goalX_ = -1;
    moveCaret(match->to, true);
    return true;
}

void LogWidget::openFindBar() {
    placeFindBar();
    findBar_->open();
}

void LogWidget::placeFindBar() {
    const QRect area = viewport()->geometry();
    const int width = std::min(area.width(), std::max(200, area.width() / 2));
    const int height = findBar_->sizeHint().height();
    findBar_->setGeometry(area.right() + 1 - width, area.bottom() + 1 - height, width, height);
}

// ---- accessibility

void LogWidget::recordAccessibilityEvents(std::function<void(QAccessibleEvent&)> recorder) {
    accessibilityRecorder_ = std::move(recorder);
}

bool LogWidget::announcing() const {
    return accessibilityRecorder_ || QAccessible::isActive();
}

void LogWidget::announce(QAccessibleEvent& event) {
    if (accessibilityRecorder_) {
        accessibilityRecorder_(event);
    } else {
        QAccessible::updateAccessibility(&event);
    }
}

void LogWidget::announceCaret() {
    if (!announcing()) {
        return;
    }
    QAccessibleTextCursorEvent moved(this, clampedInt(text_.offsetOf(caret_)));
    announce(moved);
    const std::size_t from = text_.offsetOf(std::min(anchor_, caret_));
    const std::size_t to = text_.offsetOf(std::max(anchor_, caret_));
    QAccessibleTextSelectionEvent selected(this, clampedInt(from), clampedInt(to));
    announce(selected);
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
    // The text as shown: control bytes as their pictures, C1 bytes as the Latin-1 characters.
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
    offerPrimarySelection();
}

bool LogWidget::removeSelection() {
    if (anchor_ == caret_) {
        return false;
    }
    edit(std::min(anchor_, caret_), std::max(anchor_, caret_), {}, EditKind::other);
    return true;
}

void LogWidget::insertText(QString text, EditKind kind) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    edit(std::min(anchor_, caret_), std::max(anchor_, caret_), text, kind);
    afterEdit();
}

void LogWidget::replace(LogPosition from, LogPosition to, const QString& text) {
    edit(from, to, text, EditKind::other);
    afterEdit();
}

void LogWidget::edit(LogPosition from, LogPosition to, const QString& text, EditKind kind) {
    from = text_.clamp(from);
    to = text_.clamp(to);
    if (to < from) {
        std::swap(from, to);
    }
    if (from == to && text.isEmpty()) {
        return;
    }
    const bool undoable = text_.offsetOf(to) - text_.offsetOf(from) <= kMostUndoCharacters;
    const Edit change{from, undoable ? text_.text(from, to) : QString(), text, caret_, anchor_};
    if (!undoable) {
        text_.remove(from, to);  // too big to keep: this and what came before cannot be undone
        caret_ = anchor_ = text.isEmpty() ? text_.clamp(from) : text_.insert(from, text);
        undo_.clear();
        redo_.clear();
        typingRun_ = false;
        return;
    }
    apply(change, false);
    redo_.clear();
    Edit* last = undo_.empty() ? nullptr : &undo_.back();
    const bool joins = kind == EditKind::typing && typingRun_ && last != nullptr &&
                       change.removed.isEmpty() &&
                       from == LogText::endOfInserted(last->at, last->inserted);
    if (joins) {
        last->inserted += text;
    } else {
        undo_.push_back(change);
    }
    typingRun_ = kind == EditKind::typing;
}

void LogWidget::apply(const Edit& change, bool backwards) {
    const QString& gone = backwards ? change.inserted : change.removed;
    const QString& put = backwards ? change.removed : change.inserted;
    const std::size_t offset = announcing() ? text_.offsetOf(change.at) : 0;
    text_.remove(change.at, LogText::endOfInserted(change.at, gone));
    const LogPosition at = text_.clamp(change.at);
    const LogPosition after = put.isEmpty() ? at : text_.insert(at, put);
    if (backwards) {
        anchor_ = text_.clamp(change.anchorBefore);
        caret_ = text_.clamp(change.caretBefore);
    } else {
        caret_ = anchor_ = after;
    }
    if (announcing()) {
        QAccessibleTextUpdateEvent updated(this, clampedInt(offset), gone, put);
        announce(updated);
    }
}

void LogWidget::undo() {
    if (undo_.empty()) {
        return;
    }
    const Edit change = std::move(undo_.back());
    undo_.pop_back();
    apply(change, true);
    redo_.push_back(change);
    typingRun_ = false;
    afterEdit();
}

void LogWidget::redo() {
    if (redo_.empty()) {
        return;
    }
    const Edit change = std::move(redo_.back());
    redo_.pop_back();
    apply(change, false);
    undo_.push_back(change);
    typingRun_ = false;
    afterEdit();
}

void LogWidget::afterEdit() {
    // Edits are the operator's, a few a second: laying out the rows in view again is cheap.
    forgetLayouts();
    goalX_ = -1;
    updateScrollRange();
    ensureCaretVisible();
    followIfAtEnd();
    announceCaret();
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
            if (select) {
                offerPrimarySelection();
            }
            event->accept();
            return;
        }
    }

    const bool ctrlY = event->key() == Qt::Key_Y &&
                       event->modifiers() == Qt::KeyboardModifiers(Qt::ControlModifier);
    if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo) || ctrlY) {
        redo();
    } else if (event->matches(QKeySequence::Find)) {
        openFindBar();
    } else if (event->matches(QKeySequence::FindNext) ||
               event->matches(QKeySequence::FindPrevious)) {
        if (findBar_->term().isEmpty()) {
            openFindBar();
        } else {
            findBar_->showFound(find(findBar_->term(), event->matches(QKeySequence::FindNext)));
        }
    } else if (event->key() == Qt::Key_Escape && findBar_->isVisible()) {
        findBar_->hide();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Copy)) {
        copySelection();
    } else if (event->matches(QKeySequence::Cut)) {
        cutSelection();
    } else if (event->matches(QKeySequence::Paste)) {
        insertText(QGuiApplication::clipboard()->text());
    } else if (event->matches(QKeySequence::DeleteStartOfWord) ||
               event->matches(QKeySequence::DeleteEndOfWord)) {
        if (!removeSelection()) {
            const LogPosition other = word(event->matches(QKeySequence::DeleteEndOfWord));
            edit(std::min(caret_, other), std::max(caret_, other), {}, EditKind::other);
        }
        afterEdit();
    } else if (event->key() == Qt::Key_Backspace || event->matches(QKeySequence::Delete)) {
        if (!removeSelection()) {
            const bool back = event->key() == Qt::Key_Backspace;
            const LogPosition other = back ? previousCharacter() : nextCharacter();
            edit(std::min(caret_, other), std::max(caret_, other), {}, EditKind::other);
        }
        afterEdit();
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        insertText(QStringLiteral("\n"));
    } else if (const QString typed = event->text();
               !typed.isEmpty() &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
               std::all_of(typed.cbegin(), typed.cend(), [](QChar c) { return c.isPrint(); })) {
        insertText(typed, EditKind::typing);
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
    add(QStringLiteral("&Undo"), QKeySequence::Undo, !undo_.empty(), [this] { undo(); });
    add(QStringLiteral("&Redo"), QKeySequence::Redo, !redo_.empty(), [this] { redo(); });
    menu->addSeparator();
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
    add(QStringLiteral("&Find\u2026"), QKeySequence::Find, true, [this] { openFindBar(); });
    menu->addSeparator();
    QAction* save = menu->addAction(QStringLiteral("&Save Log As\u2026"), [this] {
        if (onSaveLog) {
            onSaveLog();
        }
    });
    save->setEnabled(static_cast<bool>(onSaveLog));
    return menu;
}

void LogWidget::contextMenuEvent(QContextMenuEvent* event) {
    // Shown without a loop of its own: the controller's lines keep coming in meanwhile.
    QMenu* menu = createContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void LogWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton && primary_->supported()) {
        // Pastes the primary selection where the click is, as X11 text boxes do.
        const QString text = primary_->text();
        moveCaret(positionAt(event->position()), false);
        if (!text.isEmpty()) {
            insertText(text);
        }
        return;
    }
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
    if (selecting_) {
        offerPrimarySelection();
    }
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
    offerPrimarySelection();
}

// ---- input methods

void LogWidget::inputMethodEvent(QInputMethodEvent* event) {
    if (event->replacementLength() > 0) {
        const LogPosition from =
            text_.clamp({caret_.row, caret_.column + event->replacementStart()});
        anchor_ = from;
        caret_ = text_.clamp({from.row, from.column + event->replacementLength()});
    }
    if (!event->commitString().isEmpty() || anchor_ != caret_) {
        insertText(event->commitString(), EditKind::typing);
    }
    event->accept();
}

QVariant LogWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
    // Only the caret's row is offered as surrounding text: a day's log is far too much.
    auto* self = const_cast<LogWidget*>(this);
    const QString row = text_.row(caret_.row);
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImHints:
            return static_cast<int>(Qt::ImhMultiLine | Qt::ImhNoPredictiveText);
        case Qt::ImCursorRectangle:
            return self->caretRect();
        case Qt::ImFont:
            return plainFont_;
        case Qt::ImCursorPosition:
            return static_cast<int>(caret_.column);
        case Qt::ImAnchorPosition:
            return static_cast<int>(anchor_.row == caret_.row ? anchor_.column : caret_.column);
        case Qt::ImSurroundingText:
            return row;
        case Qt::ImCurrentSelection:
            return anchor_.row == caret_.row ? selectedText() : QString();
        case Qt::ImTextBeforeCursor:
            return row.left(caret_.column);
        case Qt::ImTextAfterCursor:
            return row.mid(caret_.column);
        default:
            return QAbstractScrollArea::inputMethodQuery(query);
    }
}

}  // namespace tkqt
