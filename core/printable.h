#pragma once
// Text from a server or a file on its way to a terminal. An escape sequence in a name or a
// refusal would be obeyed by the terminal (moving the cursor, rewriting what was printed,
// setting the window title), and a line break would let it forge lines of our own. Such
// bytes are shown as escapes instead, as the JSON lines do.

#include <string>
#include <string_view>

namespace varnex {

// `utf8` with every control character (C0, DEL, C1, and the line and paragraph
// separators) written as \xNN or \uNNNN and every byte that is not part of valid UTF-8
// written as \xNN; the rest, Chinese included, unchanged.
std::string Printable(std::string_view utf8);

}  // namespace varnex
