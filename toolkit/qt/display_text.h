// How the models' 8-bit text (one byte, one Latin-1 character) becomes what Qt shows, and back.
// Every conversion at the Qt boundary goes through here.
#pragma once

#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace tkqt {

QString fromLatin1(std::string_view text);
// Characters beyond U+00FF have no byte; callers refuse such text first (see isLatin1).
std::string toLatin1(const QString& text);
bool isLatin1(const QString& text);

// Calls row(begin, end) for each stretch of `text` between line breaks, in order: CR LF, LF and a
// lone CR each end one. A text without a break is one row; a break at its end leaves an empty
// last row.
template <typename Row>
void forEachRow(std::string_view text, Row row) {
    // Not found is text.size(); line breaks are rare, so each kind is found with a fast scan.
    const auto nextOf = [text](char c, std::size_t from) {
        const void* found = std::memchr(text.data() + from, c, text.size() - from);
        return found == nullptr
                   ? text.size()
                   : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    };
    std::size_t begin = 0;
    std::size_t cr = nextOf('\r', 0);
    std::size_t lf = nextOf('\n', 0);
    while (cr < text.size() || lf < text.size()) {
        const std::size_t at = std::min(cr, lf);
        row(begin, at);
        // A CR that ends the text must not pair with the "not found" past it.
        const bool crLf = at == cr && lf == at + 1 && lf < text.size();
        begin = at + (crLf ? 2 : 1);
        cr = cr < begin ? nextOf('\r', begin) : cr;
        lf = lf < begin ? nextOf('\n', begin) : lf;
    }
    row(begin, text.size());
}

// One log line as the log shows it, plain text: CR LF, LF and a lone CR break the line (as
// '\n'); every other byte by text::lookOf: a control picture for 0x00-0x1F and DEL, the
// Latin-1 character for the rest (the painter draws 0x80-0x9F as hex boxes).
QString logLineToDisplay(std::string_view line);
// The same, appended to `shown`: a busy log turns hundreds of lines into one frame's text.
void appendLogLineToDisplay(QString& shown, std::string_view line);

// A message box text: a carriage return alone (or CR LF) starts a new line.
QString boxTextToDisplay(std::string_view text);

}  // namespace tkqt
