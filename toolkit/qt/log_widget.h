// The log box: a multi-line text box over LogText that lays out and draws only the rows in view.
// A general text widget keeps every line in a document of its own and lays out what is inserted;
// a busy controller adds thousands of lines a second, and the box must stay cheap however long
// the session. It wraps at its width, always shows its vertical scroll bar (in rows, as plain
// text boxes do), and takes the operator's typing: caret, selection, clipboard, the primary
// selection, input methods, undo and redo, find.
//
// It follows new lines as a terminal follows its output while the operator leaves it at the
// end; once they scroll up, or put the caret or a selection elsewhere, new lines leave the
// view, the caret and the selection where they are, until the view or the caret is back at
// the end.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "toolkit/qt/log_text.h"
#include "toolkit/qt/log_wrap.h"

class QAccessibleEvent;

namespace tkqt {

class LogScrollBar;
class LogFindBar;

// The X11 primary selection (select to copy, middle-click to paste), behind a seam: platforms
// without one, and tests, put their own.
class PrimarySelection {
  public:
    virtual ~PrimarySelection() = default;
    virtual bool supported() const;
    virtual void set(const QString& text);
    virtual QString text() const;
};

class LogWidget : public QAbstractScrollArea {
  public:
    LogWidget(const tk::MemoLines& lines, QWidget* parent);

    // Takes in the model's changes: new lines, the oldest dropped, or all of them cleared. A
    // caret at the end stays at the end; the view follows them while the operator leaves it
    // there (see above). After a clear the lines show from the top.
    void showNewLines();

    QString toPlainText() const { return text_.toPlainText(); }
    const LogText& text() const { return text_; }
    LogPosition caret() const { return caret_; }
    LogPosition anchor() const { return anchor_; }
    QString selectedText() const;
    // The first row in view and whether the newest line is in view.
    std::size_t topRow() const { return top_.row; }
    bool showsEnd();
    bool following() const { return following_; }
    // Where the caret is drawn, in viewport coordinates.
    QRect caretRect();
    // Where the character at `at` is drawn, in viewport coordinates; empty when out of view.
    QRect characterRect(LogPosition at);
    LogPosition positionAt(QPointF point);
    // The right-click menu: undo, redo, cut, copy, paste, delete, select all, save. The caller
    // owns it.
    QMenu* createContextMenu();

    // Program-made moves and edits (assistive technology): as the operator's, undo included.
    void select(LogPosition anchor, LogPosition caret);
    void replace(LogPosition from, LogPosition to, const QString& text);
    void scrollToShow(LogPosition at);

    // Finds `term` after the selection (before it when backwards), round the end, and selects
    // it. False when it is nowhere; the selection then stays.
    bool find(const QString& term, bool forward);
    void openFindBar();
    LogFindBar* findBar() const { return findBar_; }

    void undo();
    void redo();

    void setPrimarySelection(std::unique_ptr<PrimarySelection> selection);

    // "Save Log As..." calls this; the view binding saves the model's lines.
    std::function<void()> onSaveLog;
    // Asks the operator where to save (a file dialog; tests put their own). Empty: cancelled.
    std::function<QString()> chooseSaveFile;

    // Where the accessibility events go: to Qt while assistive technology listens, or to a
    // recorder (tests).
    void recordAccessibilityEvents(std::function<void(QAccessibleEvent&)> recorder);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    // A visual line: line `line` of row `row` as wrapped.
    struct Place {
        std::size_t row = 0;
        int line = 0;
        friend bool operator==(const Place&, const Place&) = default;
    };
    struct Wrapped {
        QString text;
        std::vector<int> starts;  // where each visual line starts
        int lineCount() const { return static_cast<int>(starts.size()); }
        int lineStart(int line) const { return starts[static_cast<std::size_t>(line)]; }
        int lineEnd(int line) const {
            return line + 1 < lineCount() ? lineStart(line + 1) : static_cast<int>(text.size());
        }
        QStringView lineText(int line) const {
            return QStringView(text).mid(lineStart(line), lineEnd(line) - lineStart(line));
        }
    };

    void takeFont();
    const Wrapped& wrappedOf(std::size_t row);
    void forgetLayouts();
    qreal wrapWidth() const;
    int viewLines() const;
    // The visual line `count` lines after `from` (before it when negative), kept within the text.
    Place step(Place from, int count);
    // The caret's column on visual line `place` nearest to `x`.
    int columnOn(Place place, qreal x);
    // How far the caret stands from the left of its visual line `caret`.
    qreal caretX(Place caret);

    // The top that puts visual line `last` at the bottom of the view (or the text's start).
    Place topShowingAtBottom(Place last);
    Place lastPlace();
    Place placeOf(LogPosition at);
    // Finds the bottom again after the text or the view changed; `toBottom` shows it.
    void updateScrollRange(bool toBottom = false);
    void setTop(Place top);
    void showScrollPosition();
    void ensureCaretVisible();

    // The view's picture is drawn again, a few lines per loop turn, then shown.
    void redraw();
    void drawSome();
    void drawLine(QPainter& painter, Place place, qreal y);

    // The model's oldest lines went: everything that points at rows moves up with them.
    void dropRows(const LogTake& take);
    static std::optional<LogPosition> shifted(LogPosition at, std::size_t rows);
    void restart(std::size_t oldCount);

    void moveCaret(LogPosition to, bool select);
    // Follows new lines again when the caret is back at the end with nothing selected.
    void followIfAtEnd();
    LogPosition verticalMove(int lines);
    void offerPrimarySelection();
    void placeFindBar();

    // Every edit of the text goes through here, so it can be undone.
    struct Edit {
        LogPosition at;
        QString removed;
        QString inserted;
        LogPosition caretBefore;
        LogPosition anchorBefore;
    };
    enum class EditKind { typing, other };
    void edit(LogPosition from, LogPosition to, const QString& text, EditKind kind);
    // Applies `change` forwards (undo: backwards) and puts the caret after it.
    void apply(const Edit& change, bool backwards);
    void insertText(QString text, EditKind kind = EditKind::other);
    bool removeSelection();
    void copySelection() const;
    void cutSelection();
    void selectAll();
    void afterEdit();

    bool announcing() const;
    void announce(QAccessibleEvent& event);
    void announceCaret();

    LogText text_;
    LogScrollBar* scrollBar_ = nullptr;  // owned by the widget
    QFont plainFont_;
    std::unique_ptr<CharWidths> widths_;
    std::unordered_map<std::size_t, Wrapped> layouts_;
    Place top_;
    Place bottom_;  // the top when the newest line is at the bottom
    LogPosition caret_;
    LogPosition anchor_;  // the selection runs between it and the caret
    qreal goalX_ = -1;    // where up and down keep the caret across shorter lines
    bool selecting_ = false;
    bool following_ = true;
    std::vector<Edit> undo_;
    std::vector<Edit> redo_;
    bool typingRun_ = false;  // the next typed text joins the last undo step
    std::unique_ptr<PrimarySelection> primary_;
    LogFindBar* findBar_ = nullptr;  // owned by the widget
    std::function<void(QAccessibleEvent&)> accessibilityRecorder_;
    QImage shown_;
    QImage drawing_;
    std::unique_ptr<QPainter> drawingPainter_;
    Place drawingAt_;
    qreal drawingY_ = 0;
    bool restartDrawing_ = false;
    bool drawQueued_ = false;
    bool settingScroll_ = false;
};

}  // namespace tkqt
