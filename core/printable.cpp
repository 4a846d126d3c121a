/*
 * Escapes text for a terminal. Printable walks the input one UTF-8 sequence at a time. Decode
 * gives the sequence length or 0, and IsControl decides whether a valid code point is written as
 * an escape or copied unchanged.
 */
#include "core/printable.h"

#include <cstdio>

namespace varnex {
namespace {

// The length of the valid UTF-8 sequence at `s` (0 when it is not one) and its code point.
std::size_t Decode(std::string_view s, char32_t& cp) {
    // Reads bytes as unsigned, so lead bytes of 0x80 and above compare correctly with the masks.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    std::size_t n = 0;
    char32_t min = 0;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input is invalid. For example, a 3-byte lead followed
    // by one byte gives 0.
    if (s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        // For example, the bytes E4 B8 AD build 0x4, then 0x138, then 0x4E2D, with n = 3.
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not valid UTF-8.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

bool IsControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

}  // namespace

std::string Printable(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    char buf[12];
    while (!utf8.empty()) {
        char32_t cp = 0;
        const std::size_t n = Decode(utf8, cp);
        if (n == 0) {
            // Only the first byte is escaped and skipped, so decoding resumes at the next byte,
            // which may start a valid sequence.
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(utf8.front()));
            out += buf;
            utf8.remove_prefix(1);
            continue;
        }
        if (IsControl(cp)) {
            if (cp < 0x80)
                std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
            else
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
            out += buf;
        } else {
            out.append(utf8.substr(0, n));
        }
        utf8.remove_prefix(n);
    }
    return out;
}

}  // namespace varnex
