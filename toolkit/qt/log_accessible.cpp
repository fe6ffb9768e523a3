/*
 * Gives assistive technology a text view of LogWidget. LogAccessible answers Qt's text,
 * editable-text and selection queries in flat character offsets and converts them to and from the
 * widget's LogPosition through the text's offsetOf and positionOf, clamping to int. Selections,
 * caret moves and edits go through the widget's control(). Boundary queries (character, word,
 * wrapped line, row) all come from segmentAt, and the child list leaves out hidden widgets. A
 * factory recognises the widget by its C++ type, and installLogAccessibility registers that
 * factory with Qt once.
 */
#include "toolkit/qt/log_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "toolkit/qt/log_widget.h"
#include "toolkit/qt/log_words.h"

namespace tkqt {

namespace {

class LogAccessible : public QAccessibleWidget,
                      public QAccessibleTextInterface,
                      public QAccessibleEditableTextInterface {
  public:
    explicit LogAccessible(LogWidget* log) : QAccessibleWidget(log, QAccessible::EditableText) {}

    // Both text interfaces are this object itself; any other interface type goes to the widget
    // base.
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
        // At most one selection exists, index 0, and only while anchor and caret differ; otherwise
        // the offsets stay 0, 0. min and max order them, since the anchor may lie after the caret.
        if (selectionIndex == 0 && log()->control().anchor() != log()->control().caret()) {
            *startOffset = offsetOf(std::min(log()->control().anchor(), log()->control().caret()));
            *endOffset = offsetOf(std::max(log()->control().anchor(), log()->control().caret()));
        }
    }
    int selectionCount() const override {
        return log()->control().anchor() != log()->control().caret() ? 1 : 0;
    }
    // Only one selection is kept, so adding one replaces it.
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0) {
            // Removing the selection collapses it onto the caret, leaving the caret where it was.
            log()->control().select(log()->control().caret(), log()->control().caret());
        }
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0) {
            log()->control().select(positionOf(startOffset), positionOf(endOffset));
        }
    }
    int cursorPosition() const override { return offsetOf(log()->control().caret()); }
    // Placing the caret collapses any selection onto that position.
    void setCursorPosition(int position) override {
        log()->control().select(positionOf(position), positionOf(position));
    }

    // ---- text

    QString text(int startOffset, int endOffset) const override {
        return log()->text().text(positionOf(startOffset), positionOf(endOffset));
    }
    // Name, description and the other widget texts come from the widget base.
    QString text(QAccessible::Text t) const override { return QAccessibleWidget::text(t); }
    int characterCount() const override {
        // Longer texts are reported as INT_MAX characters, the most an int offset can reach.
        return static_cast<int>(std::min<std::size_t>(log()->text().characterCount(), INT_MAX));
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override {
        std::tie(*startOffset, *endOffset) = segmentAt(offset, boundary);
        return text(*startOffset, *endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override {
        // The piece before is the one holding the character just before this piece's start.
        // Example with text "ab cd", word boundary, offset 4: its piece is [3, 5), so the answer
        // is the piece holding 2, the space [2, 3). A piece starting at 0 has nothing before it.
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
        // A piece ending at the end of the text has nothing after it, reported as an empty range
        // at characterCount.
        if (end >= characterCount()) {
            *startOffset = *endOffset = characterCount();
            return {};
        }
        return textAtOffset(end, boundary, startOffset, endOffset);
    }

    // ---- geometry

    QRect characterRect(int offset) const override {
        const QRect inView = log()->characterRect(positionOf(offset));
        // A null rectangle from the widget is passed on as empty rather than mapped to screen
        // coordinates.
        if (inView.isNull()) {
            return {};
        }
        return QRect(log()->viewport()->mapToGlobal(inView.topLeft()), inView.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint inView = log()->viewport()->mapFromGlobal(point);
        // Points outside the viewport answer -1, meaning no character.
        if (!log()->viewport()->rect().contains(inView)) {
            return -1;
        }
        return offsetOf(log()->positionAt(inView));
    }
    // Only the start is brought into view; the end offset is not used.
    void scrollToSubstring(int startIndex, int /*endIndex*/) override {
        log()->scrollToShow(positionOf(startIndex));
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

    // ---- the operator's typing

    void deleteText(int startOffset, int endOffset) override {
        log()->control().replace(positionOf(startOffset), positionOf(endOffset), {});
    }
    void insertText(int offset, const QString& text) override {
        // An insert is a replacement of the empty range at the offset.
        log()->control().replace(positionOf(offset), positionOf(offset), text);
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        log()->control().replace(positionOf(startOffset), positionOf(endOffset), text);
    }

  private:
    LogWidget* log() const { return static_cast<LogWidget*>(widget()); }
    int offsetOf(LogPosition at) const {
        // Offsets beyond INT_MAX are clamped, as characterCount is.
        return static_cast<int>(std::min<std::size_t>(log()->text().offsetOf(at), INT_MAX));
    }
    LogPosition positionOf(int offset) const {
        // Negative offsets are treated as 0.
        return log()->text().positionOf(static_cast<std::size_t>(std::max(0, offset)));
    }

    // The [start, end) offsets of the piece of text of kind `boundary` that holds `offset`: a
    // line is a wrapped line as shown, a sentence or a paragraph is a row, each with the line
    // break that ends it; a word follows the box's one rule (a run of word characters, or of
    // the others).
    std::pair<int, int> segmentAt(int offset, QAccessible::TextBoundaryType boundary) const {
        const int count = characterCount();
        // Out-of-range offsets are first clamped to [0, count].
        offset = std::clamp(offset, 0, count);
        if (boundary == QAccessible::NoBoundary) {
            return {0, count};
        }
        const LogPosition at = positionOf(offset);
        // The row's first offset is the offset minus its column. Example with rows "abc" and "de"
        // (text "abc\nde"): offset 5 is row 1, column 1, so rowStart is 4.
        const int rowStart = offset - static_cast<int>(at.column);
        const auto rowLength = static_cast<int>(log()->text().rowLength(at.row));
        // Every row but the last is followed by one line-break character.
        const int lineBreak = at.row + 1 < log()->text().rowCount() ? 1 : 0;
        switch (boundary) {
            case QAccessible::CharBoundary:
                return {offset, std::min(offset + 1, count)};
            case QAccessible::WordBoundary: {
                // A column at or past the row's length is the line break itself. In the example
                // above, offset 3 gives [3, 4).
                if (at.column >= rowLength) {
                    return {offset, std::min(offset + 1, count)};  // the line break
                }
                // logWordAt works in columns within the row; adding rowStart turns them back into
                // offsets.
                const auto [start, end] = logWordAt(log()->text().row(at.row), at.column);
                return {rowStart + static_cast<int>(start), rowStart + static_cast<int>(end)};
            }
            case QAccessible::LineBoundary: {
                LogViewport& layout = log()->layout();
                const LogPlace place = layout.placeOf(at);
                const LogWrapped& row = layout.wrapped(at.row);
                // Only the last wrapped line of a row takes the row's line break, so wrapped lines
                // of one row join with no character between them.
                const bool lastLine = place.line + 1 == row.lineCount();
                return {rowStart + row.lineStart(place.line),
                        rowStart + row.lineEnd(place.line) + (lastLine ? lineBreak : 0)};
            }
            default:
                // Sentence, paragraph and any other boundary give the whole row plus its break. In
                // the example, offset 5 gives [4, 6): "de" is the last row and has no break.
                return {rowStart, rowStart + rowLength + lineBreak};
        }
    }

  public:
    // ---- children: what is hidden (the closed find bar, the horizontal scroll bar) is not there

    int childCount() const override { return static_cast<int>(shownChildren().size()); }
    QAccessibleInterface* child(int index) const override {
        // The list is rebuilt on each call, so indexes always count only the children shown right
        // now.
        const auto children = shownChildren();
        return index >= 0 && index < static_cast<int>(children.size())
                   ? children[static_cast<std::size_t>(index)]
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto children = shownChildren();
        const auto found = std::find(children.begin(), children.end(), child);
        return found == children.end() ? -1 : static_cast<int>(found - children.begin());
    }

  private:
    std::vector<QAccessibleInterface*> shownChildren() const {
        std::vector<QAccessibleInterface*> shown;
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface* child = QAccessibleWidget::child(i);
            // A missing child, or one whose object is not a widget, is left out as well.
            const auto* widget =
                child == nullptr ? nullptr : qobject_cast<QWidget*>(child->object());
            if (widget != nullptr && !widget->isHidden()) {
                shown.push_back(child);
            }
        }
        return shown;
    }
};

QAccessibleInterface* logAccessibleFactory(const QString& /*className*/, QObject* object) {
    // The box has no meta-object of its own, so it is told by its type rather than its name.
    if (auto* log = dynamic_cast<LogWidget*>(object)) {
        // Any other object yields null, so Qt goes on to other factories or its own interfaces.
        return new LogAccessible(log);
    }
    return nullptr;
}

}  // namespace

void installLogAccessibility() {
    static bool installed = false;
    // The flag keeps the factory from being installed twice, so later calls do nothing.
    if (!installed) {
        installed = true;
        QAccessible::installFactory(logAccessibleFactory);
    }
}

}  // namespace tkqt
