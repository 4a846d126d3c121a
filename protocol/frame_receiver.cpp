#include "protocol/frame_receiver.h"

#include <sys/mman.h>

#include <cstring>
#include <new>

#include "protocol/frame_loop.h"

namespace wire {

// Mapped straight from the kernel: its pages cost memory only once bytes arrive in them,
// and go back when the run ends. Zeroing the buffer, or taking it from the heap where
// freed and reused memory is already touched, would make up to 10 MB resident per run.
FrameReceiver::FrameReceiver() {
    void* p =
        ::mmap(nullptr, kCapacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    m_data.reset(static_cast<char*>(p));
}

void FrameReceiver::Unmap::operator()(char* p) const {
    ::munmap(p, kCapacity);
}

bool FrameReceiver::append(const void* bytes, std::size_t n) {
    if (n > writeSpace()) return false;
    std::memcpy(writePtr(), bytes, n);
    commit(n);
    return true;
}

FrameReceiver::Outcome FrameReceiver::consume(FrameDispatcher& dispatcher) {
    int handlerResult = kHandled;
    const CutRules rules{kMaxPayload, false, false};
    const CutResult cut =
        CutFrames(m_data.get(), m_fill, rules,
                  [&](std::int32_t command, const msgpack::object& payload, std::size_t bytes) {
                      // Commands without a slot, also those outside 0..255, are consumed silently.
                      if (command < 0 || command > 255) return true;
                      dispatcher.m_payloadBytes = bytes;
                      handlerResult = dispatcher.dispatchFrame(command, payload);
                      return handlerResult == kHandled;
                  });
    if (cut.stopped && handlerResult == kAbandoned) return Outcome::Abandoned;
    if (cut.error == CutError::TooLong) {
        discard();
        return Outcome::Broken;
    }
    if (cut.stopped || cut.error != CutError::None) {
        discard();
        return Outcome::Discarded;
    }
    if (cut.consumed > 0) {
        m_fill -= cut.consumed;
        std::memmove(m_data.get(), m_data.get() + cut.consumed, m_fill);
    }
    return Outcome::Waiting;
}

}  // namespace wire
