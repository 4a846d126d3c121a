#pragma once
// The receive buffer and the frame loop: bytes accumulate here, complete frames are cut
// out in arrival order and each decoded payload array goes to the dispatcher.

#include <msgpack.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace wire {

// What the dispatcher tells the frame loop after a frame.
enum HandlerResult : int {
    kHandled = 0,
    kTypeError = -1,  // a field had the wrong type: the rest of the buffer is dropped
    kAbandoned = -2,  // the link was restarted while the handler waited: touch nothing more
    kLeaving = -3,    // the link is leaving this server: what else it sent is dropped
};

class FrameReceiver;

class FrameDispatcher {
public:
    virtual ~FrameDispatcher() = default;
    // command is element 0 of payload, already checked to be 0..255.
    virtual int dispatchFrame(int command, const msgpack::object& payload) = 0;

protected:
    // The encoded size of the payload being dispatched: no list in it can hold more
    // items than this many bytes can encode.
    std::size_t CurrentPayloadBytes() const { return m_payloadBytes; }

private:
    friend class FrameReceiver;
    std::size_t m_payloadBytes = 0;
};

class FrameReceiver {
public:
    // Also the largest frame that can ever arrive.
    static constexpr std::size_t kCapacity = 10'000'000;
    static constexpr std::uint32_t kMaxPayload = kCapacity - 7;

    enum class Outcome {
        Waiting,    // every complete frame handled; the rest (if any) waits for more bytes
        Discarded,  // a framing, decoding or handler type error, or a redirect, dropped
                    // the whole buffer
        Broken,     // a declared length that can never fit: the stream is unusable
        Abandoned,  // a handler reported that its run was abandoned
    };

    FrameReceiver();

    char* writePtr() { return m_data.get() + m_fill; }
    std::size_t writeSpace() const { return kCapacity - m_fill; }
    void commit(std::size_t n) { m_fill += n; }
    // Copies bytes in (tests, fuzzing); false when they do not fit.
    bool append(const void* bytes, std::size_t n);

    std::size_t fill() const { return m_fill; }
    const char* data() const { return m_data.get(); }
    void discard() { m_fill = 0; }

    // Consumes every complete frame. Frames are handled strictly in order; the bytes of
    // all consumed frames are moved out once at the end rather than once per frame.
    Outcome consume(FrameDispatcher& dispatcher);

private:
    struct Unmap {
        void operator()(char* p) const;
    };
    std::unique_ptr<char, Unmap> m_data;
    std::size_t m_fill = 0;
};

}  // namespace wire
