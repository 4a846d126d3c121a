#pragma once
// Operations on many ticked devices at once without a widget: the delete's checks and
// question, point call, the renewal's checks and amounts (64-bit, refused when they do not
// fit the request), the renewal pump that sends a few renewals per tick from a queue of
// ids, and the tally that pairs requests sent back to back with their answers.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/devices/device_rules.h"

namespace devices {

// ---- delete

inline constexpr std::size_t kMaxDeletes = 100;
std::optional<Refusal> CheckDelete(bool loggedIn, std::size_t ticked);
struct Question {
    Text message;
    Text title;
};
// The plain confirmation, or the too-many question above kMaxDeletes.
Question DeleteQuestion(std::size_t ticked);
// The ticked ids (in list order) that a confirmed delete sends: the first kMaxDeletes.
std::vector<int> DeleteTargets(const std::vector<int>& ticked);

// ---- point call

std::optional<Refusal> CheckPointCall(bool loggedIn, std::size_t ticked);

// ---- renewal

inline constexpr int kMinRenewalMonths = -6;
inline constexpr int kMaxRenewalMonths = 36;
inline constexpr std::int64_t kMaxMonthlyFee = 2147483647;

std::optional<Refusal> CheckRenewalTicks(std::size_t ticked);

struct RenewalAmounts {
    std::int64_t single = 0;  // months x monthly fee
    std::int64_t total = 0;   // single x device count
};
RenewalAmounts ComputeAmounts(int months, std::int64_t fee, std::size_t count);
// The checks of OK in order: months and fee in range, months not 0, amounts that fit the
// request's 32-bit fields.
std::optional<Refusal> CheckRenewal(int months, std::int64_t fee, std::size_t count);

// Sends the renewals of a queue of device ids, a few per tick. A device deleted since it
// was ticked is skipped and counted; a request the link could not write is counted as not
// sent.
class RenewalPump {
public:
    static constexpr std::size_t kPerTick = 10;

    RenewalPump() = default;
    RenewalPump(std::vector<int> ids, int months, RenewalAmounts amounts);

    // Whether the device is still cached; sends one frame (false: not written).
    using Exists = std::function<bool(int id)>;
    using Send = std::function<bool(const std::string& frame)>;
    // Sends up to kPerTick renewals; returns the ids sent.
    std::vector<int> Tick(const Exists& exists, const Send& send);

    bool Done() const { return m_queue.empty(); }
    std::size_t Remaining() const { return m_queue.size(); }
    std::size_t Total() const { return m_total; }
    std::size_t Sent() const { return m_sent; }
    std::size_t Skipped() const { return m_skipped; }
    std::size_t NotSent() const { return m_notSent; }

private:
    std::deque<int> m_queue;
    int m_months = 0;
    RenewalAmounts m_amounts;
    std::size_t m_total = 0;
    std::size_t m_sent = 0;
    std::size_t m_skipped = 0;
    std::size_t m_notSent = 0;
};

// Requests sent back to back, and their answers: a notification names its record (id or
// serial), an error reply names none, so each error reply counts as one refusal of the
// requests still open. What is open when the caller's time-out passes stayed unanswered.
class AnswerTally {
public:
    void Expect(const std::string& key);
    // A notification for the key; false when no request for it is open.
    bool Confirm(const std::string& key);
    void Refuse(const std::string& reason);
    // A request that could not be written after all: no answer will come.
    void Withdraw(const std::string& key);

    std::size_t Expected() const { return m_expected; }
    std::size_t Confirmed() const { return m_confirmed; }
    std::size_t Refused() const { return m_reasons.size(); }
    std::size_t Open() const;
    const std::vector<std::string>& Reasons() const { return m_reasons; }

private:
    std::unordered_multiset<std::string> m_open;
    std::size_t m_expected = 0;
    std::size_t m_confirmed = 0;
    std::vector<std::string> m_reasons;
};

// The closing line of a run in the UI language (UTF-8): what was sent, confirmed, refused,
// left unanswered, skipped because the device had gone, and not sent.
struct RunCounts {
    std::size_t sent = 0;
    std::size_t confirmed = 0;
    std::size_t refused = 0;
    std::size_t unanswered = 0;
    std::size_t skipped = 0;
    std::size_t notSent = 0;
    bool Complete() const {
        return refused == 0 && unanswered == 0 && skipped == 0 && notSent == 0;
    }
};
std::string RunSummary(const RunCounts& c, bool chinese);

inline constexpr Text kRenewalComplete{"Complete the renewal", "续费完成"};
// "%d": the devices still queued.
inline constexpr Text kRenewalRemaining{"Number of devices to renew fee remaining:%d",
                                        "续费剩余设备数:%d"};

}  // namespace devices
