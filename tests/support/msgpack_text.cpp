/*
 * Turns a small text notation into msgpack bytes. Parser reads integers, double-quoted texts and
 * bracketed arrays into a tree of Value nodes, pack writes that tree with msgpack-c's packer, and
 * Frame wraps the resulting payload in the wire header and trailer. Texts are converted from UTF-8
 * to GBK while parsing, so the packed bytes are the GBK ones. A syntax error throws
 * std::invalid_argument naming the position and the whole text.
 */
#include "tests/support/msgpack_text.h"

#include <msgpack.hpp>

#include <cctype>
#include <stdexcept>
#include <vector>

#include "platform/gbk.h"

namespace testing_support {
namespace {

// One tagged node; only the member that matches kind carries meaning.
struct Value {
    enum Kind { Int, Text, Array } kind = Int;
    long long number = 0;
    std::string text;
    std::vector<Value> items;
};

class Parser {
public:
    explicit Parser(const std::string& s) : m_s(s) {}

    // The input must hold exactly one value, and anything but whitespace after it fails, so "1 2"
    // throws.
    Value parse() {
        Value v = value();
        skip();
        if (m_pos != m_s.size()) fail();
        return v;
    }

private:
    void skip() {
        while (m_pos < m_s.size() && std::isspace(static_cast<unsigned char>(m_s[m_pos]))) ++m_pos;
    }
    [[noreturn]] void fail() {
        throw std::invalid_argument("bad msgpack text at " + std::to_string(m_pos) + ": " + m_s);
    }

    Value value() {
        skip();
        if (m_pos >= m_s.size()) fail();
        Value v;
        char c = m_s[m_pos];
        if (c == '[') {
            v.kind = Value::Array;
            ++m_pos;
            skip();
            // "[]" is handled before the loop, because the loop needs at least one item.
            if (m_pos < m_s.size() && m_s[m_pos] == ']') {
                ++m_pos;
                return v;
            }
            // After each item, a comma continues and a bracket closes; "[1,]" fails because
            // value() then meets ']' and finds no digits.
            for (;;) {
                v.items.push_back(value());
                skip();
                if (m_pos >= m_s.size()) fail();
                if (m_s[m_pos] == ',') {
                    ++m_pos;
                    continue;
                }
                if (m_s[m_pos] == ']') {
                    ++m_pos;
                    return v;
                }
                fail();
            }
        }
        if (c == '"') {
            v.kind = Value::Text;
            ++m_pos;
            std::string raw;
            while (m_pos < m_s.size() && m_s[m_pos] != '"') {
                if (m_s[m_pos] == '\\' && m_pos + 1 < m_s.size()) ++m_pos;
                raw += m_s[m_pos++];
            }
            if (m_pos >= m_s.size()) fail();
            ++m_pos;
            v.text = platform::utf8ToGbk(raw);
            return v;
        }
        // Accepts an optional minus and then digits only, with no fraction or exponent; a lone "-"
        // passes the check and std::stoll throws its own std::invalid_argument, and a number too
        // large for long long throws std::out_of_range.
        std::size_t start = m_pos;
        if (c == '-') ++m_pos;
        while (m_pos < m_s.size() && std::isdigit(static_cast<unsigned char>(m_s[m_pos]))) ++m_pos;
        if (m_pos == start) fail();
        v.number = std::stoll(m_s.substr(start, m_pos - start));
        return v;
    }

    // A reference, so the string must outlive the parser; Payload's temporary Parser lives only
    // for that one expression.
    const std::string& m_s;
    std::size_t m_pos = 0;
};

void pack(msgpack::packer<msgpack::sbuffer>& p, const Value& v) {
    switch (v.kind) {
        case Value::Int:
            p.pack_int64(v.number);
            break;
        case Value::Text:
            // The string header carries the byte length of the GBK text, not of the UTF-8 source.
            p.pack_str(static_cast<std::uint32_t>(v.text.size()));
            p.pack_str_body(v.text.data(), static_cast<std::uint32_t>(v.text.size()));
            break;
        case Value::Array:
            p.pack_array(static_cast<std::uint32_t>(v.items.size()));
            for (const Value& item : v.items) pack(p, item);
            break;
    }
}

}  // namespace

std::string Payload(const std::string& text) {
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    pack(packer, Parser(text).parse());
    return std::string(buffer.data(), buffer.size());
}

std::string Frame(const std::string& text) {
    const std::string payload = Payload(text);
    // Layout: FA FB, the payload length as four little-endian bytes, the payload, then 0D; a
    // 3-byte payload gets 03 00 00 00.
    std::string frame = "\xFA\xFB";
    const auto n = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) frame += static_cast<char>((n >> (8 * i)) & 0xFF);
    return frame + payload + "\x0D";
}

}  // namespace testing_support
