/*
 * Handles the requests that add, rename and delete units and groups and switch a group's
 * recording, as member functions of Service. Each handler reads positional request fields,
 * answering a bad request when one is missing or of the wrong type. It then checks that the caller
 * can see the record and that texts fit, writes through m_store, and only after a successful write
 * notifies every viewer for whom the sees predicate holds and announces the action. A record the
 * caller cannot see fails as not found, the same reply as a missing one.
 */
#include "protocol/protocol.h"
#include "server/items.h"
#include "server/limits.h"
#include "server/service.h"

namespace server {
namespace {

// [command, modify, [id, name, remark]]
std::string renamed(proto::Msg modify, int id, const std::string& name, const std::string& remark) {
    wire::FrameBuilder b(128);
    b.array(3).message(modify).array(3).integer(id).text(name).text(remark);
    return b.finish();
}

}  // namespace

void Service::addUnit(Ctx& c, const Request& r) {
    int ownerId = 0;
    Unit u;
    if (!r.integer(2, ownerId) || !r.text(3, u.name) || !r.text(4, u.remark)) return badRequest(c);
    // A name needs at least one byte and a remark may be empty; lengths are bytes, as limits.h
    // counts them.
    if (!checkLength(c, u.name, 1, limits::kUnitName, "单位名称") ||
        !checkLength(c, u.remark, 0, limits::kUnitRemark, "备注"))
        return;
    // An empty result ends the request here without a further reply from this handler.
    const std::optional<Account> owner = ownerFor(c, ownerId);
    if (!owner) return;
    // The new unit takes the owner's id and both of the owner's ancestor ids.
    u.owner = owner->id;
    u.ancestor1 = owner->ancestor1;
    u.ancestor2 = owner->ancestor2;
    if (!m_store.insertUnit(u)) return internalError(c);
    // Visibility is tested per viewer against the new unit's placement, so only viewers that see
    // the unit receive the add.
    const auto sees = [&](const Viewer& v) { return rights::seesData(v, placementOf(u)); };
    notify(items::unitAdded(u), sees);
    announce(c, sees, "添加了单位", u.name);
}

void Service::modifyUnit(Ctx& c, const Request& r) {
    int id = 0;
    std::string name, remark;
    if (!r.integer(2, id) || !r.text(3, name) || !r.text(4, remark)) return badRequest(c);
    const std::optional<Unit> u = m_store.unit(id);
    // An invisible unit answers UnitNotFound just like a missing one.
    if (!u || !rights::seesData(c.viewer(), placementOf(*u))) return fail(c, Error::UnitNotFound);
    // Lengths are checked after the lookup, so an unknown id is reported before a bad length.
    if (!checkLength(c, name, 1, limits::kUnitName, "单位名称") ||
        !checkLength(c, remark, 0, limits::kUnitRemark, "备注"))
        return;
    if (!m_store.updateUnit(id, name, remark)) return internalError(c);
    // Placement comes from the record read before the update; the update changes only name and
    // remark, so it is still current.
    const auto sees = [&](const Viewer& v) { return rights::seesData(v, placementOf(*u)); };
    notify(renamed(proto::Msg::UnitModify, id, name, remark), sees);
    announce(c, sees, "修改了单位", name);
}

void Service::deleteUnit(Ctx& c, const Request& r) {
    int id = 0;
    if (!r.integer(2, id)) return badRequest(c);
    const std::optional<Unit> u = m_store.unit(id);
    if (!u || !rights::seesData(c.viewer(), placementOf(*u))) return fail(c, Error::UnitNotFound);
    // A unit that still holds devices is refused; the accounts holding it are collected before the
    // delete, while the unit still exists in the store.
    if (m_store.devicesInUnit(id) > 0) return fail(c, Error::UnitInUse);
    const std::vector<int> holders = m_store.accountsHoldingUnit(id);
    if (!m_store.deleteUnit(id)) return internalError(c);
    const auto sees = [&](const Viewer& v) { return rights::seesData(v, placementOf(*u)); };
    notify(items::withId(proto::Msg::UnitDelete, id), sees);
    // Level-4 accounts that held the unit get their shortened allocation.
    for (int holder : holders) {
        const std::optional<Account> a = m_store.account(holder);
        if (!a) continue;
        // Each holder gets its whole remaining list, sent to viewers who see that account; a
        // holder whose account no longer exists is skipped.
        notify(items::allocatedUnits(holder, m_store.allocatedUnits(holder)),
               [&](const Viewer& v) { return rights::seesAccount(v, *a); });
    }
    announce(c, sees, "删除了单位", u->name);
}

void Service::addGroup(Ctx& c, const Request& r) {
    int ownerId = 0;
    Group g;
    if (!r.integer(2, ownerId) || !r.text(3, g.name) || !r.text(4, g.remark)) return badRequest(c);
    if (!checkLength(c, g.name, 1, limits::kGroupName, "分组名称") ||
        !checkLength(c, g.remark, 0, limits::kGroupRemark, "备注"))
        return;
    const std::optional<Account> owner = ownerFor(c, ownerId);
    if (!owner) return;
    g.owner = owner->id;
    g.ancestor1 = owner->ancestor1;
    g.ancestor2 = owner->ancestor2;
    if (!m_store.insertGroup(g)) return internalError(c);
    const auto sees = [&](const Viewer& v) { return rights::seesData(v, placementOf(g)); };
    notify(items::groupAdded(g), sees);
    announce(c, sees, "添加了分组", g.name);
}

void Service::modifyGroup(Ctx& c, const Request& r) {
    int id = 0;
    std::string name, remark;
    if (!r.integer(2, id) || !r.text(3, name) || !r.text(4, remark)) return badRequest(c);
    const std::optional<Group> g = m_store.group(id);
    if (!g || !rights::seesData(c.viewer(), placementOf(*g))) return fail(c, Error::GroupNotFound);
    if (!checkLength(c, name, 1, limits::kGroupName, "分组名称") ||
        !checkLength(c, remark, 0, limits::kGroupRemark, "备注"))
        return;
    if (!m_store.updateGroup(id, name, remark)) return internalError(c);
    const auto sees = [&](const Viewer& v) { return rights::seesData(v, placementOf(*g)); };
    notify(renamed(proto::Msg::GroupModify, id, name, remark), sees);
    announce(c, sees, "修改了分组", name);
}

void Service::setRecording(Ctx& c, const Request& r) {
    int id = 0, flag = 0;
    if (!r.integer(2, id) || !r.integer(3, flag)) return badRequest(c);
    const std::optional<Group> g = m_store.group(id);
    if (!g || !rights::seesData(c.viewer(), placementOf(*g))) return fail(c, Error::GroupNotFound);
    // Visibility is checked first, then the flag value, then the right to change recording, so a
    // bad value fails with BadValue even for a caller without that right.
    if (flag != 0 && flag != 1) return fail(c, Error::BadValue);
    if (!rights::maySetRecording(c.viewer(), placementOf(*g))) return fail(c, Error::NoPermission);
    if (!m_store.setRecording(id, flag)) return internalError(c);
    wire::FrameBuilder b(32);
    b.array(3).message(proto::Msg::GroupRecording).array(2).integer(id).integer(flag);
    const auto sees = [&](const Viewer& v) { return rights::seesData(v, placementOf(*g)); };
    notify(b.finish(), sees);
    announce(c, sees, flag ? "开启了分组录音" : "关闭了分组录音", g->name);
}

void Service::deleteGroup(Ctx& c, const Request& r) {
    int id = 0;
    if (!r.integer(2, id)) return badRequest(c);
    const std::optional<Group> g = m_store.group(id);
    if (!g || !rights::seesData(c.viewer(), placementOf(*g))) return fail(c, Error::GroupNotFound);
    // Only devices in the group block its deletion; devices that merely list it as a switch target
    // are collected first and their lists sent again afterwards.
    if (m_store.devicesInGroup(id) > 0) return fail(c, Error::GroupInUse);
    const std::vector<int> switching = m_store.devicesSwitchingTo(id);
    if (!m_store.deleteGroup(id)) return internalError(c);
    const auto sees = [&](const Viewer& v) { return rights::seesData(v, placementOf(*g)); };
    notify(items::withId(proto::Msg::GroupDelete, id), sees);
    // Devices that could switch to the group get their shortened lists.
    for (int deviceId : switching) {
        const std::optional<Device> d = m_store.device(deviceId);
        if (!d) continue;
        // The switch list is read again after the delete, so each notified list no longer contains
        // this group.
        notify(items::switchGroups(d->serial, m_store.switchGroups(deviceId)),
               [&](const Viewer& v) { return rights::seesData(v, placementOf(*d)); });
    }
    announce(c, sees, "删除了分组", g->name);
}

}  // namespace server
