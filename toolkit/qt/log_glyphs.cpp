#include "toolkit/qt/log_glyphs.h"

#include <QFontMetricsF>
#include <QRectF>
#include <QString>
#include <algorithm>

#include "toolkit/qt/log_wrap.h"

namespace tkqt {

std::optional<unsigned char> controlByteOf(QChar c) {
    const char16_t code = c.unicode();
    if (code >= 0x2400 && code <= 0x241F) {
        return static_cast<unsigned char>(code - 0x2400);
    }
    if (code == 0x2421) {
        return 0x7F;
    }
    if (code >= 0x80 && code <= 0x9F) {
        return static_cast<unsigned char>(code);
    }
    return std::nullopt;
}

QFont hexBoxFont(const QFont& font) {
    QFont small = font;
    small.setPixelSize(std::max(7, qRound(QFontMetricsF(font).ascent() * 0.8)));
    small.setStyleStrategy(QFont::PreferNoShaping);
    return small;
}

qreal hexBoxWidth(const QFont& font) {
    // Two digits, a pixel of air and a pixel of frame each side.
    return QFontMetricsF(hexBoxFont(font)).horizontalAdvance(QStringLiteral("DD")) + 4;
}

namespace {

void drawHexBox(QPainter& painter, const QRectF& cell, unsigned char byte, const QFont& digits) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QRectF frame = cell.adjusted(0.5, 1.5, -0.5, -1.5);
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
    if (size > runStart) {
        painter.drawText(QPointF(runLeft, baseline), text.mid(runStart).toString());
    }
}

}  // namespace tkqt
