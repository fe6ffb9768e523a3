#include "toolkit/qt/log_wrap.h"

namespace tkqt {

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
