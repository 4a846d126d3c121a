// Users, units, groups, device types and allocated units.

#include "core/link/record_reader.h"
#include "core/link/requests.h"
#include "core/link/socket_client.h"
#include "protocol/wire_read.h"

int CSocketClient::OnUser(const msgpack::object& payload) {
    int sub = 0;
    if (!wire::intAt(payload, 1, sub)) return wire::kTypeError;
    switch (sub) {
        case 0: {
            const msgpack::object* items = wire::arrayAt(payload, 2);
            if (!items) return wire::kTypeError;
            return OnUserFullList(*items);
        }
        case 1: {
            const msgpack::object* item = wire::element(payload, 2);
            auto record = std::make_unique<AccountRecord>();
            if (!item || !wire::ReadAccount(*item, *record)) return wire::kTypeError;
            LinkEvent e = ChangeEvent(UserChange::Added, record->id);
            {
                auto lock = m_data.Lock();
                m_data.users.InsertOrReplace(std::move(record));
            }
            Post(std::move(e));
            return wire::kHandled;
        }
        case 2: {
            const msgpack::object* args = wire::arrayAt(payload, 2);
            int id = 0;
            std::string password, remark, name;
            if (!args || !wire::intAt(*args, 0, id)) return wire::kTypeError;
            const msgpack::object* p = wire::element(*args, 1);
            const msgpack::object* r = wire::element(*args, 2);
            const msgpack::object* n = wire::element(*args, 3);
            if (!p || !wire::readText(*p, password) || !r || !wire::readText(*r, remark) || !n ||
                !wire::readText(*n, name))
                return wire::kTypeError;
            {
                auto lock = m_data.Lock();
                AccountRecord* u = m_data.users.Find(id);
                if (!u) return wire::kHandled;
                if (id == m_own.id) {
                    // The server took a new own password: the next automatic re-login
                    // must use it, or it would be refused.
                    std::lock_guard credentials(m_credentialsMutex);
                    m_password = password;
                    m_own.password = password;
                }
                u->password = std::move(password);
                u->remark = std::move(remark);
                u->name = std::move(name);
            }
            LinkEvent e = ChangeEvent(UserChange::Modified, id);
            Post(std::move(e));
            return wire::kHandled;
        }
        case 5: {
            int id = 0;
            if (!wire::intAt(payload, 2, id)) return wire::kTypeError;
            {
                auto lock = m_data.Lock();
                if (!m_data.users.Erase(id)) return wire::kHandled;
            }
            Post(ChangeEvent(UserChange::Deleted, id));
            return wire::kHandled;
        }
        case 6: {
            const msgpack::object* args = wire::arrayAt(payload, 2);
            if (!args) return wire::kTypeError;
            return OnSetSuperior(*args);
        }
        default:
            return wire::kHandled;
    }
}

int CSocketClient::OnUserFullList(const msgpack::object& items) {
    {
        auto lock = m_data.Lock();
        // The first list after each login replaces the cached one (the server may have
        // changed anything while the link was down); a second one changes nothing.
        if (!TakeFreshList(kFreshUsers)) return wire::kHandled;
        m_data.users.Clear();
        m_data.users.InsertOrReplace(std::make_unique<AccountRecord>(m_own));
        for (std::uint32_t i = 0; i < items.via.array.size; ++i) {
            auto record = std::make_unique<AccountRecord>();
            if (!wire::ReadAccount(items.via.array.ptr[i], *record)) return wire::kTypeError;
            m_data.users.InsertOrReplace(std::move(record));
        }
    }
    SendRequests({requests::UnitList()});
    Post(ChangeEvent(UserChange::FullList));
    return wire::kHandled;
}

int CSocketClient::OnSetSuperior(const msgpack::object& args) {
    int userId = 0, level2 = 0;
    if (!wire::intAt(args, 0, userId) || !wire::intAt(args, 1, level2)) return wire::kTypeError;
    {
        auto lock = m_data.Lock();
        AccountRecord* moved = m_data.users.Find(userId);
        if (!moved || !m_data.users.Find(level2)) return wire::kHandled;
        moved->ancestor2 = level2;
        // Everything below the moved user now sits under the new level-2 user as well.
        m_data.users.ForEach([&](AccountRecord& u) {
            if (u.level == kLevel4 && u.ancestor3 == userId) u.ancestor2 = level2;
        });
        m_data.units.ForEach([&](UnitRecord& r) {
            if (r.owner == userId) r.ancestor2 = level2;
        });
        m_data.groups.ForEach([&](GroupRecord& r) {
            if (r.owner == userId) r.ancestor2 = level2;
        });
        m_data.devices.ForEach([&](DeviceRecord& r) {
            if (r.owner == userId) r.ancestor2 = level2;
        });
        m_data.svrDevices.ForEach([&](ServiceDeviceRecord& r) {
            if (r.owner == userId) r.ancestor2 = level2;
        });
    }
    Post(ChangeEvent(UserChange::SuperiorSet, userId));
    return wire::kHandled;
}

namespace {

template <class Record>
void FillOwnerName(const UserCache& users, Record& r) {
    if (const AccountRecord* owner = users.Find(r.owner)) r.ownerName = owner->name;
}

}  // namespace

int CSocketClient::OnUnit(const msgpack::object& payload) {
    int sub = 0;
    if (!wire::intAt(payload, 1, sub)) return wire::kTypeError;
    switch (sub) {
        case 0: {
            const msgpack::object* items = wire::arrayAt(payload, 2);
            if (!items) return wire::kTypeError;
            std::vector<int> level4Users;
            bool ownLevel3 = false;
            {
                auto lock = m_data.Lock();
                if (!TakeFreshList(kFreshUnits)) return wire::kHandled;
                m_data.units.Clear();
                for (std::uint32_t i = 0; i < items->via.array.size; ++i) {
                    auto record = std::make_unique<UnitRecord>();
                    if (!wire::ReadUnit(items->via.array.ptr[i], *record)) return wire::kTypeError;
                    FillOwnerName(m_data.users, *record);
                    m_data.units.InsertOrReplace(std::move(record));
                }
                ownLevel3 = m_own.level == kLevel3;
                if (ownLevel3) {
                    m_data.users.ForEach([&](const AccountRecord& u) {
                        if (u.level == kLevel4) level4Users.push_back(u.id);
                    });
                }
            }
            SendRequests({requests::GroupList()});
            for (int id : level4Users) SendRequests({requests::AllocatedUnits(id)});
            Post(ChangeEvent(UnitChange::FullList));
            return wire::kHandled;
        }
        case 1: {
            const msgpack::object* item = wire::element(payload, 2);
            auto record = std::make_unique<UnitRecord>();
            if (!item || !wire::ReadUnit(*item, *record)) return wire::kTypeError;
            LinkEvent e = ChangeEvent(UnitChange::Added, record->id);
            {
                auto lock = m_data.Lock();
                FillOwnerName(m_data.users, *record);
                m_data.units.InsertOrReplace(std::move(record));
            }
            Post(std::move(e));
            return wire::kHandled;
        }
        case 2: {
            const msgpack::object* args = wire::arrayAt(payload, 2);
            int id = 0;
            std::string name, remark;
            if (!args || !wire::intAt(*args, 0, id)) return wire::kTypeError;
            const msgpack::object* n = wire::element(*args, 1);
            const msgpack::object* r = wire::element(*args, 2);
            if (!n || !wire::readText(*n, name) || !r || !wire::readText(*r, remark))
                return wire::kTypeError;
            {
                auto lock = m_data.Lock();
                UnitRecord* u = m_data.units.Find(id);
                if (!u) return wire::kHandled;
                u->name = std::move(name);
                u->remark = std::move(remark);
            }
            Post(ChangeEvent(UnitChange::Modified, id));
            return wire::kHandled;
        }
        case 3: {
            int id = 0;
            if (!wire::intAt(payload, 2, id)) return wire::kTypeError;
            {
                auto lock = m_data.Lock();
                if (!m_data.units.Erase(id)) return wire::kHandled;
            }
            Post(ChangeEvent(UnitChange::Deleted, id));
            return wire::kHandled;
        }
        default:
            return wire::kHandled;
    }
}

int CSocketClient::OnGroup(const msgpack::object& payload) {
    int sub = 0;
    if (!wire::intAt(payload, 1, sub)) return wire::kTypeError;
    switch (sub) {
        case 0: {
            const msgpack::object* items = wire::arrayAt(payload, 2);
            if (!items) return wire::kTypeError;
            {
                auto lock = m_data.Lock();
                if (!TakeFreshList(kFreshGroups)) return wire::kHandled;
                m_data.groups.Clear();
                for (std::uint32_t i = 0; i < items->via.array.size; ++i) {
                    auto record = std::make_unique<GroupRecord>();
                    if (!wire::ReadGroup(items->via.array.ptr[i], true, *record))
                        return wire::kTypeError;
                    FillOwnerName(m_data.users, *record);
                    m_data.groups.InsertOrReplace(std::move(record));
                }
            }
            SendRequests({requests::DeviceTypes()});
            Post(ChangeEvent(GroupChange::FullList));
            return wire::kHandled;
        }
        case 1: {
            const msgpack::object* item = wire::element(payload, 2);
            auto record = std::make_unique<GroupRecord>();
            if (!item || !wire::ReadGroup(*item, false, *record)) return wire::kTypeError;
            LinkEvent e = ChangeEvent(GroupChange::Added, record->id);
            {
                auto lock = m_data.Lock();
                FillOwnerName(m_data.users, *record);
                m_data.groups.InsertOrReplace(std::move(record));
            }
            Post(std::move(e));
            return wire::kHandled;
        }
        case 2:
        case 4: {
            const msgpack::object* args = wire::arrayAt(payload, 2);
            int id = 0;
            if (!args || !wire::intAt(*args, 0, id)) return wire::kTypeError;
            std::string name, remark;
            int flag = 0;
            if (sub == 2) {
                const msgpack::object* n = wire::element(*args, 1);
                const msgpack::object* r = wire::element(*args, 2);
                if (!n || !wire::readText(*n, name) || !r || !wire::readText(*r, remark))
                    return wire::kTypeError;
            } else if (!wire::intAt(*args, 1, flag)) {
                return wire::kTypeError;
            }
            {
                auto lock = m_data.Lock();
                GroupRecord* g = m_data.groups.Find(id);
                if (!g) return wire::kHandled;
                if (sub == 2) {
                    g->name = std::move(name);
                    g->remark = std::move(remark);
                } else {
                    g->recording = flag != 0;
                }
            }
            Post(ChangeEvent(GroupChange::Modified, id));
            return wire::kHandled;
        }
        case 3: {
            int id = 0;
            if (!wire::intAt(payload, 2, id)) return wire::kTypeError;
            {
                auto lock = m_data.Lock();
                if (!m_data.groups.Erase(id)) return wire::kHandled;
            }
            Post(ChangeEvent(GroupChange::Deleted, id));
            return wire::kHandled;
        }
        default:
            return wire::kHandled;
    }
}

int CSocketClient::OnDeviceTypes(const msgpack::object& payload) {
    const msgpack::object* items = wire::arrayAt(payload, 1);
    if (!items) return wire::kTypeError;
    std::vector<std::shared_ptr<CDevType>> types;
    for (std::uint32_t i = 0; i < items->via.array.size; ++i) {
        auto t = std::make_shared<CDevType>();
        if (!wire::ReadDeviceType(items->via.array.ptr[i], *t)) return wire::kTypeError;
        types.push_back(std::move(t));
    }
    {
        auto lock = m_data.Lock();
        if (!TakeFreshList(kFreshTypes)) return wire::kHandled;
        m_data.deviceTypes.Build(std::move(types));
    }
    SendRequests({requests::DeviceList(), requests::ServiceDeviceList()});
    return wire::kHandled;
}

int CSocketClient::OnUserUnits(const msgpack::object& payload) {
    int userId = 0;
    if (!wire::intAt(payload, 1, userId)) return wire::kTypeError;
    {
        auto lock = m_data.Lock();
        AccountRecord* user = m_data.users.Find(userId);
        // The list of an account not cached is not used: it cannot cost what follows.
        if (!user) return wire::kHandled;
        std::vector<int> unitIds;
        const msgpack::object* list = wire::arrayAt(payload, 2);
        if (!list || !wire::ReadIntList(*list, unitIds)) return wire::kTypeError;
        user->units.clear();
        for (int id : unitIds)
            if (m_data.units.Find(id)) user->units.push_back(id);
    }
    Post(ChangeEvent(UserChange::UnitsAllocated, userId));
    return wire::kHandled;
}
