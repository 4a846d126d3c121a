// Arbitrary byte streams, cut into receives at arbitrary points, through the console's
// frame loop and its full handler table.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/link/socket_client.h"
#include "protocol/frame_receiver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto buffer = std::make_unique<wire::FrameReceiver>();
    if (size == 0) return 0;
    // The first byte picks the receive size, so the same stream is also cut mid-frame.
    const std::size_t chunk = 1 + data[0] % 64;
    ++data;
    --size;
    CSocketClient client;
    buffer->discard();
    for (std::size_t pos = 0; pos < size; pos += chunk) {
        const std::size_t n = size - pos < chunk ? size - pos : chunk;
        if (!buffer->append(data + pos, n)) buffer->discard();
        client.ConsumeForTesting(*buffer);
    }
    return 0;
}
