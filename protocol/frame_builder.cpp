/*
 * Builds one frame in a single string: the constructor writes the two magic bytes and four zero
 * length bytes, each call appends MessagePack through a packer that writes into that string, and
 * finish() appends the trailer and patches the length. Callers open the payload with array() and
 * then append that many elements.
 */
#include "protocol/frame_builder.h"

namespace wire {

FrameBuilder::FrameBuilder(std::size_t initialCapacity) : m_packer(m_buffer) {
    m_buffer.bytes.reserve(initialCapacity);
    const char header[kHeaderSize] = {
        static_cast<char>(kMagic0), static_cast<char>(kMagic1), 0, 0, 0, 0};
    m_buffer.write(header, kHeaderSize);
}

FrameBuilder& FrameBuilder::array(std::uint32_t count) {
    m_packer.pack_array(count);
    return *this;
}

FrameBuilder& FrameBuilder::message(proto::Msg m) {
    integer(proto::CommandOf(m));
    // Only messages with a sub-command get the second element.
    if (proto::HasSub(m)) integer(proto::SubOf(m));
    return *this;
}

FrameBuilder& FrameBuilder::integer(std::int64_t value) {
    m_packer.pack_int64(value);
    return *this;
}

FrameBuilder& FrameBuilder::text(std::string_view bytes) {
    const auto n = static_cast<std::uint32_t>(bytes.size());
    m_packer.pack_v4raw(n);
    m_packer.pack_v4raw_body(bytes.data(), n);
    return *this;
}

FrameBuilder& FrameBuilder::integers(const std::vector<int>& values) {
    array(static_cast<std::uint32_t>(values.size()));
    for (int v : values) integer(v);
    return *this;
}

FrameBuilder& FrameBuilder::texts(const std::vector<std::string>& values) {
    array(static_cast<std::uint32_t>(values.size()));
    for (const std::string& v : values) text(v);
    return *this;
}

std::string FrameBuilder::finish() {
    const char trailer = static_cast<char>(kTrailer);
    m_buffer.write(&trailer, 1);
    std::string& frame = m_buffer.bytes;
    const auto length = static_cast<std::uint32_t>(frame.size() - kFrameOverhead);
    // The length excludes the 6 header bytes and the trailer and is stored little-endian in bytes
    // 2 to 5; a 300-byte payload becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i) frame[2 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    return std::move(frame);
}

}  // namespace wire
