#pragma once
// Cuts the frames a client sent out of its connection's input: FA FB, a little-endian
// length, one MessagePack array whose element 0 is the command, 0D. A server cannot
// guess where a broken stream resumes, so anything malformed ends the connection.

#include <msgpack.hpp>

#include <cstddef>
#include <functional>
#include <string>

namespace server {

enum class CutOutcome {
    Waiting,    // every complete frame was handled; the rest waits for more bytes
    Malformed,  // bad magic, trailer, length, MessagePack, non-array or bad command
};

// The largest payload a client may send; a console receives no more either.
inline constexpr std::size_t kMaxPayload = 10'000'000 - 7;

using FrameCallback = std::function<void(int command, const msgpack::object& payload)>;

// Handles every complete frame at the start of input, in order, and erases it.
CutOutcome cutFrames(std::string& input, const FrameCallback& onFrame,
                     std::size_t maxPayload = kMaxPayload);

}  // namespace server
