// Users, units, groups, device types and allocated units.

#include "core/link/record_changes.h"
#include "core/link/record_reader.h"
#include "core/link/requests.h"
#include "core/link/socket_client.h"
#include "protocol/wire_read.h"

// Handles the full account list, whose items sit in payload element 2. Under the cache lock, the
// cache is rebuilt only for the first list since the login. It is cleared, the own account from
// m_own goes in first so it is cached even when the list leaves it out, and then each item is read
// and stored. The next request is sent and FullList is posted only after the lock is released.
int CSocketClient::OnUserList(const msgpack::object& payload) {
    const msgpack::object* items = wire::arrayAt(payload, 2);
    if (!items) return wire::kTypeError;
    {
        auto lock = m_data.Lock();
        // The first list after each login replaces the cached one (the server may have
        // changed anything while the link was down); a second one changes nothing.
        if (!TakeFreshList(kFreshUsers)) return wire::kHandled;
        m_data.users.Clear();
        m_data.users.InsertOrReplace(std::make_unique<AccountRecord>(m_own));
        for (std::uint32_t i = 0; i < items->via.array.size; ++i) {
            auto record = std::make_unique<AccountRecord>();
            // A malformed item ends the handler here. Items before it stay cached, the list has
            // already been taken as fresh, and no event is posted.
            if (!wire::ReadAccount(items->via.array.ptr[i], *record)) return wire::kTypeError;
            m_data.users.InsertOrReplace(std::move(record));
        }
    }
    // Each full list asks for the next one in turn: users, units, groups, device types, then
    // devices with service devices. Units and groups can then fill owner names from users already
    // cached.
    SendRequests({requests::UnitList()});
    Post(ChangeEvent(UserChange::FullList));
    return wire::kHandled;
}

int CSocketClient::OnUserAdded(const msgpack::object& payload) {
    const msgpack::object* item = wire::element(payload, 2);
    auto record = std::make_unique<AccountRecord>();
    if (!item || !wire::ReadAccount(*item, *record)) return wire::kTypeError;
    // The event is built while record is still held, because record is moved into the cache below
    // and its id cannot be read after that.
    LinkEvent e = ChangeEvent(UserChange::Added, record->id);
    {
        auto lock = m_data.Lock();
        m_data.users.InsertOrReplace(std::move(record));
    }
    Post(std::move(e));
    return wire::kHandled;
}

// The modify args are [id, password, remark, name]. read copies the three texts into locals
// outside the lock, and apply stores them only if the id is cached.
int CSocketClient::OnUserModified(const msgpack::object& payload) {
    std::string password, remark, name;
    return ModifyRecord(
        payload, m_data.users, UserChange::Modified,
        [&](const msgpack::object& args) {
            return wire::textAt(args, 1, password) && wire::textAt(args, 2, remark) &&
                   wire::textAt(args, 3, name);
        },
        [&](AccountRecord& u) {
            // The copies into m_password and m_own.password must happen before password is moved
            // into u below, which leaves it empty.
            if (u.id == m_own.id) {
                // The server took a new own password: the next automatic re-login must
                // use it, or it would be refused.
                std::lock_guard credentials(m_credentialsMutex);
                m_password = password;
                m_own.password = password;
            }
            u.password = std::move(password);
            u.remark = std::move(remark);
            u.name = std::move(name);
        });
}

int CSocketClient::OnUserDeleted(const msgpack::object& payload) {
    return EraseRecord(payload, m_data.users, UserChange::Deleted);
}

// Payload element 2 holds [user id, new level-2 id]. If either id is not cached, nothing changes
// and no event is posted. Example: moving user 7 under user 3 sets ancestor2 = 3 on user 7, on
// each level-4 user whose ancestor3 is 7, and on each unit, group, device and service device whose
// owner is 7.
int CSocketClient::OnUserSuperior(const msgpack::object& payload) {
    const msgpack::object* args = wire::arrayAt(payload, 2);
    if (!args) return wire::kTypeError;
    int userId = 0, level2 = 0;
    if (!wire::intAt(*args, 0, userId) || !wire::intAt(*args, 1, level2)) return wire::kTypeError;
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

// Runs with the cache lock held by the caller. An owner id missing from the user cache leaves
// ownerName as it was read.
template <class Record>
void FillOwnerName(const UserCache& users, Record& r) {
    if (const AccountRecord* owner = users.Find(r.owner)) r.ownerName = owner->name;
}

}  // namespace

// Rebuilds the unit cache once per login, like the user list, filling owner names from cached
// users. When the own account is level 3, the ids of all cached level-4 users are gathered under
// the lock. After the lock is released, one allocated-unit request goes out per user: with three
// level-4 users, four sends follow (groups plus three).
int CSocketClient::OnUnitList(const msgpack::object& payload) {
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
    // Sent after the lock is released, so the cache lock is never held across a send.
    for (int id : level4Users) SendRequests({requests::AllocatedUnits(id)});
    Post(ChangeEvent(UnitChange::FullList));
    return wire::kHandled;
}

int CSocketClient::OnUnitAdded(const msgpack::object& payload) {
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

// Args are [id, name, remark].
int CSocketClient::OnUnitModified(const msgpack::object& payload) {
    std::string name, remark;
    return ModifyRecord(
        payload, m_data.units, UnitChange::Modified,
        [&](const msgpack::object& args) {
            return wire::textAt(args, 1, name) && wire::textAt(args, 2, remark);
        },
        [&](UnitRecord& u) {
            u.name = std::move(name);
            u.remark = std::move(remark);
        });
}

int CSocketClient::OnUnitDeleted(const msgpack::object& payload) {
    return EraseRecord(payload, m_data.units, UnitChange::Deleted);
}

// Same once-per-login rebuild as the unit list. fullList true lets ReadGroup take the recording
// flag from a seventh element when one is present. Device types are requested next.
int CSocketClient::OnGroupList(const msgpack::object& payload) {
    const msgpack::object* items = wire::arrayAt(payload, 2);
    if (!items) return wire::kTypeError;
    {
        auto lock = m_data.Lock();
        if (!TakeFreshList(kFreshGroups)) return wire::kHandled;
        m_data.groups.Clear();
        for (std::uint32_t i = 0; i < items->via.array.size; ++i) {
            auto record = std::make_unique<GroupRecord>();
            if (!wire::ReadGroup(items->via.array.ptr[i], true, *record)) return wire::kTypeError;
            FillOwnerName(m_data.users, *record);
            m_data.groups.InsertOrReplace(std::move(record));
        }
    }
    SendRequests({requests::DeviceTypes()});
    Post(ChangeEvent(GroupChange::FullList));
    return wire::kHandled;
}

int CSocketClient::OnGroupAdded(const msgpack::object& payload) {
    const msgpack::object* item = wire::element(payload, 2);
    auto record = std::make_unique<GroupRecord>();
    // Added groups are read with fullList false, so recording keeps the GroupRecord default here.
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

int CSocketClient::OnGroupModified(const msgpack::object& payload) {
    std::string name, remark;
    return ModifyRecord(
        payload, m_data.groups, GroupChange::Modified,
        [&](const msgpack::object& args) {
            return wire::textAt(args, 1, name) && wire::textAt(args, 2, remark);
        },
        [&](GroupRecord& g) {
            g.name = std::move(name);
            g.remark = std::move(remark);
        });
}

// A recording change rewrites the same row as a modify, and is announced as one.
int CSocketClient::OnGroupRecording(const msgpack::object& payload) {
    // Args are [id, flag]. Any nonzero flag turns recording on, so 2 counts the same as 1.
    int flag = 0;
    return ModifyRecord(
        payload, m_data.groups, GroupChange::Modified,
        [&](const msgpack::object& args) { return wire::intAt(args, 1, flag); },
        [&](GroupRecord& g) { g.recording = flag != 0; });
}

int CSocketClient::OnGroupDeleted(const msgpack::object& payload) {
    return EraseRecord(payload, m_data.groups, GroupChange::Deleted);
}

// Unlike the other lists, the types sit in payload element 1. Every item is parsed into a local
// vector before the lock is taken, so a malformed item returns before the cache is touched. The
// fresh check comes afterwards, so a second list is parsed and then dropped. No change event is
// posted for types.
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

// The payload is [command, user id, unit id list]. The list is read into a local vector, so a
// malformed list returns before the user's units are cleared. Ids not in the unit cache are
// dropped: for the list [4, 9] with only unit 4 cached, units becomes [4].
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
