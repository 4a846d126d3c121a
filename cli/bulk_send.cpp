/*
 * Sends a batch of prebuilt request frames through the session's client and counts the answers
 * that come back on the event handler. Sending can go in ticks, with a pause and a progress line
 * between them. The handler and SendBulk share one heap block under a single mutex: a tally of
 * expected, confirmed and refused keys, plus the outcome texts. After the last send, SendBulk
 * waits until nothing is open or no answer arrives for a whole time-out, then copies the counts
 * and detaches the handler. ReportBulk turns that outcome into stderr lines and an exit code.
 */
#include "cli/bulk_send.h"

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#include "cli/change.h"
#include "platform/gbk.h"

namespace cli {

BulkOutcome SendBulk(Session& session, const std::vector<BulkRequest>& requests, const KeyOf& keyOf,
                     std::size_t perTick, int tickMs, const char* progress) {
    // Held through a shared_ptr that the handler lambda captures by value, so the block lives as
    // long as either SendBulk or the installed handler holds it.
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        devices::AnswerTally tally;
        BulkOutcome outcome;
    };
    auto shared = std::make_shared<Shared>();
    session.SetEventHandler([shared, keyOf](const LinkEvent& e) {
        std::lock_guard lock(shared->mutex);
        if (e.message == LinkMessage::WM_LOG_LINE && e.serverError) {
            // A reason is kept only when the refused count actually grew, so `reasons` stays in
            // step with `counts.refused`.
            const std::size_t before = shared->tally.Refused();
            shared->tally.Refuse(e.errorText);
            if (shared->tally.Refused() != before)
                shared->outcome.reasons.push_back("error code " + std::to_string(e.errorCode) +
                                                  ": " + ServerText(e.errorText));
        } else if (IsChangeMessage(e.message)) {
            const std::optional<std::string> key = keyOf(e);
            // A change event that keyOf maps to no key, or that the tally does not confirm,
            // changes nothing and wakes no one.
            if (!key || !shared->tally.Confirm(*key)) return;
            shared->outcome.confirmed.push_back(*key);
        } else {
            return;
        }
        // Reached only after the tally changed, so the waiter below is woken only by real
        // progress.
        shared->changed.notify_all();
    });
    std::size_t sent = 0, notSent = 0;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // Pauses before every perTick-th request except the first; perTick 0 means no ticks.
        // Example: perTick 100 and 250 requests print 150 at i=100 and 50 at i=200.
        if (perTick && i && i % perTick == 0) {
            if (progress) std::cerr << progress << (requests.size() - i) << "\n";
            if (tickMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(tickMs));
        }
        {
            // Expected before it goes out: the answer may come before SendBytes returns.
            std::lock_guard lock(shared->mutex);
            shared->tally.Expect(requests[i].key);
        }
        // A nonzero result is a failed send; its key is withdrawn so the wait below does not hold
        // out for it.
        if (session.Client().SendBytes(requests[i].frame) == 0) {
            ++sent;
        } else {
            ++notSent;
            std::lock_guard lock(shared->mutex);
            shared->tally.Withdraw(requests[i].key);
        }
    }
    // 30 seconds when the options give no time-out.
    const auto timeout = std::chrono::seconds(session.Opts().timeoutSeconds.value_or(30));
    std::unique_lock lock(shared->mutex);
    // The time-out runs from the last answer, so a long run is not cut short while answers
    // keep arriving.
    while (shared->tally.Open() > 0) {
        const std::size_t open = shared->tally.Open();
        // Wakes as soon as the open count moves in either direction, or after the full time-out.
        shared->changed.wait_for(lock, timeout, [&] { return shared->tally.Open() != open; });
        // A whole time-out with no change ends the wait; any change starts a fresh time-out on the
        // next pass.
        if (shared->tally.Open() == open) break;
    }
    // Outcome and counts are copied while the lock is held; the lock is released before the
    // handler is detached.
    BulkOutcome out = shared->outcome;
    out.counts.sent = sent;
    out.counts.notSent = notSent;
    out.counts.refused = shared->tally.Refused();
    out.counts.confirmed = shared->tally.Confirmed();
    out.counts.unanswered = shared->tally.Open();
    lock.unlock();
    session.SetEventHandler(nullptr);
    return out;
}

// Reasons are printed first, then the summary. When several counts are nonzero, the exit code is
// chosen in the order not sent, refused, unanswered.
int ReportBulk(const BulkOutcome& o, bool chinese) {
    for (const std::string& r : o.reasons)
        std::cerr << "varnexctl: the server refused: " << r << "\n";
    std::cerr << "varnexctl: " << devices::RunSummary(o.counts, chinese) << "\n";
    if (o.counts.notSent) return kExitNoConnection;
    if (o.counts.refused) return kExitServerRefused;
    if (o.counts.unanswered) return kExitTimeout;
    return kExitOk;
}

}  // namespace cli
