/*
 * Draws one line of log text: runs of ordinary characters go to QPainter::drawText, and each
 * character CharWidths marks as boxed becomes a frame holding its byte's two hex digits. x
 * advances by widths.of for every character, so runs and boxes land where the measuring code put
 * them.
 */
#include "toolkit/qt/log_glyphs.h"

#include <QRectF>
#include <QString>

namespace tkqt {

namespace {

void drawHexBox(QPainter& painter, const QRectF& cell, unsigned char byte, const QFont& digits) {
    // High nibble first: 0x1B gives "1B".
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The half-pixel inset keeps the 1-pixel pen inside the cell, and the vertical inset leaves
    // room from the lines above and below.
    const QRectF frame = cell.adjusted(0.5, 1.5, -0.5, -1.5);
    // Saved and restored so the box's pen, brush and font do not reach the text runs.
    painter.save();
    painter.setPen(QPen(painter.pen().color(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    painter.setFont(digits);
    const QString text = QString(QChar(kHex[byte >> 4])) + QChar(kHex[byte & 0xF]);
    painter.drawText(frame, Qt::AlignCenter, text);
    painter.restore();
}

}  // namespace

void drawLogText(QPainter& painter, qreal left, qreal top, QStringView text,
                 const CharWidths& widths) {
    const qreal baseline = top + widths.ascent();
    const auto size = text.size();
    qsizetype runStart = 0;
    qreal runLeft = left;
    qreal x = left;
    for (qsizetype at = 0; at < size; ++at) {
        const QChar c = text[at];
        const qreal w = widths.of(c);
        if (widths.boxed(c)) {
            // The run before the box is drawn first, then a new run starts after the box.
            if (at > runStart) {
                painter.drawText(QPointF(runLeft, baseline),
                                 text.mid(runStart, at - runStart).toString());
            }
            drawHexBox(painter, QRectF(x, top, w, widths.lineHeight()), *controlByteOf(c),
                       widths.boxFont());
            runStart = at + 1;
            runLeft = x + w;
        }
        x += w;
    }
    // The tail after the last box, or the whole line when it has none.
    if (size > runStart) {
        painter.drawText(QPointF(runLeft, baseline), text.mid(runStart).toString());
    }
}

}  // namespace tkqt
