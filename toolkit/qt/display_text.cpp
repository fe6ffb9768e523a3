#include "toolkit/qt/display_text.h"

#include <algorithm>

#include "text/control_bytes.h"

namespace tkqt {

QString fromLatin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toLatin1(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool isLatin1(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
}

QString logLineToDisplay(std::string_view line) {
    QString shown;
    appendLogLineToDisplay(shown, line);
    return shown;
}

void appendLogLineToDisplay(QString& shown, std::string_view line) {
    // Never more characters than bytes (CR LF becomes one break): size once, then write straight
    // into the string, which costs a fraction of appending character by character.
    const qsizetype start = shown.size();
    shown.resize(start + static_cast<qsizetype>(line.size()));
    QChar* out = shown.data() + start;
    forEachRow(line, [&out, line](std::size_t begin, std::size_t end) {
        if (begin > 0) {
            *out++ = QChar('\n');
        }
        for (std::size_t i = begin; i < end; ++i) {
            // C1 bytes stay their Latin-1 code here: the painter boxes them, and copy keeps them.
            const auto look = text::lookOf(static_cast<unsigned char>(line[i]));
            *out++ = QChar(static_cast<char16_t>(look.codePoint));
        }
    });
    shown.truncate(out - shown.constData());
}

QString boxTextToDisplay(std::string_view text) {
    QString shown;
    shown.reserve(static_cast<qsizetype>(text.size()));
    forEachRow(text, [&shown, text](std::size_t begin, std::size_t end) {
        if (begin > 0) {
            shown.append(QChar('\n'));
        }
        shown.append(fromLatin1(text.substr(begin, end - begin)));
    });
    return shown;
}

}  // namespace tkqt
