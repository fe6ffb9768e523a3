// The log box itself: its parts put together, the view (size, font, scrolling, painting, where
// a character is drawn, the find bar's room), the model's new lines, and the input events handed
// to the control. The menu and the accessibility events have files of their own.
#include "toolkit/qt/log_widget.h"

#include <QApplication>
#include <QDateTime>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "toolkit/qt/log_accessible.h"
#include "toolkit/qt/log_find_bar.h"
#include "toolkit/qt/log_painter.h"
#include "toolkit/qt/log_save_dialog.h"
#include "toolkit/qt/log_scroll_bar.h"

namespace tkqt {

namespace {

constexpr qreal kMargin = 4;  // around the text, as a plain text box leaves

bool isStep(int action) {
    return action == QAbstractSlider::SliderSingleStepAdd ||
           action == QAbstractSlider::SliderSingleStepSub ||
           action == QAbstractSlider::SliderPageStepAdd ||
           action == QAbstractSlider::SliderPageStepSub;
}

}  // namespace

LogWidget::LogWidget(const tk::MemoLines& lines, QWidget* parent)
    : QAbstractScrollArea(parent),
      document_(lines),
      viewport_(document_.text()),
      control_(document_, viewport_, *this),
      cursor_(control_.cursor()) {
    scrollBar_ = new LogScrollBar;
    setVerticalScrollBar(scrollBar_);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalScrollBar()->setAccessibleName(QStringLiteral("Log horizontal scroll bar"));
    // Every object a screen reader meets has a name, the scroll area's own parts too.
    viewport()->setAccessibleName(QStringLiteral("Log text area"));
    scrollBar_->parentWidget()->setAccessibleName(QStringLiteral("Log vertical scroll bar area"));
    // Steps and pages of the bar move by wrapped lines from the top; a drag goes to a line.
    connect(scrollBar_, &QScrollBar::actionTriggered, this,
            [this](int action) { scrollAction_ = action; });
    // The view paints every pixel of itself, so nothing behind it is painted first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);
    scrollBar_->setSingleStep(1);
    setAttribute(Qt::WA_InputMethodEnabled);
    findBar_ = new LogFindBar(this);
    findBar_->onFind = [this](const QString& term, bool forward) {
        return control_.find(term, forward, findBar_->options());
    };
    findBar_->onClose = [this] {
        setFindBarShown(false);
        setFocus(Qt::OtherFocusReason);
    };
    findBar_->onOptionsChanged = [this] { viewport()->update(); };
    chooseSaveFile = [this] { return askWhereToSaveLog(this, QDateTime::currentDateTime()); };
    installLogAccessibility();
    takeFont();
    showNewLines();
}

LogWidget::~LogWidget() = default;

// ---- the view

void LogWidget::takeFont() {
    // The log holds plain Latin-1 text, which needs no shaping (kerning, ligatures).
    plainFont_ = font();
    plainFont_.setStyleStrategy(QFont::PreferNoShaping);
    viewport_.setWidths(std::make_unique<CharWidths>(plainFont_));
}

void LogWidget::takeSize() {
    const LogPlace top = viewport_.top();
    viewport_.setSize(viewport()->width() - 2 * kMargin, viewport()->height() - 2 * kMargin);
    viewport_.setTop(following_ ? viewport_.bottom() : LogPlace{top.row, 0});
    showScrollPosition();
    viewport()->update();
}

void LogWidget::showScrollPosition() {
    // The bar's own change must not come back as the operator scrolling (scrollContentsBy).
    settingScroll_ = true;
    scrollBar_->set(viewport_.bottomLine(), viewport_.topLine(), viewport_.pageLines());
    settingScroll_ = false;
}

void LogWidget::scrollContentsBy(int /*dx*/, int dy) {
    if (settingScroll_) {
        return;
    }
    if (isStep(scrollAction_)) {
        viewport_.setTop(viewport_.step(viewport_.top(), -dy));
    } else {
        viewport_.setTopLine(static_cast<std::size_t>(scrollBar_->value()));
    }
    scrollAction_ = 0;
    scrolled();
}

void LogWidget::wheelEvent(QWheelEvent* event) {
    // A notch moves the lines the desktop asks for, counted in wrapped lines from the top.
    wheelRemainder_ += event->angleDelta().y();
    const int notches = wheelRemainder_ / QWheelEvent::DefaultDeltasPerStep;
    wheelRemainder_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0) {
        viewport_.setTop(
            viewport_.step(viewport_.top(), -notches * QApplication::wheelScrollLines()));
        scrolled();
    }
    event->accept();
}

void LogWidget::scrollTo(LogPlace top) {
    viewport_.setTop(top);
    scrolled();
}

void LogWidget::scrolled() {
    // The operator scrolled: back at the end the view follows again, anywhere else it stays.
    following_ = viewport_.showsEnd();
    showScrollPosition();
    viewport()->update();
}

void LogWidget::ensureCaretVisible() {
    viewport_.show(viewport_.placeOf(cursor_.caret));
    showScrollPosition();
    viewport()->update();
}

void LogWidget::scrollToShow(LogPosition at) {
    viewport_.show(viewport_.placeOf(at));
    following_ = following_ && viewport_.showsEnd();
    showScrollPosition();
    viewport()->update();
}

void LogWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setFont(plainFont_);
    const bool highlight = findBar_->isVisible() && findBar_->highlightAll();
    paintLog(painter, event->rect(), viewport_,
             {palette(), kMargin, cursor_.selection(), hasFocus(),
              highlight ? findBar_->term() : QString(), findBar_->options()});
}

QRect LogWidget::caretRect() {
    const QRect at = characterRect(cursor_.caret);
    return at.isNull() ? at : QRect(at.topLeft(), QSize(1, at.height()));
}

QRect LogWidget::characterRect(LogPosition at) {
    at = text().clamp(at);
    const LogPlace place = viewport_.placeOf(at);
    const long lines = viewport_.linesFromTop(place);
    if (lines < 0 || lines > viewport_.pageLines()) {
        return {};
    }
    const LogWrapped& row = viewport_.wrapped(place.row);
    const QStringView line = row.lineText(place.line);
    const auto column = static_cast<int>(at.column) - row.lineStart(place.line);
    const CharWidths& widths = viewport_.widths();
    const qreal left = widths.of(line.left(column));
    const qreal width = column < line.size() ? widths.of(line[column]) : 1;
    const qreal height = widths.lineHeight();
    return QRectF(kMargin + left, kMargin + static_cast<qreal>(lines) * height, width, height)
        .toAlignedRect();
}

LogPosition LogWidget::positionAt(QPointF point) {
    const auto lines =
        static_cast<int>(std::floor((point.y() - kMargin) / viewport_.widths().lineHeight()));
    const LogPlace place = viewport_.step(viewport_.top(), lines);
    return {place.row, viewport_.columnAt(place, point.x() - kMargin)};
}

void LogWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    takeSize();
    findBar_->place(viewport()->geometry());
}

void LogWidget::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        takeFont();
        takeSize();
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

// ---- the model's lines

void LogWidget::takeModelChanges() {
    const bool wasEmpty = text().rowCount() == 1 && text().rowLength(0) == 0;
    LogPosition oldEnd = text().end();
    const std::size_t oldCount = text().characterCount();
    const bool caretAtEnd = !cursor_.hasSelection() && cursor_.caret == oldEnd;
    const LogTake take = document_.takeNewLines();
    if (!take.any()) {
        return;
    }
    if (take.restarted) {
        viewport_.textChanged();
        cursor_.caret = cursor_.anchor = text().end();
        cursor_.goalX = -1;
        following_ = true;
        viewStale_ = true;
        announceTake(take, oldCount, 0, text().toPlainText());
        return;
    }
    if (wasEmpty) {
        viewport_.textChanged();  // the empty row laid out before is now a line of the model
    } else {
        viewport_.rowsDroppedAndAdded(take.rowsDropped);
    }
    if (take.rowsDropped > 0) {
        cursor_.rowsDropped(take.rowsDropped);
        oldEnd = oldEnd.row < take.rowsDropped
                     ? LogPosition{}
                     : LogPosition{oldEnd.row - take.rowsDropped, oldEnd.column};
    }
    if (caretAtEnd) {
        cursor_.caret = cursor_.anchor = text().end();
        cursor_.goalX = -1;
    }
    if (announcing()) {
        const std::size_t kept = oldCount - std::min(oldCount, take.charactersDropped);
        announceTake(take, oldCount, kept, text().text(oldEnd, text().end()));
    }
    viewStale_ = true;
}

void LogWidget::showNewLines() {
    takeModelChanges();
    if (!viewStale_) {
        return;
    }
    viewStale_ = false;
    if (following_) {
        viewport_.setTop(viewport_.bottom());
    }
    showScrollPosition();
    viewport()->update();
}

// ---- what the control asks

void LogWidget::caretMoved() {
    ensureCaretVisible();
    followIfAtEnd();
    announceCaret();
}

void LogWidget::edited(const LogEdit& done, bool selectionMoved) {
    // Edits are the operator's, a few a second: laying out the text again is cheap enough.
    viewport_.textChanged();
    viewport_.setTop(viewport_.top());
    ensureCaretVisible();
    followIfAtEnd();
    announceEdit(done);
    if (selectionMoved) {
        announceCaret();
    }
}

void LogWidget::followIfAtEnd() {
    following_ = !cursor_.hasSelection() && cursor_.caret == text().end();
}

// ---- the find bar, in room of its own below the text

void LogWidget::openFindBar() {
    setFindBarShown(true);
    findBar_->open();
}

bool LogWidget::closeFindBar() {
    if (!findBar_->isVisible()) {
        return false;
    }
    setFindBarShown(false);
    return true;
}

void LogWidget::findAgain(bool forward) {
    if (findBar_->term().isEmpty()) {
        openFindBar();
    } else {
        findBar_->showFound(control_.find(findBar_->term(), forward, findBar_->options()));
    }
}

void LogWidget::setFindBarShown(bool shown) {
    // The bar takes its own room below the text, so nothing it covers is out of sight.
    const int room = shown ? findBar_->sizeHint().height() : 0;
    findBar_->setVisible(shown);
    setViewportMargins(0, 0, 0, room);
    findBar_->place(viewport()->geometry());
    takeSize();
    if (shown || cursor_.hasSelection()) {
        ensureCaretVisible();
    }
}

// ---- input, all of it the control's

void LogWidget::keyPressEvent(QKeyEvent* event) {
    if (!control_.keyPress(event)) {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void LogWidget::mousePressEvent(QMouseEvent* event) {
    if (!control_.mousePress(event)) {
        QAbstractScrollArea::mousePressEvent(event);
    }
}

void LogWidget::mouseMoveEvent(QMouseEvent* event) {
    control_.mouseMove(event);
}

void LogWidget::mouseReleaseEvent(QMouseEvent* event) {
    control_.mouseRelease(event);
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void LogWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    control_.mouseDoubleClick(event);
}

void LogWidget::inputMethodEvent(QInputMethodEvent* event) {
    control_.inputMethod(event);
}

QVariant LogWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
    const QVariant answer = control_.inputMethodQuery(query);
    return answer.isValid() ? answer : QAbstractScrollArea::inputMethodQuery(query);
}

}  // namespace tkqt
