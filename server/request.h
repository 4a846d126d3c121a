/*
 * Reads a decoded request payload by position with type checks. Each accessor looks up element i
 * with wire::element and then reads it through wire::readInt, wire::readText or wire::isArray. A
 * missing element or a wrong type makes it return false, and the caller answers with a format
 * error. The two list readers also check every entry of an array element. Request only holds a
 * reference to the payload, so it must not outlive the msgpack object it was built from.
 */
#pragma once
// Typed reads of a request's elements by position; each read fails on a missing element
// or a wrong type, and the handler answers with a format error.

#include "protocol/wire_read.h"

#include <msgpack.hpp>

#include <string>
#include <vector>

namespace server {

class Request {
public:
    // Stores a reference, not a copy, so the payload must stay alive while this Request is used.
    explicit Request(const msgpack::object& payload) : m_payload(payload) {}

    // Reads via.array without checking the type, so it relies on the payload being an array, as
    // frame() receives it.
    std::uint32_t size() const { return m_payload.via.array.size; }

    // out is written only after a successful read, so on failure the caller's value is left as it
    // was.
    bool integer(std::uint32_t i, int& out) const {
        const msgpack::object* o = wire::element(m_payload, i);
        std::int32_t v = 0;
        if (!o || !wire::readInt(*o, v)) return false;
        out = v;
        return true;
    }

    bool text(std::uint32_t i, std::string& out) const {
        const msgpack::object* o = wire::element(m_payload, i);
        return o && wire::readText(*o, out);
    }

    // out is cleared first; if a later entry is not an integer, out keeps the entries read before
    // it. The texts reader below behaves the same way.
    bool integers(std::uint32_t i, std::vector<int>& out) const {
        const msgpack::object* o = wire::element(m_payload, i);
        if (!o || !wire::isArray(*o)) return false;
        out.clear();
        for (std::uint32_t k = 0; k < o->via.array.size; ++k) {
            std::int32_t v = 0;
            if (!wire::readInt(o->via.array.ptr[k], v)) return false;
            out.push_back(v);
        }
        return true;
    }

    bool texts(std::uint32_t i, std::vector<std::string>& out) const {
        const msgpack::object* o = wire::element(m_payload, i);
        if (!o || !wire::isArray(*o)) return false;
        out.clear();
        for (std::uint32_t k = 0; k < o->via.array.size; ++k) {
            std::string t;
            if (!wire::readText(o->via.array.ptr[k], t)) return false;
            out.push_back(std::move(t));
        }
        return true;
    }

private:
    const msgpack::object& m_payload;
};

}  // namespace server
