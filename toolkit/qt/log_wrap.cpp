#include "toolkit/qt/log_wrap.h"

#include <QFontMetricsF>

#include "toolkit/qt/log_glyphs.h"

namespace tkqt {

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

std::vector<int> wrapRow(QStringView text, qreal width, const CharWidths& widths) {
    std::vector<int> starts{0};
    qreal used = 0;      // width of the current line up to `at`, blanks after a break excluded
    int lastBlank = -1;  // the last blank of the current line that is not its first character
    const auto size = static_cast<int>(text.size());
    for (int at = 0; at < size; ++at) {
        const QChar c = text[at];
        const int start = starts.back();
        if (c == u' ') {
            // A blank may hang past the edge; it is where the line can break.
            used += widths.of(c);
            lastBlank = at;
            continue;
        }
        const qreal w = widths.of(c);
        if (used + w > width && at > start) {
            const int next = lastBlank >= start ? lastBlank + 1 : at;
            starts.push_back(next);
            used = widths.of(text.mid(next, at - next));
            lastBlank = -1;
        }
        used += w;
    }
    return starts;
}

int columnAt(QStringView line, qreal x, const CharWidths& widths) {
    qreal left = 0;
    const auto size = static_cast<int>(line.size());
    for (int at = 0; at < size; ++at) {
        const qreal w = widths.of(line[at]);
        if (x < left + w / 2) {
            return at;
        }
        left += w;
    }
    return size;
}

}  // namespace tkqt
