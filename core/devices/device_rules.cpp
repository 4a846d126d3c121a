/*
 * Turns the device cache into the device page's table and answers the page's small rule questions.
 * DeviceRows asks DevicesInOrder for the accepted records ordered by id, then builds one row for
 * each through DeviceRow. DeviceRow fills the thirteen columns in DeviceColumn order and takes the
 * point-call text from GBK strings that are converted once. Headers and widths are plain tables
 * indexed by column number and clamped to the valid range. The command checks return a bilingual
 * refusal or nothing, and SortChoices gives the drop-down lists a name order with ties broken by
 * id.
 */
#include "core/devices/device_rules.h"

#include <algorithm>
#include <cstring>

#include "core/model/language.h"
#include "platform/gbk.h"

namespace devices {
namespace {

// Entries follow the DeviceColumn enumerators one for one, because DeviceColumnHeader indexes this
// table by column number. A new column needs its enumerator and its entry at the same position.
constexpr Text kHeaders[kDeviceColumnCount] = {
    {"Device name", "设备名称"},
    {"Device ID", "设备序号"},
    {"Inner name", "内部名称"},
    {"SIM Number", "SIM卡号"},
    {"Device type", "设备类型"},
    {"Own user", "所属用户"},
    {"Own unit", "所属单位"},
    {"Own group", "所属分组"},
    {"Registration date", "注册日期"},
    {"Renewal date", "续费日期"},
    {"Service expiration", "服务到期"},
    {"Point call function", "点呼功能"},
    {"remark", "备注"},
};

// The widths use the same column order as the headers, so the remark column is the 300-wide last
// entry.
constexpr int kWidths[kDeviceColumnCount] = {100, 80,  100, 100, 80, 100, 100,
                                             100, 150, 80,  80,  80, 300};

// The point-call texts go into every row: converted to GBK once per language.
const std::string& GbkPointCall(bool on, bool chinese) {
    // As a function-local static, this table is built on the first call only, and the language
    // initializes it once even if first calls race. It is indexed by language first, then by on or
    // off.
    static const std::string texts[2][2] = {{platform::utf8ToGbk(PointCallText(false).english),
                                             platform::utf8ToGbk(PointCallText(true).english)},
                                            {platform::utf8ToGbk(PointCallText(false).chinese),
                                             platform::utf8ToGbk(PointCallText(true).chinese)}};
    return texts[chinese ? 1 : 0][on ? 1 : 0];
}

}  // namespace

Text DeviceColumnHeader(int column) {
    // An out-of-range column clamps to the nearest end: -1 yields the name header and 20 yields
    // the remark header. DeviceColumnWidth clamps the same way.
    return kHeaders[std::clamp(column, 0, kDeviceColumnCount - 1)];
}

int DeviceColumnWidth(int column) {
    return kWidths[std::clamp(column, 0, kDeviceColumnCount - 1)];
}

std::vector<lists::SortKind> DeviceSortKinds() {
    using K = lists::SortKind;
    // Every column starts as Text; only the type, point-call and remark columns are overridden.
    std::vector<K> kinds(kDeviceColumnCount, K::Text);
    kinds[kColType] = K::Number;
    kinds[kColPointCall] = K::None;
    kinds[kColRemark] = K::None;
    return kinds;
}

Text PointCallText(bool on) {
    return on ? Text{"Open", "开启"} : Text{"Close", "关闭"};
}

lists::Row DeviceRow(const DeviceRecord& d, const DeviceTypeList& types, bool chinese) {
    lists::Row row;
    row.id = d.id;
    row.texts.reserve(kDeviceColumnCount);
    row.texts.emplace_back(d.name());
    row.texts.emplace_back(d.serial());
    row.texts.emplace_back(d.innerName());
    row.texts.emplace_back(d.sim());
    // When ForTypeId finds no type, the row shows an empty type text.
    const CDevType* type = types.ForTypeId(d.type);
    row.texts.emplace_back(type ? std::string_view(type->name) : std::string_view());
    row.texts.emplace_back(d.ownerName());
    row.texts.emplace_back(d.unitName());
    row.texts.emplace_back(d.groupName());
    row.texts.emplace_back(d.registrationDate());
    row.texts.emplace_back(d.renewalDate());
    row.texts.emplace_back(d.serviceExpiry());
    // Any nonzero pointCall counts as on.
    row.texts.emplace_back(GbkPointCall(d.pointCall != 0, chinese));
    row.texts.emplace_back(d.remark());
    // Only the type column sorts by number; the columns after it need no key.
    row.numbers.assign(kColType + 1, 0);
    row.numbers[kColType] = d.type;
    return row;
}

std::vector<const DeviceRecord*> DevicesInOrder(const DeviceCache& devices,
                                                const DeviceTest& keep) {
    // Chosen first, then ordered: a filter sorts only what it lists. The ids sit next to
    // their records so the sort never reaches into them.
    std::vector<std::pair<int, const DeviceRecord*>> chosen;
    // Without a filter every record is kept, so the final size is known in advance; with a filter
    // it is not, so nothing is reserved.
    if (!keep) chosen.reserve(devices.Size());
    devices.ForEach([&](const DeviceRecord& d) {
        if (!keep || keep(d)) chosen.emplace_back(d.id, &d);
    });
    std::sort(chosen.begin(), chosen.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const DeviceRecord*> order;
    order.reserve(chosen.size());
    for (const auto& [id, d] : chosen) order.push_back(d);
    return order;
}

std::vector<lists::Row> DeviceRows(const DeviceCache& devices, const DeviceTypeList& types,
                                   bool chinese, const DeviceTest& keep) {
    std::vector<lists::Row> rows;
    const std::vector<const DeviceRecord*> order = DevicesInOrder(devices, keep);
    rows.reserve(order.size());
    for (const DeviceRecord* d : order) rows.push_back(DeviceRow(*d, types, chinese));
    return rows;
}

bool MatchesFind(const DeviceRecord& d, std::string_view gbkText, FindMode mode) {
    const std::string_view field = mode == FindMode::BySerial ? d.serial() : d.name();
    // An empty search text matches every device, because find of an empty view returns 0.
    return field.find(gbkText) != std::string_view::npos;
}

// This is an exact match, so levels above kLevel3 lose the buttons just as lower ones do.
bool KeepsLevel3Buttons(int ownLevel) {
    return ownLevel == kLevel3;
}

std::optional<Refusal> CheckAdd(bool loggedIn) {
    if (!loggedIn) return Refusal{{"You are not logged in yet", "你还没有登录"}, kTitleError};
    return std::nullopt;
}

std::optional<Refusal> CheckModify(bool loggedIn, bool rowSelected) {
    if (!loggedIn) return Refusal{{"You're not logged in yet", "你还没有登录"}, kTitleError};
    // Login is checked first, so a logged-out user with no row selected sees only the login
    // refusal.
    if (!rowSelected)
        return Refusal{{"Please select the equipment you want to modify", "请选中你要修改的设备"},
                       kTitleHints};
    return std::nullopt;
}

void SortChoices(std::vector<Choice>& choices) {
    // std::string compares as unsigned bytes: GBK byte order.
    std::sort(choices.begin(), choices.end(), [](const Choice& a, const Choice& b) {
        // Equal names fall back to the id, so {5, "A"} always sorts before {9, "A"} whatever the
        // input order.
        return a.name != b.name ? a.name < b.name : a.id < b.id;
    });
}

}  // namespace devices
