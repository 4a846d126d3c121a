/*
 * Turns each record kind into a fixed-length array of positional fields on a wire::FrameBuilder,
 * and wraps those arrays, ids and id lists into finished frames that handlers send. The record
 * writers append to a builder the caller owns, so one writer serves both a standalone frame and a
 * record inside a longer list. The frame functions create a builder, open the outer array with the
 * message first, add their fields and call finish. Each array count must equal the number of
 * values written after it, so adding a field means changing both the count and the writes.
 */
#include "server/items.h"
#include "protocol/protocol.h"

namespace server::items {

void account(wire::FrameBuilder& b, const Account& a) {
    // The count 10 opened here covers all three statements in this function: name, password, id,
    // level, three ancestors, short text, creation and remark.
    b.array(10).text(a.name).text(a.password).integer(a.id).integer(a.level);
    b.integer(a.ancestor1).integer(a.ancestor2).integer(a.ancestor3);
    b.text(a.shortText).text(a.created).text(a.remark);
}

void unit(wire::FrameBuilder& b, const Unit& u) {
    b.array(6).integer(u.id).text(u.name).integer(u.owner).integer(u.ancestor1);
    b.integer(u.ancestor2).text(u.remark);
}

void group(wire::FrameBuilder& b, const Group& g) {
    b.array(7).integer(g.id).text(g.name).integer(g.owner).integer(g.ancestor1);
    b.integer(g.ancestor2).text(g.remark).integer(g.recording);
}

void deviceType(wire::FrameBuilder& b, const DeviceType& t) {
    b.array(3).integer(t.id).text(t.name).text(t.text);
}

void device(wire::FrameBuilder& b, const Device& d) {
    b.array(16).integer(d.id).text(d.name).text(d.serial).integer(d.type).text(d.sim);
    b.text(d.innerName).text(d.remark).integer(d.owner).integer(d.ancestor1);
    b.integer(d.ancestor2).integer(d.unit).integer(d.group).text(d.renewal).text(d.expiry);
    b.text(d.registered).integer(d.pointCall);
}

void serviceDevice(wire::FrameBuilder& b, const ServiceDevice& s) {
    b.array(10).integer(s.id).text(s.name).text(s.serial).integer(s.type).text(s.sim);
    b.text(s.remark).integer(s.owner).integer(s.ancestor1).integer(s.ancestor2).integer(s.extra);
}

void deviceStatus(wire::FrameBuilder& b, const Device& d) {
    // The count 13 is serial, the statusText entries, values 1 and 2, SIM, type, remark and value
    // 3, so it holds only when statusText has exactly six entries; statusValue needs at least
    // three.
    b.array(13).text(d.serial);
    for (const std::string& t : d.statusText) b.text(t);
    b.integer(d.statusValue[0]).integer(d.statusValue[1]);
    b.text(d.sim).integer(d.type).text(d.remark).integer(d.statusValue[2]);
}

// Used for deletions by id, as the unit and group delete handlers do.
std::string withId(proto::Msg m, int id) {
    return wire::FrameBuilder().array(3).message(m).integer(id).finish();
}

namespace {
// Shared shape of the *Added frames: a three-element array with the message first and the record's
// own array last, written by put, which is one of the writers above.
template <class R, class Put>
std::string added(proto::Msg add, const R& r, Put put) {
    wire::FrameBuilder b(256);
    b.array(3).message(add);
    put(b, r);
    return b.finish();
}
}  // namespace

std::string accountAdded(const Account& a) {
    return added(proto::Msg::UserAdd, a, account);
}
std::string unitAdded(const Unit& u) {
    return added(proto::Msg::UnitAdd, u, unit);
}
std::string groupAdded(const Group& g) {
    return added(proto::Msg::GroupAdd, g, group);
}
std::string deviceAdded(const Device& d) {
    return added(proto::Msg::DeviceAdd, d, device);
}
std::string serviceDeviceAdded(const ServiceDevice& s) {
    return added(proto::Msg::SvrDeviceAdd, s, serviceDevice);
}

// Carries the account's whole list, not a change: deleteUnit calls it with the list as it stands
// after the removal.
std::string allocatedUnits(int accountId, const std::vector<int>& units) {
    wire::FrameBuilder b(64);
    b.array(3).message(proto::Msg::AllocatedUnits).integer(accountId).integers(units);
    return b.finish();
}

std::string switchGroups(const std::string& serial, const std::vector<int>& groups) {
    wire::FrameBuilder b(64);
    b.array(4).message(proto::Msg::SwitchGroupsReplace).text(serial).integers(groups);
    return b.finish();
}

std::string friends(const std::string& serial, const std::vector<std::string>& serials) {
    wire::FrameBuilder b(256);
    b.array(4).message(proto::Msg::FriendsReplace).text(serial).texts(serials);
    return b.finish();
}

std::string error(int code, const std::string& gbkText) {
    return wire::FrameBuilder(64)
        .array(3)
        .message(proto::Msg::Error)
        .integer(code)
        .text(gbkText)
        .finish();
}

std::string logLine(const std::string& gbkText) {
    return wire::FrameBuilder(64).array(2).message(proto::Msg::ServerLog).text(gbkText).finish();
}

}  // namespace server::items
