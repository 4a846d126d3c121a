/*
 * Builds the request frames the console sends. Each is one array whose count, passed to array(),
 * must equal the number of items appended after it. The first item is the command number, and most
 * requests then give a sub-command. List requests use sub-command 0, which matches
 * change::kFullList. Add, modify and delete use the numbers of the matching change kinds, so
 * command 254 deletes with 5, command 251 with 4, and units, groups and service devices with 3.
 * Each function only returns the bytes and leaves sending to the caller.
 */
#include "link/requests.h"

#include "link/frame_builder.h"

namespace requests {
namespace {

using wire::FrameBuilder;

// Requests that carry lists start with a larger buffer.
constexpr std::size_t kListCapacity = 8192;

// These are the shared shapes for requests that carry a command, a sub-command and at most one id,
// with array counts of 1, 2 and 3 to match.
std::string Bare(int command) { return FrameBuilder().array(1).integer(command).finish(); }

std::string WithSub(int command, int sub) {
    return FrameBuilder().array(2).integer(command).integer(sub).finish();
}

std::string WithId(int command, int sub, int id) {
    return FrameBuilder().array(3).integer(command).integer(sub).integer(id).finish();
}

}  // namespace

std::string Heartbeat() { return Bare(0); }

std::string Login(const std::string& user, const std::string& password) {
    // This builds the same four-item frame as CSocketClient::SendLogin, and the third text is
    // always the fixed word manager.
    return FrameBuilder().array(4).integer(1).text(user).text(password).text("manager").finish();
}

std::string UserList() { return WithSub(254, 0); }
std::string UnitList() { return WithSub(253, 0); }
std::string GroupList() { return WithSub(252, 0); }
std::string AllocatedUnits(int userId) { return WithId(248, 0, userId); }
std::string DeviceTypes() { return WithSub(250, 0); }
std::string DeviceList() { return WithSub(251, 0); }
std::string ServiceDeviceList() { return WithSub(249, 0); }
std::string SwitchGroupsList() { return WithSub(246, 0); }
std::string FriendsList() { return WithSub(244, 0); }
std::string DeviceStatusList() { return WithSub(8, 0); }

std::string AddUser(const std::string& name, const std::string& password,
                    const std::string& remark, int level) {
    // There are six items: the command, sub-command 1, then name, password, remark and level.
    // ModifyUser below drops the level and puts an id before the texts, so its count also stays at
    // six.
    return FrameBuilder().array(6).integer(254).integer(1).text(name).text(password).text(remark)
        .integer(level).finish();
}

std::string ModifyUser(int id, const std::string& name, const std::string& password,
                       const std::string& remark) {
    return FrameBuilder().array(6).integer(254).integer(2).integer(id).text(name).text(password)
        .text(remark).finish();
}

std::string DeleteUser(int id) { return WithId(254, 5, id); }

std::string SetSuperior(int level3UserId, int newLevel2Id) {
    return FrameBuilder().array(4).integer(254).integer(6).integer(level3UserId)
        .integer(newLevel2Id).finish();
}

// There are four items, with the whole unit id list as the fourth, built in the larger starting
// buffer.
std::string AllocateUnits(int level4UserId, const std::vector<int>& unitIds) {
    return FrameBuilder(kListCapacity).array(4).integer(248).integer(1).integer(level4UserId)
        .integers(unitIds).finish();
}

std::string AddUnit(int owner, const std::string& name, const std::string& remark) {
    return FrameBuilder().array(5).integer(253).integer(1).integer(owner).text(name).text(remark)
        .finish();
}

std::string ModifyUnit(int id, const std::string& name, const std::string& remark) {
    return FrameBuilder().array(5).integer(253).integer(2).integer(id).text(name).text(remark)
        .finish();
}

std::string DeleteUnit(int id) { return WithId(253, 3, id); }

std::string AddGroup(int owner, const std::string& name, const std::string& remark) {
    return FrameBuilder().array(5).integer(252).integer(1).integer(owner).text(name).text(remark)
        .finish();
}

std::string ModifyGroup(int id, const std::string& name, const std::string& remark) {
    return FrameBuilder().array(5).integer(252).integer(2).integer(id).text(name).text(remark)
        .finish();
}

// The flag goes out as 1 or 0 under sub-command 4 of the group command.
std::string SetRecording(int id, bool on) {
    return FrameBuilder().array(4).integer(252).integer(4).integer(id).integer(on ? 1 : 0).finish();
}

std::string DeleteGroup(int id) { return WithId(252, 3, id); }

std::string AddDevice(const DeviceFields& d) {
    // There are thirteen items: the command, sub-command 1 and the owner, then the fields in this
    // fixed order. ModifyDevice sends the same fields after the id but leaves out both dates,
    // which gives eleven.
    return FrameBuilder().array(13).integer(251).integer(1).integer(d.owner).text(d.name)
        .text(d.serial).integer(d.type).text(d.sim).text(d.innerName).text(d.remark)
        .integer(d.unit).integer(d.group).text(d.registrationDate).text(d.serviceExpiry).finish();
}

std::string ModifyDevice(int id, const DeviceFields& d) {
    return FrameBuilder().array(11).integer(251).integer(2).integer(id).text(d.name)
        .text(d.serial).integer(d.type).text(d.sim).text(d.innerName).text(d.remark)
        .integer(d.unit).integer(d.group).finish();
}

std::string RenewDevice(int id, int months, int amountPerDevice, int totalAmount) {
    // The sixth item is derived from months: 12 months gives 1, while 0 or a negative count gives
    // 2. The total follows it as the seventh item.
    return FrameBuilder().array(7).integer(251).integer(3).integer(id).integer(months)
        .integer(amountPerDevice).integer(months <= 0 ? 2 : 1).integer(totalAmount).finish();
}

std::string DeleteDevice(int id) { return WithId(251, 4, id); }

std::string SetSwitchGroups(const std::string& serial, const std::vector<int>& groupIds) {
    return FrameBuilder(kListCapacity).array(4).integer(246).integer(1).text(serial)
        .integers(groupIds).finish();
}

std::string SetFriends(const std::string& serial, const std::vector<std::string>& friendSerials) {
    return FrameBuilder(kListCapacity).array(4).integer(244).integer(1).text(serial)
        .texts(friendSerials).finish();
}

// This sends command 19 with the serial as the second item and 5, the value of
// change::kPointCallChanged, as the third, then the flag as 1 or 0.
std::string SetPointCall(const std::string& serial, bool on) {
    return FrameBuilder().array(4).integer(19).text(serial).integer(5).integer(on ? 1 : 0).finish();
}

std::string AddServiceDevice(const ServiceDeviceFields& d) {
    return FrameBuilder().array(8).integer(249).integer(1).integer(d.owner).text(d.name)
        .text(d.serial).integer(d.serviceType).text(d.sim).text(d.remark).finish();
}

std::string ModifyServiceDevice(int id, const ServiceDeviceFields& d) {
    return FrameBuilder().array(8).integer(249).integer(2).integer(id).text(d.name)
        .text(d.serial).integer(d.serviceType).text(d.sim).text(d.remark).finish();
}

std::string DeleteServiceDevice(int id) { return WithId(249, 3, id); }

}  // namespace requests
