#pragma once
// The device list without a widget: its columns and their texts, the sort rules, the rows
// built from the device cache, the find rule, the role rule of the level-3 buttons and the
// checks of the page's commands. The page, varnexctl and the benchmarks call these.
// Texts and refusals are the core's one bilingual type (core/text.h).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lists/list_rows.h"
#include "core/model/caches.h"
#include "core/model/records.h"
#include "core/text.h"

namespace devices {

using varnex::kTitleError;
using varnex::kTitleHints;
using varnex::kTitleTip;
using varnex::Refusal;
using varnex::Text;

// An entry of a drop-down list: the record's id and the name shown (GBK).
struct Choice {
    int id = 0;
    std::string name;
    bool operator==(const Choice&) const = default;
};

// ---- the list

enum DeviceColumn : int {
    kColName,
    kColSerial,
    kColInnerName,
    kColSim,
    kColType,
    kColOwner,
    kColUnit,
    kColGroup,
    kColRegistered,
    kColRenewal,
    kColExpiry,
    kColPointCall,
    kColRemark,
    kDeviceColumnCount
};

Text DeviceColumnHeader(int column);
int DeviceColumnWidth(int column);
// Text columns compare GBK bytes; the type column compares type ids, not the names shown;
// point call and remark do not sort.
std::vector<lists::SortKind> DeviceSortKinds();
Text PointCallText(bool on);

// One row (texts GBK). The type shown is entry (type - 1) of the type list, empty when out
// of range. Lock the caches around the call.
lists::Row DeviceRow(const DeviceRecord& d, const DeviceTypeList& types, bool chinese);

using DeviceTest = std::function<bool(const DeviceRecord&)>;

// The cached devices that `keep` accepts (all without one) in the order the page lists
// them: by id, so a reload, a filter and a find always list the same devices alike (the
// cache itself has no order).
std::vector<const DeviceRecord*> DevicesInOrder(const DeviceCache& devices,
                                                const DeviceTest& keep = {});
// The rows of every device that `keep` accepts (all without one), in DevicesInOrder.
std::vector<lists::Row> DeviceRows(const DeviceCache& devices, const DeviceTypeList& types,
                                   bool chinese, const DeviceTest& keep = {});

// ---- find

// Mode 0 ("Search by name") looks in the device name, mode 1 ("Search by ID") in the
// serial number: a case-sensitive substring of the GBK bytes.
enum class FindMode { ByName = 0, BySerial = 1 };
bool MatchesFind(const DeviceRecord& d, std::string_view gbkText, FindMode mode);

// ---- the page's commands

// The switching-group and friends buttons serve level-3 accounts only; a rebuild of the
// list hides them for good for any other level.
bool KeepsLevel3Buttons(int ownLevel);

std::optional<Refusal> CheckAdd(bool loggedIn);
std::optional<Refusal> CheckModify(bool loggedIn, bool rowSelected);

// The device a dialog was opened for has been deleted meanwhile.
inline constexpr Text kDeviceGone{"The device has been deleted meanwhile; nothing was sent",
                                  "该设备已被删除，未发送任何修改"};
inline constexpr Text kNotSent{
    "The request could not be sent: the connection to the server is down",
    "请求未能发送：与服务器的连接已断开"};

// Shared by the page's and the dialog's lists: a GBK name order that never depends on the
// cache's order (ties by id).
void SortChoices(std::vector<Choice>& choices);

}  // namespace devices
