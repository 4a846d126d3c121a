#pragma once
// The one loop that cuts frames (FA FB, length, one MessagePack array, 0D) out of received
// bytes and decodes them, shared by the console's receive buffer and the reference
// server's connections. Each side decides what a frame means and what an error costs.

#include <msgpack.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>

#include "protocol/frame_builder.h"
#include "protocol/wire_read.h"

namespace wire {

// Nesting the protocol uses at most: payload, list, item, a list inside the item
// ([246, 0, [[serial, [ids]]]]). Each level lets a forged frame reserve more.
inline constexpr std::size_t kMaxNesting = 4;

enum class CutError {
    None,
    BadMagic,
    TooLong,  // a declared length above the limit: the stream can never recover
    BadTrailer,
    BadPayload,  // no complete value, not an array, element 0 not a 32-bit integer
};

struct CutResult {
    std::size_t consumed = 0;  // bytes of the frames handled
    CutError error = CutError::None;
    bool stopped = false;  // the callback asked to stop; the stopping frame is not counted
};

struct CutRules {
    std::size_t maxPayload = 0;
    // A payload whose value ends before its declared length is malformed (the server's
    // rule); the console reads the first value and ignores the rest.
    bool wholePayload = false;
    // Length 0 is a malformed frame, not one with no value (same effect, earlier).
    bool refuseEmpty = false;
};

namespace detail {

inline std::uint32_t ReadLength(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Texts are copied out by the handlers before the bytes move, so decoded strings may
// point into the input instead of being copied into the zone.
inline bool ReferenceAll(msgpack::type::object_type, std::size_t, void*) {
    return true;
}

}  // namespace detail

// Calls onFrame(command, payload, payloadBytes) for each complete frame at the start of
// data, in order, until it returns false, an error, or too few bytes for the next frame.
// command is element 0 as a signed 32-bit value; its range is the caller's rule.
template <class OnFrame>
CutResult CutFrames(const char* data, std::size_t size, const CutRules& rules, OnFrame&& onFrame) {
    CutResult result;
    while (size > result.consumed) {
        const auto* p = reinterpret_cast<const unsigned char*>(data + result.consumed);
        const std::size_t left = size - result.consumed;
        // A wrong magic byte breaks the stream however few bytes came: waiting for a whole
        // header would keep a peer that sent a byte or two of garbage connected.
        if (p[0] != kMagic0 || (left >= 2 && p[1] != kMagic1)) {
            result.error = CutError::BadMagic;
            return result;
        }
        if (left < kHeaderSize) return result;
        const std::uint32_t length = detail::ReadLength(p + 2);
        if (length > rules.maxPayload) {
            result.error = CutError::TooLong;
            return result;
        }
        if (length == 0 && rules.refuseEmpty) {
            result.error = CutError::BadPayload;
            return result;
        }
        if (size - result.consumed < length + kFrameOverhead) return result;
        if (p[kHeaderSize + length] != kTrailer) {
            result.error = CutError::BadTrailer;
            return result;
        }
        // Every element takes at least one byte, so no count may exceed the payload
        // length; this keeps a forged array header from reserving gigabytes.
        const msgpack::unpack_limit limit(length, length, length, length, length, kMaxNesting);
        msgpack::object_handle handle;
        try {
            std::size_t used = 0;
            bool referenced = false;
            handle = msgpack::unpack(reinterpret_cast<const char*>(p + kHeaderSize), length, used,
                                     referenced, detail::ReferenceAll, nullptr, limit);
            if (rules.wholePayload && used != length) {
                result.error = CutError::BadPayload;
                return result;
            }
        } catch (const std::exception&) {
            result.error = CutError::BadPayload;
            return result;
        }
        const msgpack::object& payload = handle.get();
        const msgpack::object* first = element(payload, 0);
        std::int32_t command = 0;
        if (!first || !readInt(*first, command)) {
            result.error = CutError::BadPayload;
            return result;
        }
        if (!onFrame(command, payload, std::size_t{length})) {
            result.stopped = true;
            return result;
        }
        result.consumed += length + kFrameOverhead;
    }
    return result;
}

}  // namespace wire
