#include "protocol/frame_receiver.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "protocol/frame_loop.h"

namespace wire {

namespace {

std::size_t PageSize() {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Elements 0 and 1 of a payload from its first bytes, without decoding the rest: the array
// header, then two small integers (positive fixint or uint8/16, as the protocol's command
// and sub-command numbers are encoded).
void PeekCommand(const unsigned char* p, std::size_t n, int& command, int& sub) {
    command = -1;
    sub = -1;
    std::size_t at = 0;
    if (n == 0) return;
    if ((p[0] & 0xF0) == 0x90) {
        at = 1;
    } else if (p[0] == 0xDC) {
        at = 3;
    } else if (p[0] == 0xDD) {
        at = 5;
    } else {
        return;
    }
    auto readSmall = [&](int& out) {
        if (at >= n) return false;
        const unsigned char b = p[at];
        if (b <= 0x7F) {
            out = b;
            at += 1;
        } else if (b == 0xCC && at + 1 < n) {
            out = p[at + 1];
            at += 2;
        } else if (b == 0xCD && at + 2 < n) {
            out = p[at + 1] << 8 | p[at + 2];
            at += 3;
        } else {
            return false;
        }
        return true;
    };
    if (readSmall(command)) readSmall(sub);
}

// Enough of a payload's first bytes for PeekCommand.
constexpr std::size_t kPeekBytes = 11;

}  // namespace

// Mapped straight from the kernel and never written ahead of the bytes that arrive: the
// budget is address space, not memory. A frame's pages become resident as it arrives,
// so the buffer in effect grows to the frame's declared length, and dropFront gives them
// back after a large one.
FrameReceiver::FrameReceiver(std::size_t budget)
    : m_capacity(budget + kFrameBytes), m_data(nullptr, Unmap{budget + kFrameBytes}) {
    void* p = ::mmap(nullptr, m_capacity, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    m_data.reset(static_cast<char*>(p));
}

void FrameReceiver::Unmap::operator()(char* p) const {
    ::munmap(p, size);
}

void FrameReceiver::commit(std::size_t n) {
    m_fill += n;
    m_touched = std::max(m_touched, m_fill);
}

bool FrameReceiver::append(const void* bytes, std::size_t n) {
    if (n > writeSpace()) return false;
    std::memcpy(writePtr(), bytes, n);
    commit(n);
    return true;
}

void FrameReceiver::discard() {
    dropFront(m_fill);
}

void FrameReceiver::dropFront(std::size_t n) {
    m_fill -= n;
    if (m_fill > 0 && n > 0) std::memmove(m_data.get(), m_data.get() + n, m_fill);
    if (m_touched <= kKeepResident) return;
    const std::size_t page = PageSize();
    const std::size_t keep = std::max((m_fill + page - 1) / page * page, kKeepResident);
    if (keep >= m_touched) return;
    ::madvise(m_data.get() + keep, m_touched - keep, MADV_DONTNEED);
    m_touched = std::max(m_fill, keep);
}

FrameReceiver::Outcome FrameReceiver::consume(FrameDispatcher& dispatcher) {
    std::size_t done = 0;  // bytes at the front handled or read past
    if (m_skip > 0) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(m_skip, std::uint64_t{m_fill}));
        m_skip -= n;
        if (m_skip == 0 && static_cast<unsigned char>(m_data.get()[n - 1]) != kTrailer) {
            discard();
            return Outcome::Broken;
        }
        done = n;
        if (m_skip > 0) {
            dropFront(done);
            return Outcome::Waiting;
        }
    }

    const CutRules rules{budget(), false, false};
    for (;;) {
        int handlerResult = kHandled;
        const CutResult cut =
            CutFrames(m_data.get() + done, m_fill - done, rules,
                      [&](std::int32_t command, const msgpack::object& payload, std::size_t bytes) {
                          // Commands without a slot, also those outside 0..255, are consumed
                          // silently.
                          if (command < 0 || command > 255) return true;
                          dispatcher.m_payloadBytes = bytes;
                          handlerResult = dispatcher.dispatchFrame(command, payload);
                          return handlerResult == kHandled;
                      });
        if (cut.stopped && handlerResult == kAbandoned) return Outcome::Abandoned;
        if (cut.stopped || (cut.error != CutError::None && cut.error != CutError::TooLong)) {
            discard();
            return Outcome::Discarded;
        }
        done += cut.consumed;
        if (cut.error == CutError::None) break;

        // A frame over the budget: its length is known, so it is read past and the
        // frames after it are handled as usual.
        const auto* frame = reinterpret_cast<const unsigned char*>(m_data.get() + done);
        const std::size_t left = m_fill - done;
        const std::uint64_t length = detail::ReadLength(frame + 2);
        const std::uint64_t total = length + kFrameBytes;
        // Wait until the command can be read, so the report can name it.
        if (left < std::min<std::uint64_t>(total, kHeaderSize + kPeekBytes)) break;
        int command = -1;
        int sub = -1;
        PeekCommand(frame + kHeaderSize, left - kHeaderSize, command, sub);
        const int reported = dispatcher.frameOverBudget(command, sub, length);
        if (reported == kAbandoned) return Outcome::Abandoned;
        if (reported != kHandled) {
            discard();
            return Outcome::Discarded;
        }
        if (left >= total) {
            if (frame[total - 1] != kTrailer) {
                discard();
                return Outcome::Broken;
            }
            done += static_cast<std::size_t>(total);
            continue;
        }
        m_skip = total - left;
        done = m_fill;
        break;
    }
    dropFront(done);
    return Outcome::Waiting;
}

}  // namespace wire
