#include "link/frame_receiver.h"

#include <cstring>
#include <exception>

#include "link/frame_builder.h"
#include "link/wire_read.h"

namespace wire {
namespace {

// Texts are copied out by the handlers before the buffer moves, so the decoded objects may
// point into the receive buffer instead of copying every string into the zone.
bool referenceAll(msgpack::type::object_type, std::size_t, void*) { return true; }

std::uint32_t readLength(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

// Value-initialised: the buffer starts zero-filled, which the kernel gives for free.
FrameReceiver::FrameReceiver() : m_data(new char[kCapacity]()) {}

bool FrameReceiver::append(const void* bytes, std::size_t n) {
    if (n > writeSpace()) return false;
    std::memcpy(writePtr(), bytes, n);
    commit(n);
    return true;
}

FrameReceiver::Outcome FrameReceiver::consume(FrameDispatcher& dispatcher) {
    std::size_t offset = 0;
    while (m_fill - offset >= kHeaderSize) {
        const auto* p = reinterpret_cast<const unsigned char*>(m_data.get() + offset);
        if (p[0] != kMagic0 || p[1] != kMagic1) {
            discard();
            return Outcome::Discarded;
        }
        const std::uint32_t length = readLength(p + 2);
        if (length > kMaxPayload) {
            discard();
            return Outcome::Broken;
        }
        if (m_fill - offset < length + kFrameOverhead) break;
        if (p[kHeaderSize + length] != kTrailer) {
            discard();
            return Outcome::Discarded;
        }

        // Every element takes at least one byte, so no count may exceed the payload
        // length; this keeps a forged array header from reserving gigabytes.
        const msgpack::unpack_limit limit(length, length, length, length, length, 64);
        msgpack::object_handle handle;
        try {
            std::size_t used = 0;
            bool referenced = false;
            handle = msgpack::unpack(reinterpret_cast<const char*>(p + kHeaderSize), length, used,
                                     referenced, referenceAll, nullptr, limit);
        } catch (const std::exception&) {
            discard();
            return Outcome::Discarded;
        }
        const msgpack::object& payload = handle.get();
        const msgpack::object* first = element(payload, 0);
        std::int32_t command = 0;
        if (!first || !readInt(*first, command)) {
            discard();
            return Outcome::Discarded;
        }
        if (command >= 0 && command < 256) {
            const int r = dispatcher.dispatchFrame(command, payload);
            if (r == kAbandoned) return Outcome::Abandoned;
            if (r != kHandled) {
                discard();
                return Outcome::Discarded;
            }
        }
        offset += length + kFrameOverhead;
    }
    if (offset > 0) {
        m_fill -= offset;
        std::memmove(m_data.get(), m_data.get() + offset, m_fill);
    }
    return Outcome::Waiting;
}

}  // namespace wire
