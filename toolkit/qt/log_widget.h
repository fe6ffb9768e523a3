// The log box: a thin scroll area, the view over the parts of a text editor, each about one
// thing: the document (rows over the model's lines, edits, undo), the viewport (wrapping, the top
// as a wrapped line), the painter (what is in view, drawn in each paint) and the control (keys,
// mouse, input methods, selection, clipboard, undo and find, see LogControl), to which it hands
// every input event. The view itself keeps the geometry, scrolling, painting, the find bar and
// the menu's place, and tells assistive technology what changed.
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
#include <vector>

#include "toolkit/qt/log_control.h"
#include "toolkit/qt/log_document.h"
#include "toolkit/qt/log_viewport.h"

class QAccessibleEvent;

namespace tkqt {

class LogScrollBar;
class LogFindBar;

class LogWidget : public QAbstractScrollArea, private LogControl::View {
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
    LogControl& control() { return control_; }
    const LogControl& control() const { return control_; }
    // The row of the first line in view and whether the newest line is in view.
    std::size_t topRow() const { return viewport_.top().row; }
    bool showsEnd() { return viewport_.showsEnd(); }
    bool following() const { return following_; }
    // Where the caret is drawn, in viewport coordinates.
    QRect caretRect() override;
    // Where the character at `at` is drawn, in viewport coordinates; empty when out of view.
    QRect characterRect(LogPosition at);
    LogPosition positionAt(QPointF point) override;
    // The right-click menu (also Shift+F10 and the Menu key): the control's editing items, then
    // save, then what addMenuItems added, in that order. The caller owns it.
    QMenu* createContextMenu();
    void addMenuItems(std::function<void(QMenu& menu)> add);

    void scrollToShow(LogPosition at);
    // Puts wrapped line `top` at the top of the view (or as near as the end allows), as the
    // operator's scrolling does.
    void scrollTo(LogPlace top);

    void openFindBar() override;
    LogFindBar* findBar() const { return findBar_; }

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
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Handed to the control.
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  private:
    // What the control asks of its view.
    void caretMoved() override;
    void edited(const LogEdit& done, bool selectionMoved) override;
    int viewHeight() override { return viewport()->height(); }
    QFont textFont() override { return plainFont_; }
    bool closeFindBar() override;
    void findAgain(bool forward) override;
    void showMenuAtCaret() override;

    void takeFont();
    // The viewport's size changed (the box's, or the find bar's room).
    void takeSize();
    void showScrollPosition();
    void scrolled();
    void ensureCaretVisible();
    // Follows new lines again when the caret is back at the end with nothing selected.
    void followIfAtEnd();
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
    LogControl control_;
    LogCursor& cursor_;                  // the control's
    LogScrollBar* scrollBar_ = nullptr;  // owned by the widget
    LogFindBar* findBar_ = nullptr;      // owned by the widget
    QFont plainFont_;
    bool following_ = true;
    bool settingScroll_ = false;
    bool viewStale_ = false;  // changes were taken that the view does not show yet
    int scrollAction_ = 0;    // the scroll bar's action being applied, if any
    int wheelRemainder_ = 0;
    std::vector<std::function<void(QMenu& menu)>> menuItems_;
    std::function<void(QAccessibleEvent&)> accessibilityRecorder_;
};

}  // namespace tkqt
