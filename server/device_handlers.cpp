/*
 * Service request handlers that add, copy, modify, renew and delete devices and set their switch
 * groups, friends, point-call flag and status texts. Each handler reads positional request fields
 * and answers badRequest if any field is missing or of the wrong kind. Most handlers then look up
 * the device, treat one the viewer cannot see as not found, validate, and write through m_store.
 * They then notify the viewers who see the device and announce the action. addDevice and
 * copyDevice share insertDevice, whose migration flag lets unit and group be 0. A changed or
 * deleted device resends the friend lists of the devices that name it.
 */
#include "protocol/protocol.h"
#include "server/items.h"
#include "server/limits.h"
#include "server/service.h"

#include <algorithm>

namespace server {
namespace {

// Keeps the first occurrence of each value in its original order: [3,1,3,2,1] gives [3,1,2].
template <class T>
std::vector<T> withoutDuplicates(const std::vector<T>& values) {
    std::vector<T> out;
    for (const T& v : values)
        if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
    return out;
}

}  // namespace

void Service::addDevice(Ctx& c, const Request& r) {
    Device d;
    // Fields start at index 2. The renewal date and point-call flag are not read here.
    if (!r.integer(2, d.owner) || !r.text(3, d.name) || !r.text(4, d.serial) ||
        !r.integer(5, d.type) || !r.text(6, d.sim) || !r.text(7, d.innerName) ||
        !r.text(8, d.remark) || !r.integer(9, d.unit) || !r.integer(10, d.group) ||
        !r.text(11, d.registered) || !r.text(12, d.expiry))
        return badRequest(c);
    insertDevice(c, d, false);
}

// The migration's device copy also carries the renewal date and the point-call function,
// and may leave unit and group at 0 when they were not copied.
void Service::copyDevice(Ctx& c, const Request& r) {
    Device d;
    if (!r.integer(2, d.owner) || !r.text(3, d.name) || !r.text(4, d.serial) ||
        !r.integer(5, d.type) || !r.text(6, d.sim) || !r.text(7, d.innerName) ||
        !r.text(8, d.remark) || !r.integer(9, d.unit) || !r.integer(10, d.group) ||
        !r.text(11, d.registered) || !r.text(12, d.renewal) || !r.text(13, d.expiry) ||
        !r.integer(14, d.pointCall))
        return badRequest(c);
    // Any non-zero flag becomes 1 (5 becomes 1), so the store only ever sees 0 or 1.
    d.pointCall = d.pointCall != 0 ? 1 : 0;
    insertDevice(c, d, true);
}

void Service::insertDevice(Ctx& c, Device& d, bool migration) {
    // Name and serial need at least one character; SIM, inner name and remark may be empty.
    if (!checkLength(c, d.name, 1, limits::kDeviceName, "设备名称") ||
        !checkLength(c, d.serial, 1, limits::kSerial, "设备序号") ||
        !checkLength(c, d.sim, 0, limits::kSim, "SIM卡号") ||
        !checkLength(c, d.innerName, 0, limits::kInnerName, "内部编号") ||
        !checkLength(c, d.remark, 0, limits::kDeviceRemark, "备注"))
        return;
    if (!limits::serialCharsOk(d.serial)) return fail(c, Error::BadValue, "设备序号");
    // The renewal date is optional and is checked only when non-empty.
    if (!dates::isDate(d.registered) || !dates::isDate(d.expiry) ||
        (!d.renewal.empty() && !dates::isDate(d.renewal)))
        return fail(c, Error::BadDate);
    const std::optional<Account> owner = ownerFor(c, d.owner);
    if (!owner) return;
    // The device takes its owner's ancestor1 and ancestor2 before it is stored.
    d.ancestor1 = owner->ancestor1;
    d.ancestor2 = owner->ancestor2;
    if (!m_store.deviceTypeExists(d.type)) return fail(c, Error::DeviceTypeNotFound);
    // A migrated device with unit 0 skips this check. Otherwise the unit must exist and belong to
    // the device's owner. The group check below follows the same rule.
    if (!(migration && d.unit == 0)) {
        const std::optional<Unit> u = m_store.unit(d.unit);
        if (!u) return fail(c, Error::UnitNotFound);
        if (u->owner != d.owner) return fail(c, Error::NotOwnersRecord);
    }
    if (!(migration && d.group == 0)) {
        const std::optional<Group> g = m_store.group(d.group);
        if (!g) return fail(c, Error::GroupNotFound);
        if (g->owner != d.owner) return fail(c, Error::NotOwnersRecord);
    }
    // Device names are unique across the whole store, not per owner.
    if (m_store.deviceIdByName(d.name)) return fail(c, Error::DeviceNameExists);
    if (!serialFree(c, d.serial, false, 0)) return;
    if (!m_store.insertDevice(d)) return internalError(c);
    // The same visibility test decides who gets the notification and who gets the announcement.
    const auto sees = [&](const Viewer& v) { return rights::seesData(v, placementOf(d)); };
    notify(items::deviceAdded(d), sees);
    announce(c, sees, migration ? "迁入了设备" : "添加了设备", d.name);
}

void Service::modifyDevice(Ctx& c, const Request& r) {
    Device n;
    // The owner, dates and point-call flag are not part of a modification. The owner stays
    // d->owner, which the unit and group checks below compare against.
    if (!r.integer(2, n.id) || !r.text(3, n.name) || !r.text(4, n.serial) ||
        !r.integer(5, n.type) || !r.text(6, n.sim) || !r.text(7, n.innerName) ||
        !r.text(8, n.remark) || !r.integer(9, n.unit) || !r.integer(10, n.group))
        return badRequest(c);
    const std::optional<Device> d = m_store.device(n.id);
    if (!d || !rights::seesData(c.viewer(), placementOf(*d))) return fail(c, Error::DeviceNotFound);
    if (!checkLength(c, n.name, 1, limits::kDeviceName, "设备名称") ||
        !checkLength(c, n.serial, 1, limits::kSerial, "设备序号") ||
        !checkLength(c, n.sim, 0, limits::kSim, "SIM卡号") ||
        !checkLength(c, n.innerName, 0, limits::kInnerName, "内部编号") ||
        !checkLength(c, n.remark, 0, limits::kDeviceRemark, "备注"))
        return;
    // The serial right, character check and uniqueness check run only when the serial actually
    // changes. Passing n.id lets the uniqueness check exclude this device.
    const bool serialChanged = n.serial != d->serial;
    if (serialChanged) {
        if (!rights::mayChangeSerial(c.viewer()))
            return fail(c, Error::NoPermission, "修改设备序号:");
        if (!limits::serialCharsOk(n.serial)) return fail(c, Error::BadValue, "设备序号");
        if (!serialFree(c, n.serial, false, n.id)) return;
    }
    // Name uniqueness is checked only when the name changes, so keeping the current name never
    // collides with itself.
    if (n.name != d->name && m_store.deviceIdByName(n.name))
        return fail(c, Error::DeviceNameExists);
    if (!m_store.deviceTypeExists(n.type)) return fail(c, Error::DeviceTypeNotFound);
    // Unlike insertDevice, the unit and group are always looked up here, so 0 is treated like any
    // other id.
    const std::optional<Unit> u = m_store.unit(n.unit);
    if (!u) return fail(c, Error::UnitNotFound);
    const std::optional<Group> g = m_store.group(n.group);
    if (!g) return fail(c, Error::GroupNotFound);
    if (u->owner != d->owner || g->owner != d->owner) return fail(c, Error::NotOwnersRecord);
    if (!m_store.updateDevice(n)) return internalError(c);

    wire::FrameBuilder b(256);
    b.array(3).message(proto::Msg::DeviceModify).array(9).integer(n.id).text(n.name).text(n.serial);
    b.integer(n.type).text(n.sim).text(n.innerName).text(n.remark).integer(n.unit).integer(n.group);
    // Visibility is judged from the stored record *d, which was read before the update.
    const auto sees = [&](const Viewer& v) { return rights::seesData(v, placementOf(*d)); };
    notify(b.finish(), sees);
    if (serialChanged) {
        // Friends travel as serials: the devices that list this one get the new serial.
        for (int other : m_store.devicesBefriending(n.id)) {
            const std::optional<Device> o = m_store.device(other);
            if (!o) continue;
            // Each befriending device's whole friend list is resent, now holding the new serial,
            // to the viewers who see that device.
            notify(items::friends(o->serial, m_store.friendSerials(other)),
                   [&](const Viewer& v) { return rights::seesData(v, placementOf(*o)); });
        }
    }
    announce(c, sees, "修改了设备", n.name);
}

void Service::renewDevice(Ctx& c, const Request& r) {
    int id = 0, months = 0, amount = 0, kind = 0, total = 0;
    if (!r.integer(2, id) || !r.integer(3, months) || !r.integer(4, amount) ||
        !r.integer(5, kind) || !r.integer(6, total))
        return badRequest(c);
    const std::optional<Device> d = m_store.device(id);
    if (!d || !rights::seesData(c.viewer(), placementOf(*d))) return fail(c, Error::DeviceNotFound);
    // months must be non-zero and within ±kRenewMonths; a negative value moves the expiry earlier.
    if (months == 0 || months > limits::kRenewMonths || months < -limits::kRenewMonths)
        return fail(c, Error::BadMonths);
    if (kind != 1 && kind != 2) return fail(c, Error::BadValue, "续费类型");
    // Today is read once, so the expiry fallback, the stored renewal date and the broadcast all
    // carry the same day.
    const std::string today = m_today();
    // If the stored expiry is not a date, the count starts from today. Example: expiry 2024-01-31
    // with months 1 gives 2024-02-29.
    const std::string expiry = dates::addMonths(d->expiry, months, today);
    if (!m_store.renewDevice(id, expiry, today, months, amount, kind, total, c.viewer().id))
        return internalError(c);
    wire::FrameBuilder b(64);
    b.array(5).message(proto::Msg::DeviceRenew).integer(id).text(expiry).text(today);
    const auto sees = [&](const Viewer& v) { return rights::seesData(v, placementOf(*d)); };
    notify(b.finish(), sees);
    announce(c, sees, "续费了设备", d->name + " (" + std::to_string(months) + ")");
}

void Service::deleteDevice(Ctx& c, const Request& r) {
    int id = 0;
    if (!r.integer(2, id)) return badRequest(c);
    const std::optional<Device> d = m_store.device(id);
    if (!d || !rights::seesData(c.viewer(), placementOf(*d))) return fail(c, Error::DeviceNotFound);
    // Read before the delete, so the devices that listed this one can be sent their friend lists
    // afterwards.
    const std::vector<int> befriending = m_store.devicesBefriending(id);
    if (!m_store.deleteDevice(id)) return internalError(c);
    const auto sees = [&](const Viewer& v) { return rights::seesData(v, placementOf(*d)); };
    notify(items::withId(proto::Msg::DeviceDelete, id), sees);
    for (int other : befriending) {
        const std::optional<Device> o = m_store.device(other);
        // A device that no longer exists is skipped.
        if (!o) continue;
        notify(items::friends(o->serial, m_store.friendSerials(other)),
               [&](const Viewer& v) { return rights::seesData(v, placementOf(*o)); });
    }
    announce(c, sees, "删除了设备", d->name);
}

void Service::setSwitchGroups(Ctx& c, const Request& r) {
    std::string serial;
    std::vector<int> groups;
    if (!r.text(2, serial) || !r.integers(3, groups)) return badRequest(c);
    const std::optional<Device> d = m_store.deviceBySerial(serial);
    if (!d || !rights::seesData(c.viewer(), placementOf(*d))) return fail(c, Error::DeviceNotFound);
    // After duplicates are removed, every group must exist and share the device's owner. An empty
    // list passes and is stored as is.
    groups = withoutDuplicates(groups);
    for (int id : groups) {
        const std::optional<Group> g = m_store.group(id);
        if (!g) return fail(c, Error::GroupNotFound);
        if (g->owner != d->owner) return fail(c, Error::NotOwnersRecord);
    }
    if (!m_store.setSwitchGroups(d->id, groups)) return internalError(c);
    const auto sees = [&](const Viewer& v) { return rights::seesData(v, placementOf(*d)); };
    notify(items::switchGroups(serial, groups), sees);
    announce(c, sees, "设置了设备切换分组", d->name);
}

void Service::setFriends(Ctx& c, const Request& r) {
    std::string serial;
    std::vector<std::string> serials;
    if (!r.text(2, serial) || !r.texts(3, serials)) return badRequest(c);
    const std::optional<Device> d = m_store.deviceBySerial(serial);
    if (!d || !rights::seesData(c.viewer(), placementOf(*d))) return fail(c, Error::DeviceNotFound);
    // Duplicates are removed before the limit check, so a repeated serial counts once.
    serials = withoutDuplicates(serials);
    if (serials.size() > limits::kFriends) return fail(c, Error::TooManyFriends);
    std::vector<int> ids;
    for (const std::string& s : serials) {
        // The device's own serial anywhere in the list refuses the whole request.
        if (s == serial) return fail(c, Error::SelfFriend);
        const std::optional<Device> f = m_store.deviceBySerial(s);
        // A friend the viewer cannot see fails exactly like a missing one; the message is prefixed
        // with that serial.
        if (!f || !rights::seesData(c.viewer(), placementOf(*f)))
            return fail(c, Error::DeviceNotFound, s + ": ");
        ids.push_back(f->id);
    }
    if (!m_store.setFriends(d->id, ids)) return internalError(c);
    const auto sees = [&](const Viewer& v) { return rights::seesData(v, placementOf(*d)); };
    // The broadcast carries the deduplicated serials, while the store receives their ids.
    notify(items::friends(serial, serials), sees);
    announce(c, sees, "设置了设备好友", d->name);
}

void Service::setPointCall(Ctx& c, const Request& r) {
    std::string serial;
    int parameter = 0, value = 0;
    // Fields start at index 1 here, unlike the other device handlers.
    if (!r.text(1, serial) || !r.integer(2, parameter) || !r.integer(3, value))
        return badRequest(c);
    const std::optional<Device> d = m_store.deviceBySerial(serial);
    if (!d || !rights::seesData(c.viewer(), placementOf(*d))) return fail(c, Error::DeviceNotFound);
    // The point-call function is the one parameter this server keeps.
    if (parameter != proto::kParamPointCall || (value != 0 && value != 1))
        return fail(c, Error::BadValue);
    if (!m_store.setPointCall(d->id, value)) return internalError(c);
    wire::FrameBuilder b(64);
    b.array(4).message(proto::Msg::DeviceParam).text(serial).integer(proto::kParamPointCall);
    b.integer(value);
    const auto sees = [&](const Viewer& v) { return rights::seesData(v, placementOf(*d)); };
    notify(b.finish(), sees);
    announce(c, sees, value ? "开通了设备点呼" : "关闭了设备点呼", d->name);
}

// The migration's device status record: [8, 1, serial, SIM, text 1, name, text 3, text 4,
// text 5, text 6, type, value 1, value 2, remark, value 3]. The name stands in the place of
// status text 2, which is where this server keeps it. The answer [8, 1, serial] goes to
// the requester only: a one-device status list would tell a console that it already has
// every device's status.
void Service::setDeviceStatus(Ctx& c, const Request& r) {
    std::string serial, sim, remark;
    std::array<std::string, 6> texts;
    std::array<int, 3> values{};
    int type = 0;
    if (!r.text(2, serial) || !r.text(3, sim) || !r.text(4, texts[0]) || !r.text(5, texts[1]) ||
        !r.text(6, texts[2]) || !r.text(7, texts[3]) || !r.text(8, texts[4]) ||
        !r.text(9, texts[5]) || !r.integer(10, type) || !r.integer(11, values[0]) ||
        !r.integer(12, values[1]) || !r.text(13, remark) || !r.integer(14, values[2]))
        return badRequest(c);
    const std::optional<Device> d = m_store.deviceBySerial(serial);
    if (!d || !rights::seesData(c.viewer(), placementOf(*d))) return fail(c, Error::DeviceNotFound);
    // Each of the six status texts may be empty and may be at most kStatusText long.
    for (const std::string& t : texts)
        if (!checkLength(c, t, 0, limits::kStatusText, "状态文本")) return;
    if (!m_store.setDeviceStatus(d->id, texts, values)) return internalError(c);
    wire::FrameBuilder b(64);
    b.array(3).message(proto::Msg::DeviceStatusSet).text(serial);
    reply(c, b.finish());
}

}  // namespace server
