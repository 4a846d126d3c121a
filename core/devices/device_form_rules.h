#pragma once
// The device edit dialog without a widget: its fields and their limits in GBK bytes, what
// the edit boxes do to typed text, the drop-down lists it offers, every check of OK in
// order with its message, and the request it leads to. `varnexctl device add|modify` runs
// the very same functions on its input.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/devices/device_dates.h"
#include "core/devices/device_rules.h"
#include "core/link/requests.h"

namespace devices {

// What the edit boxes hold at most (bytes).
inline constexpr std::size_t kNameLimit = 30;
inline constexpr std::size_t kSerialLimit = 30;
inline constexpr std::size_t kSimLimit = 30;
inline constexpr std::size_t kInnerNameLimit = 40;
inline constexpr std::size_t kRemarkLimit = 100;
// What the checks of OK allow (bytes).
inline constexpr std::size_t kNameMin = 4;
inline constexpr std::size_t kNameMax = 40;
inline constexpr std::size_t kSerialMin = 6;
inline constexpr std::size_t kSerialMax = 20;
inline constexpr std::size_t kSimMax = 30;
inline constexpr std::size_t kInnerNameMax = 40;
inline constexpr std::size_t kRemarkMax = 100;

// The dialog's values; texts GBK. An id of 0 means no entry is chosen (ids are positive).
struct DeviceForm {
    std::string name;
    std::string serial;
    std::string sim;
    std::string innerName;
    std::string remark;
    int type = 0;
    int owner = 0;
    int unit = 0;
    int group = 0;
};

// A copy of the device the dialog modifies, with the names it carries for its owner, unit
// and group (shown when those are not among the dialog's entries).
struct DeviceCopy {
    int id = 0;
    DeviceForm form;
    std::string ownerName;
    std::string unitName;
    std::string groupName;
};
DeviceCopy CopyOf(const DeviceRecord& d);

// ---- what the edit boxes do while typing

// The serial box turns letters to upper case; GBK double-byte characters stay as they are.
std::string UpperSerial(std::string_view gbk);
// The SIM box takes digits only.
bool DigitsOnly(std::string_view text);

// ---- the drop-down lists

struct OwnedChoice {
    int id = 0;
    int owner = 0;
    std::string name;  // GBK
};

struct DialogChoices {
    // As the drop-down shows them: each type of the type list is put on top, so the list
    // reads in reverse and its first entry is the last type.
    std::vector<Choice> types;
    // The possible owners: level-3 accounts, by name.
    std::vector<Choice> owners;
    // Every cached unit and group, by name.
    std::vector<OwnedChoice> units;
    std::vector<OwnedChoice> groups;

    std::vector<Choice> UnitsOf(int owner) const;
    std::vector<Choice> GroupsOf(int owner) const;
};
// Lock the caches around the call.
DialogChoices ChoicesFrom(const ClientData& data);

// A modified device keeps its own type, owner, unit or group unless the user picks another:
// an id that no entry has gets an entry of its own on top, named as the device names it
// (by its number when it names none). An id of 0 adds nothing.
std::vector<Choice> WithOwnEntry(std::vector<Choice> entries, int id, std::string_view gbkName);

// ---- OK

struct FormMode {
    bool modify = false;
    std::string serial;  // modify mode: the device's serial and name before the change
    std::string name;
    int ownLevel = 0;  // the logged-in account's level
};

// Step 1: a text longer than its edit box holds (only input that bypassed the box).
std::optional<Refusal> CheckEditLimits(const DeviceForm& form);
// Steps 2 to 10 in order, against the device cache's serial and name indexes (lock the
// caches around the call). On success the texts are trimmed as they are sent.
std::optional<Refusal> CheckFields(DeviceForm& form, const FormMode& mode,
                                   const DeviceCache& devices);
// Every check of OK, in order.
std::optional<Refusal> CheckOk(DeviceForm& form, const FormMode& mode, const DeviceCache& devices);

// The requests that follow OK.
DeviceFields AddRequestFields(const DeviceForm& form, const AddDates& dates);
DeviceFields ModifyRequestFields(const DeviceForm& form);

}  // namespace devices
