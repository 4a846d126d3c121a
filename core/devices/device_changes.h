#pragma once
// A burst of device change events reduced to what the list must do once: which rows go,
// which are rewritten and which new rows go on top. The page applies a burst in one pass
// instead of touching the list once per event (60,000 point-call or delete events arrive
// together after a bulk operation).

#include <functional>
#include <unordered_map>
#include <vector>

#include "protocol/protocol.h"

namespace devices {

struct ChangePlan {
    std::vector<int> remove;     // shown rows that go
    std::vector<int> update;     // shown rows rewritten in place
    std::vector<int> insertTop;  // new rows, the first on top
};

class ChangeBatch {
public:
    // Kinds Added to PointCall; a full list is not part of a burst.
    void Add(DeviceChange kind, int id);
    bool Empty() const { return m_events.empty(); }
    std::size_t Size() const { return m_events.size(); }
    void Clear() { m_events.clear(); }

    // Takes the oldest `count` events out as a batch of their own.
    ChangeBatch TakeFront(std::size_t count);

    // What the events do to a list where `shown(id)` tells which ids have a row: the same
    // as handling them one by one (an add for a shown id rewrites its row, an add for any
    // other goes on top, a change or delete of an id without a row is ignored).
    ChangePlan Resolve(const std::function<bool(int)>& shown) const;

private:
    struct Event {
        DeviceChange kind;
        int id;
    };
    std::vector<Event> m_events;
};

}  // namespace devices
