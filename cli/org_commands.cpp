// varnexctl unit|group|svrdevice: the unit, group and service-device pages' commands,
// through the same rules as their dialogs.

#include "cli/org_commands.h"

#include <algorithm>
#include <iostream>

#include "cli/change.h"
#include "cli/json_lines.h"
#include "core/link/requests.h"
#include "core/org/group_rules.h"
#include "core/org/svrdevice_rules.h"
#include "core/org/unit_rules.h"
#include "platform/gbk.h"

namespace cli {
namespace {

// One sub-command: the flags it takes, those it needs, and how many plain words (the id,
// on|off) follow it.
struct SubCommand {
    // Matched against the first argument in ParseSub; the loop there has no break, so with a
    // repeated name the last entry would win.
    const char* name;
    // Handed to ParseFlags as the flags this sub-command accepts; `required` is then checked
    // against what it parsed.
    std::vector<std::string> flags;
    std::vector<std::string> required;
    // Must equal the number of plain words exactly; when above zero, the first word is parsed as
    // the record id.
    std::size_t words;
    const char* wordsText;  // what the words are, for the error
};

// Filled by ParseSub; `sub` points into one of the static tables below, so it stays valid after
// the parse returns.
struct Parsed {
    const SubCommand* sub = nullptr;
    Flags flags;
    int id = 0;  // the record of modify, delete and recording
};

// Example: {"add","modify","delete"} with " or " gives "add, modify or delete";
// {"--owner","--name"} with " and " gives "--owner and --name"; an empty list gives "".
std::string Join(const std::vector<std::string>& items, const char* last) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i == 0 ? "" : i + 1 == items.size() ? last : ", ") + items[i];
    return out;
}

// Checks run in a fixed order: sub-command name, flags, required flags, word count, id, then
// --owner. The first failure's text is returned; an empty result means `out` is complete.
std::string ParseSub(const std::string& kind, const std::vector<SubCommand>& subs,
                     const std::vector<std::string>& args, Parsed& out) {
    std::vector<std::string> names;
    for (const SubCommand& s : subs) names.push_back(s.name);
    if (args.empty()) return kind + " needs a sub-command: " + Join(names, " or ");
    for (const SubCommand& s : subs)
        if (args[0] == s.name) out.sub = &s;
    if (!out.sub) return "unknown " + kind + " sub-command '" + args[0] + "'";
    const SubCommand& sub = *out.sub;
    const std::string what = kind + " " + sub.name;
    // Everything after the sub-command name, flags and words alike.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (std::string e = ParseFlags(rest, sub.flags, out.flags); !e.empty()) return e;
    // The message lists every required flag, not only the missing one.
    for (const std::string& r : sub.required)
        if (!out.flags.Has(r)) return what + " needs " + Join(sub.required, " and ");
    // Example: "group recording 7" has one word where two are needed, giving "group recording
    // needs the group id and on or off".
    if (out.flags.words.size() != sub.words)
        return sub.words == 0 ? what + " takes no ids" : what + " needs " + sub.wordsText;
    // Only the first word is an id; the on/off word of group recording is checked by ParseGroup.
    if (sub.words > 0 && !ParseId(out.flags.words[0], out.id))
        return "'" + out.flags.words[0] + "' is not an id";
    // Checked here so the offline Check* functions refuse a bad owner too; OwnerOf later relies on
    // this and ignores ParseId's result.
    if (auto owner = out.flags.Get("--owner"); owner) {
        int ownerId = 0;
        if (!ParseId(*owner, ownerId)) return "--owner needs an account id";
    }
    return {};
}

// The dialogs' edit boxes refuse typing past these byte limits; so does the command.
std::string CheckTypingLimits(const Flags& f,
                              const std::vector<std::pair<const char*, std::size_t>>& limits) {
    // Absent flags are skipped, and only upper limits apply here; lower bounds come from the
    // Check*Form rules. Lengths are GBK bytes, so 21 Chinese characters count 42.
    for (const auto& [flag, limit] : limits)
        if (auto v = f.Get(flag); v && platform::gbkLength(*v) > limit)
            return std::string(flag) + " is longer than " + std::to_string(limit) + " bytes";
    return {};
}

// Modify passes the cached record's field as `otherwise`, so a flag left out keeps its stored
// value; add passes nothing, so an omitted optional field goes out empty.
std::string Gbk(const Flags& f, const char* flag, const std::string& otherwise = {}) {
    const auto v = f.Get(flag);
    return v ? platform::utf8ToGbk(*v) : otherwise;
}

// 0 when --owner is absent.
int OwnerOf(const Flags& f) {
    int owner = 0;
    ParseId(f.Get("--owner").value_or(""), owner);
    return owner;
}

// Called only with a refusal present.
int Fail(const std::optional<org::Refusal>& r) {
    return Refuse(r->message);
}

// Looked up in the data cached at login, not asked of the server.
int NoSuch(const char* what, int id) {
    return Refuse(std::string("no cached ") + what + " has the id " + std::to_string(id));
}

// Copies the record while holding the data lock, so the caller can use it after the lock is
// released; nullopt when the id is not cached.
template <class Record, class Cache>
std::optional<Record> Cached(Session& s, Cache ClientData::*cache, int id) {
    const ClientData& data = s.Client().Data();
    auto lock = data.Lock();
    const Record* r = (data.*cache).Find(id);
    return r ? std::optional<Record>(*r) : std::nullopt;
}

template <class Record, class Cache>
int Print(Session& s, Cache ClientData::*cache, int id) {
    // Prints nothing if the record is no longer cached, yet still reports success.
    if (auto r = Cached<Record>(s, cache, id)) std::cout << JsonLine(*r) << "\n" << std::flush;
    return kExitOk;
}

// The add dialogs of units and groups offer the cached level-3 accounts as owners.
std::optional<int> CheckLevel3Owner(Session& s, int owner) {
    // Returns an exit code to return, or nullopt to carry on. The owner list is copied under the
    // lock, which is released before any refusal is written.
    std::vector<org::OwnerChoice> owners;
    {
        const ClientData& data = s.Client().Data();
        auto lock = data.Lock();
        owners = org::Level3Owners(data.users);
    }
    // An empty list gets its own message, apart from an owner that is simply not in it.
    if (owners.empty()) return Refuse(org::kNoLevel3Owner);
    if (std::none_of(owners.begin(), owners.end(),
                     [owner](const org::OwnerChoice& o) { return o.id == owner; }))
        return Refuse("--owner must be a cached three level user; account " +
                      std::to_string(owner) + " is not one");
    return std::nullopt;
}

// Waits for the add notification of the record whose key matches.
template <class Record, class Cache, class Kind, class Same>
int SendAdd(Session& s, const std::string& frame, Cache ClientData::*cache, Kind added, Same same) {
    // The server assigns the new id, so the reply is recognised by content: an Added notification
    // whose record, looked up by the notification's id, satisfies `same`. That id is then used to
    // print the record.
    LinkEvent answer;
    CSocketClient& client = s.Client();
    const int rc = SendAndWait(
        s, frame,
        [&client, cache, added, same](const LinkEvent& e) {
            // The cheap message and kind tests come first, so the lock is taken only for Added
            // notifications.
            if (e.message != MessageOf(added) || e.As<Kind>() != added) return false;
            auto lock = client.Data().Lock();
            const Record* r = (client.Data().*cache).Find(e.id);
            return r && same(*r);
        },
        &answer);
    return rc == kExitOk ? Print<Record>(s, cache, answer.id) : rc;
}

// Waits, with ChangeOf's match, for a notification of this message and kind about this id.
template <class Kind>
int SendChange(Session& s, const std::string& frame, Kind kind, int id) {
    return SendAndWait(s, frame, ChangeOf(MessageOf(kind), static_cast<int>(kind), id));
}

// ---- unit

const std::vector<SubCommand>& UnitSubs() {
    // Unit add needs an owner and a name; the remark may be left out.
    static const std::vector<SubCommand> subs = {
        {"add", {"--owner", "--name", "--remark"}, {"--owner", "--name"}, 0, ""},
        {"modify", {"--name", "--remark"}, {}, 1, "one unit id"},
        {"delete", {}, {}, 1, "one unit id"},
    };
    return subs;
}

// Shared by CheckUnitCommand and RunUnitCommand, so the offline check and the run apply the same
// rules.
std::string ParseUnit(const std::vector<std::string>& args, Parsed& p) {
    if (std::string e = ParseSub("unit", UnitSubs(), args, p); !e.empty()) return e;
    return CheckTypingLimits(p.flags,
                             {{"--name", org::kUnitNameMax}, {"--remark", org::kUnitRemarkMax}});
}

// Order: login state, level-3 owner, form rules, then the request.
int UnitAdd(Session& s, const Flags& f) {
    if (auto r = org::CheckUnitAdd(s.Client().IsLoggedIn())) return Fail(r);
    const int owner = OwnerOf(f);
    if (auto rc = CheckLevel3Owner(s, owner)) return *rc;
    org::UnitForm form{Gbk(f, "--name"), Gbk(f, "--remark"), owner};
    if (auto r = org::CheckUnitForm(form)) return Fail(r);
    return SendAdd<UnitRecord>(
        s, requests::AddUnit(owner, form.name, form.remark), &ClientData::units, UnitChange::Added,
        [form](const UnitRecord& u) { return u.owner == form.owner && u.name == form.name; });
}

int UnitModify(Session& s, int id, const Flags& f) {
    // The login refusal takes precedence over a missing record because it is checked first.
    const auto unit = Cached<UnitRecord>(s, &ClientData::units, id);
    if (auto r = org::CheckUnitModify(s.Client().IsLoggedIn(), true)) return Fail(r);
    if (!unit) return NoSuch("unit", id);
    // The owner always comes from the record, so modify never changes it.
    org::UnitForm form{Gbk(f, "--name", unit->name), Gbk(f, "--remark", unit->remark), unit->owner};
    if (auto r = org::CheckUnitForm(form)) return Fail(r);
    const int rc =
        SendChange(s, requests::ModifyUnit(id, form.name, form.remark), UnitChange::Modified, id);
    // Prints the cached record after the Modified notification, so it shows the server's values.
    return rc == kExitOk ? Print<UnitRecord>(s, &ClientData::units, id) : rc;
}

int UnitDelete(Session& s, int id) {
    if (auto r = org::CheckUnitDelete(s.Client().IsLoggedIn(), true)) return Fail(r);
    if (!Cached<UnitRecord>(s, &ClientData::units, id)) return NoSuch("unit", id);
    const int rc = SendChange(s, requests::DeleteUnit(id), UnitChange::Deleted, id);
    if (rc == kExitOk) PrintDeleted("unit", id);
    return rc;
}

// ---- group

const std::vector<SubCommand>& GroupSubs() {
    // Unlike units, group add requires a remark.
    static const std::vector<SubCommand> subs = {
        {"add", {"--owner", "--name", "--remark"}, {"--owner", "--name", "--remark"}, 0, ""},
        {"modify", {"--name", "--remark"}, {}, 1, "one group id"},
        {"delete", {}, {}, 1, "one group id"},
        {"recording", {}, {}, 2, "the group id and on or off"},
    };
    return subs;
}

// ParseSub has confirmed two words for recording, so words[1] exists here.
std::string ParseGroup(const std::vector<std::string>& args, Parsed& p) {
    if (std::string e = ParseSub("group", GroupSubs(), args, p); !e.empty()) return e;
    if (std::string(p.sub->name) == "recording" && p.flags.words[1] != "on" &&
        p.flags.words[1] != "off")
        return "group recording takes on or off, not '" + p.flags.words[1] + "'";
    // The remark box takes any length; OK checks it.
    return CheckTypingLimits(p.flags, {{"--name", org::kGroupNameMax}});
}

int GroupAdd(Session& s, const Flags& f) {
    if (auto r = org::CheckGroupAdd(s.Client().IsLoggedIn())) return Fail(r);
    const int owner = OwnerOf(f);
    if (auto rc = CheckLevel3Owner(s, owner)) return *rc;
    org::GroupForm form{Gbk(f, "--name"), Gbk(f, "--remark"), owner};
    if (auto r = org::CheckGroupForm(form)) return Fail(r);
    return SendAdd<GroupRecord>(
        s, requests::AddGroup(owner, form.name, form.remark), &ClientData::groups,
        GroupChange::Added,
        [form](const GroupRecord& g) { return g.owner == form.owner && g.name == form.name; });
}

int GroupModify(Session& s, int id, const Flags& f) {
    const auto group = Cached<GroupRecord>(s, &ClientData::groups, id);
    if (auto r = org::CheckGroupModify(s.Client().IsLoggedIn(), true)) return Fail(r);
    if (!group) return NoSuch("group", id);
    org::GroupForm form{Gbk(f, "--name", group->name), Gbk(f, "--remark", group->remark),
                        group->owner};
    if (auto r = org::CheckGroupForm(form)) return Fail(r);
    const int rc =
        SendChange(s, requests::ModifyGroup(id, form.name, form.remark), GroupChange::Modified, id);
    return rc == kExitOk ? Print<GroupRecord>(s, &ClientData::groups, id) : rc;
}

int GroupDelete(Session& s, int id) {
    if (auto r = org::CheckGroupDelete(s.Client().IsLoggedIn(), true)) return Fail(r);
    if (!Cached<GroupRecord>(s, &ClientData::groups, id)) return NoSuch("group", id);
    const int rc = SendChange(s, requests::DeleteGroup(id), GroupChange::Deleted, id);
    if (rc == kExitOk) PrintDeleted("group", id);
    return rc;
}

// The account-level check comes before the login and record checks.
int GroupRecording(Session& s, int id, bool on) {
    if (!org::MaySetRecording(s.Client().OwnAccount().level))
        return Refuse("only a level-1 account may switch group recording");
    if (auto r = org::CheckRecording(s.Client().IsLoggedIn(), true)) return Fail(r);
    if (!Cached<GroupRecord>(s, &ClientData::groups, id)) return NoSuch("group", id);
    // Sent whatever the current flag, as the menu does.
    const int rc = SendChange(s, requests::SetRecording(id, on), GroupChange::Modified, id);
    return rc == kExitOk ? Print<GroupRecord>(s, &ClientData::groups, id) : rc;
}

// ---- service device

const std::vector<std::string> kSvrFlags = {"--owner", "--name", "--serial",
                                            "--type",  "--sim",  "--remark"};

// Add requires all six flags. Modify accepts --owner only so ParseSvrDevice can refuse it with a
// clearer message than an unknown flag.
const std::vector<SubCommand>& SvrDeviceSubs() {
    static const std::vector<SubCommand> subs = {
        {"add", kSvrFlags, kSvrFlags, 0, ""},
        {"modify", kSvrFlags, {}, 1, "one service-device id"},
        {"delete", {}, {}, 1, "one service-device id"},
    };
    return subs;
}

// 0 stands for any other word; ParseSvrDevice refuses it, and modify uses 0 as the unselected
// type.
int ServiceTypeOf(const std::string& word) {
    if (word == "single") return org::kSingleCall;
    if (word == "broadcast") return org::kBroadcast;
    return 0;
}

// Name, serial and remark lengths are not checked here; CheckSvrDeviceForm checks them when the
// command runs.
std::string ParseSvrDevice(const std::vector<std::string>& args, Parsed& p) {
    if (std::string e = ParseSub("svrdevice", SvrDeviceSubs(), args, p); !e.empty()) return e;
    if (std::string(p.sub->name) == "modify" && p.flags.Has("--owner"))
        return "svrdevice modify cannot change the owner; a service device keeps its owner";
    if (auto type = p.flags.Get("--type"); type && ServiceTypeOf(*type) == 0)
        return "--type must be single or broadcast";
    // The SIM box takes digits only, at most 21; name, serial and remark any length.
    if (auto sim = p.flags.Get("--sim"); sim && !org::SimTypable(*sim))
        return "--sim takes digits only, at most " + std::to_string(org::kSimInputMax);
    return {};
}

// Holds the data lock while the form is checked against the cached devices and service devices,
// which the serial rule needs. recordSerial is null on add; modify passes the record's current
// serial.
std::optional<org::Refusal> CheckSvrForm(Session& s, org::SvrDeviceForm& form,
                                         const std::string* recordSerial) {
    const ClientData& data = s.Client().Data();
    auto lock = data.Lock();
    return org::CheckSvrDeviceForm(form, recordSerial, data.devices, data.svrDevices);
}

// The brace order follows ServiceDeviceFields (owner, name, serial, type, SIM, remark), not the
// form's member order.
ServiceDeviceFields Fields(const org::SvrDeviceForm& f) {
    return {f.owner, f.name, f.serial, f.serviceType, f.sim, f.remark};
}

int SvrDeviceAdd(Session& s, const Flags& f) {
    // The owner must be a cached account of any level; there is no level-3 test as for units and
    // groups.
    const int owner = OwnerOf(f);
    if (!Cached<AccountRecord>(s, &ClientData::users, owner)) return NoSuch("account", owner);
    org::SvrDeviceForm form{Gbk(f, "--name"),
                            Gbk(f, "--serial"),
                            Gbk(f, "--sim"),
                            Gbk(f, "--remark"),
                            ServiceTypeOf(*f.Get("--type")),
                            owner};
    if (auto r = CheckSvrForm(s, form, nullptr)) return Fail(r);
    // The new record is recognised by its serial alone.
    return SendAdd<ServiceDeviceRecord>(
        s, requests::AddServiceDevice(Fields(form)), &ClientData::svrDevices,
        SvrDeviceChange::Added,
        [form](const ServiceDeviceRecord& d) { return d.serial == form.serial; });
}

int SvrDeviceModify(Session& s, int id, const Flags& f) {
    const auto device = Cached<ServiceDeviceRecord>(s, &ClientData::svrDevices, id);
    if (auto r = org::CheckSvrDeviceModify(s.Client().IsLoggedIn(), true)) return Fail(r);
    if (!device) return NoSuch("service device", id);
    // A stored type the dialog's list does not offer stays unselected there.
    const bool known =
        device->serviceType == org::kSingleCall || device->serviceType == org::kBroadcast;
    org::SvrDeviceForm form{Gbk(f, "--name", device->name),
                            Gbk(f, "--serial", device->serial),
                            Gbk(f, "--sim", device->sim),
                            Gbk(f, "--remark", device->remark),
                            f.Has("--type") ? ServiceTypeOf(*f.Get("--type"))
                            : known         ? device->serviceType
                                            : 0,
                            device->owner};
    // The record's own serial goes along with the form, so the serial rule can tell this record
    // apart from the cached ones.
    if (auto r = CheckSvrForm(s, form, &device->serial)) return Fail(r);
    const int rc = SendChange(s, requests::ModifyServiceDevice(id, Fields(form)),
                              SvrDeviceChange::Modified, id);
    return rc == kExitOk ? Print<ServiceDeviceRecord>(s, &ClientData::svrDevices, id) : rc;
}

int SvrDeviceDelete(Session& s, int id) {
    if (auto r = org::CheckSvrDeviceDelete(s.Client().IsLoggedIn(), true)) return Fail(r);
    if (!Cached<ServiceDeviceRecord>(s, &ClientData::svrDevices, id))
        return NoSuch("service device", id);
    const int rc = SendChange(s, requests::DeleteServiceDevice(id), SvrDeviceChange::Deleted, id);
    if (rc == kExitOk) PrintDeleted("svrdevice", id);
    return rc;
}

}  // namespace

// Parses without a session and returns the error text, empty when the command is well formed.
std::string CheckUnitCommand(const std::vector<std::string>& args) {
    Parsed p;
    return ParseUnit(args, p);
}

// Anything but add or modify is delete, because ParseSub admits only the three names in UnitSubs.
int RunUnitCommand(Session& session, const std::vector<std::string>& args) {
    Parsed p;
    if (std::string e = ParseUnit(args, p); !e.empty()) return Refuse(e);
    const std::string sub = p.sub->name;
    if (sub == "add") return UnitAdd(session, p.flags);
    if (sub == "modify") return UnitModify(session, p.id, p.flags);
    return UnitDelete(session, p.id);
}

std::string CheckGroupCommand(const std::vector<std::string>& args) {
    Parsed p;
    return ParseGroup(args, p);
}

int RunGroupCommand(Session& session, const std::vector<std::string>& args) {
    Parsed p;
    if (std::string e = ParseGroup(args, p); !e.empty()) return Refuse(e);
    const std::string sub = p.sub->name;
    if (sub == "add") return GroupAdd(session, p.flags);
    if (sub == "modify") return GroupModify(session, p.id, p.flags);
    if (sub == "delete") return GroupDelete(session, p.id);
    // ParseGroup has already limited words[1] to "on" or "off".
    return GroupRecording(session, p.id, p.flags.words[1] == "on");
}

std::string CheckSvrDeviceCommand(const std::vector<std::string>& args) {
    Parsed p;
    return ParseSvrDevice(args, p);
}

// As with units, ParseSub leaves delete as the only other sub-command.
int RunSvrDeviceCommand(Session& session, const std::vector<std::string>& args) {
    Parsed p;
    if (std::string e = ParseSvrDevice(args, p); !e.empty()) return Refuse(e);
    const std::string sub = p.sub->name;
    if (sub == "add") return SvrDeviceAdd(session, p.flags);
    if (sub == "modify") return SvrDeviceModify(session, p.id, p.flags);
    return SvrDeviceDelete(session, p.id);
}

// The help repeats the limits that CheckTypingLimits and the org form rules enforce, so both must
// change together.
const char* UnitCommandHelp() {
    return R"(usage: varnexctl [login options] unit SUB-COMMAND

  unit add --owner ID --name N [--remark R]
        add a unit owned by the level-3 account ID
  unit modify ID [--name N] [--remark R]
        change a unit; fields not given keep their value (the owner never changes)
  unit delete ID
        delete a unit (the server refuses while devices still use it)

Each checks its input as the unit page's dialog does (the dialog's message on stderr, exit
2), sends the request and waits for the server's answer; the changed unit is printed as a
JSON line like dump's, a delete as {"kind":"unit","id":N,"deleted":true}.
Names (1 to 40) and remarks (up to 40) are counted in GBK bytes; a Chinese character is 2.
)";
}

const char* GroupCommandHelp() {
    return R"(usage: varnexctl [login options] group SUB-COMMAND

  group add --owner ID --name N --remark R
        add a talk group owned by the level-3 account ID (a remark is required)
  group modify ID [--name N] [--remark R]
        change a group; fields not given keep their value (the owner never changes)
  group delete ID
        delete a group (the server refuses while devices still use it)
  group recording ID on|off
        level-1 account: switch the group's recording on or off

Each checks its input as the group page's dialog does (the dialog's message on stderr,
exit 2), sends the request and waits for the server's answer; the changed group is printed
as a JSON line like dump's, a delete as {"kind":"group","id":N,"deleted":true}.
Names (1 to 40) and remarks (1 to 40) are counted in GBK bytes; a Chinese character is 2.
)";
}

const char* SvrDeviceCommandHelp() {
    return R"(usage: varnexctl [login options] svrdevice SUB-COMMAND

  svrdevice add --owner ID --name N --serial S --type single|broadcast --sim SIM --remark R
        add a single-call or broadcast service device owned by the account ID
  svrdevice modify ID [--name N] [--serial S] [--type single|broadcast] [--sim SIM]
                      [--remark R]
        change a service device; fields not given keep their value (the owner never
        changes)
  svrdevice delete ID
        delete a service device

Each checks its input as the service-device dialog does (the dialog's message on stderr,
exit 2), sends the request and waits for the server's answer; the changed service device
is printed as a JSON line like dump's, a delete as {"kind":"svrdevice","id":N,"deleted":true}.
Lengths in GBK bytes: name 1 to 40, serial 5 to 20 and used by no device or service device,
SIM digits only (1 to 21), remark 1 to 40.
)";
}

}  // namespace cli
