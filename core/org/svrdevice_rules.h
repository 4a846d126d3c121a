#pragma once
// The service-device page's rules, without a widget: the service types, row texts of the
// list, the dialog's typing filter and its checks in order (serial uniqueness through the
// device and service-device serial indexes), and the refusals of the page's commands. The
// dialog, the page and `varnexctl svrdevice` call these.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lists/list_rows.h"
#include "core/model/caches.h"
#include "core/org/record_rules.h"

namespace org {

// ---- service types

enum ServiceType : int { kSingleCall = 1, kBroadcast = 2 };

struct ServiceTypeEntry {
    int value;
    Text name;
};
// The dialog's type list, in its order.
const std::vector<ServiceTypeEntry>& ServiceTypes();

// ---- the list (no sorting: every column compares equal)

enum SvrDeviceColumn : int {
    kSvrColName,
    kSvrColSerial,
    kSvrColSim,
    kSvrColType,
    kSvrColOwner,
    kSvrColRemark,
    kSvrColumnCount
};
std::vector<lists::SortKind> SvrDeviceSortKinds();
Text SvrDeviceColumnHeader(int column);
int SvrDeviceColumnWidth(int column);

// The type column: the single-call text for type 1, the broadcast text for anything else.
Text ServiceTypeColumnText(int serviceType);

// One row (GBK); the owner's name is looked up when the row is written, empty when the owner
// is not cached. Lock the caches.
lists::Row SvrDeviceRow(const ServiceDeviceRecord& d, const UserCache& users, bool chinese);
std::vector<lists::Row> SvrDeviceRows(const ServiceDeviceCache& devices, const UserCache& users,
                                      bool chinese);

// ---- the dialog

inline constexpr std::size_t kSvrNameMax = 40;    // on OK
inline constexpr std::size_t kSerialMin = 5;      // on OK; the message names 5
inline constexpr std::size_t kSerialMax = 20;     // on OK
inline constexpr std::size_t kSimInputMax = 21;   // typing stops here, digits only
inline constexpr std::size_t kSimMax = 30;        // on OK
inline constexpr std::size_t kSvrRemarkMax = 40;  // on OK

// What the SIM box lets a user type: digits, at most kSimInputMax of them.
bool SimTypable(std::string_view sim);

struct SvrDeviceForm {
    std::string name;     // GBK, as typed
    std::string serial;   // GBK
    std::string sim;      // GBK
    std::string remark;   // GBK
    int serviceType = 0;  // the type list's choice; 0 when none is selected
    int owner = 0;        // the owner list's choice; 0 when none is selected
};

// The checks of OK, in order; on success name, serial and SIM are trimmed. `recordSerial`
// is the modified record's serial (null in add mode): the uniqueness check runs in modify
// mode only for a changed serial, with the modify texts. Lock the caches around the call.
std::optional<Refusal> CheckSvrDeviceForm(SvrDeviceForm& form, const std::string* recordSerial,
                                          const DeviceCache& devices,
                                          const ServiceDeviceCache& svrDevices);

// The modify texts are titled with the application's name (the per-user store's name too).
inline constexpr Text kTitleApplication{"TavikManage", "TavikManage"};

// ---- the page's commands (the add command opens its dialog without a check)

std::optional<Refusal> CheckSvrDeviceModify(bool loggedIn, bool selected);
std::optional<Refusal> CheckSvrDeviceDelete(bool loggedIn, bool selected);
// "Make sure you want to delete device:NAME?..." in the UI language (UTF-8); titled
// kTitleHints.
std::string SvrDeviceDeleteQuestion(std::string_view gbkName);

inline constexpr Text kSvrDeviceGone{
    "The service device has been deleted meanwhile; nothing was sent",
    "该服务设备已被删除，未发送任何修改"};

}  // namespace org
