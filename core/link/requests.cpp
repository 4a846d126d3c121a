/*
 * Builds each request frame as one msgpack array with FrameBuilder. message() writes the command,
 * plus the sub when proto::HasSub says so, and the arguments follow. The count given to array()
 * must equal those elements exactly. For example, AddUser is 2 + 4 = 6, and Login, whose message
 * writes one element, is 1 + 3 = 4. Frames carrying lists start with kListCapacity bytes; the rest
 * use FrameBuilder's default.
 */
#include "core/link/requests.h"

#include "protocol/frame_builder.h"
#include "protocol/protocol.h"

namespace requests {
namespace {

using wire::FrameBuilder;

// Requests that carry lists start with a larger buffer.
constexpr std::size_t kListCapacity = 8192;

using proto::Msg;

// [command] or [command, sub]: the message alone.
std::string Bare(Msg m) {
    // The array holds one element, or two when the message has a sub. Heartbeat and the list
    // requests use it.
    return FrameBuilder().array(proto::HasSub(m) ? 2 : 1).message(m).finish();
}

// [command, sub, id]
std::string WithId(Msg m, int id) {
    // The fixed count of 3 counts command, sub and id.
    return FrameBuilder().array(3).message(m).integer(id).finish();
}

}  // namespace

std::string Heartbeat() {
    return Bare(Msg::Heartbeat);
}

// The third text is the fixed literal "manager". With three texts after the message, the count of
// 4 leaves one element for the message itself.
std::string Login(const std::string& user, const std::string& password) {
    return FrameBuilder()
        .array(4)
        .message(Msg::Login)
        .text(user)
        .text(password)
        .text("manager")
        .finish();
}

std::string UserList() {
    return Bare(Msg::UserList);
}
std::string UnitList() {
    return Bare(Msg::UnitList);
}
std::string GroupList() {
    return Bare(Msg::GroupList);
}
// Sends [command, sub, user id]. OnUnitList sends one of these per level-4 user when the own
// account is level 3.
std::string AllocatedUnits(int userId) {
    return WithId(Msg::AllocatedUnitsList, userId);
}
std::string DeviceTypes() {
    return Bare(Msg::DeviceTypeList);
}
std::string DeviceList() {
    return Bare(Msg::DeviceList);
}
std::string ServiceDeviceList() {
    return Bare(Msg::SvrDeviceList);
}
std::string SwitchGroupsList() {
    return Bare(Msg::SwitchGroupsList);
}
std::string FriendsList() {
    return Bare(Msg::FriendsList);
}
std::string DeviceStatusList() {
    return Bare(Msg::DeviceStatusList);
}

// Count 6 = command and sub plus name, password, remark and level.
std::string AddUser(const std::string& name, const std::string& password, const std::string& remark,
                    int level) {
    return FrameBuilder()
        .array(6)
        .message(Msg::UserAdd)
        .text(name)
        .text(password)
        .text(remark)
        .integer(level)
        .finish();
}

// Sends name before password here, while the modify notice read by OnUserModified is [id,
// password, remark, name].
std::string ModifyUser(int id, const std::string& name, const std::string& password,
                       const std::string& remark) {
    return FrameBuilder()
        .array(6)
        .message(Msg::UserModify)
        .integer(id)
        .text(name)
        .text(password)
        .text(remark)
        .finish();
}

std::string DeleteUser(int id) {
    return WithId(Msg::UserDelete, id);
}

// Count 4 = command and sub plus the two ids.
std::string SetSuperior(int level3UserId, int newLevel2Id) {
    return FrameBuilder()
        .array(4)
        .message(Msg::UserSuperior)
        .integer(level3UserId)
        .integer(newLevel2Id)
        .finish();
}

// integers() writes the unit ids as one nested array, so the whole list counts as a single element
// of the 4.
std::string AllocateUnits(int level4UserId, const std::vector<int>& unitIds) {
    return FrameBuilder(kListCapacity)
        .array(4)
        .message(Msg::AllocateUnits)
        .integer(level4UserId)
        .integers(unitIds)
        .finish();
}

std::string AddUnit(int owner, const std::string& name, const std::string& remark) {
    return FrameBuilder()
        .array(5)
        .message(Msg::UnitAdd)
        .integer(owner)
        .text(name)
        .text(remark)
        .finish();
}

std::string ModifyUnit(int id, const std::string& name, const std::string& remark) {
    return FrameBuilder()
        .array(5)
        .message(Msg::UnitModify)
        .integer(id)
        .text(name)
        .text(remark)
        .finish();
}

std::string DeleteUnit(int id) {
    return WithId(Msg::UnitDelete, id);
}

std::string AddGroup(int owner, const std::string& name, const std::string& remark) {
    return FrameBuilder()
        .array(5)
        .message(Msg::GroupAdd)
        .integer(owner)
        .text(name)
        .text(remark)
        .finish();
}

std::string ModifyGroup(int id, const std::string& name, const std::string& remark) {
    return FrameBuilder()
        .array(5)
        .message(Msg::GroupModify)
        .integer(id)
        .text(name)
        .text(remark)
        .finish();
}

std::string SetRecording(int id, bool on) {
    return FrameBuilder()
        .array(4)
        .message(Msg::GroupRecording)
        .integer(id)
        .integer(on ? 1 : 0)
        .finish();
}

std::string DeleteGroup(int id) {
    return WithId(Msg::GroupDelete, id);
}

// Count 13 = 2 + 11 fields; the renewal date is not sent on an add.
std::string AddDevice(const DeviceFields& d) {
    return FrameBuilder()
        .array(13)
        .message(Msg::DeviceAdd)
        .integer(d.owner)
        .text(d.name)
        .text(d.serial)
        .integer(d.type)
        .text(d.sim)
        .text(d.innerName)
        .text(d.remark)
        .integer(d.unit)
        .integer(d.group)
        .text(d.registrationDate)
        .text(d.serviceExpiry)
        .finish();
}

// Count 11 = 2 + the id and 8 fields; owner and the dates are not sent on a modify.
std::string ModifyDevice(int id, const DeviceFields& d) {
    return FrameBuilder()
        .array(11)
        .message(Msg::DeviceModify)
        .integer(id)
        .text(d.name)
        .text(d.serial)
        .integer(d.type)
        .text(d.sim)
        .text(d.innerName)
        .text(d.remark)
        .integer(d.unit)
        .integer(d.group)
        .finish();
}

// The fourth argument is derived from months: 2 when months <= 0, otherwise 1. For example, months
// 0 sends 2 and months 12 sends 1.
std::string RenewDevice(int id, int months, int amountPerDevice, int totalAmount) {
    return FrameBuilder()
        .array(7)
        .message(Msg::DeviceRenew)
        .integer(id)
        .integer(months)
        .integer(amountPerDevice)
        .integer(months <= 0 ? 2 : 1)
        .integer(totalAmount)
        .finish();
}

std::string DeleteDevice(int id) {
    return WithId(Msg::DeviceDelete, id);
}

// The group ids travel as one nested array, giving 2 + serial + list = 4.
std::string SetSwitchGroups(const std::string& serial, const std::vector<int>& groupIds) {
    return FrameBuilder(kListCapacity)
        .array(4)
        .message(Msg::SwitchGroupsReplace)
        .text(serial)
        .integers(groupIds)
        .finish();
}

std::string SetFriends(const std::string& serial, const std::vector<std::string>& friendSerials) {
    return FrameBuilder(kListCapacity)
        .array(4)
        .message(Msg::FriendsReplace)
        .text(serial)
        .texts(friendSerials)
        .finish();
}

// Count 4 with three arguments after the message, so this message writes one element.
std::string SetPointCall(const std::string& serial, bool on) {
    return FrameBuilder()
        .array(4)
        .message(Msg::DeviceParam)
        .text(serial)
        .integer(proto::kParamPointCall)
        .integer(on ? 1 : 0)
        .finish();
}

// Count 8 = 2 + owner, name, serial, service type, sim and remark.
std::string AddServiceDevice(const ServiceDeviceFields& d) {
    return FrameBuilder()
        .array(8)
        .message(Msg::SvrDeviceAdd)
        .integer(d.owner)
        .text(d.name)
        .text(d.serial)
        .integer(d.serviceType)
        .text(d.sim)
        .text(d.remark)
        .finish();
}

std::string ModifyServiceDevice(int id, const ServiceDeviceFields& d) {
    return FrameBuilder()
        .array(8)
        .message(Msg::SvrDeviceModify)
        .integer(id)
        .text(d.name)
        .text(d.serial)
        .integer(d.serviceType)
        .text(d.sim)
        .text(d.remark)
        .finish();
}

std::string DeleteServiceDevice(int id) {
    return WithId(Msg::SvrDeviceDelete, id);
}

std::string CopyDevice(const DeviceCopyFields& d) {
    // The point call travels as one unsigned byte, as the target reads it.
    const auto pointCall = static_cast<std::uint8_t>(d.pointCall);
    // Count 15 = 2 + 13 fields; this is the only device request here that sends the renewal date.
    // The cast wraps modulo 256, so 256 is sent as 0.
    return FrameBuilder()
        .array(15)
        .message(Msg::DeviceCopy)
        .integer(d.owner)
        .text(d.name)
        .text(d.serial)
        .integer(d.type)
        .text(d.sim)
        .text(d.innerName)
        .text(d.remark)
        .integer(d.unit)
        .integer(d.group)
        .text(d.registrationDate)
        .text(d.renewalDate)
        .text(d.serviceExpiry)
        .integer(pointCall)
        .finish();
}

// Count 15 = 2 + 13 values. name takes the fourth text position, between texts[0] and texts[2],
// and texts[1] is not sent.
std::string SetDeviceStatus(const DeviceStatusFields& s) {
    return FrameBuilder()
        .array(15)
        .message(Msg::DeviceStatusSet)
        .text(s.serial)
        .text(s.sim)
        .text(s.texts[0])
        .text(s.name)
        .text(s.texts[2])
        .text(s.texts[3])
        .text(s.texts[4])
        .text(s.texts[5])
        .integer(s.type)
        .integer(s.values[0])
        .integer(s.values[1])
        .text(s.remark)
        .integer(s.values[2])
        .finish();
}

}  // namespace requests
