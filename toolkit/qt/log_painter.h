// Paints the log's lines in view: the text with its control-byte boxes, the selection, the find
// matches in view, and the caret. Everything is worked out from the viewport at paint time, so a
// paint costs the lines in view, however long the log.
#pragma once

#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QString>

#include "toolkit/qt/log_cursor.h"
#include "toolkit/qt/log_text.h"
#include "toolkit/qt/log_viewport.h"

namespace tkqt {

struct LogPaint {
    const QPalette& palette;
    qreal margin = 0;  // around the text
    LogSelection selection;
    bool caretShown = false;
    QString highlighted;  // every match of it in view is marked; empty: none
    LogFindOptions findOptions;
};

void paintLog(QPainter& painter, const QRect& area, LogViewport& viewport, const LogPaint& paint);

}  // namespace tkqt
