// How qm47ctl shows bytes it did not make (the controller's text, a check file's names, a test's
// output) on a terminal and in its reports: one rule, applied once where the text is written.
// Valid UTF-8 stays as it is; C0 controls and DEL show as their control pictures (U+2400...,
// U+2421); C1 controls, in their raw or UTF-8 form, and every byte that is not part of valid
// UTF-8 show as the byte's hex digits in angle brackets ("<9B>", as less(1) shows them). The
// result is valid UTF-8 that holds no control character, so no escape sequence reaches a
// terminal and showing it a second time changes nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ctl {

// CR LF, LF and a lone CR end a line ('\n'); every other byte as above.
std::string terminalText(std::string_view bytes);

// The bytes on one line: line ends too as their control pictures.
std::string oneLineText(std::string_view bytes);

// Wire bytes in a report (expected, got, last received): as oneLineText, but every control as
// its hex digits ("<05>"), never a picture. A report is read to learn which bytes came, and a
// picture there would claim three bytes of UTF-8 that never crossed the wire.
std::string wireText(std::string_view bytes);

// `bytes` as XML 1.0 character data or an attribute value: markup characters as references,
// CR (and in an attribute LF and TAB, which a parser would turn into blanks) as character
// references, every other byte as above.
enum class XmlPlace { Text, Attribute };
std::string xmlEscaped(std::string_view bytes, XmlPlace place = XmlPlace::Text);

// How many bytes at the end of `bytes` begin a UTF-8 sequence that the next bytes may complete
// (0 to 3): a stream shown chunk by chunk holds them back until the rest comes.
std::size_t incompleteUtf8Tail(std::string_view bytes);

// Shows the first character of `bytes` (not empty) by the rule above; how many bytes it took.
enum class Controls { pictures, hex };
std::size_t appendShownCharacter(std::string& out, std::string_view bytes,
                                 Controls controls = Controls::pictures);

}  // namespace ctl
