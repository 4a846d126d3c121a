/*
 * Checks and prepares the add and modify device dialog. CopyOf fills a form from a record, and
 * ChoicesFrom builds the dialog lists from the caches. CheckOk runs the byte limits of
 * CheckEditLimits before CheckFields, which refuses with the first failing rule and, only when all
 * rules pass, writes the trimmed texts back into the form. AddRequestFields and
 * ModifyRequestFields then turn the checked form into request fields.
 */
#include "core/devices/device_form_rules.h"

#include <algorithm>

#include "core/devices/device_filters.h"
#include "platform/gbk.h"

namespace devices {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// No trail byte of a GBK character is a blank, so trimming bytes never cuts one.
std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

bool HasQuote(std::string_view s) {
    return s.find('\'') != std::string_view::npos;
}

// Every refusal built here carries the tip title. CheckFields builds its error-title refusal
// directly instead.
Refusal Tip(int id, Text message) {
    return {message, kTitleTip, id};
}

std::vector<Choice> Owned(const std::vector<OwnedChoice>& all, int owner) {
    std::vector<Choice> out;
    for (const OwnedChoice& c : all)
        if (c.owner == owner) out.push_back({c.id, c.name});
    return out;
}

template <class Cache>
std::vector<OwnedChoice> AllOwned(const Cache& cache) {
    std::vector<OwnedChoice> out;
    cache.ForEach([&](const auto& r) { out.push_back({r.id, r.owner, r.name}); });
    // Equal names sort by id, so the order does not depend on the order the cache visits its
    // records.
    std::sort(out.begin(), out.end(), [](const OwnedChoice& a, const OwnedChoice& b) {
        return a.name != b.name ? a.name < b.name : a.id < b.id;
    });
    return out;
}

}  // namespace

DeviceCopy CopyOf(const DeviceRecord& d) {
    DeviceCopy c;
    c.id = d.id;
    c.form = {std::string(d.name()),
              std::string(d.serial()),
              std::string(d.sim()),
              std::string(d.innerName()),
              std::string(d.remark()),
              d.type,
              d.owner,
              d.unit,
              d.group};
    c.ownerName = d.ownerName();
    c.unitName = d.unitName();
    c.groupName = d.groupName();
    return c;
}

std::string UpperSerial(std::string_view gbk) {
    std::string out(gbk);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        // For example, ab12 becomes AB12. A lead byte and the byte after it are copied unchanged,
        // even when that second byte falls in a to z.
        if (platform::isGbkLeadByte(c)) {
            ++i;  // the trail byte may look like a letter
            continue;
        }
        if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool DigitsOnly(std::string_view text) {
    // An empty text passes.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<Choice> DialogChoices::UnitsOf(int owner) const {
    return Owned(units, owner);
}
std::vector<Choice> DialogChoices::GroupsOf(int owner) const {
    return Owned(groups, owner);
}

DialogChoices ChoicesFrom(const ClientData& data) {
    DialogChoices c;
    for (const auto& t : data.deviceTypes.Types())
        c.types.insert(c.types.begin(), {t->id, t->name});
    c.owners = UserFilterEntries(data.users);
    c.units = AllOwned(data.units);
    c.groups = AllOwned(data.groups);
    return c;
}

std::vector<Choice> WithOwnEntry(std::vector<Choice> entries, int id, std::string_view gbkName) {
    // Id 0 adds nothing, and an id already listed keeps its entry. A missing id goes on top under
    // its name or, without a name, under its decimal id, for example 42.
    if (id == 0) return entries;
    for (const Choice& c : entries)
        if (c.id == id) return entries;
    entries.insert(entries.begin(),
                   {id, gbkName.empty() ? std::to_string(id) : std::string(gbkName)});
    return entries;
}

std::optional<Refusal> CheckEditLimits(const DeviceForm& form) {
    struct Limit {
        const std::string& text;
        std::size_t limit;
        Text message;
    };
    const Limit limits[] = {
        {form.name,
         kNameLimit,
         {"Please enter no more than 30 bytes in \"Device name\" (a Chinese character counts 2)",
          "“设备名称”最多输入30个字节（一个汉字算2个）"}},
        {form.serial,
         kSerialLimit,
         {"Please enter no more than 30 bytes in \"Device SN\"", "“设备序号”最多输入30个字节"}},
        {form.sim,
         kSimLimit,
         {"Please enter no more than 30 digits in \"SIM Number\"", "“SIM卡号”最多输入30个数字"}},
        {form.innerName,
         kInnerNameLimit,
         {"Please enter no more than 40 bytes in \"Inner number\" (a Chinese character counts 2)",
          "“内部编号”最多输入40个字节（一个汉字算2个）"}},
        {form.remark,
         kRemarkLimit,
         {"Please enter no more than 100 bytes in \"Remark\" (a Chinese character counts 2)",
          "“备注”最多输入100个字节（一个汉字算2个）"}},
    };
    // Sizes are bytes of the untrimmed GBK text, checked in the order above. The first field over
    // its limit is refused, with id 0.
    for (const Limit& l : limits)
        if (l.text.size() > l.limit) return Tip(0, l.message);
    return std::nullopt;
}

std::optional<Refusal> CheckFields(DeviceForm& form, const FormMode& mode,
                                   const DeviceCache& devices) {
    // Name and serial are measured after trimming, so surrounding blanks neither count toward the
    // minimum nor make a name too long.
    const std::string name = Trim(form.name);
    if (name.size() < kNameMin || name.size() > kNameMax)
        return Tip(20019, {"Please control the device name within 4 characters and 20 characters "
                           "or less",
                           "设备名称请控制在4个字母以上20个汉字以内"});
    const std::string serial = Trim(form.serial);
    if (serial.size() < kSerialMin || serial.size() > kSerialMax)
        return Tip(20020, {"Please control the device serial number within 6 ~ 20 alphanumeric "
                           "characters",
                           "设备序号请控制在6~20个数字/字母以内"});
    // '0'..'F': the digits, ':' to '@' and the upper-case letters A to F.
    for (char c : serial)
        if (c < '0' || c > 'F')
            return Refusal{{"Device ID is not legal", "设备序号不合法"}, kTitleError, 20006};

    const Refusal serialTaken =
        Tip(20021, {"Device serial number already exists", "设备序号已经存在"});
    const Refusal nameTaken = Tip(20022, {"The device name already exists", "设备名称已经存在"});
    // On add, the serial is checked before the name, so a form with both taken reports the serial.
    // On modify, unchanged values are not looked up, since the device's own record would match
    // them.
    if (!mode.modify) {
        if (devices.FindBySerial(serial)) return serialTaken;
        if (devices.FindByName(name)) return nameTaken;
    } else {
        if (serial != mode.serial) {
            // Levels 3 and 4 and the super user (9) may not change a serial.
            if (mode.ownLevel > kLevel2)
                return Tip(20023, {"No permission to change device serial number",
                                   "没有权限修改设备序号"});
            if (devices.FindBySerial(serial)) return serialTaken;
        }
        if (name != mode.name && devices.FindByName(name)) return nameTaken;
    }

    const std::string sim = Trim(form.sim);
    if (sim.size() > kSimMax)
        return Tip(20024, {"Please control the SIM card number within 30 digits",
                           "SIM卡号请控制在30个数字以内"});
    const std::string inner = Trim(form.innerName);
    if (inner.size() > kInnerNameMax)
        return Tip(20025, {"Please control the internal number within 20 Chinese characters",
                           "内部编号请控制在20个汉字以内"});
    // The remark is measured as typed, untrimmed, and it is not written back.
    if (form.remark.size() > kRemarkMax)
        return Tip(20026, {"Remarks should be controlled within 50 Chinese characters",
                           "备注请控制在50个汉字以内"});

    if (HasQuote(name))
        return Tip(20027, {"Device name can not have single quotes", "设备名称中不能有单引号"});
    if (HasQuote(inner))
        return Tip(20028, {"No single quotation marks can be used in internal numbers",
                           "内部编号中不能有单引号"});
    if (HasQuote(form.remark))
        return Tip(20029, {"Remarks can not have single quotes", "备注中不能有单引号"});

    // A zero type, owner, unit or group is refused, in that order, after all the text checks.
    if (form.type == 0) return Tip(20030, {"Device Choose a type", "设备选择一个类型"});
    if (form.owner == 0)
        return Tip(20031, {"The device must be subordinate to a user", "设备必须下属一个用户"});
    if (form.unit == 0)
        return Tip(20032, {"The device must be subordinate to a unit", "设备必须下属一个单位"});
    if (form.group == 0)
        return Tip(20033, {"The device must be subordinate to a group", "设备必须下属一个分组"});

    // This is reached only when every check passed, so a refused form keeps its texts as typed.
    form.name = name;
    form.serial = serial;
    form.sim = sim;
    form.innerName = inner;
    return std::nullopt;
}

std::optional<Refusal> CheckOk(DeviceForm& form, const FormMode& mode, const DeviceCache& devices) {
    // The untrimmed byte limits run first, so a field that is too long is reported before any
    // field rule.
    if (auto refusal = CheckEditLimits(form)) return refusal;
    return CheckFields(form, mode, devices);
}

DeviceFields AddRequestFields(const DeviceForm& form, const AddDates& dates) {
    DeviceFields f = ModifyRequestFields(form);
    // Owner and dates are set only for an add. The modify fields carry no owner and no dates.
    f.owner = form.owner;
    f.registrationDate = dates.registration;
    f.serviceExpiry = dates.serviceExpiry;
    return f;
}

DeviceFields ModifyRequestFields(const DeviceForm& form) {
    DeviceFields f;
    f.name = form.name;
    f.serial = form.serial;
    f.type = form.type;
    f.sim = form.sim;
    f.innerName = form.innerName;
    f.remark = form.remark;
    f.unit = form.unit;
    f.group = form.group;
    return f;
}

}  // namespace devices
