#pragma once
// Encodes one outgoing frame: FA FB, the payload length (uint32 LE), one MessagePack
// array, 0D. Integers take msgpack-c's smallest form; text always takes the old "raw"
// forms (A0+n / DA / DB) because the server predates str 8 (D9).

#include <msgpack.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/protocol.h"

namespace wire {

inline constexpr unsigned char kMagic0 = 0xFA;
inline constexpr unsigned char kMagic1 = 0xFB;
inline constexpr unsigned char kTrailer = 0x0D;
inline constexpr std::size_t kHeaderSize = 6;
inline constexpr std::size_t kFrameOverhead = 7;

class FrameBuilder {
public:
    // Small requests start at 16 bytes, list-carrying ones at 8,192; the buffer grows.
    explicit FrameBuilder(std::size_t initialCapacity = 16);

    FrameBuilder& array(std::uint32_t count);
    // The message's command and, when it has one, its sub-command: the first one or two
    // elements of the array.
    FrameBuilder& message(proto::Msg m);
    FrameBuilder& integer(std::int64_t value);
    FrameBuilder& text(std::string_view bytes);
    FrameBuilder& integers(const std::vector<int>& values);
    FrameBuilder& texts(const std::vector<std::string>& values);

    // Bytes so far, and room for a frame whose size the caller can estimate: growing a
    // 160 MB frame by doubling holds the old and the new buffer at once.
    std::size_t size() const { return m_buffer.bytes.size(); }
    void reserve(std::size_t bytes) { m_buffer.bytes.reserve(bytes); }

    // Appends the trailer, patches the length and hands the frame over without copying
    // it (a device list can be 160 MB); the builder is spent afterwards.
    std::string finish();

private:
    // The frame is built in the string it leaves in, so finish() moves instead of copying.
    struct Buffer {
        std::string bytes;
        void write(const char* data, std::size_t size) { bytes.append(data, size); }
    };
    Buffer m_buffer;
    msgpack::packer<Buffer> m_packer;
};

}  // namespace wire
