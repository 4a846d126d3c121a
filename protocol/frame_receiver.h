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
    // A frame larger than the budget is read past, never decoded; this is called once,
    // when its header arrives. command and sub are its elements 0 and 1 when they could
    // be read from its first bytes, -1 otherwise. Returns a HandlerResult.
    virtual int frameOverBudget(int command, int sub, std::uint64_t payloadBytes) {
        (void)command;
        (void)sub;
        (void)payloadBytes;
        return kHandled;
    }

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
    // The largest payload taken by default: a million devices of realistic size come in a
    // frame of about 165 MB.
    static constexpr std::size_t kDefaultBudget = std::size_t{512} << 20;
    // A buffer that reached this much memory gives it back once the big frame is handled.
    static constexpr std::size_t kKeepResident = std::size_t{8} << 20;

    enum class Outcome {
        Waiting,    // every complete frame handled; the rest (if any) waits for more bytes
        Discarded,  // a framing, decoding or handler type error, or a redirect, dropped
                    // the whole buffer
        Broken,     // a frame read past did not end where its length said: the stream
                    // is unusable
        Abandoned,  // a handler reported that its run was abandoned
    };

    // budget: the largest payload decoded; larger frames are read past and reported.
    explicit FrameReceiver(std::size_t budget = kDefaultBudget);

    char* writePtr() { return m_data.get() + m_fill; }
    std::size_t writeSpace() const { return m_capacity - m_fill; }
    void commit(std::size_t n);
    // Copies bytes in (tests, fuzzing); false when they do not fit.
    bool append(const void* bytes, std::size_t n);

    std::size_t fill() const { return m_fill; }
    const char* data() const { return m_data.get(); }
    std::size_t budget() const { return m_capacity - kFrameBytes; }
    std::size_t capacity() const { return m_capacity; }
    // Bytes of the frame being read past that have yet to arrive.
    std::uint64_t skipping() const { return m_skip; }
    void discard();

    // Consumes every complete frame. Frames are handled strictly in order; the bytes of
    // all consumed frames are moved out once at the end rather than once per frame.
    Outcome consume(FrameDispatcher& dispatcher);

private:
    static constexpr std::size_t kFrameBytes = 7;  // header and trailer around a payload
    struct Unmap {
        std::size_t size;
        void operator()(char* p) const;
    };
    // Drops the first n bytes, moving the rest to the front, and returns the pages a large
    // frame made resident.
    void dropFront(std::size_t n);

    std::size_t m_capacity;
    std::unique_ptr<char, Unmap> m_data;
    std::size_t m_fill = 0;
    std::size_t m_touched = 0;  // high-water mark of the bytes written since the last give-back
    std::uint64_t m_skip = 0;
};

}  // namespace wire
