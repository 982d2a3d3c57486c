#pragma once
// Text for messages that people read on one line.

#include <string>
#include <string_view>

namespace core {

// `text` with every control character (below 0x20, and 0x7f) written as
// \xAB, so that a message that quotes a name or an argument stays one line
// however the name looks (a new line inside a quoted argument, say). Other
// bytes, UTF-8 or not, are kept as they are.
std::string one_line(std::string_view text);

// A number as typed: the shortest text that reads back to it (90,
// 99.99999999999999, 2.5, 1e+200, 1e-05), so that a message or a title
// never rounds a value to one it was not.
std::string shortest_text(double v);

} // namespace core
