// The log box's menu: its items, and where it opens (the mouse, or the caret for the Menu key
// and Shift+F10).
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <functional>

#include "toolkit/qt/log_widget.h"

namespace tkqt {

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
