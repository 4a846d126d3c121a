#pragma once
// Text in records, on the wire and in the settings and CSV files is GBK (code page 936).
// These helpers are the only place where it meets UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Unmappable characters become '?': a name that cannot be represented must still be
// shown and sent, never silently dropped.
std::string utf8ToGbk(std::string_view utf8);

// Invalid GBK sequences become U+FFFD.
std::string gbkToUtf8(std::string_view gbk);

// Length of a UTF-8 text once converted to GBK: the unit of every length rule.
std::size_t gbkLength(std::string_view utf8);

// Cuts GBK bytes to at most maxBytes without leaving half of a double-byte character.
std::string_view gbkTruncate(std::string_view gbk, std::size_t maxBytes);

// True when byte c starts a double-byte GBK character.
constexpr bool isGbkLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

}  // namespace platform
