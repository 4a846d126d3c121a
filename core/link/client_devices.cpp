// Devices, service devices, switching groups, friends, point call and device status.

#include "core/link/record_reader.h"
#include "core/link/requests.h"
#include "core/link/socket_client.h"
#include "protocol/wire_read.h"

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

int CSocketClient::OnDevice(const msgpack::object& payload) {
    int sub = 0;
    if (!wire::intAt(payload, 1, sub)) return wire::kTypeError;
    switch (sub) {
        case 0: {
            const msgpack::object* items = wire::arrayAt(payload, 2);
            if (!items) return wire::kTypeError;
            return OnDeviceFullList(*items);
        }
        case 1: {
            const msgpack::object* item = wire::element(payload, 2);
            if (!item) return wire::kTypeError;
            int id = 0;
            {
                auto lock = m_data.Lock();
                auto record = BuildDevice(*item, false);
                if (!record) return wire::kTypeError;
                // An add for a cached id changes nothing: the cached device stays.
                if (const DeviceRecord* d = m_data.devices.Insert(std::move(record))) id = d->id;
            }
            if (id) Post(ChangeEvent(DeviceChange::Added, id));
            return wire::kHandled;
        }
        case 2: {
            const msgpack::object* args = wire::arrayAt(payload, 2);
            if (!args) return wire::kTypeError;
            return OnDeviceModified(*args);
        }
        case 3: {
            int id = 0;
            std::string expiry, renewal;
            if (!wire::intAt(payload, 2, id) || !wire::textAt(payload, 3, expiry) ||
                !wire::textAt(payload, 4, renewal))
                return wire::kTypeError;
            {
                auto lock = m_data.Lock();
                DeviceRecord* d = m_data.devices.Find(id);
                if (!d) return wire::kHandled;
                DeviceRecord::Texts texts = d->AllTexts();
                texts[DeviceRecord::kServiceExpiry] = expiry;
                texts[DeviceRecord::kRenewalDate] = renewal;
                d->SetTexts(texts);
            }
            Post(ChangeEvent(DeviceChange::Renewed, id));
            return wire::kHandled;
        }
        case 4: {
            int id = 0;
            if (!wire::intAt(payload, 2, id)) return wire::kTypeError;
            {
                auto lock = m_data.Lock();
                if (!m_data.devices.Erase(id)) return wire::kHandled;
            }
            Post(ChangeEvent(DeviceChange::Deleted, id));
            return wire::kHandled;
        }
        default:
            return wire::kHandled;
    }
}

int CSocketClient::OnDeviceFullList(const msgpack::object& items) {
    {
        auto lock = m_data.Lock();
        if (!TakeFreshList(kFreshDevices)) return wire::kHandled;
        m_data.devices.Clear();
        // The declared count is the server's word; the bytes it sent are a fact. A frame
        // of nils must not reserve room for millions of devices it cannot hold.
        m_data.devices.Reserve(std::min<std::size_t>(
            items.via.array.size, CurrentPayloadBytes() / wire::kSmallestDeviceItemBytes));
        for (std::uint32_t i = 0; i < items.via.array.size; ++i) {
            auto record = BuildDevice(items.via.array.ptr[i], true);
            if (!record) return wire::kTypeError;
            m_data.devices.Insert(std::move(record));
        }
    }
    SendRequests({requests::SwitchGroupsList(), requests::FriendsList()});
    if (m_statusWanted) SendRequests({requests::DeviceStatusList()});
    Post(ChangeEvent(DeviceChange::FullList));
    return wire::kHandled;
}

int CSocketClient::OnDeviceModified(const msgpack::object& args) {
    using D = DeviceRecord;
    int id = 0, type = 0, unit = 0, group = 0;
    std::string_view name, serial, sim, inner, remark;
    if (!wire::intAt(args, 0, id) || !wire::viewAt(args, 1, name) ||
        !wire::viewAt(args, 2, serial) || !wire::intAt(args, 3, type) ||
        !wire::viewAt(args, 4, sim) || !wire::viewAt(args, 5, inner) ||
        !wire::viewAt(args, 6, remark) || !wire::intAt(args, 7, unit) ||
        !wire::intAt(args, 8, group))
        return wire::kTypeError;
    {
        auto lock = m_data.Lock();
        DeviceRecord* d = m_data.devices.Find(id);
        if (!d) return wire::kHandled;
        D::Texts texts = d->AllTexts();
        texts[D::kName] = name;
        texts[D::kSerial] = serial;
        texts[D::kSim] = sim;
        texts[D::kInnerName] = inner;
        texts[D::kRemark] = remark;
        // A modify is the moment a device's copied names catch up with renames; a device
        // moved to no unit (0) or to one not cached shows no name rather than the old one.
        const UnitRecord* u = m_data.units.Find(unit);
        const GroupRecord* g = m_data.groups.Find(group);
        texts[D::kUnitName] = u ? std::string_view(u->name) : std::string_view();
        texts[D::kGroupName] = g ? std::string_view(g->name) : std::string_view();
        m_data.devices.SetTexts(*d, texts);
        d->type = type;
        d->unit = unit;
        d->group = group;
    }
    Post(ChangeEvent(DeviceChange::Modified, id));
    return wire::kHandled;
}

int CSocketClient::OnServiceDevice(const msgpack::object& payload) {
    int sub = 0;
    if (!wire::intAt(payload, 1, sub)) return wire::kTypeError;
    switch (sub) {
        case 0: {
            const msgpack::object* items = wire::arrayAt(payload, 2);
            if (!items) return wire::kTypeError;
            {
                auto lock = m_data.Lock();
                if (!TakeFreshList(kFreshSvrDevices)) return wire::kHandled;
                m_data.svrDevices.Clear();
                for (std::uint32_t i = 0; i < items->via.array.size; ++i) {
                    auto record = std::make_unique<ServiceDeviceRecord>();
                    if (!wire::ReadServiceDevice(items->via.array.ptr[i], *record))
                        return wire::kTypeError;
                    m_data.svrDevices.Insert(std::move(record));
                }
            }
            Post(ChangeEvent(SvrDeviceChange::FullList));
            return wire::kHandled;
        }
        case 1: {
            const msgpack::object* item = wire::element(payload, 2);
            auto record = std::make_unique<ServiceDeviceRecord>();
            if (!item || !wire::ReadServiceDevice(*item, *record)) return wire::kTypeError;
            const int id = record->id;
            bool inserted = false;
            {
                auto lock = m_data.Lock();
                inserted = m_data.svrDevices.Insert(std::move(record)) != nullptr;
            }
            if (inserted) Post(ChangeEvent(SvrDeviceChange::Added, id));
            return wire::kHandled;
        }
        case 2: {
            const msgpack::object* args = wire::arrayAt(payload, 2);
            int id = 0, serviceType = 0;
            std::string name, serial, sim, remark;
            if (!args || !wire::intAt(*args, 0, id) || !wire::textAt(*args, 1, name) ||
                !wire::textAt(*args, 2, serial) || !wire::intAt(*args, 3, serviceType) ||
                !wire::textAt(*args, 4, sim) || !wire::textAt(*args, 5, remark))
                return wire::kTypeError;
            {
                auto lock = m_data.Lock();
                ServiceDeviceRecord* d = m_data.svrDevices.Find(id);
                if (!d) return wire::kHandled;
                d->name = std::move(name);
                m_data.svrDevices.SetSerial(*d, std::move(serial));
                d->serviceType = serviceType;
                d->sim = std::move(sim);
                d->remark = std::move(remark);
            }
            Post(ChangeEvent(SvrDeviceChange::Modified, id));
            return wire::kHandled;
        }
        case 3: {
            int id = 0;
            if (!wire::intAt(payload, 2, id)) return wire::kTypeError;
            {
                auto lock = m_data.Lock();
                if (!m_data.svrDevices.Erase(id)) return wire::kHandled;
            }
            Post(ChangeEvent(SvrDeviceChange::Deleted, id));
            return wire::kHandled;
        }
        default:
            return wire::kHandled;
    }
}

namespace {

// Calls apply(device, list, replace) for each [serial, list] entry of a full list (sub 0)
// or for the single serial and list of a replacement (sub 1), with the device of that
// serial; an entry for a device not cached is skipped before its list is read.
template <class Apply>
int ForEachDeviceList(const DeviceCache& devices, const msgpack::object& payload, Apply&& apply) {
    int sub = 0;
    if (!wire::intAt(payload, 1, sub)) return wire::kTypeError;
    if (sub == 0) {
        const msgpack::object* entries = wire::arrayAt(payload, 2);
        if (!entries) return wire::kTypeError;
        for (std::uint32_t i = 0; i < entries->via.array.size; ++i) {
            const msgpack::object& entry = entries->via.array.ptr[i];
            std::string_view serial;
            if (!wire::viewAt(entry, 0, serial)) return wire::kTypeError;
            DeviceRecord* d = devices.FindBySerial(serial);
            if (!d) continue;
            const msgpack::object* list = wire::arrayAt(entry, 1);
            if (!list || !apply(*d, *list, false)) return wire::kTypeError;
        }
        return wire::kHandled;
    }
    if (sub == 1) {
        std::string_view serial;
        if (!wire::viewAt(payload, 2, serial)) return wire::kTypeError;
        DeviceRecord* d = devices.FindBySerial(serial);
        if (!d) return wire::kHandled;
        const msgpack::object* list = wire::arrayAt(payload, 3);
        return list && apply(*d, *list, true) ? wire::kHandled : wire::kTypeError;
    }
    return wire::kHandled;
}

}  // namespace

int CSocketClient::OnSwitchGroups(const msgpack::object& payload) {
    auto lock = m_data.Lock();
    return ForEachDeviceList(m_data.devices, payload,
                             [&](DeviceRecord& d, const msgpack::object& list, bool replace) {
                                 std::vector<int> ids;
                                 if (!wire::ReadIntList(list, ids)) return false;
                                 if (replace) d.switchGroups.clear();
                                 for (int id : ids)
                                     if (m_data.groups.Find(id)) d.switchGroups.push_back(id);
                                 return true;
                             });
}

int CSocketClient::OnFriends(const msgpack::object& payload) {
    int sub = -1;
    wire::intAt(payload, 1, sub);
    int result;
    {
        auto lock = m_data.Lock();
        result = ForEachDeviceList(m_data.devices, payload,
                                   [&](DeviceRecord& d, const msgpack::object& list, bool replace) {
                                       std::vector<std::string> serials;
                                       if (!wire::ReadTextList(list, serials)) return false;
                                       if (replace) d.friends.clear();
                                       for (std::string& s : serials)
                                           if (m_data.devices.FindBySerial(s))
                                               d.friends.push_back(std::move(s));
                                       return true;
                                   });
    }
    // The friends list is the last of the loading sequence.
    if (result == wire::kHandled && sub == 0) m_loadingComplete = true;
    return result;
}

int CSocketClient::OnDeviceParam(const msgpack::object& payload) {
    // Read in the order of use: a parameter the console ignores may carry any value.
    int parameter = 0;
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
        if (!wire::intAt(payload, 3, value)) return wire::kTypeError;
        d->pointCall = value;
        id = d->id;
    }
    Post(ChangeEvent(DeviceChange::PointCall, id));
    return wire::kHandled;
}

int CSocketClient::OnDeviceStatus(const msgpack::object& payload) {
    int status = 0, count = 0;
    if (!wire::intAt(payload, 1, status)) return wire::kTypeError;
    if (status != 0) return wire::kHandled;
    if (!wire::intAt(payload, 2, count)) return wire::kTypeError;
    const msgpack::object* items = wire::arrayAt(payload, 3);
    if (!items) return wire::kTypeError;
    m_deviceStatusReceived = true;
    m_statusWanted = true;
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
        for (std::uint32_t t = 0; t < 6; ++t)
            if (!wire::textAt(item, 1 + t, s.texts[t])) return wire::kTypeError;
        if (!wire::intAt(item, 7, s.values[0]) || !wire::intAt(item, 8, s.values[1]) ||
            !wire::intAt(item, 12, s.values[2]))
            return wire::kTypeError;
        if (s.texts[4].empty()) s.texts[4] = DeviceRecord::kDefaultStatusText5;
        if (s.texts[5].empty()) s.texts[5] = DeviceRecord::kDefaultStatusText6;
        d->status = std::make_unique<DeviceStatus>(std::move(s));
    }
    return wire::kHandled;
}
