// Devices, service devices, switching groups, friends, point call and device status.

#include "core/link/record_changes.h"
#include "core/link/record_reader.h"
#include "core/link/requests.h"
#include "core/link/socket_client.h"
#include "protocol/wire_read.h"

// Returns nullptr when ReadDevice rejects the item. The owner, unit and group names are copied
// from the cached users, units and groups. A reference that is not cached keeps whatever text
// ReadDevice left there. Both callers hold the data lock, because this function reads those
// caches.
std::unique_ptr<DeviceRecord> CSocketClient::BuildDevice(const msgpack::object& item,
                                                         bool fullList) const {
    auto d = std::make_unique<DeviceRecord>();
    DeviceRecord::Texts texts;
    if (!wire::ReadDevice(item, fullList, *d, texts)) return nullptr;
    if (const AccountRecord* owner = m_data.users.Find(d->owner))
        texts[DeviceRecord::kOwnerName] = owner->name;
    if (const UnitRecord* unit = m_data.units.Find(d->unit))
        texts[DeviceRecord::kUnitName] = unit->name;
    if (const GroupRecord* group = m_data.groups.Find(d->group))
        texts[DeviceRecord::kGroupName] = group->name;
    d->SetTexts(texts);
    return d;
}

int CSocketClient::OnDeviceList(const msgpack::object& payload) {
    // The device array sits at index 2 of the payload. A payload without an array fails before the
    // cache is touched.
    const msgpack::object* items = wire::arrayAt(payload, 2);
    if (!items) return wire::kTypeError;
    {
        auto lock = m_data.Lock();
        // When TakeFreshList turns the frame down, it is dropped unread and the cached devices
        // stay as they are.
        if (!TakeFreshList(kFreshDevices)) return wire::kHandled;
        m_data.devices.Clear();
        // The declared count is the server's word; the bytes it sent are a fact. A frame
        // of nils must not reserve room for millions of devices it cannot hold.
        m_data.devices.Reserve(std::min<std::size_t>(
            items->via.array.size, CurrentPayloadBytes() / wire::kSmallestDeviceItemBytes));
        for (std::uint32_t i = 0; i < items->via.array.size; ++i) {
            auto record = BuildDevice(items->via.array.ptr[i], true);
            // A malformed item ends the frame here, with the lock still held. The devices inserted
            // before it stay cached, and no follow-up request or event is sent.
            if (!record) return wire::kTypeError;
            m_data.devices.Insert(std::move(record));
        }
    }
    // These requests go out only after every device is cached, because the switching-group and
    // friends handlers skip any serial the device cache does not hold. The lock is already
    // released at this point.
    SendRequests({requests::SwitchGroupsList(), requests::FriendsList()});
    // m_statusWanted becomes true once a status list has arrived, so the status request follows
    // only the device lists that come after that.
    if (m_statusWanted) SendRequests({requests::DeviceStatusList()});
    Post(ChangeEvent(DeviceChange::FullList));
    return wire::kHandled;
}

int CSocketClient::OnDeviceAdded(const msgpack::object& payload) {
    const msgpack::object* item = wire::element(payload, 2);
    if (!item) return wire::kTypeError;
    int id = 0;
    {
        auto lock = m_data.Lock();
        // The record is built under the lock, because BuildDevice reads the user, unit and group
        // caches.
        auto record = BuildDevice(*item, false);
        if (!record) return wire::kTypeError;
        // An add for a cached id changes nothing: the cached device stays.
        if (const DeviceRecord* d = m_data.devices.Insert(std::move(record))) id = d->id;
    }
    if (id) Post(ChangeEvent(DeviceChange::Added, id));
    return wire::kHandled;
}

int CSocketClient::OnDeviceModified(const msgpack::object& payload) {
    using D = DeviceRecord;
    int type = 0, unit = 0, group = 0;
    std::string_view name, serial, sim, inner, remark;
    // The first lambda only parses and the second only applies. The views point into the payload,
    // which outlives this call.
    return ModifyRecord(
        payload, m_data.devices, DeviceChange::Modified,
        [&](const msgpack::object& args) {
            return wire::viewAt(args, 1, name) && wire::viewAt(args, 2, serial) &&
                   wire::intAt(args, 3, type) && wire::viewAt(args, 4, sim) &&
                   wire::viewAt(args, 5, inner) && wire::viewAt(args, 6, remark) &&
                   wire::intAt(args, 7, unit) && wire::intAt(args, 8, group);
        },
        [&](DeviceRecord& d) {
            // Starting from a copy of all texts keeps the fields this frame does not carry, such
            // as the owner name and the dates.
            D::Texts texts = d.AllTexts();
            texts[D::kName] = name;
            texts[D::kSerial] = serial;
            texts[D::kSim] = sim;
            texts[D::kInnerName] = inner;
            texts[D::kRemark] = remark;
            // A modify is the moment a device's copied names catch up with renames; a
            // device moved to no unit (0) or to one not cached shows no name rather than
            // the old one.
            const UnitRecord* u = m_data.units.Find(unit);
            const GroupRecord* g = m_data.groups.Find(group);
            texts[D::kUnitName] = u ? std::string_view(u->name) : std::string_view();
            texts[D::kGroupName] = g ? std::string_view(g->name) : std::string_view();
            // These texts go through the cache because this modify may change the serial, and the
            // cache finds devices by serial. The renewal below changes only dates and sets them on
            // the record itself.
            m_data.devices.SetTexts(d, texts);
            // The ids are stored after the names, and the names were looked up from these new ids.
            d.type = type;
            d.unit = unit;
            d.group = group;
        });
}

int CSocketClient::OnDeviceRenewed(const msgpack::object& payload) {
    int id = 0;
    std::string expiry, renewal;
    // All three fields are parsed before the lock is taken, so a malformed frame never touches the
    // cache.
    if (!wire::intAt(payload, 2, id) || !wire::textAt(payload, 3, expiry) ||
        !wire::textAt(payload, 4, renewal))
        return wire::kTypeError;
    {
        auto lock = m_data.Lock();
        DeviceRecord* d = m_data.devices.Find(id);
        // A renewal for a device that is not cached is accepted silently and posts no event.
        if (!d) return wire::kHandled;
        DeviceRecord::Texts texts = d->AllTexts();
        texts[DeviceRecord::kServiceExpiry] = expiry;
        texts[DeviceRecord::kRenewalDate] = renewal;
        d->SetTexts(texts);
    }
    Post(ChangeEvent(DeviceChange::Renewed, id));
    return wire::kHandled;
}

int CSocketClient::OnDeviceDeleted(const msgpack::object& payload) {
    return EraseRecord(payload, m_data.devices, DeviceChange::Deleted);
}

int CSocketClient::OnSvrDeviceList(const msgpack::object& payload) {
    const msgpack::object* items = wire::arrayAt(payload, 2);
    if (!items) return wire::kTypeError;
    {
        auto lock = m_data.Lock();
        // This follows the same rule as the device list, but without a reserve and without
        // follow-up requests.
        if (!TakeFreshList(kFreshSvrDevices)) return wire::kHandled;
        m_data.svrDevices.Clear();
        for (std::uint32_t i = 0; i < items->via.array.size; ++i) {
            auto record = std::make_unique<ServiceDeviceRecord>();
            // A malformed item ends the frame and leaves the service devices before it in the
            // cache.
            if (!wire::ReadServiceDevice(items->via.array.ptr[i], *record)) return wire::kTypeError;
            m_data.svrDevices.Insert(std::move(record));
        }
    }
    Post(ChangeEvent(SvrDeviceChange::FullList));
    return wire::kHandled;
}

int CSocketClient::OnSvrDeviceAdded(const msgpack::object& payload) {
    const msgpack::object* item = wire::element(payload, 2);
    // The record is parsed before the lock is taken, because unlike BuildDevice it reads no cache.
    auto record = std::make_unique<ServiceDeviceRecord>();
    if (!item || !wire::ReadServiceDevice(*item, *record)) return wire::kTypeError;
    const int id = record->id;
    bool inserted = false;
    {
        auto lock = m_data.Lock();
        // Insert yields null for an id that is already cached; that case posts no event.
        inserted = m_data.svrDevices.Insert(std::move(record)) != nullptr;
    }
    if (inserted) Post(ChangeEvent(SvrDeviceChange::Added, id));
    return wire::kHandled;
}

int CSocketClient::OnSvrDeviceModified(const msgpack::object& payload) {
    int serviceType = 0;
    std::string name, serial, sim, remark;
    return ModifyRecord(
        payload, m_data.svrDevices, SvrDeviceChange::Modified,
        [&](const msgpack::object& args) {
            return wire::textAt(args, 1, name) && wire::textAt(args, 2, serial) &&
                   wire::intAt(args, 3, serviceType) && wire::textAt(args, 4, sim) &&
                   wire::textAt(args, 5, remark);
        },
        [&](ServiceDeviceRecord& d) {
            d.name = std::move(name);
            // The serial goes through the cache, which also finds service devices by serial. The
            // other fields are set on the record directly.
            m_data.svrDevices.SetSerial(d, std::move(serial));
            d.serviceType = serviceType;
            d.sim = std::move(sim);
            d.remark = std::move(remark);
        });
}

int CSocketClient::OnSvrDeviceDeleted(const msgpack::object& payload) {
    return EraseRecord(payload, m_data.svrDevices, SvrDeviceChange::Deleted);
}

namespace {

// [command, 0, [[serial, list], ...]]: calls apply(device, list) for each entry with the
// device of its serial; an entry for a device not cached is skipped before its list is
// read.
template <class Apply>
int ForEachDeviceList(const DeviceCache& devices, const msgpack::object& payload, Apply&& apply) {
    const msgpack::object* entries = wire::arrayAt(payload, 2);
    if (!entries) return wire::kTypeError;
    for (std::uint32_t i = 0; i < entries->via.array.size; ++i) {
        const msgpack::object& entry = entries->via.array.ptr[i];
        std::string_view serial;
        // A missing or non-text serial fails the whole frame, even after earlier entries were
        // already applied.
        if (!wire::viewAt(entry, 0, serial)) return wire::kTypeError;
        DeviceRecord* d = devices.FindBySerial(serial);
        // Skipping before the list is read means a malformed list for an unknown device does not
        // fail the frame.
        if (!d) continue;
        const msgpack::object* list = wire::arrayAt(entry, 1);
        if (!list || !apply(*d, *list)) return wire::kTypeError;
    }
    return wire::kHandled;
}

// [command, 1, serial, list]: calls apply(device, list) with the device of the serial; a
// replacement for a device not cached is not read further.
template <class Apply>
int ForReplacedDeviceList(const DeviceCache& devices, const msgpack::object& payload,
                          Apply&& apply) {
    std::string_view serial;
    if (!wire::viewAt(payload, 2, serial)) return wire::kTypeError;
    DeviceRecord* d = devices.FindBySerial(serial);
    // A replacement for a device that is not cached is accepted without reading its list.
    if (!d) return wire::kHandled;
    const msgpack::object* list = wire::arrayAt(payload, 3);
    return list && apply(*d, *list) ? wire::kHandled : wire::kTypeError;
}

// A device's switching groups: the cached groups of the list, added to the device's (a
// full list) or in place of them (a replacement).
bool AddSwitchGroups(const GroupCache& groups, DeviceRecord& d, const msgpack::object& list,
                     bool replace) {
    std::vector<int> ids;
    // A list that fails to read leaves the device untouched, because the clear only happens after
    // a successful read.
    if (!wire::ReadIntList(list, ids)) return false;
    if (replace) d.switchGroups.clear();
    // Ids of groups that are not cached are dropped and the order is kept: [4, 9, 7] with group 9
    // not cached gives [4, 7].
    for (int id : ids)
        if (groups.Find(id)) d.switchGroups.push_back(id);
    return true;
}

// A device's friends: the cached devices of the list, added to the device's (a full list)
// or in place of them (a replacement).
bool AddFriends(const DeviceCache& devices, DeviceRecord& d, const msgpack::object& list,
                bool replace) {
    std::vector<std::string> serials;
    if (!wire::ReadTextList(list, serials)) return false;
    if (replace) d.friends.clear();
    for (std::string& s : serials)
        if (devices.FindBySerial(s)) d.friends.push_back(std::move(s));
    return true;
}

}  // namespace

int CSocketClient::OnSwitchGroupsList(const msgpack::object& payload) {
    // The whole handler runs under the lock and posts no change event.
    auto lock = m_data.Lock();
    return ForEachDeviceList(m_data.devices, payload,
                             [&](DeviceRecord& d, const msgpack::object& list) {
                                 return AddSwitchGroups(m_data.groups, d, list, false);
                             });
}

int CSocketClient::OnSwitchGroupsReplaced(const msgpack::object& payload) {
    auto lock = m_data.Lock();
    return ForReplacedDeviceList(m_data.devices, payload,
                                 [&](DeviceRecord& d, const msgpack::object& list) {
                                     return AddSwitchGroups(m_data.groups, d, list, true);
                                 });
}

int CSocketClient::OnFriendsList(const msgpack::object& payload) {
    int result;
    {
        // The lock covers only the cache update; the completion flag is set after it is released.
        auto lock = m_data.Lock();
        result = ForEachDeviceList(m_data.devices, payload,
                                   [&](DeviceRecord& d, const msgpack::object& list) {
                                       return AddFriends(m_data.devices, d, list, false);
                                   });
    }
    // The friends list is the last of the loading sequence.
    if (result == wire::kHandled) m_loadingComplete = true;
    return result;
}

int CSocketClient::OnFriendsReplaced(const msgpack::object& payload) {
    auto lock = m_data.Lock();
    return ForReplacedDeviceList(m_data.devices, payload,
                                 [&](DeviceRecord& d, const msgpack::object& list) {
                                     return AddFriends(m_data.devices, d, list, true);
                                 });
}

int CSocketClient::OnDeviceParam(const msgpack::object& payload) {
    // Read in the order of use: a parameter the console ignores may carry any value.
    int parameter = 0;
    // The parameter at index 2 is read before the serial at index 1.
    if (!wire::intAt(payload, 2, parameter)) return wire::kTypeError;
    if (parameter != proto::kParamPointCall) return wire::kHandled;
    std::string_view serial;
    if (!wire::viewAt(payload, 1, serial)) return wire::kTypeError;
    int id = 0;
    {
        auto lock = m_data.Lock();
        DeviceRecord* d = m_data.devices.FindBySerial(serial);
        if (!d) return wire::kHandled;
        int value = 0;
        // The value is read only once the device has been found, so an unknown device never fails
        // on it.
        if (!wire::intAt(payload, 3, value)) return wire::kTypeError;
        d->pointCall = value;
        id = d->id;
    }
    Post(ChangeEvent(DeviceChange::PointCall, id));
    return wire::kHandled;
}

int CSocketClient::OnDeviceStatusList(const msgpack::object& payload) {
    int count = 0;
    // The count sits at index 2 and the items at index 3.
    if (!wire::intAt(payload, 2, count)) return wire::kTypeError;
    const msgpack::object* items = wire::arrayAt(payload, 3);
    if (!items) return wire::kTypeError;
    // Both flags are set once the frame's shape is read, even if a later item fails.
    m_deviceStatusReceived = true;
    m_statusWanted = true;
    // n is clamped to the items actually present: count 10 with 4 items gives 4, count 3 with 4
    // items gives 3, and a count of zero or less gives 0.
    const std::uint32_t n = count <= 0 ? 0
                                       : std::min<std::uint32_t>(static_cast<std::uint32_t>(count),
                                                                 items->via.array.size);
    auto lock = m_data.Lock();
    for (std::uint32_t i = 0; i < n; ++i) {
        const msgpack::object& item = items->via.array.ptr[i];
        std::string_view serial;
        if (!wire::viewAt(item, 0, serial)) return wire::kTypeError;
        // The serial comes first: the rest of an item for a device not cached is not used,
        // so it cannot cost the items and frames behind it.
        DeviceRecord* d = m_data.devices.FindBySerial(serial);
        if (!d) continue;
        DeviceStatus s;
        // The texts come from indices 1 to 6 and the values from 7, 8 and 12; indices 9 to 11 are
        // not read.
        for (std::uint32_t t = 0; t < 6; ++t)
            if (!wire::textAt(item, 1 + t, s.texts[t])) return wire::kTypeError;
        if (!wire::intAt(item, 7, s.values[0]) || !wire::intAt(item, 8, s.values[1]) ||
            !wire::intAt(item, 12, s.values[2]))
            return wire::kTypeError;
        // An empty fifth or sixth text falls back to the record's default.
        if (s.texts[4].empty()) s.texts[4] = DeviceRecord::kDefaultStatusText5;
        if (s.texts[5].empty()) s.texts[5] = DeviceRecord::kDefaultStatusText6;
        // This replaces any status the device held before.
        d->status = std::make_unique<DeviceStatus>(std::move(s));
    }
    return wire::kHandled;
}
