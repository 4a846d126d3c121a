/*
 * Provides the service-device page's list rows, headers, widths and type texts, plus the SIM box's
 * typing filter and the dialog's OK checks. Those checks look in both the ordinary and the
 * service-device caches for serial clashes. SvrDeviceRows calls SvrDeviceRow once per cached
 * device, in the cache's order. CheckSvrDeviceForm stops at the first failing check and writes the
 * trimmed texts back only when all pass.
 */
#include "core/org/svrdevice_rules.h"

#include <algorithm>

namespace org {

const std::vector<ServiceTypeEntry>& ServiceTypes() {
    static const std::vector<ServiceTypeEntry> kTypes = {
        {kSingleCall, {"Single call device", "单呼设备"}},
        {kBroadcast, {"Broadcast device", "广播设备"}},
    };
    return kTypes;
}

std::vector<lists::SortKind> SvrDeviceSortKinds() {
    // One None per column, so the vector's size matches the column count while no column sorts.
    return std::vector<lists::SortKind>(kSvrColumnCount, lists::SortKind::None);
}

Text SvrDeviceColumnHeader(int column) {
    static constexpr Text kHeaders[] = {{"Device name", "设备名称"}, {"Device ID", "设备序号"},
                                        {"SIM ID", "SIM卡号"},       {"Service type", "服务类型"},
                                        {"Owner user", "所属用户"},  {"Remark", "备注"}};
    // Clamped, so column 8 yields the remark header.
    return kHeaders[std::clamp(column, 0, kSvrColumnCount - 1)];
}

int SvrDeviceColumnWidth(int column) {
    static constexpr int kWidths[] = {100, 80, 100, 80, 80, 300};
    return kWidths[std::clamp(column, 0, kSvrColumnCount - 1)];
}

Text ServiceTypeColumnText(int serviceType) {
    // The list has always spelt the broadcast type this way, unlike the dialog.
    return serviceType == kSingleCall ? Text{"Single call device", "单呼设备"}
                                      : Text{"Broardcast device", "广播设备"};
}

lists::Row SvrDeviceRow(const ServiceDeviceRecord& d, const UserCache& users, bool chinese) {
    lists::Row row;
    row.id = d.id;
    row.texts.reserve(kSvrColumnCount);
    row.texts.push_back(d.name);
    row.texts.push_back(d.serial);
    row.texts.push_back(d.sim);
    row.texts.push_back(GbkText(ServiceTypeColumnText(d.serviceType), chinese));
    // No copied owner name is consulted here, unlike unit and group rows: the cache is always
    // asked, and a missing owner leaves the cell empty. No sort numbers are set, since no column
    // sorts.
    const AccountRecord* owner = users.Find(d.owner);
    row.texts.push_back(owner ? owner->name : std::string());
    row.texts.push_back(d.remark);
    return row;
}

std::vector<lists::Row> SvrDeviceRows(const ServiceDeviceCache& devices, const UserCache& users,
                                      bool chinese) {
    std::vector<lists::Row> rows;
    rows.reserve(devices.Size());
    devices.ForEach(
        [&](const ServiceDeviceRecord& d) { rows.push_back(SvrDeviceRow(d, users, chinese)); });
    return rows;
}

bool SimTypable(std::string_view sim) {
    // Empty text passes, so the box can be cleared; "123a" fails on the letter, and 22 digits fail
    // on length.
    return sim.size() <= kSimInputMax &&
           std::all_of(sim.begin(), sim.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<Refusal> CheckSvrDeviceForm(SvrDeviceForm& form, const std::string* recordSerial,
                                          const DeviceCache& devices,
                                          const ServiceDeviceCache& svrDevices) {
    std::string name = TrimBlanks(form.name);
    // The name is trimmed and must be 1 to 40 bytes.
    if (name.empty() || name.size() > kSvrNameMax)
        return Refusal{{"Please control the device name within 20 characters!",
                        "设备名称请控制在20个汉字以内！"},
                       kTitleTip};
    std::string serial = TrimBlanks(form.serial);
    // The trimmed serial must be 5 to 20 bytes: "1234" is refused and "12345" accepted.
    if (serial.size() > kSerialMax || serial.size() < kSerialMin)
        return Refusal{{"Please control the device ID within 5 to 20 digits!",
                        "设备ID请控制在5~20个数字以内！"},
                       kTitleTip};
    if (!recordSerial) {
        // In add mode the serial must be new to both caches, with ordinary devices checked first.
        if (devices.FindBySerial(serial))
            return Refusal{
                {"This equipment serial number has been registered as ordinary equipment!",
                 "此设备序号已经注册为普通设备！"},
                kTitleTip};
        if (svrDevices.FindBySerial(serial))
            return Refusal{
                {"This equipment serial number has been registered as a service equipment!",
                 "此设备序号已经注册为服务设备！"},
                kTitleTip};
    } else if (serial != *recordSerial) {
        // In modify mode an unchanged serial skips the lookups, so the record never clashes with
        // itself. A changed serial, compared byte for byte after trimming, is looked up in both
        // caches, and a clash is titled with the application title.
        if (devices.FindBySerial(serial))
            return Refusal{
                {"This equipment serial number has been registered as a common equipment.",
                 "此设备序号已经注册为普通设备。"},
                kTitleApplication};
        if (svrDevices.FindBySerial(serial))
            return Refusal{
                {"This equipment serial number has been registered.", "此设备序号已经被注册。"},
                kTitleApplication};
    }
    std::string sim = TrimBlanks(form.sim);
    // The SIM is trimmed and must be 1 to 30 bytes, looser than the 21 digits the box lets a user
    // type.
    if (sim.empty() || sim.size() > kSimMax)
        return Refusal{{"This SIM card number should be controlled within 30 digits!",
                        "SIM卡号请控制在30个数字以内！"},
                       kTitleTip};
    // The remark is measured untrimmed and may not be empty.
    if (form.remark.empty() || form.remark.size() > kSvrRemarkMax)
        return Refusal{{"Remarks should be controlled within 20 Chinese characters!",
                        "备注请控制在20个汉字以内！"},
                       kTitleTip};
    if (HasSingleQuote(name))
        return Refusal{{"Device name can not have single quotes", "设备名称中不能有单引号"},
                       kTitleError};
    if (HasSingleQuote(form.remark))
        return Refusal{{"Remarks can not have single quotes", "备注中不能有单引号"}, kTitleError};
    // Type and owner are checked last; each is refused while 0, i.e. while nothing is chosen.
    if (form.serviceType <= 0)
        return Refusal{{"Device choose a type", "设备选择一个类型"}, kTitleError};
    if (form.owner <= 0)
        return Refusal{
            {"The service device must be subordinate to a user", "服务设备必须下属一个用户"},
            kTitleError};
    // Trimmed name, serial and SIM are written back only after every check has passed.
    form.name = std::move(name);
    form.serial = std::move(serial);
    form.sim = std::move(sim);
    return std::nullopt;
}

std::optional<Refusal> CheckSvrDeviceModify(bool loggedIn, bool selected) {
    return CheckSelection(loggedIn, selected,
                          {"Please select the device to modify", "请选中你要修改的设备"});
}

std::optional<Refusal> CheckSvrDeviceDelete(bool loggedIn, bool selected) {
    return CheckSelection(loggedIn, selected,
                          {"Please select the device to delete", "请选中你要删除的设备"});
}

std::string SvrDeviceDeleteQuestion(std::string_view gbkName) {
    return DeleteQuestion({"Make sure you want to delete device:", "确定要删除设备:"}, gbkName,
                          {"?\nThis operation is not recoverable!", "？\n此操作不可恢复！"});
}

}  // namespace org
