#include "core/link/requests.h"

#include "protocol/frame_builder.h"
#include "protocol/protocol.h"

namespace requests {
namespace {

using wire::FrameBuilder;

// Requests that carry lists start with a larger buffer.
constexpr std::size_t kListCapacity = 8192;

std::string Bare(int command) {
    return FrameBuilder().array(1).integer(command).finish();
}

std::string WithSub(int command, int sub) {
    return FrameBuilder().array(2).integer(command).integer(sub).finish();
}

std::string WithId(int command, int sub, int id) {
    return FrameBuilder().array(3).integer(command).integer(sub).integer(id).finish();
}

}  // namespace

std::string Heartbeat() {
    return Bare(proto::kCmdHeartbeat);
}

std::string Login(const std::string& user, const std::string& password) {
    return FrameBuilder()
        .array(4)
        .integer(proto::kCmdLogin)
        .text(user)
        .text(password)
        .text("manager")
        .finish();
}

std::string UserList() {
    return WithSub(proto::kCmdUser, proto::kSubList);
}
std::string UnitList() {
    return WithSub(proto::kCmdUnit, proto::kSubList);
}
std::string GroupList() {
    return WithSub(proto::kCmdGroup, proto::kSubList);
}
std::string AllocatedUnits(int userId) {
    return WithId(proto::kCmdUserUnits, proto::kSubList, userId);
}
std::string DeviceTypes() {
    return WithSub(proto::kCmdDevType, proto::kSubList);
}
std::string DeviceList() {
    return WithSub(proto::kCmdDevice, proto::kSubList);
}
std::string ServiceDeviceList() {
    return WithSub(proto::kCmdSvrDevice, proto::kSubList);
}
std::string SwitchGroupsList() {
    return WithSub(proto::kCmdSwitchGroups, proto::kSubList);
}
std::string FriendsList() {
    return WithSub(proto::kCmdFriends, proto::kSubList);
}
std::string DeviceStatusList() {
    return WithSub(proto::kCmdDeviceStatus, proto::kSubList);
}

std::string AddUser(const std::string& name, const std::string& password, const std::string& remark,
                    int level) {
    return FrameBuilder()
        .array(6)
        .integer(proto::kCmdUser)
        .integer(proto::kSubAdd)
        .text(name)
        .text(password)
        .text(remark)
        .integer(level)
        .finish();
}

std::string ModifyUser(int id, const std::string& name, const std::string& password,
                       const std::string& remark) {
    return FrameBuilder()
        .array(6)
        .integer(proto::kCmdUser)
        .integer(proto::kSubModify)
        .integer(id)
        .text(name)
        .text(password)
        .text(remark)
        .finish();
}

std::string DeleteUser(int id) {
    return WithId(proto::kCmdUser, proto::kSubUserDelete, id);
}

std::string SetSuperior(int level3UserId, int newLevel2Id) {
    return FrameBuilder()
        .array(4)
        .integer(proto::kCmdUser)
        .integer(proto::kSubUserSuperior)
        .integer(level3UserId)
        .integer(newLevel2Id)
        .finish();
}

std::string AllocateUnits(int level4UserId, const std::vector<int>& unitIds) {
    return FrameBuilder(kListCapacity)
        .array(4)
        .integer(proto::kCmdUserUnits)
        .integer(proto::kSubReplace)
        .integer(level4UserId)
        .integers(unitIds)
        .finish();
}

std::string AddUnit(int owner, const std::string& name, const std::string& remark) {
    return FrameBuilder()
        .array(5)
        .integer(proto::kCmdUnit)
        .integer(proto::kSubAdd)
        .integer(owner)
        .text(name)
        .text(remark)
        .finish();
}

std::string ModifyUnit(int id, const std::string& name, const std::string& remark) {
    return FrameBuilder()
        .array(5)
        .integer(proto::kCmdUnit)
        .integer(proto::kSubModify)
        .integer(id)
        .text(name)
        .text(remark)
        .finish();
}

std::string DeleteUnit(int id) {
    return WithId(proto::kCmdUnit, proto::kSubDelete, id);
}

std::string AddGroup(int owner, const std::string& name, const std::string& remark) {
    return FrameBuilder()
        .array(5)
        .integer(proto::kCmdGroup)
        .integer(proto::kSubAdd)
        .integer(owner)
        .text(name)
        .text(remark)
        .finish();
}

std::string ModifyGroup(int id, const std::string& name, const std::string& remark) {
    return FrameBuilder()
        .array(5)
        .integer(proto::kCmdGroup)
        .integer(proto::kSubModify)
        .integer(id)
        .text(name)
        .text(remark)
        .finish();
}

std::string SetRecording(int id, bool on) {
    return FrameBuilder()
        .array(4)
        .integer(proto::kCmdGroup)
        .integer(proto::kSubGroupRecording)
        .integer(id)
        .integer(on ? 1 : 0)
        .finish();
}

std::string DeleteGroup(int id) {
    return WithId(proto::kCmdGroup, proto::kSubDelete, id);
}

std::string AddDevice(const DeviceFields& d) {
    return FrameBuilder()
        .array(13)
        .integer(proto::kCmdDevice)
        .integer(proto::kSubAdd)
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

std::string ModifyDevice(int id, const DeviceFields& d) {
    return FrameBuilder()
        .array(11)
        .integer(proto::kCmdDevice)
        .integer(proto::kSubModify)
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

std::string RenewDevice(int id, int months, int amountPerDevice, int totalAmount) {
    return FrameBuilder()
        .array(7)
        .integer(proto::kCmdDevice)
        .integer(proto::kSubDeviceRenew)
        .integer(id)
        .integer(months)
        .integer(amountPerDevice)
        .integer(months <= 0 ? 2 : 1)
        .integer(totalAmount)
        .finish();
}

std::string DeleteDevice(int id) {
    return WithId(proto::kCmdDevice, proto::kSubDeviceDelete, id);
}

std::string SetSwitchGroups(const std::string& serial, const std::vector<int>& groupIds) {
    return FrameBuilder(kListCapacity)
        .array(4)
        .integer(proto::kCmdSwitchGroups)
        .integer(proto::kSubReplace)
        .text(serial)
        .integers(groupIds)
        .finish();
}

std::string SetFriends(const std::string& serial, const std::vector<std::string>& friendSerials) {
    return FrameBuilder(kListCapacity)
        .array(4)
        .integer(proto::kCmdFriends)
        .integer(proto::kSubReplace)
        .text(serial)
        .texts(friendSerials)
        .finish();
}

std::string SetPointCall(const std::string& serial, bool on) {
    return FrameBuilder()
        .array(4)
        .integer(proto::kCmdDeviceParam)
        .text(serial)
        .integer(proto::kParamPointCall)
        .integer(on ? 1 : 0)
        .finish();
}

std::string AddServiceDevice(const ServiceDeviceFields& d) {
    return FrameBuilder()
        .array(8)
        .integer(proto::kCmdSvrDevice)
        .integer(proto::kSubAdd)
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
        .integer(proto::kCmdSvrDevice)
        .integer(proto::kSubModify)
        .integer(id)
        .text(d.name)
        .text(d.serial)
        .integer(d.serviceType)
        .text(d.sim)
        .text(d.remark)
        .finish();
}

std::string DeleteServiceDevice(int id) {
    return WithId(proto::kCmdSvrDevice, proto::kSubDelete, id);
}

std::string CopyDevice(const DeviceCopyFields& d) {
    // The point call travels as one unsigned byte, as the target reads it.
    const auto pointCall = static_cast<std::uint8_t>(d.pointCall);
    return FrameBuilder()
        .array(15)
        .integer(proto::kCmdDevice)
        .integer(proto::kSubDeviceCopy)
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

std::string SetDeviceStatus(const DeviceStatusFields& s) {
    return FrameBuilder()
        .array(15)
        .integer(proto::kCmdDeviceStatus)
        .integer(proto::kSubAdd)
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
