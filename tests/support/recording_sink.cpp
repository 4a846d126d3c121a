/*
 * Stores each posted or sent LinkEvent under a mutex, with a flag that tells the two apart, and
 * wakes waiters on a condition variable after every record. Readers receive copies of the list, so
 * they can filter without holding the lock. send also runs the onSend hook after recording.
 */
#include "tests/support/recording_sink.h"

namespace testing_support {

void RecordingSink::record(LinkEvent event, bool sent) {
    {
        std::lock_guard lock(m_mutex);
        // Held by shared_ptr, so the copies that events() hands out share the same event object.
        m_events.push_back({std::make_shared<LinkEvent>(std::move(event)), sent});
    }
    // Notifies after the lock is released, so a woken waiter can take it at once.
    m_changed.notify_all();
}

void RecordingSink::post(LinkEvent event) {
    record(std::move(event), false);
}

void RecordingSink::send(LinkEvent event) {
    // Message and param are copied out before the event is moved into the record.
    const LinkMessage message = event.message;
    const int param = event.param;
    record(std::move(event), true);
    // The hook runs with no lock held, so it may call events() or waitUntil without deadlocking.
    if (onSend) onSend(message, param);
}

std::vector<Recorded> RecordingSink::events(LinkMessage message) const {
    std::vector<Recorded> out;
    for (const Recorded& r : events())
        if (r.ev->message == message) out.push_back(r);
    return out;
}

std::vector<Recorded> RecordingSink::events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::vector<int> RecordingSink::linkStates() const {
    std::vector<int> states;
    for (const Recorded& r : events())
        if (r.ev->message == LinkMessage::WM_LINK_STATE) states.push_back(r.ev->param);
    return states;
}

void RecordingSink::clear() {
    std::lock_guard lock(m_mutex);
    m_events.clear();
}

bool RecordingSink::waitUntil(const std::function<bool(const std::vector<Recorded>&)>& pred,
                              std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    // pred is evaluated under the lock on the live list, once before waiting and again after each
    // notify; the result is false if it still fails at timeout. clear() does not notify.
    return m_changed.wait_for(lock, timeout, [&] { return pred(m_events); });
}

}  // namespace testing_support
