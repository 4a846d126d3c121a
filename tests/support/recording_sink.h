#pragma once
// A LinkSink for tests: records every event and lets a test wait for one.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "link/link_event.h"

namespace testing_support {

struct Recorded {
    LinkEvent event;
    bool sent = false;  // true for send, false for post
};

class RecordingSink : public LinkSink {
public:
    void post(LinkEvent event) override;
    void send(LinkEvent event) override;

    std::vector<Recorded> events() const;
    std::vector<int> linkStates() const;
    void clear();
    // Waits until pred holds for the recorded events.
    bool waitUntil(const std::function<bool(const std::vector<Recorded>&)>& pred,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // Runs inside send() before it returns (to block the link like a busy UI would).
    std::function<void(const LinkEvent&)> onSend;

private:
    void record(LinkEvent event, bool sent);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Recorded> m_events;
};

}  // namespace testing_support
