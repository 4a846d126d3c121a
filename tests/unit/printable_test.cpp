// Text from a server or a file on its way to a terminal: control characters and bytes that
// are not UTF-8 are shown as escapes, everything else as it is.

#include <gtest/gtest.h>

#include "core/printable.h"

namespace {

TEST(Printable, ControlsAndBrokenBytesAreEscapedTheRestKept) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain text, 中文 and \\ stay", "plain text, 中文 and \\ stay"},
        {"\x1b[2Jcleared", "\\x1b[2Jcleared"},
        {"title\x1b]0;owned\x07", "title\\x1b]0;owned\\x07"},
        {"two\nlines\r\t", "two\\x0alines\\x0d\\x09"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        // C1 controls: U+009B is a CSI of its own to some terminals.
        {"\xc2\x9b"
         "2J",
         "\\u009b2J"},
        {"\xe2\x80\xa8", "\\u2028"},
        // Not UTF-8: a lone 8-bit CSI, a cut sequence, an overlong ESC, a surrogate.
        {"\x9b"
         "2J",
         "\\x9b2J"},
        {"cut \xe4\xb8", "cut \\xe4\\xb8"},
        {"\xc0\x9b", "\\xc0\\x9b"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(varnex::Printable(c.in), c.out) << c.out;
}

}  // namespace
