/*
 * Measures characters in one font and caches each width on first use: codes below kTable go in a
 * table, all others in a map. Control characters drawn as a small two-digit hex box get the box
 * width instead of the font's. A fixed instance gives one width for every character and derives
 * the line height and ascent from it.
 */
#include "toolkit/qt/char_widths.h"

#include <QFontMetricsF>
#include <algorithm>

namespace tkqt {

std::optional<unsigned char> controlByteOf(QChar c) {
    const char16_t code = c.unicode();
    // U+2400 to U+241F stand for bytes 0x00 to 0x1F, U+2421 stands for 0x7F, and C1 codes stand
    // for themselves. For example, U+241B gives 0x1B.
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
    // For example, an ascent of 12 px gives a 10 px box font (9.6 rounded). Small fonts stop at 7
    // px.
    small.setPixelSize(std::max(7, qRound(QFontMetricsF(font).ascent() * 0.8)));
    small.setStyleStrategy(QFont::PreferNoShaping);
    return small;
}

qreal hexBoxWidth(const QFont& font) {
    // Two digits, a pixel of air and a pixel of frame each side.
    return QFontMetricsF(hexBoxFont(font)).horizontalAdvance(QStringLiteral("DD")) + 4;
}

CharWidths::CharWidths(const QFont& font)
    : font_(font), boxFont_(hexBoxFont(font)), boxWidth_(hexBoxWidth(font)), table_(kTable, -1) {
    const QFontMetricsF metrics(font);
    lineHeight_ = metrics.height();
    ascent_ = metrics.ascent();
    for (char32_t code = 0x2400; code <= 0x2421; ++code) {
        pictureMissing_[code - 0x2400] = !metrics.inFontUcs4(code);
    }
}

CharWidths::CharWidths(qreal width)
    : boxWidth_(width),
      fixed_(true),
      fixedWidth_(width),
      lineHeight_(width * 2),
      ascent_(width * 1.5) {}

bool CharWidths::boxed(QChar c) const {
    if (!controlByteOf(c)) {
        return false;
    }
    // C1 controls have no picture; a picture the font lacks would show as an empty box.
    return fixed_ || c.unicode() < 0x100 || pictureMissing_[c.unicode() - 0x2400];
}

qreal CharWidths::of(QChar c) const {
    if (fixed_) {
        return fixedWidth_;
    }
    const char16_t code = c.unicode();
    qreal* slot = nullptr;
    if (code < kTable) {
        slot = &table_[code];
    } else {
        slot = &others_.try_emplace(code, -1).first->second;
    }
    // Slots start at -1, so a negative value means the width is not yet measured.
    if (*slot < 0) {
        *slot = boxed(c) ? boxWidth_ : QFontMetricsF(font_).horizontalAdvance(c);
    }
    return *slot;
}

qreal CharWidths::of(QStringView text) const {
    qreal sum = 0;
    for (const QChar c : text) {
        sum += of(c);
    }
    return sum;
}

}  // namespace tkqt
