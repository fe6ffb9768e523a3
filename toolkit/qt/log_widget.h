// The log box: a thin scroll area over the parts of a text editor, each about one thing: the
// document (rows over the model's lines, edits, undo), the cursor (caret, selection, moves), the
// viewport (wrapping, the top as a wrapped line) and the painter (what is in view, drawn in each
// paint). The box routes keys, mouse, wheel, input methods, clipboard and menu to them.
//
// It scrolls by wrapped line, as plain text boxes do, and always shows its vertical scroll bar.
// It follows new lines as a terminal follows its output while the operator leaves it at the end;
// once they scroll up, or put the caret or a selection elsewhere, new lines leave the view, the
// caret and the selection where they are, until the view or the caret is back at the end.
#pragma once

#include <QAbstractScrollArea>
#include <QMenu>
#include <cstddef>
#include <functional>
#include <memory>

#include "toolkit/qt/log_clipboard.h"
#include "toolkit/qt/log_cursor.h"
#include "toolkit/qt/log_document.h"
#include "toolkit/qt/log_viewport.h"

class QAccessibleEvent;

namespace tkqt {

class LogScrollBar;
class LogFindBar;

class LogWidget : public QAbstractScrollArea {
  public:
    LogWidget(const tk::MemoLines& lines, QWidget* parent);
    ~LogWidget() override;
    LogWidget(const LogWidget&) = delete;
    LogWidget& operator=(const LogWidget&) = delete;

    // Takes in the model's changes: new lines, the oldest dropped, or all of them cleared. A
    // caret at the end stays at the end; the view follows while the operator leaves it there
    // (see above). After a clear the lines show from the top.
    void showNewLines();
    // The same, without moving the view or painting: cheap enough for every line, so the box
    // can let go of rows as soon as the model drops their lines.
    void takeModelChanges();

    QString toPlainText() const { return text().toPlainText(); }
    const LogText& text() const { return document_.text(); }
    LogViewport& layout() { return viewport_; }
    LogPosition caret() const { return cursor_.caret; }
    LogPosition anchor() const { return cursor_.anchor; }
    QString selectedText() const;
    // The row of the first line in view and whether the newest line is in view.
    std::size_t topRow() const { return viewport_.top().row; }
    bool showsEnd() { return viewport_.showsEnd(); }
    bool following() const { return following_; }
    // Where the caret is drawn, in viewport coordinates.
    QRect caretRect();
    // Where the character at `at` is drawn, in viewport coordinates; empty when out of view.
    QRect characterRect(LogPosition at);
    LogPosition positionAt(QPointF point);
    // The right-click menu (also Shift+F10 and the Menu key): undo, redo, cut, copy, paste,
    // delete, select all, find, save. The caller owns it.
    QMenu* createContextMenu();

    // Program-made moves and edits (assistive technology): as the operator's, undo included.
    void select(LogPosition anchor, LogPosition caret);
    void replace(LogPosition from, LogPosition to, const QString& text);
    void scrollToShow(LogPosition at);
    // Puts wrapped line `top` at the top of the view (or as near as the end allows), as the
    // operator's scrolling does.
    void scrollTo(LogPlace top);

    // Finds `term` after the selection (before it when backwards), round the end, with the
    // find bar's options, and selects it. False when it is nowhere; the selection then stays.
    bool find(const QString& term, bool forward);
    void openFindBar();
    LogFindBar* findBar() const { return findBar_; }

    void undo();
    void redo();

    void setPrimarySelection(std::unique_ptr<PrimarySelection> selection);

    // Adds the window's own items at the end of the right-click menu.
    std::function<void(QMenu& menu)> extendMenu;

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
    void wheelEvent(QWheelEvent* event) override;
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
    // The view (log_widget.cpp).
    void takeFont();
    // The viewport's size changed (the box's, or the find bar's room).
    void takeSize();
    void showScrollPosition();
    void scrolled();
    void ensureCaretVisible();

    // The caret (log_widget.cpp).
    void moveCaret(LogPosition to, bool select);
    // Follows new lines again when the caret is back at the end with nothing selected.
    void followIfAtEnd();
    void selectAll();

    // Keys (log_input.cpp).
    bool handleMove(QKeyEvent* event);
    bool handleCommand(QKeyEvent* event);

    // Edits (log_editing.cpp).
    void edit(LogPosition from, LogPosition to, const QString& text, LogDocument::Kind kind);
    void afterEdit(const LogEdit& done);
    void insertText(QString text, LogDocument::Kind kind = LogDocument::Kind::other);
    bool removeSelection();

    // The clipboard (log_clipboard.cpp).
    void copySelection() const;
    void cutSelection();
    void offerPrimarySelection();

    // Find (log_find.cpp) and the menu (log_menu.cpp).
    void setFindBarShown(bool shown);
    void showContextMenu(QPoint globalPos);

    // What assistive technology hears (log_accessible_events.cpp).
    bool announcing() const;
    void announce(QAccessibleEvent& event);
    void announceCaret();
    void announceEdit(const LogEdit& done);
    // The text lost its first `characters` characters (`removed`, when known) and gained
    // `inserted` at `at`.
    void announceTake(const LogTake& take, std::size_t oldCount, std::size_t at,
                      const QString& inserted);

    LogDocument document_;
    LogViewport viewport_;
    LogCursor cursor_;
    LogScrollBar* scrollBar_ = nullptr;  // owned by the widget
    LogFindBar* findBar_ = nullptr;      // owned by the widget
    QFont plainFont_;
    bool selecting_ = false;
    bool following_ = true;
    bool settingScroll_ = false;
    bool viewStale_ = false;  // changes were taken that the view does not show yet
    int scrollAction_ = 0;    // the scroll bar's action being applied, if any
    int wheelRemainder_ = 0;
    std::unique_ptr<PrimarySelection> primary_;
    std::function<void(QAccessibleEvent&)> accessibilityRecorder_;
};

}  // namespace tkqt
