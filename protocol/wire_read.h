#pragma once
// Typed reads of decoded payload elements. Every read returns false on a type mismatch so
// a handler can stop where it is; nothing throws.

#include <msgpack.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace wire {

inline bool readInt(const msgpack::object& o, std::int32_t& out) {
    if (o.type == msgpack::type::POSITIVE_INTEGER) {
        if (o.via.u64 > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return false;
        out = static_cast<std::int32_t>(o.via.u64);
        return true;
    }
    if (o.type == msgpack::type::NEGATIVE_INTEGER) {
        if (o.via.i64 < std::numeric_limits<std::int32_t>::min()) return false;
        out = static_cast<std::int32_t>(o.via.i64);
        return true;
    }
    return false;
}

inline bool readPort(const msgpack::object& o, std::uint16_t& out) {
    if (o.type != msgpack::type::POSITIVE_INTEGER || o.via.u64 >= 65536) return false;
    out = static_cast<std::uint16_t>(o.via.u64);
    return true;
}

inline bool readText(const msgpack::object& o, std::string& out) {
    if (o.type != msgpack::type::STR) return false;
    out.assign(o.via.str.ptr, o.via.str.size);
    return true;
}

// A view of the text inside the decoded payload; valid while the frame is being handled.
inline bool readTextView(const msgpack::object& o, std::string_view& out) {
    if (o.type != msgpack::type::STR) return false;
    out = std::string_view(o.via.str.ptr, o.via.str.size);
    return true;
}

inline bool isArray(const msgpack::object& o) {
    return o.type == msgpack::type::ARRAY;
}

// Element i of an array, or nullptr when the array is shorter.
inline const msgpack::object* element(const msgpack::object& array, std::uint32_t i) {
    if (array.type != msgpack::type::ARRAY || i >= array.via.array.size) return nullptr;
    return &array.via.array.ptr[i];
}

// Element i of payload read as one type; false (or nullptr) when it is missing or of
// another type.
inline bool intAt(const msgpack::object& payload, std::uint32_t i, int& out) {
    const msgpack::object* o = element(payload, i);
    std::int32_t v = 0;
    if (!o || !readInt(*o, v)) return false;
    out = v;
    return true;
}

inline bool textAt(const msgpack::object& payload, std::uint32_t i, std::string& out) {
    const msgpack::object* o = element(payload, i);
    return o && readText(*o, out);
}

inline bool viewAt(const msgpack::object& payload, std::uint32_t i, std::string_view& out) {
    const msgpack::object* o = element(payload, i);
    return o && readTextView(*o, out);
}

inline const msgpack::object* arrayAt(const msgpack::object& payload, std::uint32_t i) {
    const msgpack::object* o = element(payload, i);
    return o && isArray(*o) ? o : nullptr;
}

}  // namespace wire
