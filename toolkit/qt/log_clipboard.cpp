#include "toolkit/qt/log_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <utility>

#include "toolkit/qt/log_widget.h"

namespace tkqt {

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

void LogWidget::offerPrimarySelection() {
    if (cursor_.hasSelection() && primary_->supported()) {
        primary_->set(selectedText());
    }
}

void LogWidget::setPrimarySelection(std::unique_ptr<PrimarySelection> selection) {
    primary_ = std::move(selection);
}

}  // namespace tkqt
