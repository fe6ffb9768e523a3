#include "toolkit/qt/log_widget.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "toolkit/qt/log_accessible.h"
#include "toolkit/qt/log_find_bar.h"
#include "toolkit/qt/log_painter.h"
#include "toolkit/qt/log_save_dialog.h"
#include "toolkit/qt/log_scroll_bar.h"

namespace tkqt {

namespace {

constexpr qreal kMargin = 4;  // around the text, as a plain text box leaves

int clampedInt(std::size_t n) {
    return static_cast<int>(std::min<std::size_t>(n, INT_MAX));
}

bool isStep(int action) {
    return action == QAbstractSlider::SliderSingleStepAdd ||
           action == QAbstractSlider::SliderSingleStepSub ||
           action == QAbstractSlider::SliderPageStepAdd ||
           action == QAbstractSlider::SliderPageStepSub;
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

LogWidget::LogWidget(const tk::MemoLines& lines, QWidget* parent)
    : QAbstractScrollArea(parent),
      document_(lines),
      viewport_(document_.text()),
      cursor_(document_.text(), viewport_) {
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
    primary_ = std::make_unique<PrimarySelection>();
    findBar_ = new LogFindBar(this);
    findBar_->onFind = [this](const QString& term, bool forward) { return find(term, forward); };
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

// ---- the operator's edits

void LogWidget::edit(LogPosition from, LogPosition to, const QString& text,
                     LogDocument::Kind kind) {
    afterEdit(document_.edit(from, to, text, cursor_.selection(), kind));
}

void LogWidget::afterEdit(const LogEdit& done) {
    const LogSelection before = cursor_.selection();
    cursor_.setSelection(done.after);
    cursor_.goalX = -1;
    // Edits are the operator's, a few a second: laying out the text again is cheap enough.
    viewport_.textChanged();
    viewport_.setTop(viewport_.top());
    ensureCaretVisible();
    followIfAtEnd();
    if (announcing() && (!done.removed.isEmpty() || !done.inserted.isEmpty())) {
        QAccessibleTextUpdateEvent updated(this, clampedInt(text().offsetOf(done.at)), done.removed,
                                           done.inserted);
        announce(updated);
    }
    if (before != cursor_.selection()) {
        announceCaret();
    }
}

void LogWidget::undo() {
    if (const auto done = document_.undo()) {
        afterEdit(*done);
    }
}

void LogWidget::redo() {
    if (const auto done = document_.redo()) {
        afterEdit(*done);
    }
}

void LogWidget::insertText(QString text, LogDocument::Kind kind) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    edit(cursor_.selectionStart(), cursor_.selectionEnd(), text, kind);
}

bool LogWidget::removeSelection() {
    if (!cursor_.hasSelection()) {
        return false;
    }
    edit(cursor_.selectionStart(), cursor_.selectionEnd(), {}, LogDocument::Kind::other);
    return true;
}

void LogWidget::replace(LogPosition from, LogPosition to, const QString& text) {
    edit(from, to, text, LogDocument::Kind::other);
}

QString LogWidget::selectedText() const {
    return text().text(cursor_.selectionStart(), cursor_.selectionEnd());
}

void LogWidget::copySelection() const {
    // The text as shown: control bytes as their pictures, C1 bytes as the Latin-1 characters.
    if (cursor_.hasSelection()) {
        QGuiApplication::clipboard()->setText(selectedText());
    }
}

void LogWidget::cutSelection() {
    copySelection();
    removeSelection();
}

void LogWidget::selectAll() {
    cursor_.anchor = {};
    moveCaret(text().end(), true);
    offerPrimarySelection();
}

// ---- the caret

void LogWidget::moveCaret(LogPosition to, bool select) {
    cursor_.caret = text().clamp(to);
    if (!select) {
        cursor_.anchor = cursor_.caret;
    }
    document_.endTypingRun();
    ensureCaretVisible();
    followIfAtEnd();
    announceCaret();
}

void LogWidget::followIfAtEnd() {
    following_ = !cursor_.hasSelection() && cursor_.caret == text().end();
}

void LogWidget::select(LogPosition anchor, LogPosition caret) {
    cursor_.anchor = text().clamp(anchor);
    cursor_.goalX = -1;
    moveCaret(caret, true);
}

void LogWidget::offerPrimarySelection() {
    if (cursor_.hasSelection() && primary_->supported()) {
        primary_->set(selectedText());
    }
}

void LogWidget::setPrimarySelection(std::unique_ptr<PrimarySelection> selection) {
    primary_ = std::move(selection);
}

// ---- find

bool LogWidget::find(const QString& term, bool forward) {
    const LogPosition from = forward ? cursor_.selectionEnd() : cursor_.selectionStart();
    const auto match = text().find(term, from, forward, findBar_->options());
    if (!match) {
        return false;
    }
    cursor_.anchor = match->from;
    cursor_.goalX = -1;
    moveCaret(match->to, true);
    return true;
}

void LogWidget::openFindBar() {
    setFindBarShown(true);
    findBar_->open();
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
    QAccessibleTextCursorEvent moved(this, clampedInt(text().offsetOf(cursor_.caret)));
    announce(moved);
    const std::size_t from = text().offsetOf(cursor_.selectionStart());
    const std::size_t to = text().offsetOf(cursor_.selectionEnd());
    QAccessibleTextSelectionEvent selected(this, clampedInt(from), clampedInt(to));
    announce(selected);
}

void LogWidget::announceTake(const LogTake& take, std::size_t oldCount, std::size_t at,
                             const QString& inserted) {
    if (!announcing()) {
        return;
    }
    // The model's lines are gone already, so the removed text cannot be read; its length can.
    // Spaces stand for it, as Qt's own text boxes send when they lack it.
    const std::size_t removed = take.restarted ? oldCount : take.charactersDropped;
    if (removed > 0) {
        QAccessibleTextRemoveEvent gone(this, 0, QString(clampedInt(removed), u' '));
        announce(gone);
    }
    if (!inserted.isEmpty()) {
        QAccessibleTextInsertEvent added(this, clampedInt(at), inserted);
        announce(added);
    }
    if (take.rowsDropped > 0) {
        announceCaret();
    }
}

// ---- the menu

QMenu* LogWidget::createContextMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("LogMenu"));
    menu->setAccessibleName(QStringLiteral("Log menu"));
    const bool selected = cursor_.hasSelection();
    const auto add = [menu](const QString& text, QKeySequence::StandardKey key, bool enabled,
                            const std::function<void()>& action) {
        // The keys are only shown: the box takes them itself (see keyPressEvent).
        QAction* item = menu->addAction(
            text + u'\t' + QKeySequence(key).toString(QKeySequence::NativeText), action);
        item->setEnabled(enabled);
    };
    add(QStringLiteral("&Undo"), QKeySequence::Undo, document_.canUndo(), [this] { undo(); });
    add(QStringLiteral("&Redo"), QKeySequence::Redo, document_.canRedo(), [this] { redo(); });
    menu->addSeparator();
    add(QStringLiteral("Cu&t"), QKeySequence::Cut, selected, [this] { cutSelection(); });
    add(QStringLiteral("&Copy"), QKeySequence::Copy, selected, [this] { copySelection(); });
    add(QStringLiteral("&Paste"), QKeySequence::Paste,
        !QGuiApplication::clipboard()->text().isEmpty(),
        [this] { insertText(QGuiApplication::clipboard()->text()); });
    add(QStringLiteral("&Delete"), QKeySequence::Delete, selected, [this] { removeSelection(); });
    menu->addSeparator();
    add(QStringLiteral("Select &All"), QKeySequence::SelectAll, text().end() != LogPosition{},
        [this] { selectAll(); });
    add(QStringLiteral("&Find\u2026"), QKeySequence::Find, true, [this] { openFindBar(); });
    menu->addSeparator();
    QAction* save = menu->addAction(QStringLiteral("&Save Log As\u2026"), [this] {
        if (onSaveLog) {
            onSaveLog();
        }
    });
    save->setEnabled(static_cast<bool>(onSaveLog));
    if (extendMenu) {
        extendMenu(*menu);
    }
    return menu;
}

void LogWidget::showContextMenu(QPoint globalPos) {
    // Shown without a loop of its own: the controller's lines keep coming in meanwhile.
    QMenu* menu = createContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void LogWidget::contextMenuEvent(QContextMenuEvent* event) {
    // From the keyboard (the Menu key), at the caret rather than where the mouse happens to be.
    const QRect caret = caretRect();
    const bool atCaret = event->reason() == QContextMenuEvent::Keyboard && !caret.isNull();
    showContextMenu(atCaret ? viewport()->mapToGlobal(caret.bottomLeft()) : event->globalPos());
}

}  // namespace tkqt
