/*
 * Adapts wire::CutFrames to the server. It cuts complete frames from a connection's buffer, hands
 * each command and payload to the callback, and drops the consumed bytes.
 */
#include "server/frame_cutter.h"

#include "protocol/frame_loop.h"

namespace server {

CutOutcome cutFrames(std::string& input, const FrameCallback& onFrame, std::size_t maxPayload) {
    // A server cannot guess where a broken stream resumes: any doubt is malformed.
    const wire::CutRules rules{maxPayload, true, true};
    const wire::CutResult cut =
        wire::CutFrames(input.data(), input.size(), rules,
                        [&](std::int32_t command, const msgpack::object& payload, std::size_t) {
                            // A command outside 0–255 returns false, which stops the cut and
                            // reports Malformed.
                            if (command < 0 || command > 255) return false;
                            onFrame(command, payload);
                            return true;
                        });
    // Consumed bytes are erased even when the result is Malformed.
    input.erase(0, cut.consumed);
    return cut.stopped || cut.error != wire::CutError::None ? CutOutcome::Malformed
                                                            : CutOutcome::Waiting;
}

}  // namespace server
