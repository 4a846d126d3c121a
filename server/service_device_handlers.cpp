/*
 * Adds, modifies and deletes service devices, the records reached through the change rows of the
 * dispatch table. Each handler first reads its fields from the request. It then checks lengths,
 * serial characters and the service type, and confirms through ownerFor or seesData that the
 * requester may reach the record. After the store call, the change frame goes to every logged-in
 * console that sees the record, and announce() sends a log line to those consoles other than the
 * requester.
 */
#include "protocol/protocol.h"
#include "server/items.h"
#include "server/limits.h"
#include "server/service.h"

#include <algorithm>

namespace server {
namespace {

// These are the only two service types accepted; any other type value is refused as a bad value.
constexpr int kSingleCall = 1;
constexpr int kBroadcast = 2;

}  // namespace

void Service::addServiceDevice(Ctx& c, const Request& r) {
    ServiceDevice s;
    if (!r.integer(2, s.owner) || !r.text(3, s.name) || !r.text(4, s.serial) ||
        !r.integer(5, s.type) || !r.text(6, s.sim) || !r.text(7, s.remark))
        return badRequest(c);
    if (!checkLength(c, s.name, 1, limits::kServiceName, "设备名称") ||
        !checkLength(c, s.serial, 1, limits::kSerial, "设备序号") ||
        !checkLength(c, s.sim, 0, limits::kSim, "SIM卡号") ||
        !checkLength(c, s.remark, 0, limits::kServiceRemark, "备注"))
        return;
    if (!limits::serialCharsOk(s.serial)) return fail(c, Error::BadValue, "设备序号");
    if (s.type != kSingleCall && s.type != kBroadcast) return fail(c, Error::BadValue, "服务类型");
    const std::optional<Account> owner = ownerFor(c, s.owner);
    if (!owner) return;
    // The owner's first two ancestor ids are copied onto the new record, placing it where the
    // owner sits.
    s.ancestor1 = owner->ancestor1;
    s.ancestor2 = owner->ancestor2;
    // With forServiceDevice true and exceptId 0, any device holding the serial refuses, and so
    // does any service device whose id is not 0.
    if (!serialFree(c, s.serial, true, 0)) return;
    if (!m_store.insertServiceDevice(s)) return internalError(c);
    const auto sees = [&](const Viewer& v) { return rights::seesData(v, placementOf(s)); };
    notify(items::serviceDeviceAdded(s), sees);
    announce(c, sees, "添加了服务设备", s.name);
}

void Service::modifyServiceDevice(Ctx& c, const Request& r) {
    ServiceDevice n;
    if (!r.integer(2, n.id) || !r.text(3, n.name) || !r.text(4, n.serial) ||
        !r.integer(5, n.type) || !r.text(6, n.sim) || !r.text(7, n.remark))
        return badRequest(c);
    const std::optional<ServiceDevice> s = m_store.serviceDevice(n.id);
    // A record the requester cannot see is refused exactly like a missing one.
    if (!s || !rights::seesData(c.viewer(), placementOf(*s)))
        return fail(c, Error::ServiceDeviceNotFound);
    if (!checkLength(c, n.name, 1, limits::kServiceName, "设备名称") ||
        !checkLength(c, n.serial, 1, limits::kSerial, "设备序号") ||
        !checkLength(c, n.sim, 0, limits::kSim, "SIM卡号") ||
        !checkLength(c, n.remark, 0, limits::kServiceRemark, "备注"))
        return;
    if (!limits::serialCharsOk(n.serial)) return fail(c, Error::BadValue, "设备序号");
    if (n.type != kSingleCall && n.type != kBroadcast) return fail(c, Error::BadValue, "服务类型");
    // Keeping the record's own serial skips the check. A new serial must not belong to any device
    // or to another service device.
    if (n.serial != s->serial && !serialFree(c, n.serial, true, n.id)) return;
    if (!m_store.updateServiceDevice(n)) return internalError(c);
    wire::FrameBuilder b(256);
    // The change frame carries six fields, id, name, serial, type, sim and remark, taken from the
    // request rather than reread from the store.
    b.array(3)
        .message(proto::Msg::SvrDeviceModify)
        .array(6)
        .integer(n.id)
        .text(n.name)
        .text(n.serial);
    b.integer(n.type).text(n.sim).text(n.remark);
    // Visibility is judged on the record as read before the update.
    const auto sees = [&](const Viewer& v) { return rights::seesData(v, placementOf(*s)); };
    notify(b.finish(), sees);
    announce(c, sees, "修改了服务设备", n.name);
}

void Service::deleteServiceDevice(Ctx& c, const Request& r) {
    int id = 0;
    if (!r.integer(2, id)) return badRequest(c);
    const std::optional<ServiceDevice> s = m_store.serviceDevice(id);
    if (!s || !rights::seesData(c.viewer(), placementOf(*s)))
        return fail(c, Error::ServiceDeviceNotFound);
    if (!m_store.deleteServiceDevice(id)) return internalError(c);
    // s was read before the delete, so its placement and name are still available for notify and
    // announce.
    const auto sees = [&](const Viewer& v) { return rights::seesData(v, placementOf(*s)); };
    notify(items::withId(proto::Msg::SvrDeviceDelete, id), sees);
    announce(c, sees, "删除了服务设备", s->name);
}

}  // namespace server
