#include "core/devices/device_changes.h"

#include <algorithm>

namespace devices {

void ChangeBatch::Add(DeviceChange kind, int id) {
    m_events.push_back({kind, id});
}

ChangeBatch ChangeBatch::TakeFront(std::size_t count) {
    ChangeBatch front;
    count = std::min(count, m_events.size());
    const auto end = m_events.begin() + static_cast<std::ptrdiff_t>(count);
    front.m_events.assign(m_events.begin(), end);
    m_events.erase(m_events.begin(), end);
    return front;
}

ChangePlan ChangeBatch::Resolve(const std::function<bool(int)>& shown) const {
    struct State {
        bool shownBefore = false;
        bool present = false;  // has a row after the events so far
        bool removed = false;  // its row from before the burst goes
        bool changed = false;  // its row from before the burst is rewritten
        long insertedAt = -1;  // sequence of the add that put it on top, -1: none
    };
    std::unordered_map<int, State> states;
    states.reserve(m_events.size());
    std::vector<int> seen;  // ids in order of first sight, for a plan in event order
    long sequence = 0;
    for (const Event& e : m_events) {
        auto [it, fresh] = states.try_emplace(e.id);
        State& s = it->second;
        if (fresh) {
            s.shownBefore = shown(e.id);
            s.present = s.shownBefore;
            seen.push_back(e.id);
        }
        switch (e.kind) {
            case DeviceChange::Added:
                if (!s.present) {
                    s.present = true;
                    s.insertedAt = sequence++;
                } else if (s.insertedAt < 0) {
                    s.changed = true;
                }
                break;
            case DeviceChange::Deleted:
                if (!s.present) break;
                s.present = false;
                if (s.insertedAt >= 0)
                    s.insertedAt = -1;
                else
                    s.removed = true;
                break;
            case DeviceChange::Modified:
            case DeviceChange::Renewed:
            case DeviceChange::PointCall:
                if (s.present && s.insertedAt < 0) s.changed = true;
                break;
            case DeviceChange::FullList:
                break;
        }
    }
    ChangePlan plan;
    std::vector<std::pair<long, int>> inserted;
    for (int id : seen) {
        const State& s = states[id];
        if (s.removed) plan.remove.push_back(id);
        if (s.shownBefore && !s.removed && s.changed) plan.update.push_back(id);
        if (s.insertedAt >= 0) inserted.push_back({s.insertedAt, id});
    }
    // Each add goes above the ones before it: the latest on top.
    std::sort(inserted.begin(), inserted.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [at, id] : inserted) plan.insertTop.push_back(id);
    return plan;
}

}  // namespace devices
