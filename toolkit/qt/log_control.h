// The log box's control: what the operator does to the text. Keys, mouse and input methods
// become cursor moves, edits and commands; it keeps the selection and offers it as the primary
// selection, copies, cuts and pastes, undoes and redoes, finds. It works on the document, the
// cursor and the viewport; it paints nothing and owns no widget, so it is tested without one.
// What only a widget knows or shows (where a point falls, the find bar, the menu) it asks of its
// View, and it tells the View when the caret moved or the text changed.
#pragma once

#include <QFont>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QVariant>
#include <memory>

#include "toolkit/qt/log_clipboard.h"
#include "toolkit/qt/log_cursor.h"
#include "toolkit/qt/log_document.h"
#include "toolkit/qt/log_viewport.h"

class QInputMethodEvent;
class QKeyEvent;
class QMenu;
class QMouseEvent;

namespace tkqt {

class LogControl {
  public:
    class View {
      public:
        // The caret or the selection moved: bring the caret into view, tell who listens.
        virtual void caretMoved() = 0;
        // The text changed under an edit (or its undoing), and the caret went to `done.after`.
        virtual void edited(const LogEdit& done, bool selectionMoved) = 0;
        // Where a point of the view falls in the text, and how tall the view is.
        virtual LogPosition positionAt(QPointF point) = 0;
        virtual int viewHeight() = 0;
        // For input methods: where the caret is drawn, in what font.
        virtual QRect caretRect() = 0;
        virtual QFont textFont() = 0;
        virtual void openFindBar() = 0;
        // False when it was not open.
        virtual bool closeFindBar() = 0;
        // F3 and Shift+F3: the find bar's term again (the bar opens when it has none).
        virtual void findAgain(bool forward) = 0;
        virtual void showMenuAtCaret() = 0;

      protected:
        ~View() = default;
    };

    LogControl(LogDocument& document, LogViewport& viewport, View& view);

    const LogText& text() const { return document_.text(); }
    const LogDocument& document() const { return document_; }
    LogCursor& cursor() { return cursor_; }
    const LogCursor& cursor() const { return cursor_; }
    LogPosition caret() const { return cursor_.caret; }
    LogPosition anchor() const { return cursor_.anchor; }
    QString selectedText() const;

    // The operator's input; false when the control has no use for it (the view passes it on).
    bool keyPress(QKeyEvent* event);
    bool mousePress(QMouseEvent* event);
    void mouseMove(QMouseEvent* event);
    void mouseRelease(QMouseEvent* event);
    void mouseDoubleClick(QMouseEvent* event);
    void inputMethod(QInputMethodEvent* event);
    // Invalid for what it does not answer.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const;

    // Commands, the operator's or the program's (assistive technology): each as the operator's
    // keys would do it, undo included.
    void select(LogPosition anchor, LogPosition caret);
    void selectAll();
    void replace(LogPosition from, LogPosition to, const QString& text);
    void undo();
    void redo();
    void copy() const;
    void cut();
    void paste();
    bool removeSelection();
    // Finds `term` after the selection (before it when backwards), round the end, and selects
    // it. False when it is nowhere; the selection then stays.
    bool find(const QString& term, bool forward, LogFindOptions options = {});

    // The menu's editing items: undo, redo, cut, copy, paste, delete, select all, find.
    void addMenuItems(QMenu& menu);

    void setPrimarySelection(std::unique_ptr<PrimarySelection> selection);

  private:
    // Keys (log_control_input.cpp).
    bool handleMove(QKeyEvent* event);
    bool handleCommand(QKeyEvent* event);

    void moveCaret(LogPosition to, bool select);
    void edit(LogPosition from, LogPosition to, const QString& text, LogDocument::Kind kind);
    void afterEdit(const LogEdit& done);
    void insertText(QString text, LogDocument::Kind kind = LogDocument::Kind::other);
    void offerPrimarySelection();

    LogDocument& document_;
    LogViewport& viewport_;
    View& view_;
    LogCursor cursor_;
    std::unique_ptr<PrimarySelection> primary_;
    bool selecting_ = false;
};

}  // namespace tkqt
