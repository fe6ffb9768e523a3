// The log box: a multi-line text box over LogText that lays out and draws only the rows in view.
// A general text widget keeps every line in a document of its own and lays out what is inserted;
// a busy controller adds thousands of lines a second, and the box must stay cheap however long
// the session. It wraps at its width, always shows its vertical scroll bar (in rows, as plain
// text boxes do), and takes the operator's typing: caret, selection, clipboard.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "toolkit/qt/log_text.h"
#include "toolkit/qt/log_wrap.h"

namespace tkqt {

class LogScrollBar;

class LogWidget : public QAbstractScrollArea {
  public:
    LogWidget(const std::vector<std::string>& lines, QWidget* parent);

    // Takes in the model's new lines; the caret goes after the newest and the view follows it.
    void showNewLines();
    // The model was cleared: show its lines from the top.
    void showFromStart();

    QString toPlainText() const { return text_.toPlainText(); }
    const LogText& text() const { return text_; }
    LogPosition caret() const { return caret_; }
    QString selectedText() const;
    // The first row in view and whether the newest line is in view.
    std::size_t topRow() const { return top_.row; }
    bool showsEnd();
    // Where the caret is drawn, in viewport coordinates.
    QRect caretRect();
    // The right-click menu: cut, copy, paste, delete, select all. The caller owns it.
    QMenu* createContextMenu();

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
    LogPosition positionAt(QPointF point);
    // Finds the bottom again after the text or the view changed; `toBottom` shows it.
    void updateScrollRange(bool toBottom = false);
    void setTop(Place top);
    void showScrollPosition();
    void ensureCaretVisible();

    // The view's picture is drawn again, a few lines per loop turn, then shown.
    void redraw();
    void drawSome();
    void drawLine(QPainter& painter, Place place, qreal y);

    void moveCaret(LogPosition to, bool select);
    LogPosition verticalMove(int lines);
    void insertText(QString text);
    bool removeSelection();
    void copySelection() const;
    void cutSelection();
    void selectAll();
    void afterEdit();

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
