#pragma once
// A LinkSink for tests: records every event and lets a test wait for one.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/link/link_event.h"

namespace testing_support {

// Records are kept as pointers: a delete's record stays alive in its event.
struct Recorded {
    std::shared_ptr<LinkEvent> ev;
    bool sent = false;  // true for send, false for post
    const LinkEvent& event() const { return *ev; }
};

class RecordingSink : public LinkSink {
public:
    void post(LinkEvent event) override;
    void send(LinkEvent event) override;

    std::vector<Recorded> events() const;
    // Events of one message, in order.
    std::vector<Recorded> events(LinkMessage message) const;
    std::vector<int> linkStates() const;
    void clear();
    // Waits until pred holds for the recorded events.
    bool waitUntil(const std::function<bool(const std::vector<Recorded>&)>& pred,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // Runs inside send() before it returns (to block the link like a busy UI would).
    std::function<void(LinkMessage message, int param)> onSend;

private:
    void record(LinkEvent event, bool sent);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Recorded> m_events;
};

}  // namespace testing_support
