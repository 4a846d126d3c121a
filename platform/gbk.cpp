/*
 * Converts text between UTF-8 and GBK with iconv, using one converter per direction per thread,
 * and returns pure ASCII input unchanged without calling iconv. Bad input never stops a
 * conversion: each bad sequence is skipped and leaves a fixed replacement in the output.
 * gbkTruncate cuts GBK text without splitting a two-byte character.
 */
#include "platform/gbk.h"

#include <iconv.h>

#include <cerrno>

namespace platform {
namespace {

// iconv descriptors are not thread-safe; one per thread avoids both a lock and the cost
// of iconv_open on every call (device lists convert many thousands of names).
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts in; on an invalid or unmappable input sequence, skips `skip` input bytes
    // and writes `replacement`.
    std::string run(std::string_view in, std::string_view replacement, bool gbkInput) {
        std::string out;
        if (in.empty() || m_cd == reinterpret_cast<iconv_t>(-1)) return out;
        // The descriptor is reused across calls, so this resets any shift state left by the
        // thread's previous conversion.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        // The buffer starts at twice the input size plus 8 bytes. On E2BIG the loop below doubles
        // it and resumes where iconv stopped.
        out.resize(in.size() * 2 + 8);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        size_t used = 0;
        while (srcLeft > 0) {
            char* dst = out.data() + used;
            size_t dstLeft = out.size() - used;
            size_t r = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            // iconv has advanced dst, so the bytes written so far are the buffer size minus the
            // space left.
            used = out.size() - dstLeft;
            if (r != static_cast<size_t>(-1)) break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ or EINVAL (truncated sequence at the end): replace and move on.
            size_t skip = 1;
            if (gbkInput) {
                auto c = static_cast<unsigned char>(*src);
                // When a GBK lead byte has its trail byte present, both are dropped, so one bad
                // character gives one replacement.
                if (isGbkLeadByte(c) && srcLeft >= 2) skip = 2;
            } else {
                auto c = static_cast<unsigned char>(*src);
                // This skips the length that a UTF-8 lead byte announces: 0xE4 gives 3, 0xC3 gives
                // 2, and a stray continuation byte gives 1.
                skip = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                if (skip > srcLeft) skip = srcLeft;
            }
            src += skip;
            srcLeft -= skip;
            // This keeps at least 8 spare bytes beyond the replacement, so the next iconv call has
            // room to write.
            if (out.size() - used < replacement.size() + 8) out.resize(out.size() * 2 + 8);
            out.replace(used, replacement.size(), replacement);
            used += replacement.size();
        }
        out.resize(used);
        return out;
    }

private:
    iconv_t m_cd;
};

Converter& toGbk() {
    thread_local Converter c("CP936", "UTF-8");
    return c;
}

Converter& fromGbk() {
    thread_local Converter c("UTF-8", "CP936");
    return c;
}

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

std::string utf8ToGbk(std::string_view utf8) {
    if (isAscii(utf8)) return std::string(utf8);
    return toGbk().run(utf8, "?", false);
}

std::string gbkToUtf8(std::string_view gbk) {
    if (isAscii(gbk)) return std::string(gbk);
    return fromGbk().run(gbk, "\xEF\xBF\xBD", true);
}

std::size_t gbkLength(std::string_view utf8) {
    if (isAscii(utf8)) return utf8.size();
    // The length is measured by converting, so the count matches what utf8ToGbk produces.
    return utf8ToGbk(utf8).size();
}

std::string_view gbkTruncate(std::string_view gbk, std::size_t maxBytes) {
    if (gbk.size() <= maxBytes) return gbk;
    std::size_t i = 0;
    while (i < maxBytes) {
        std::size_t step = isGbkLeadByte(static_cast<unsigned char>(gbk[i])) ? 2 : 1;
        // With maxBytes 127 and a lead byte at position 126, the pair would end at 128, so the
        // text stops at 126 bytes.
        if (i + step > maxBytes) break;
        i += step;
    }
    return gbk.substr(0, i);
}

}  // namespace platform
