#include "server/frame_cutter.h"

#include "link/frame_builder.h"
#include "link/wire_read.h"

#include <exception>
#include <stdexcept>

namespace server {
namespace {

std::uint32_t readLength(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Handlers copy every text they keep, so decoded strings may point into the input.
bool referenceAll(msgpack::type::object_type, std::size_t, void*) {
    return true;
}

}  // namespace

CutOutcome cutFrames(std::string& input, const FrameCallback& onFrame, std::size_t maxPayload) {
    std::size_t offset = 0;
    CutOutcome outcome = CutOutcome::Waiting;
    while (input.size() - offset >= wire::kHeaderSize) {
        const auto* p = reinterpret_cast<const unsigned char*>(input.data() + offset);
        if (p[0] != wire::kMagic0 || p[1] != wire::kMagic1) {
            outcome = CutOutcome::Malformed;
            break;
        }
        const std::uint32_t length = readLength(p + 2);
        if (length > maxPayload || length == 0) {
            outcome = CutOutcome::Malformed;
            break;
        }
        if (input.size() - offset < length + wire::kFrameOverhead) break;
        if (p[wire::kHeaderSize + length] != wire::kTrailer) {
            outcome = CutOutcome::Malformed;
            break;
        }
        // No element count may exceed the payload length: a forged header cannot make
        // the unpacker reserve gigabytes.
        const msgpack::unpack_limit limit(length, length, length, length, length, 64);
        msgpack::object_handle handle;
        try {
            std::size_t used = 0;
            bool referenced = false;
            handle = msgpack::unpack(reinterpret_cast<const char*>(p + wire::kHeaderSize), length,
                                     used, referenced, referenceAll, nullptr, limit);
            if (used != length) throw std::runtime_error("trailing bytes");
        } catch (const std::exception&) {
            outcome = CutOutcome::Malformed;
            break;
        }
        const msgpack::object& payload = handle.get();
        const msgpack::object* first = wire::element(payload, 0);
        std::int32_t command = 0;
        if (!first || !wire::readInt(*first, command) || command < 0 || command > 255) {
            outcome = CutOutcome::Malformed;
            break;
        }
        onFrame(command, payload);
        offset += length + wire::kFrameOverhead;
    }
    input.erase(0, offset);
    return outcome;
}

}  // namespace server
