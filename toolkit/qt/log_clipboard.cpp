/*
 * Hands text to and from the platform's primary selection through the application clipboard's
 * Selection mode; where the platform has none, setting does nothing and reading gives an empty
 * string.
 */
#include "toolkit/qt/log_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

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

}  // namespace tkqt
