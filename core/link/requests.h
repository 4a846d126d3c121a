#pragma once
// Every request the console sends, as a complete frame ready for SendBytes. Element
// order and types are the server's; texts are GBK bytes.

#include <array>
#include <string>
#include <vector>

struct DeviceFields {
    int owner = 0;
    std::string name;
    std::string serial;
    int type = 0;
    std::string sim;
    std::string innerName;
    std::string remark;
    int unit = 0;
    int group = 0;
    std::string registrationDate;  // "%Y-%m-%d"
    std::string serviceExpiry;     // "%Y-%m-%d"
};

struct ServiceDeviceFields {
    int owner = 0;
    std::string name;
    std::string serial;
    int serviceType = 0;
    std::string sim;
    std::string remark;
};

// A device as the migration copies it to another server ([251, 5, ...]).
struct DeviceCopyFields {
    int owner = 0;
    std::string name;
    std::string serial;
    int type = 0;
    std::string sim;
    std::string innerName;
    std::string remark;
    int unit = 0;
    int group = 0;
    std::string registrationDate;
    std::string renewalDate;
    std::string serviceExpiry;
    int pointCall = 0;
};

// A device's status record as the migration copies it ([8, 1, ...]).
struct DeviceStatusFields {
    std::string serial;
    std::string sim;
    std::string name;
    std::string remark;
    int type = 0;
    std::array<std::string, 6> texts;  // status texts 1..6; text 2 is not sent
    std::array<int, 3> values{};
};

namespace requests {

// Sent by the link itself.
std::string Heartbeat();
std::string Login(const std::string& user, const std::string& password);
std::string UserList();
std::string UnitList();
std::string GroupList();
std::string AllocatedUnits(int userId);
std::string DeviceTypes();
std::string DeviceList();
std::string ServiceDeviceList();
std::string SwitchGroupsList();
std::string FriendsList();
std::string DeviceStatusList();

// Sent on a user's action.
std::string AddUser(const std::string& name, const std::string& password, const std::string& remark,
                    int level);
std::string ModifyUser(int id, const std::string& name, const std::string& password,
                       const std::string& remark);
std::string DeleteUser(int id);
std::string SetSuperior(int level3UserId, int newLevel2Id);
std::string AllocateUnits(int level4UserId, const std::vector<int>& unitIds);
std::string AddUnit(int owner, const std::string& name, const std::string& remark);
std::string ModifyUnit(int id, const std::string& name, const std::string& remark);
std::string DeleteUnit(int id);
std::string AddGroup(int owner, const std::string& name, const std::string& remark);
std::string ModifyGroup(int id, const std::string& name, const std::string& remark);
std::string SetRecording(int id, bool on);
std::string DeleteGroup(int id);
std::string AddDevice(const DeviceFields& d);
// Owner and dates are not part of a modify.
std::string ModifyDevice(int id, const DeviceFields& d);
// Kind 2 for months of 0 or less, else 1.
std::string RenewDevice(int id, int months, int amountPerDevice, int totalAmount);
std::string DeleteDevice(int id);
std::string SetSwitchGroups(const std::string& serial, const std::vector<int>& groupIds);
std::string SetFriends(const std::string& serial, const std::vector<std::string>& friendSerials);
std::string SetPointCall(const std::string& serial, bool on);
std::string AddServiceDevice(const ServiceDeviceFields& d);
std::string ModifyServiceDevice(int id, const ServiceDeviceFields& d);
std::string DeleteServiceDevice(int id);

// Sent by the data migration to its target.
std::string CopyDevice(const DeviceCopyFields& d);
std::string SetDeviceStatus(const DeviceStatusFields& s);

}  // namespace requests
