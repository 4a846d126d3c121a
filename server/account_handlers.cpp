/*
 * Serves the account requests: add, modify, delete, move under another superior, and allocate
 * units. Each handler reads its fields by position, answering a malformed request with badRequest,
 * then checks that the viewer sees the target and has the right, then writes through m_store.
 * Every refusal returns before the store write, so a refused request changes nothing. After a
 * successful write, matching sessions are updated, every viewer allowed to see the account is
 * notified, and the change is announced. moveAccount instead sends each session its own frames,
 * depending on whether its view of the account changed.
 */
#include "protocol/protocol.h"
#include "server/items.h"
#include "server/limits.h"
#include "server/service.h"

#include <algorithm>

namespace server {
namespace {

// Keeps the first occurrence of each id in its original order: {3, 1, 3, 2, 1} becomes {3, 1, 2}.
// The cost is quadratic in the list length.
std::vector<int> withoutDuplicates(const std::vector<int>& ids) {
    std::vector<int> out;
    for (int id : ids)
        if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    return out;
}

}  // namespace

void Service::addAccount(Ctx& c, const Request& r) {
    Account a;
    if (!r.text(2, a.name) || !r.text(3, a.password) || !r.text(4, a.remark) ||
        !r.integer(5, a.level))
        return badRequest(c);
    // Name and password must hold at least one character; the remark may be empty.
    if (!checkLength(c, a.name, 1, limits::kUserName, "用户名") ||
        !checkLength(c, a.password, 1, limits::kPassword, "密码") ||
        !checkLength(c, a.remark, 0, limits::kUserRemark, "备注"))
        return;
    if (!rights::mayCreateLevel(c.viewer().level, a.level)) return fail(c, Error::WrongLevel);
    if (m_store.accountByName(a.name)) return fail(c, Error::UserNameExists);
    const std::optional<Account> creator = m_store.account(c.viewer().id);
    if (!creator) return fail(c, Error::UserNotFound);
    // The creator comes from the store, not from the session's viewer, so an account that no
    // longer exists cannot create anything.
    rights::placeNewAccount(*creator, a);
    a.created = m_today();
    if (!m_store.insertAccount(a)) return internalError(c);
    const auto sees = [&](const Viewer& v) { return rights::seesAccount(v, a); };
    notify(items::accountAdded(a), sees);
    announce(c, sees, "添加了用户", a.name);
}

void Service::modifyAccount(Ctx& c, const Request& r) {
    int id = 0;
    std::string name, password, remark;
    if (!r.integer(2, id) || !r.text(3, name) || !r.text(4, password) || !r.text(5, remark))
        return badRequest(c);
    const std::optional<Account> target = m_store.account(id);
    if (!target || !rights::seesAccount(c.viewer(), *target)) return fail(c, Error::UserNotFound);
    if (!rights::mayModifyAccount(c.viewer(), *target)) return fail(c, Error::NoPermission);
    // A viewer may change its own password and remark, but not its own name.
    if (target->id == c.viewer().id && name != target->name)
        return fail(c, Error::CannotRenameSelf);
    if (!checkLength(c, name, 1, limits::kUserName, "用户名") ||
        !checkLength(c, password, 1, limits::kPassword, "密码") ||
        !checkLength(c, remark, 0, limits::kUserRemark, "备注"))
        return;
    // Uniqueness is checked only for a new name, so keeping the current name does not collide with
    // the account's own record.
    if (name != target->name && m_store.accountByName(name)) return fail(c, Error::UserNameExists);
    if (!m_store.updateAccount(id, name, password, remark)) return internalError(c);
    // Open sessions of the renamed account take the new name at once.
    for (auto& [connection, s] : m_sessions)
        if (s.loggedIn && s.viewer.id == id) s.name = name;
    // The notification lists id, password, remark and name, which is not the order the request
    // used.
    wire::FrameBuilder b(128);
    b.array(3)
        .message(proto::Msg::UserModify)
        .array(4)
        .integer(id)
        .text(password)
        .text(remark)
        .text(name);
    const auto sees = [&](const Viewer& v) { return rights::seesAccount(v, *target); };
    notify(b.finish(), sees);
    announce(c, sees, "修改了用户", name);
}

void Service::deleteAccount(Ctx& c, const Request& r) {
    int id = 0;
    if (!r.integer(2, id)) return badRequest(c);
    const std::optional<Account> target = m_store.account(id);
    if (!target || !rights::seesAccount(c.viewer(), *target)) return fail(c, Error::UserNotFound);
    // Self-deletion is refused before rights are checked, whatever the viewer's level.
    if (target->id == c.viewer().id) return fail(c, Error::CannotDeleteSelf);
    if (!rights::mayDeleteAccount(c.viewer(), *target)) return fail(c, Error::NoPermission);
    // Deleting an account that still has sub-accounts or data would orphan them.
    if (m_store.accountHasDependents(id)) return fail(c, Error::HasDependents);
    if (!m_store.deleteAccount(id)) return internalError(c);
    // Consoles logged in with the deleted account keep their connection but may do no more.
    for (auto& [connection, s] : m_sessions)
        if (s.loggedIn && s.viewer.id == id) s.loggedIn = false;
    // Visibility is judged from the copy read before deletion, because the stored record is gone.
    const auto sees = [&](const Viewer& v) { return rights::seesAccount(v, *target); };
    notify(items::withId(proto::Msg::UserDelete, id), sees);
    announce(c, sees, "删除了用户", target->name);
}

void Service::moveAccount(Ctx& c, const Request& r) {
    int id = 0, superiorId = 0;
    if (!r.integer(2, id) || !r.integer(3, superiorId)) return badRequest(c);
    const std::optional<Account> before = m_store.account(id);
    if (!before || !rights::seesAccount(c.viewer(), *before)) return fail(c, Error::UserNotFound);
    const std::optional<Account> superior = m_store.account(superiorId);
    if (!superior || !rights::seesAccount(c.viewer(), *superior))
        return fail(c, Error::UserNotFound);
    // Only a level-3 account can move, and only under a level-2 superior.
    if (before->level != 3 || superior->level != 2) return fail(c, Error::WrongLevel);
    if (!rights::mayMoveAccount(c.viewer(), *before, *superior))
        return fail(c, Error::NoPermission);
    if (!m_store.moveAccount(id, superiorId)) return internalError(c);
    const std::optional<Account> after = m_store.account(id);
    if (!after) return internalError(c);

    // A console that saw the account before and after gets the move itself; one that
    // gains it (the new level-2 superior) gets the subtree added, one that loses it (the
    // old superior) gets it removed, so no console keeps records it may no longer see.
    std::vector<std::string> gained, lost;
    // Built at most once, and only if some session's view changes. The gained.empty() guard works
    // because gained always holds at least the account itself. Gained frames go parents first
    // (account, sub-accounts, units, groups, devices, then device links, then service devices).
    // Lost frames go in reverse, ending with the account, so no delete leaves dependents behind.
    const auto buildSubtreeFrames = [&] {
        if (!gained.empty()) return;
        const auto subs = m_store.subAccounts(id);
        const auto units = m_store.unitsOf(id);
        const auto groups = m_store.groupsOf(id);
        const auto devices = m_store.devicesOf(id);
        const auto services = m_store.serviceDevicesOf(id);
        gained.push_back(items::accountAdded(*after));
        for (const Account& a : subs) gained.push_back(items::accountAdded(a));
        for (const Unit& u : units) gained.push_back(items::unitAdded(u));
        for (const Group& g : groups) gained.push_back(items::groupAdded(g));
        for (const Device& d : devices) gained.push_back(items::deviceAdded(d));
        for (const Device& d : devices) {
            const auto sg = m_store.switchGroups(d.id);
            if (!sg.empty()) gained.push_back(items::switchGroups(d.serial, sg));
            const auto fr = m_store.friendSerials(d.id);
            if (!fr.empty()) gained.push_back(items::friends(d.serial, fr));
        }
        for (const ServiceDevice& s : services) gained.push_back(items::serviceDeviceAdded(s));
        for (const ServiceDevice& s : services)
            lost.push_back(items::withId(proto::Msg::SvrDeviceDelete, s.id));
        for (const Device& d : devices)
            lost.push_back(items::withId(proto::Msg::DeviceDelete, d.id));
        for (const Group& g : groups) lost.push_back(items::withId(proto::Msg::GroupDelete, g.id));
        for (const Unit& u : units) lost.push_back(items::withId(proto::Msg::UnitDelete, u.id));
        for (const Account& a : subs) lost.push_back(items::withId(proto::Msg::UserDelete, a.id));
        lost.push_back(items::withId(proto::Msg::UserDelete, id));
    };
    wire::FrameBuilder b(32);
    b.array(3).message(proto::Msg::UserSuperior).array(2).integer(id).integer(superiorId);
    const std::string moved = b.finish();
    // A session that saw and still sees the account gets only the move. One that gains it gets the
    // subtree added, one that loses it gets it removed, and one that sees it neither way gets
    // nothing.
    for (auto& [connection, s] : m_sessions) {
        if (!s.loggedIn) continue;
        const bool saw = rights::seesAccount(s.viewer, *before);
        const bool sees = rights::seesAccount(s.viewer, *after);
        if (saw && sees) {
            m_out.send(connection, moved);
        } else if (saw || sees) {
            buildSubtreeFrames();
            for (const std::string& f : sees ? gained : lost) m_out.send(connection, f);
        }
    }
    // Viewers on either side of the move hear the announcement.
    announce(
        c,
        [&](const Viewer& v) {
            return rights::seesAccount(v, *before) || rights::seesAccount(v, *after);
        },
        "调整了三级用户归属:", after->name + " -> " + superior->name);
}

void Service::allocateUnits(Ctx& c, const Request& r) {
    int id = 0;
    std::vector<int> units;
    if (!r.integer(2, id) || !r.integers(3, units)) return badRequest(c);
    const std::optional<Account> target = m_store.account(id);
    if (!target || !rights::seesAccount(c.viewer(), *target)) return fail(c, Error::UserNotFound);
    if (!rights::mayAllocateUnits(c.viewer(), *target)) return fail(c, Error::NoPermission);
    // Duplicates are removed before the units are checked, so the stored and notified list repeats
    // no unit.
    units = withoutDuplicates(units);
    // A single unit that is missing or not owned by the viewer rejects the whole list before
    // anything is stored.
    for (int unitId : units) {
        const std::optional<Unit> u = m_store.unit(unitId);
        if (!u || u->owner != c.viewer().id) return fail(c, Error::UnitNotFound);
    }
    if (!m_store.setAllocatedUnits(id, units)) return internalError(c);
    const auto sees = [&](const Viewer& v) { return rights::seesAccount(v, *target); };
    notify(items::allocatedUnits(id, units), sees);
    announce(c, sees, "分配了单位给用户", target->name);
}

}  // namespace server
