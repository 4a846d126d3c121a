// varnexctl device add|modify|delete|renew|pointcall: the device page's commands, through
// the same checks as its dialogs. What the dialog's boxes do while typing, the command does to its
// input: the serial is upper-cased, a SIM number with other characters than digits and a text
// longer than its box are refused.

#include "cli/device_commands.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <thread>

#include "cli/bulk_send.h"
#include "cli/change.h"
#include "cli/json_lines.h"
#include "core/devices/device_batch.h"
#include "core/devices/device_bulk.h"
#include "core/devices/device_form_rules.h"
#include "core/devices/device_pair_lists.h"
#include "core/link/requests.h"
#include "platform/gbk.h"

namespace cli {
namespace {

// Flags accepted by modify. Add accepts these plus --owner (AddFlags); modify cannot change a
// device's owner.
const std::vector<std::string> kModifyFlags = {"--name",  "--serial", "--type",  "--unit",
                                               "--group", "--sim",    "--inner", "--remark"};

// The parsed result of delete, renew and pointcall. ids is used by all three, on only by
// pointcall, and months and fee only by renew.
struct Bulk {
    std::vector<int> ids;
    bool on = false;
    int months = 0;
    std::int64_t fee = 0;
};

std::vector<std::string> AddFlags() {
    std::vector<std::string> flags = kModifyFlags;
    flags.push_back("--owner");
    return flags;
}

// The byte limits of the dialog's boxes.
std::string CheckLimits(const Flags& f) {
    // Limits are measured in GBK bytes on the UTF-8 input, the same way TakeTexts later converts
    // it. For example, a name of three Chinese characters counts 6.
    const std::pair<const char*, std::size_t> limits[] = {{"--name", devices::kNameLimit},
                                                          {"--serial", devices::kSerialLimit},
                                                          {"--sim", devices::kSimLimit},
                                                          {"--inner", devices::kInnerNameLimit},
                                                          {"--remark", devices::kRemarkLimit}};
    // The first flag over its limit is reported; flags that are not given are not checked.
    for (const auto& [flag, limit] : limits)
        if (auto v = f.Get(flag); v && platform::gbkLength(*v) > limit)
            return std::string(flag) + " is longer than " + std::to_string(limit) +
                   " bytes (a Chinese character counts 2)";
    if (auto sim = f.Get("--sim"); sim && !devices::DigitsOnly(*sim))
        return "--sim takes digits only";
    return {};
}

std::string CheckIdFlags(const Flags& f) {
    // Only flags that are present are checked. "0", "-3" and "12a" are all refused, so IdOf can
    // later trust what it reads.
    for (const char* flag : {"--owner", "--type", "--unit", "--group"}) {
        int id = 0;
        if (auto v = f.Get(flag); v && (!ParseId(*v, id) || id <= 0))
            return std::string(flag) + " needs a positive id";
    }
    return {};
}

// Device ids given as words, from `first` on.
std::string ParseIds(const std::vector<std::string>& words, std::size_t first,
                     const std::string& sub, std::vector<int>& ids) {
    // first skips leading words. For pointcall, {"on", "5", "7"} with first 1 gives ids {5, 7},
    // while {"on"} alone is refused.
    if (words.size() <= first) return "device " + sub + " needs at least one device id";
    for (std::size_t i = first; i < words.size(); ++i) {
        int id = 0;
        if (!ParseId(words[i], id) || id <= 0) return "'" + words[i] + "' is not a device id";
        ids.push_back(id);
    }
    return {};
}

std::string ParseWhole(const std::string& text, const char* flag, std::int64_t& out) {
    long long v = 0;
    const char* end = text.data() + text.size();
    // from_chars accepts a leading '-' but not '+' or spaces. p != end refuses trailing text such
    // as "12x". A value outside long long sets ec and is refused too.
    auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end || text.empty())
        return std::string(flag) + " needs a whole number";
    out = v;
    return {};
}

// delete, renew, pointcall: what the page does to its ticked devices.
std::string ParseBulk(const std::vector<std::string>& args, Flags& f, Bulk& b) {
    // The caller has already made sure args[0] exists and is delete, renew or pointcall.
    const std::string& sub = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // Only renew takes flags. For delete and pointcall, any "--" word is refused by ParseFlags.
    if (std::string e = ParseFlags(rest,
                                   sub == "renew" ? std::vector<std::string>{"--months", "--fee"}
                                                  : std::vector<std::string>{},
                                   f);
        !e.empty())
        return e;
    if (sub == "pointcall") {
        if (f.words.empty() || (f.words[0] != "on" && f.words[0] != "off"))
            return "device pointcall needs on or off, then device ids";
        b.on = f.words[0] == "on";
        return ParseIds(f.words, 1, sub, b.ids);
    }
    if (std::string e = ParseIds(f.words, 0, sub, b.ids); !e.empty()) return e;
    if (sub == "delete") {
        // The page deletes at most 100 at a time; a command line that names more is refused
        // rather than cut short.
        if (b.ids.size() > devices::kMaxDeletes)
            return "device delete takes at most 100 device ids at a time";
        return {};
    }
    if (!f.Has("--months") || !f.Has("--fee")) return "device renew needs --months and --fee";
    std::int64_t months = 0;
    if (std::string e = ParseWhole(*f.Get("--months"), "--months", months); !e.empty()) return e;
    if (std::string e = ParseWhole(*f.Get("--fee"), "--fee", b.fee); !e.empty()) return e;
    // A month count outside the allowed range is replaced by one just past the maximum.
    // CheckRenewal then refuses it with its own message, and a huge 64-bit value is never narrowed
    // into int.
    b.months = months < devices::kMinRenewalMonths || months > devices::kMaxRenewalMonths
                   ? devices::kMaxRenewalMonths + 1
                   : static_cast<int>(months);
    // CheckRenewal sees the number of ids as well, so a fee that is allowed for one device can
    // still be refused for many.
    if (auto r = devices::CheckRenewal(b.months, b.fee, b.ids.size())) return r->message.Pick();
    return {};
}

// Parses the whole command line; run reads the same result.
std::string Parse(const std::vector<std::string>& args, Flags& f, int& deviceId, Bulk& bulk) {
    if (args.empty())
        return "device needs a sub-command: add, modify, delete, renew, pointcall, groups, friends "
               "or batch";
    const std::string& sub = args[0];
    // Each sub-command parses its own shape; groups, friends and batch bypass ParseFlags entirely.
    if (sub == "delete" || sub == "renew" || sub == "pointcall") return ParseBulk(args, f, bulk);
    if (sub == "groups" || sub == "friends") {
        if (args.size() < 2 || !ParseId(args[1], deviceId) || deviceId <= 0)
            return "device " + sub + " needs a device id, then " +
                   (sub == "groups" ? "group ids" : "serials");
        f.words.assign(args.begin() + 2, args.end());
        for (const std::string& w : f.words) {
            int id = 0;
            // For groups, a "--" word fails as a group id first. For friends, it is refused as an
            // unknown option, since a serial is otherwise any word.
            if (sub == "groups" && (!ParseId(w, id) || id <= 0))
                return "'" + w + "' is not a group id";
            if (w.rfind("--", 0) == 0) return "unknown option " + w;
        }
        if (sub == "friends" && f.words.size() > devices::kMaxFriends)
            return "a device has at most 100 friends";
        return {};
    }
    if (sub == "batch") {
        if (args.size() != 2 || args[1].rfind("--", 0) == 0) return "device batch needs one file";
        return {};
    }
    if (sub != "add" && sub != "modify") return "unknown device sub-command '" + sub + "'";
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // The limits and id flags are checked here, before any connection, so a bad value never costs
    // a login.
    if (std::string e = ParseFlags(rest, sub == "add" ? AddFlags() : kModifyFlags, f); !e.empty())
        return e;
    if (std::string e = CheckLimits(f); !e.empty()) return e;
    if (std::string e = CheckIdFlags(f); !e.empty()) return e;
    if (sub == "add") {
        if (!f.words.empty()) return "device add takes no device id";
        for (const char* flag : {"--owner", "--name", "--serial", "--type", "--unit", "--group"})
            if (!f.Has(flag))
                return "device add needs --owner, --name, --serial, --type, --unit and --group";
        return {};
    }
    // Exactly one word is taken as the device id.
    if (f.words.size() != 1 || !ParseId(f.words[0], deviceId))
        return "device modify needs one device id";
    return {};
}

// Returns 0 when the flag is absent. Parse has already refused unparsable values, so a present
// flag yields its id.
int IdOf(const Flags& f, const char* flag) {
    int id = 0;
    if (auto v = f.Get(flag)) ParseId(*v, id);
    return id;
}

// Prints the refusal's message in the picked language and returns Refuse's exit code.
int Fail(const devices::Refusal& r) {
    return Refuse(std::string(r.message.Pick()));
}

bool Offered(const std::vector<devices::Choice>& entries, int id) {
    return std::any_of(entries.begin(), entries.end(),
                       [id](const devices::Choice& c) { return c.id == id; });
}

// The dialog offers only these: level-3 owners, the cached types, the owner's units and
// groups. A flag given names one of them; a flag left out keeps the form's value.
std::string CheckChoices(const Flags& f, const devices::DialogChoices& c,
                         devices::DeviceForm& form) {
    // The owner is set first, so units and groups are checked against the new owner for add, or
    // against the copied device's owner for modify (modify takes no --owner).
    if (f.Has("--owner")) {
        form.owner = IdOf(f, "--owner");
        if (!Offered(c.owners, form.owner))
            return "no level-3 account with the id " + std::to_string(form.owner) +
                   " is cached: a device belongs to a level-3 account you see";
    }
    if (f.Has("--type")) {
        form.type = IdOf(f, "--type");
        if (!Offered(c.types, form.type))
            return "no device type has the id " + std::to_string(form.type);
    }
    if (f.Has("--unit")) {
        form.unit = IdOf(f, "--unit");
        if (!Offered(c.UnitsOf(form.owner), form.unit))
            return "unit " + std::to_string(form.unit) + " is not a unit of the device's owner " +
                   std::to_string(form.owner);
    }
    if (f.Has("--group")) {
        form.group = IdOf(f, "--group");
        if (!Offered(c.GroupsOf(form.owner), form.group))
            return "group " + std::to_string(form.group) +
                   " is not a group of the device's owner " + std::to_string(form.owner);
    }
    return {};
}

void TakeTexts(const Flags& f, devices::DeviceForm& form) {
    const auto gbk = [&](const char* flag, std::string& field) {
        // Form fields hold GBK, so typed UTF-8 is converted; absent flags leave the field as it
        // was (empty for add, the device's value for modify).
        if (auto v = f.Get(flag)) field = platform::utf8ToGbk(*v);
    };
    gbk("--name", form.name);
    gbk("--serial", form.serial);
    gbk("--sim", form.sim);
    gbk("--inner", form.innerName);
    gbk("--remark", form.remark);
    // Only typed text is upper-cased: a device's serial left as it is stays unchanged.
    if (f.Has("--serial")) form.serial = devices::UpperSerial(form.serial);
}

// The JSON line is built under the lock and printed after it is released. If the device is no
// longer cached, nothing is printed, and the result is still kExitOk.
int PrintDevice(Session& s, int id) {
    const ClientData& data = s.Client().Data();
    std::string line;
    {
        auto lock = data.Lock();
        if (const DeviceRecord* d = data.devices.Find(id)) line = JsonLine(*d);
    }
    if (!line.empty()) std::cout << line << "\n" << std::flush;
    return kExitOk;
}

// The checks of OK under the cache lock, then the request.
std::optional<devices::Refusal> CheckForm(Session& s, devices::DeviceForm& form,
                                          const devices::FormMode& mode) {
    const ClientData& data = s.Client().Data();
    auto lock = data.Lock();
    // CheckOk runs under the lock so it sees a consistent device cache, which help says it uses to
    // keep names and serials unique.
    return devices::CheckOk(form, mode, data.devices);
}

int Add(Session& s, const Flags& f) {
    // The order follows the dialog: login first, then the choices the dialog could offer, then the
    // typed texts, then OK's checks.
    if (auto r = devices::CheckAdd(s.Client().IsLoggedIn())) return Fail(*r);
    devices::DialogChoices choices;
    {
        const ClientData& data = s.Client().Data();
        auto lock = data.Lock();
        choices = devices::ChoicesFrom(data);
    }
    devices::DeviceForm form;
    TakeTexts(f, form);
    if (std::string e = CheckChoices(f, choices, form); !e.empty()) return Refuse(e);
    devices::FormMode mode;
    mode.ownLevel = s.Client().OwnAccount().level;
    if (auto r = CheckForm(s, form, mode)) return Fail(*r);
    // The registration dates come from today's local date, as the help describes.
    const devices::AddDates dates = devices::DatesOfAdd(devices::LocalToday());
    const std::string serial = form.serial;
    CSocketClient& client = s.Client();
    LinkEvent answer;
    const int rc = SendAndWait(
        s, requests::AddDevice(devices::AddRequestFields(form, dates)),
        [&client, serial](const LinkEvent& e) {
            if (e.message != LinkMessage::WM_DEVICES_CHANGED ||
                e.As<DeviceChange>() != DeviceChange::Added)
                return false;
            auto lock = client.Data().Lock();
            const DeviceRecord* d = client.Data().devices.Find(e.id);
            return d && d->serial() == serial;
        },
        &answer);
    return rc == kExitOk ? PrintDevice(s, answer.id) : rc;
}

int Modify(Session& s, int id, const Flags& f) {
    std::optional<devices::DeviceCopy> copy;
    devices::DialogChoices choices;
    {
        const ClientData& data = s.Client().Data();
        auto lock = data.Lock();
        // The device and the choices are copied under the lock, so the checks below work on values
        // that cannot change under them.
        if (const DeviceRecord* d = data.devices.Find(id)) copy = devices::CopyOf(*d);
        choices = devices::ChoicesFrom(data);
    }
    if (auto r = devices::CheckModify(s.Client().IsLoggedIn(), true)) return Fail(*r);
    if (!copy) return Refuse("no cached device has the id " + std::to_string(id));
    devices::DeviceForm form = copy->form;
    TakeTexts(f, form);
    if (std::string e = CheckChoices(f, choices, form); !e.empty()) return Refuse(e);
    devices::FormMode mode;
    mode.modify = true;
    // The device's current serial and name go to CheckOk alongside the edited form, so the check
    // knows the device's own values.
    mode.serial = copy->form.serial;
    mode.name = copy->form.name;
    mode.ownLevel = s.Client().OwnAccount().level;
    if (auto r = CheckForm(s, form, mode)) return Fail(*r);
    const int rc = SendAndWait(
        s, requests::ModifyDevice(id, devices::ModifyRequestFields(form)),
        ChangeOf(LinkMessage::WM_DEVICES_CHANGED, static_cast<int>(DeviceChange::Modified), id));
    return rc == kExitOk ? PrintDevice(s, id) : rc;
}

// The key is the device id as text, the same text RunBulk gives each request, so SendBulk can pair
// an event with its request.
KeyOf DeviceChangeKey(DeviceChange kind) {
    return [kind](const LinkEvent& e) -> std::optional<std::string> {
        if (e.message != LinkMessage::WM_DEVICES_CHANGED || e.As<DeviceChange>() != kind)
            return std::nullopt;
        return std::to_string(e.id);
    };
}

// Every named device must be cached: a command line naming a device the account does not
// see is refused before anything is sent.
std::string Serials(Session& s, const std::vector<int>& ids, std::vector<std::string>& serials) {
    const ClientData& data = s.Client().Data();
    auto lock = data.Lock();
    for (int id : ids) {
        const DeviceRecord* d = data.devices.Find(id);
        if (!d) return "no cached device has the id " + std::to_string(id);
        // The serials are appended in id order, so serials[i] belongs to ids[i] in RunBulk.
        serials.emplace_back(d->serial());
    }
    return {};
}

// The server's answer to a switching-group or friends list carries no change event: the
// link writes it into the cache, so the command waits until the cache shows the list (or
// an error reply, or the time-out).
int SendListAndWait(Session& s, int id, const std::string& frame,
                    const std::function<bool(const DeviceRecord&)>& applied) {
    struct Shared {
        std::mutex mutex;
        std::optional<LinkEvent> error;
    };
    auto shared = std::make_shared<Shared>();
    // The handler only records the first server error; success is seen in the cache, not through
    // an event.
    s.SetEventHandler([shared](const LinkEvent& e) {
        std::lock_guard lock(shared->mutex);
        if (e.message == LinkMessage::WM_LOG_LINE && e.serverError && !shared->error)
            shared->error = e;
    });
    // The handler is cleared on every exit path, here and after the loop, so it never outlives the
    // call.
    if (s.Client().SendBytes(frame) != 0) {
        s.SetEventHandler(nullptr);
        std::cerr
            << "varnexctl: the request could not be sent: the connection to the server is down\n";
        return kExitNoConnection;
    }
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::seconds(s.Opts().timeoutSeconds.value_or(30));
    int rc = kExitTimeout;
    // Polls every 10 ms. The error is checked before the cache, so when both are present, the
    // refusal decides.
    while (std::chrono::steady_clock::now() < end) {
        {
            std::lock_guard lock(shared->mutex);
            if (shared->error) {
                std::cerr << "varnexctl: the server refused: error code "
                          << shared->error->errorCode << ": "
                          << ServerText(shared->error->errorText) << "\n";
                rc = kExitServerRefused;
                break;
            }
        }
        {
            const ClientData& data = s.Client().Data();
            auto lock = data.Lock();
            const DeviceRecord* d = data.devices.Find(id);
            if (d && applied(*d)) {
                rc = kExitOk;
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    s.SetEventHandler(nullptr);
    if (rc == kExitTimeout) std::cerr << "varnexctl: timed out waiting for the server's answer\n";
    return rc == kExitOk ? PrintDevice(s, id) : rc;
}

int RunLists(Session& s, const std::string& sub, int id, const std::vector<std::string>& words) {
    const bool loggedIn = s.Client().IsLoggedIn();
    const int level = s.Client().OwnAccount().level;
    // The level and login checks come before the cache lookups, as in the dialogs; "true" is
    // passed as the third argument to both checks.
    if (auto r = sub == "groups" ? devices::CheckSwitchGroupsOne(loggedIn, level, true)
                                 : devices::CheckFriends(loggedIn, level, true))
        return Fail(*r);
    std::string serial;
    std::vector<int> groups;
    std::vector<std::string> friends;
    {
        const ClientData& data = s.Client().Data();
        auto lock = data.Lock();
        const DeviceRecord* d = data.devices.Find(id);
        if (!d) return Refuse("no cached device has the id " + std::to_string(id));
        serial = d->serial();
        // What the dialogs could offer: cached groups; cached devices other than this one,
        // with serials of at most 8 bytes.
        for (const std::string& w : words) {
            if (sub == "groups") {
                int g = 0;
                // Parse has already accepted each word as a positive id, so this cannot fail here.
                ParseId(w, g);
                if (!data.groups.Find(g)) return Refuse("no cached group has the id " + w);
                groups.push_back(g);
                continue;
            }
            // The cache holds serials in GBK, so the typed serial is converted before the lookup,
            // and the 8-byte limit is measured on the GBK bytes.
            const std::string gbk = platform::utf8ToGbk(w);
            const DeviceRecord* f = data.devices.FindBySerial(gbk);
            if (!f) return Refuse("no cached device has the serial " + w);
            if (f->id == id) return Refuse("a device cannot be its own friend");
            if (gbk.size() > devices::kMaxFriendSerial)
                return Refuse("only devices whose serial has at most 8 bytes can be friends: " + w);
            friends.push_back(gbk);
        }
    }
    if (sub == "groups")
        return SendListAndWait(
            s, id, requests::SetSwitchGroups(serial, groups),
            [groups](const DeviceRecord& d) { return d.switchGroups == groups; });
    return SendListAndWait(s, id, requests::SetFriends(serial, friends),
                           [friends](const DeviceRecord& d) { return d.friends == friends; });
}

// The batch-add dialog's lines from a UTF-8 file: sent back to back, each confirmed by the
// added device's serial.
int RunBatch(Session& s, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Refuse("cannot read " + path);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The whole file is converted from UTF-8 to GBK before it is split into lines, and every line
    // gets the same add dates.
    const devices::BatchParse parsed = devices::ParseBatch(
        devices::BatchLines(platform::utf8ToGbk(text)), devices::DatesOfAdd(devices::LocalToday()));
    for (int n : parsed.shortLines)
        std::cerr << "varnexctl: line " << n << " skipped: fewer than 6 fields\n";
    for (int n : parsed.quoteLines)
        std::cerr << "varnexctl: line " << n << " refused: a name or serial with a single quote\n";
    std::vector<BulkRequest> reqs;
    // Each request is keyed by its serial. The confirming event yields the added device's cached
    // serial as its key.
    for (const DeviceFields& d : parsed.devices) reqs.push_back({requests::AddDevice(d), d.serial});
    CSocketClient& client = s.Client();
    const KeyOf keyOf = [&client](const LinkEvent& e) -> std::optional<std::string> {
        if (e.message != LinkMessage::WM_DEVICES_CHANGED ||
            e.As<DeviceChange>() != DeviceChange::Added)
            return std::nullopt;
        auto lock = client.Data().Lock();
        const DeviceRecord* d = client.Data().devices.Find(e.id);
        return d ? std::optional<std::string>(std::string(d->serial())) : std::nullopt;
    };
    // Zero per tick and zero ms: the requests go back to back with no pacing and no progress line.
    const BulkOutcome outcome = SendBulk(s, reqs, keyOf, 0, 0, nullptr);
    {
        auto lock = client.Data().Lock();
        // Confirmed devices are looked up by serial under the lock; a device no longer cached is
        // skipped.
        for (const std::string& serial : outcome.confirmed)
            if (const DeviceRecord* d = client.Data().devices.FindBySerial(serial))
                std::cout << JsonLine(*d) << "\n";
    }
    std::cout << std::flush;
    const int rc = ReportBulk(outcome, s.Opts().chinese);
    // When every sent request was confirmed but lines were skipped, the exit is kExitUsage rather
    // than kExitOk; any bulk failure keeps its own code.
    if (rc == kExitOk && (!parsed.shortLines.empty() || !parsed.quoteLines.empty()))
        return kExitUsage;
    return rc;
}

int RunBulk(Session& s, const std::string& sub, const Bulk& b) {
    std::vector<std::string> serials;
    if (sub == "delete") {
        // Delete and pointcall pass the dialog's checks for the number of ids. Renew was already
        // checked by CheckRenewal during parsing.
        if (auto r = devices::CheckDelete(s.Client().IsLoggedIn(), b.ids.size())) return Fail(*r);
    } else if (sub == "pointcall") {
        if (auto r = devices::CheckPointCall(s.Client().IsLoggedIn(), b.ids.size()))
            return Fail(*r);
    }
    if (std::string e = Serials(s, b.ids, serials); !e.empty()) return Refuse(e);
    std::vector<BulkRequest> reqs;
    KeyOf keyOf;
    std::size_t perTick = 0;
    int tickMs = 0;
    const char* progress = nullptr;
    // The amounts are computed for every sub-command but used only in renew requests: the single
    // amount and the total for all ids.
    const devices::RenewalAmounts amounts = devices::ComputeAmounts(b.months, b.fee, b.ids.size());
    for (std::size_t i = 0; i < b.ids.size(); ++i) {
        const int id = b.ids[i];
        std::string frame =
            sub == "delete" ? requests::DeleteDevice(id)
            : sub == "pointcall"
                ? requests::SetPointCall(serials[i], b.on)
                : requests::RenewDevice(id, b.months, static_cast<int>(amounts.single),
                                        static_cast<int>(amounts.total));
        // The key is the id as text, matching DeviceChangeKey, so each event confirms exactly one
        // request.
        reqs.push_back({std::move(frame), std::to_string(id)});
    }
    if (sub == "delete") {
        keyOf = DeviceChangeKey(DeviceChange::Deleted);
    } else if (sub == "pointcall") {
        keyOf = DeviceChangeKey(DeviceChange::PointCall);
    } else {
        // The page's pump: a few renewals per tick, so the server is not flooded.
        keyOf = DeviceChangeKey(DeviceChange::Renewed);
        // Renewals go kPerTick at a time every 50 ms, with the count still left printed under the
        // progress text.
        perTick = devices::RenewalPump::kPerTick;
        tickMs = 50;
        progress =
            s.Opts().chinese ? "varnexctl: 续费剩余设备数:" : "varnexctl: devices left to renew: ";
    }
    const BulkOutcome outcome = SendBulk(s, reqs, keyOf, perTick, tickMs, progress);
    for (const std::string& key : outcome.confirmed) {
        // Keys are ids this function wrote with to_string, so stoi reads them back unchanged.
        const int id = std::stoi(key);
        if (sub == "delete")
            PrintDeleted("device", id);
        else
            PrintDevice(s, id);
    }
    return ReportBulk(outcome, s.Opts().chinese);
}

}  // namespace

// Uses the same Parse as the run, so a command line that passes here passes at run time.
std::string CheckDeviceCommand(const std::vector<std::string>& args) {
    Flags f;
    int id = 0;
    Bulk bulk;
    return Parse(args, f, id, bulk);
}

int RunDeviceCommand(Session& session, const std::vector<std::string>& args) {
    Flags f;
    int id = 0;
    Bulk bulk;
    if (std::string e = Parse(args, f, id, bulk); !e.empty()) return Refuse(e);
    // Parse has already refused anything else, so what is left for RunBulk is delete, renew or
    // pointcall.
    if (args[0] == "add") return Add(session, f);
    if (args[0] == "modify") return Modify(session, id, f);
    if (args[0] == "batch") return RunBatch(session, args[1]);
    if (args[0] == "groups" || args[0] == "friends") return RunLists(session, args[0], id, f.words);
    return RunBulk(session, args[0], bulk);
}

const char* DeviceCommandHelp() {
    return R"(usage: varnexctl [login options] device SUB-COMMAND

  device add --owner ID --name N --serial S --type ID --unit ID --group ID
             [--sim S] [--inner N] [--remark R]
        add a device to the level-3 account ID, in one of its units and groups; it is
        registered today and paid up to the end of the current month
  device modify ID [--name N] [--serial S] [--type ID] [--unit ID] [--group ID]
             [--sim S] [--inner N] [--remark R]
        change a device; what is not given keeps its value (the owner never changes)

  device delete ID...
        delete up to 100 devices (the page deletes at most 100 ticked devices at a time)
  device renew --months M --fee AMOUNT ID...
        renew devices as the renewal dialog does: months -6 to 36 but not 0, a monthly fee
        of 0 to 2147483647; each request carries months x fee and that amount times the
        number of devices, which must both fit 32 bits; sent 10 every 50 ms, the count
        left on stderr
  device pointcall on|off ID...
        switch the point-call function of devices on or off
  device groups ID [GROUP_ID ...]
        set the switching groups of device ID, in this order (none: clear them)
  device friends ID [SERIAL ...]
        set the friends of device ID, in this order: cached devices other than itself
        whose serial has at most 8 bytes, at most 100 (none: clear them)
  device batch FILE
        add devices from the lines of FILE (UTF-8) as the batch-add dialog does:
        name,serial,type id,owner id,unit id,group id per line (empty fields between
        commas do not count, the ids are read up to the first non-digit), SIM and inner
        name "0", remark "批量添加", registered today, paid to the month's end. Lines with
        fewer than 6 fields or a single quote in the name or serial are reported on stderr
        and not sent (exit 2 when all that was sent was confirmed)

delete, renew, pointcall and batch send one request per device back to back, print each
confirmed device (a delete as {"kind":"device","id":N,"deleted":true}) and on stderr a
summary: sent, confirmed, refused (with the server's texts), unanswered, not sent. Exit 0
only when every request was confirmed; 5 when any could not be sent (the connection was
lost), else 6 when the server refused any, else 4 when any stayed unanswered.
groups and friends need a level-3 login. Device names and serials must be unique among
the cached devices.

add and modify check their input as the device page's edit dialog does (the dialog's message on
stderr, exit 2), sends the request and waits for the server's answer; the device is
printed as a JSON line like dump's.
The serial is upper-cased, 6 to 20 characters of 0-9, A-F and :;<=>?@; only a level-1
or level-2 account may change a serial. The SIM number takes digits only. Lengths count
GBK bytes (a Chinese character counts 2): name 4 to 30, SIM up to 30, inner name up to
40, remark up to 100; names and inner names without single quotes.
)";
}

}  // namespace cli
