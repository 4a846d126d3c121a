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

    // Appends the trailer and patches the length; the builder is spent afterwards.
    std::string finish();

private:
    msgpack::sbuffer m_buffer;
    msgpack::packer<msgpack::sbuffer> m_packer;
};

}  // namespace wire
