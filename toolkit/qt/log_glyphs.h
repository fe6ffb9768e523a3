// How the log draws its characters. A control byte shows as its picture from the U+2400 block
// when the font has that glyph; where it has none (most fonts have none) and for 0x80-0x9F,
// which have no picture at all, it shows as a small box holding the byte's two hex digits, so
// every byte is visible and no two look alike.
#pragma once

#include <QChar>
#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QStringView>
#include <optional>

namespace tkqt {

class CharWidths;

// The byte a control character of the log's text stands for (a control picture, DEL's picture,
// or a C1 control), or nothing for an ordinary character.
std::optional<unsigned char> controlByteOf(QChar c);

// The font of the hex digits in a box, for text in `font`.
QFont hexBoxFont(const QFont& font);
// The width of a box, for text in `font`.
qreal hexBoxWidth(const QFont& font);

// Draws `text` from `left` on the line whose top is `top`, in the painter's pen and font.
void drawLogText(QPainter& painter, qreal left, qreal top, QStringView text,
                 const CharWidths& widths);

}  // namespace tkqt
