// The log box's menu: the control's editing items, the view's own (save, and what the window
// adds), and where it opens (the mouse, or the caret for the Menu key and Shift+F10).
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <functional>
#include <utility>

#include "toolkit/qt/log_control.h"
#include "toolkit/qt/log_widget.h"

namespace tkqt {

void LogControl::addMenuItems(QMenu& menu) {
    const bool selected = cursor_.hasSelection();
    const auto add = [&menu](const QString& text, QKeySequence::StandardKey key, bool enabled,
                             const std::function<void()>& action) {
        // The keys are only shown: the control takes them itself (see keyPress).
        QAction* item = menu.addAction(
            text + u'\t' + QKeySequence(key).toString(QKeySequence::NativeText), action);
        item->setEnabled(enabled);
    };
    add(QStringLiteral("&Undo"), QKeySequence::Undo, document_.canUndo(), [this] { undo(); });
    add(QStringLiteral("&Redo"), QKeySequence::Redo, document_.canRedo(), [this] { redo(); });
    menu.addSeparator();
    add(QStringLiteral("Cu&t"), QKeySequence::Cut, selected, [this] { cut(); });
    add(QStringLiteral("&Copy"), QKeySequence::Copy, selected, [this] { copy(); });
    add(QStringLiteral("&Paste"), QKeySequence::Paste,
        !QGuiApplication::clipboard()->text().isEmpty(), [this] { paste(); });
    add(QStringLiteral("&Delete"), QKeySequence::Delete, selected, [this] { removeSelection(); });
    menu.addSeparator();
    add(QStringLiteral("Select &All"), QKeySequence::SelectAll, text().end() != LogPosition{},
        [this] { selectAll(); });
    add(QStringLiteral("&Find\u2026"), QKeySequence::Find, true, [this] { view_.openFindBar(); });
}

QMenu* LogWidget::createContextMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("LogMenu"));
    menu->setAccessibleName(QStringLiteral("Log menu"));
    control_.addMenuItems(*menu);
    menu->addSeparator();
    QAction* save = menu->addAction(QStringLiteral("&Save Log As\u2026"), [this] {
        if (onSaveLog) {
            onSaveLog();
        }
    });
    save->setEnabled(static_cast<bool>(onSaveLog));
    for (const auto& add : menuItems_) {
        add(*menu);
    }
    return menu;
}

void LogWidget::addMenuItems(std::function<void(QMenu& menu)> add) {
    menuItems_.push_back(std::move(add));
}

void LogWidget::showContextMenu(QPoint globalPos) {
    // Shown without a loop of its own: the controller's lines keep coming in meanwhile.
    QMenu* menu = createContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void LogWidget::showMenuAtCaret() {
    const QRect caret = caretRect();
    showContextMenu(viewport()->mapToGlobal(caret.isNull() ? QPoint(0, 0) : caret.bottomLeft()));
}

void LogWidget::contextMenuEvent(QContextMenuEvent* event) {
    // From the keyboard (the Menu key), at the caret rather than where the mouse happens to be.
    const QRect caret = caretRect();
    const bool atCaret = event->reason() == QContextMenuEvent::Keyboard && !caret.isNull();
    showContextMenu(atCaret ? viewport()->mapToGlobal(caret.bottomLeft()) : event->globalPos());
}

}  // namespace tkqt
