/*
 * Holds the checks, question texts and arithmetic for acting on many ticked devices. Renewal
 * follows a fixed order: CheckRenewalTicks, then CheckRenewal, then a RenewalPump built with the
 * ComputeAmounts result. Each Tick returns the ids it wrote, which the caller can pass to
 * AnswerTally::Expect. Error replies then reach Refuse, notifications reach Confirm, and
 * RunSummary reports the final counts.
 */
#include "core/devices/device_bulk.h"

#include <algorithm>
#include <limits>

#include "core/link/requests.h"

namespace devices {

std::optional<Refusal> CheckDelete(bool loggedIn, std::size_t ticked) {
    if (!loggedIn) return Refusal{{"You're not logged in yet", "你还没有登录"}, kTitleError};
    if (ticked == 0)
        return Refusal{{"Please check the device to delete", "请勾选要删除的设备"}, kTitleTip};
    return std::nullopt;
}

Question DeleteQuestion(std::size_t ticked) {
    // More than 100 ticked still asks a yes/no question; a confirmed delete then sends only the
    // first 100 through DeleteTargets.
    if (ticked > kMaxDeletes)
        return {{"Too many devices selected (greater than 100)! You can only delete 100 at a "
                 "time. Please delete it many times. Is \n sure to delete?! \n cannot be "
                 "recovered after deleting!",
                 "选中的设备太多(大于100)"
                 "！一次只能删除100，请多次删除。\n确定要删除吗！\n删除后无法恢复!"},
                kTitleTip};
    return {{"Are you sure you want to delete the checked device? \n cannot be recovered after "
             "deleting!",
             "确定要删除勾选的设备吗？\n删除之后无法再恢复！"},
            {"Delete confirmation", "删除确认"}};
}

std::vector<int> DeleteTargets(const std::vector<int>& ticked) {
    // min keeps the end iterator inside the vector. For example, 250 ticked ids send ids 0..99,
    // and 40 ticked ids send all 40.
    return {ticked.begin(),
            ticked.begin() + static_cast<std::ptrdiff_t>(std::min(ticked.size(), kMaxDeletes))};
}

std::optional<Refusal> CheckPointCall(bool loggedIn, std::size_t ticked) {
    if (!loggedIn) return Refusal{{"You are not logged in", "你还没有登录"}, kTitleError};
    if (ticked == 0)
        return Refusal{{"Please tick the device to set the single calling status",
                        "请勾选要设置单呼状态的设备"},
                       kTitleTip};
    return std::nullopt;
}

std::optional<Refusal> CheckRenewalTicks(std::size_t ticked) {
    if (ticked == 0)
        return Refusal{{"Please tick to renew equipment", "请勾选要续费的设备"}, kTitleTip};
    return std::nullopt;
}

// Worked example: months 12, fee 100 and count 3 give single 1200 and total 3600. Negative months
// from -6 to -1 give negative amounts.
RenewalAmounts ComputeAmounts(int months, std::int64_t fee, std::size_t count) {
    RenewalAmounts a;
    a.single = fee * months;  // |fee| < 2^31 and |months| <= 36: no overflow in 64 bits
    // The count is bounded by the cache (far below 2^32), the single amount by 2^37.
    a.total = a.single * static_cast<std::int64_t>(count);
    return a;
}

std::optional<Refusal> CheckRenewal(int months, std::int64_t fee, std::size_t count) {
    // The checks run in this order, and the first failure wins. A months value of 0 passes the
    // range test and is refused only after the fee is checked.
    if (months < kMinRenewalMonths || months > kMaxRenewalMonths)
        return Refusal{
            {"Please enter an integer between -6 and 36.", "请输入一个介于 -6 和 36 之间的整数。"},
            kTitleTip};
    if (fee < 0 || fee > kMaxMonthlyFee)
        return Refusal{{"Please enter an integer between 0 and 2147483647.",
                        "请输入一个介于 0 和 2147483647 之间的整数。"},
                       kTitleTip};
    if (months == 0) return Refusal{{"Renewal month can not be 0", "续费月数不能为0"}, kTitleTip};
    const RenewalAmounts a = ComputeAmounts(months, fee, count);
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    // For example, 36 months at fee 100000000 gives single 3600000000, which exceeds hi and is
    // refused. 12 months at 1000 for 200000 devices gives total 2400000000, which is also refused.
    if (a.single < lo || a.single > hi || a.total < lo || a.total > hi)
        return Refusal{
            {"The amount is too large: the single amount and the total amount must "
             "stay within -2147483648 and 2147483647; renew fewer devices at a time",
             "金额太大：单设备金额和总金额必须在 -2147483648 到 2147483647 之间，请分批续费"},
            kTitleTip};
    return std::nullopt;
}

RenewalPump::RenewalPump(std::vector<int> ids, int months, RenewalAmounts amounts)
    : m_queue(ids.begin(), ids.end()), m_months(months), m_amounts(amounts), m_total(ids.size()) {}

std::vector<int> RenewalPump::Tick(const Exists& exists, const Send& send) {
    std::vector<int> sent;
    // A skipped device still uses one of the ten slots. So 25 ids need three ticks: 10, 10 and 5.
    for (std::size_t n = 0; n < kPerTick && !m_queue.empty(); ++n) {
        const int id = m_queue.front();
        m_queue.pop_front();
        if (!exists(id)) {
            ++m_skipped;
            continue;
        }
        // CheckRenewal keeps both amounts within 32 bits.
        if (send(requests::RenewDevice(id, m_months, static_cast<int>(m_amounts.single),
                                       static_cast<int>(m_amounts.total)))) {
            ++m_sent;
            sent.push_back(id);
        } else {
            ++m_notSent;
        }
    }
    return sent;
}

void AnswerTally::Expect(const std::string& key) {
    // The multiset keeps duplicates, so two requests with the same key need two confirmations.
    m_open.insert(key);
    ++m_expected;
}

bool AnswerTally::Confirm(const std::string& key) {
    const auto it = m_open.find(key);
    if (it == m_open.end()) return false;
    m_open.erase(it);
    ++m_confirmed;
    return true;
}

void AnswerTally::Withdraw(const std::string& key) {
    const auto it = m_open.find(key);
    // An unknown key is ignored, so Expected drops only for a request actually registered.
    if (it == m_open.end()) return;
    m_open.erase(it);
    --m_expected;
}

void AnswerTally::Refuse(const std::string& reason) {
    // Reasons are capped at the open count, so error replies beyond the outstanding requests are
    // dropped instead of pushing Refused past what was sent.
    if (m_reasons.size() < m_open.size()) m_reasons.push_back(reason);
}

std::size_t AnswerTally::Open() const {
    // A refusal names no request: it closes one of the open ones, whichever it was.
    return m_open.size() > m_reasons.size() ? m_open.size() - m_reasons.size() : 0;
}

std::string RunSummary(const RunCounts& c, bool chinese) {
    const auto n = [](std::size_t v) { return std::to_string(v); };
    std::string s = chinese ? "已发送 " + n(c.sent) + "，已确认 " + n(c.confirmed) + "，被拒绝 " +
                                  n(c.refused) + "，未应答 " + n(c.unanswered)
                            : "sent " + n(c.sent) + ", confirmed " + n(c.confirmed) + ", refused " +
                                  n(c.refused) + ", unanswered " + n(c.unanswered);
    // The skipped and not-sent parts appear only when they are nonzero; the first four counts
    // always appear.
    if (c.skipped)
        s += chinese ? "，已被删除而跳过 " + n(c.skipped)
                     : ", skipped (deleted meanwhile) " + n(c.skipped);
    if (c.notSent) s += chinese ? "，未能发送 " + n(c.notSent) : ", not sent " + n(c.notSent);
    return s;
}

}  // namespace devices
