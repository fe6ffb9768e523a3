#include "toolkit/qt/log_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <climits>
#include <utility>

#include "toolkit/qt/log_widget.h"

namespace tkqt {

namespace {

class LogAccessible : public QAccessibleWidget,
                      public QAccessibleTextInterface,
                      public QAccessibleEditableTextInterface {
  public:
    explicit LogAccessible(LogWidget* log) : QAccessibleWidget(log, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (type == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    // ---- selection and caret

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && log()->anchor() != log()->caret()) {
            *startOffset = offsetOf(std::min(log()->anchor(), log()->caret()));
            *endOffset = offsetOf(std::max(log()->anchor(), log()->caret()));
        }
    }
    int selectionCount() const override { return log()->anchor() != log()->caret() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0) {
            log()->select(log()->caret(), log()->caret());
        }
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0) {
            log()->select(positionOf(startOffset), positionOf(endOffset));
        }
    }
    int cursorPosition() const override { return offsetOf(log()->caret()); }
    void setCursorPosition(int position) override {
        log()->select(positionOf(position), positionOf(position));
    }

    // ---- text

    QString text(int startOffset, int endOffset) const override {
        return log()->text().text(positionOf(startOffset), positionOf(endOffset));
    }
    QString text(QAccessible::Text t) const override { return QAccessibleWidget::text(t); }
    int characterCount() const override {
        return static_cast<int>(std::min<std::size_t>(log()->text().characterCount(), INT_MAX));
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override {
        std::tie(*startOffset, *endOffset) = segmentAt(offset, boundary);
        return text(*startOffset, *endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override {
        const int start = segmentAt(offset, boundary).first;
        if (start <= 0) {
            *startOffset = *endOffset = 0;
            return {};
        }
        return textAtOffset(start - 1, boundary, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override {
        const int end = segmentAt(offset, boundary).second;
        if (end >= characterCount()) {
            *startOffset = *endOffset = characterCount();
            return {};
        }
        return textAtOffset(end, boundary, startOffset, endOffset);
    }

    // ---- geometry

    QRect characterRect(int offset) const override {
        const QRect inView = log()->characterRect(positionOf(offset));
        if (inView.isNull()) {
            return {};
        }
        return QRect(log()->viewport()->mapToGlobal(inView.topLeft()), inView.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint inView = log()->viewport()->mapFromGlobal(point);
        if (!log()->viewport()->rect().contains(inView)) {
            return -1;
        }
        return offsetOf(log()->positionAt(inView));
    }
    void scrollToSubstring(int startIndex, int /*endIndex*/) override {
        log()->scrollToShow(positionOf(startIndex));
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

    // ---- the operator's typing

    void deleteText(int startOffset, int endOffset) override {
        log()->replace(positionOf(startOffset), positionOf(endOffset), {});
    }
    void insertText(int offset, const QString& text) override {
        log()->replace(positionOf(offset), positionOf(offset), text);
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        log()->replace(positionOf(startOffset), positionOf(endOffset), text);
    }

  private:
    LogWidget* log() const { return static_cast<LogWidget*>(widget()); }
    int offsetOf(LogPosition at) const {
        return static_cast<int>(std::min<std::size_t>(log()->text().offsetOf(at), INT_MAX));
    }
    LogPosition positionOf(int offset) const {
        return log()->text().positionOf(static_cast<std::size_t>(std::max(0, offset)));
    }

    // The [start, end) offsets of the piece of text of kind `boundary` that holds `offset`. A
    // line (a sentence, a paragraph) is a row with its line break.
    std::pair<int, int> segmentAt(int offset, QAccessible::TextBoundaryType boundary) const {
        const int count = characterCount();
        offset = std::clamp(offset, 0, count);
        if (boundary == QAccessible::NoBoundary) {
            return {0, count};
        }
        const LogPosition at = positionOf(offset);
        const int rowStart = offset - static_cast<int>(at.column);
        const QString row = log()->text().row(at.row);
        const auto rowLength = static_cast<int>(row.size());
        const bool lastRow = at.row + 1 >= log()->text().rowCount();
        switch (boundary) {
            case QAccessible::CharBoundary:
                return {offset, std::min(offset + 1, count)};
            case QAccessible::WordBoundary: {
                if (at.column >= rowLength) {
                    return {offset, std::min(offset + 1, count)};  // the line break
                }
                QTextBoundaryFinder words(QTextBoundaryFinder::Word, row);
                words.setPosition(static_cast<int>(at.column));
                const auto start = words.isAtBoundary() ? at.column : words.toPreviousBoundary();
                words.setPosition(static_cast<int>(at.column));
                auto end = words.toNextBoundary();
                end = end < 0 ? rowLength : end;
                return {rowStart + static_cast<int>(std::max<qsizetype>(0, start)),
                        rowStart + static_cast<int>(end)};
            }
            default:
                return {rowStart, rowStart + rowLength + (lastRow ? 0 : 1)};
        }
    }
};

QAccessibleInterface* logAccessibleFactory(const QString& /*className*/, QObject* object) {
    // The box has no meta-object of its own, so it is told by its type rather than its name.
    if (auto* log = dynamic_cast<LogWidget*>(object)) {
        return new LogAccessible(log);
    }
    return nullptr;
}

}  // namespace

void installLogAccessibility() {
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(logAccessibleFactory);
    }
}

}  // namespace tkqt
