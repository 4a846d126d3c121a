/*
 * Runs the CSV device import as a pull-driven state machine. Next walks the rows phase by phase:
 * users in three level passes, then units, groups, devices and point calls. It skips whatever is
 * cached or already requested and returns one request frame at a time. Every frame it returns
 * leaves a Pending entry in a deque, and Confirm, Refused, Unanswered and NotSent settle those
 * entries, counting each one under the phase it was sent in. Cancel adds counts for what was never
 * handed out. Summary and ClosingWords are built from those per-phase counts and the problem list.
 */
#include "core/devices/device_import.h"

#include <algorithm>

#include "core/link/requests.h"
#include "platform/gbk.h"

namespace devices {
namespace {

// Converts a UTF-8 literal to GBK once per thread, keyed by the pointer and not the text, scanning
// linearly over the few literals passed in.
const std::string& G(const char* utf8) {
    thread_local std::vector<std::pair<const char*, std::string>> converted;
    for (const auto& [key, value] : converted)
        if (key == utf8) return value;
    converted.emplace_back(utf8, platform::utf8ToGbk(utf8));
    return converted.back().second;
}

// Paired by index: pass 0 sends rows of the first level name as kLevel2, pass 1 as kLevel3, pass 2
// as kLevel4.
constexpr const char* kPassLevels[] = {"二级用户", "三级用户", "四级用户"};
constexpr int kPassLevelNumbers[] = {kLevel2, kLevel3, kLevel4};

// Rows carrying this marker password stand for the exporting account itself, so they map to the
// importing account and are never sent as users.
bool OwnRow(const CsvRow& row) {
    return row[kCsvPassword] == kCsvOwnPassword;
}

// Returns the id of the first record whose owner and name both match, or 0 when none does; ids are
// positive, so 0 can mean "none".
template <class Cache>
int FindOwned(const Cache& cache, int owner, const std::string& name) {
    int found = 0;
    cache.ForEach([&](const auto& r) {
        if (!found && r.owner == owner && r.name == name) found = r.id;
    });
    return found;
}

// Matches by name alone, taking the first hit; 0 when no cached user has that name.
int FindUser(const UserCache& users, const std::string& name) {
    int found = 0;
    users.ForEach([&](const AccountRecord& a) {
        if (!found && a.name == name) found = a.id;
    });
    return found;
}

}  // namespace

// Falls through to an empty string only for a value outside the enum.
const char* ImportPhaseName(ImportPhase phase, bool chinese) {
    switch (phase) {
        case ImportPhase::Users:
            return chinese ? "用户" : "users";
        case ImportPhase::Units:
            return chinese ? "单位" : "units";
        case ImportPhase::Groups:
            return chinese ? "分组" : "groups";
        case ImportPhase::Devices:
            return chinese ? "设备" : "devices";
        case ImportPhase::PointCalls:
            return chinese ? "点呼" : "point calls";
        case ImportPhase::Done:
            return chinese ? "完成" : "done";
    }
    return "";
}

ImportRun::ImportRun(std::vector<CsvRead::Line> rows, AccountRecord own)
    : m_rows(std::move(rows)), m_own(std::move(own)) {}

// Only own rows are checked, comparing their GBK level cell with the GBK form of the importing
// account's level name; the first mismatch returns the message.
std::optional<std::string> ImportRun::Check() const {
    const std::string& ownLevel = G(CsvLevelName(m_own.level));
    for (const CsvRead::Line& l : m_rows)
        if (OwnRow(l.cells) && l.cells[kCsvLevel] != ownLevel) return kImportLevelMismatch;
    return std::nullopt;
}

// Own rows and rows naming the importing account both yield m_own.name, so either spelling gives
// the same requested-set key.
const std::string& ImportRun::OwnerName(const CsvRow& row) const {
    return OwnRow(row) ? m_own.name : row[kCsvOwner];
}

// Tried in order: own row, the importing account's name, then the user cache; nullopt leaves units
// and groups skipping the row and devices reporting it.
std::optional<int> ImportRun::OwnerId(const CsvRow& row, const ClientData& data) const {
    if (OwnRow(row)) return m_own.id;
    if (row[kCsvOwner] == m_own.name) return m_own.id;
    if (const int id = FindUser(data.users, row[kCsvOwner])) return id;
    return std::nullopt;
}

void ImportRun::Problem(int line, const std::string& utf8) {
    m_problems.push_back((std::string("第") + std::to_string(line) + "行: ") + utf8);
}

// Relies on the enum order: Groups becomes Devices, and PointCalls becomes Done.
void ImportRun::Advance() {
    m_row = 0;
    m_done = 0;
    m_phase = static_cast<ImportPhase>(PhaseIndex() + 1);
}

// Users walk every row three times without resetting m_done, e.g. 10 rows give 30 as the total,
// and 14/30 after pass 0 and 4 rows of pass 1.
std::pair<std::size_t, std::size_t> ImportRun::Progress() const {
    const std::size_t perPass = m_rows.size();
    return {m_done, m_phase == ImportPhase::Users ? 3 * perPass : perPass};
}

// Keeps two requests for one serial from overlapping, e.g. a duplicated row: the second waits,
// then finds the device cached and counts it as present.
bool ImportRun::SerialInFlight(const std::string& serial) const {
    return std::any_of(m_pending.begin(), m_pending.end(), [&](const Pending& p) {
        return (p.expect == Expect::Device || p.expect == Expect::PointCall) && p.name == serial;
    });
}

// Each skipped row is handled by `continue` inside the loop, so a call returns only a frame, a
// wait, or the default Request once Done or cancelled.
ImportRun::Request ImportRun::Next(const ClientData& data) {
    Request wait;
    wait.phase = m_phase;
    wait.wait = true;
    while (!m_cancelled && m_phase != ImportPhase::Done) {
        const bool pipelined =
            m_phase == ImportPhase::Devices || m_phase == ImportPhase::PointCalls;
        // Users, units and groups block on any single answer; devices and point calls block only
        // when the window is full, e.g. 32 in flight with a window of 32.
        if (!m_pending.empty() && (!pipelined || m_pending.size() >= m_window)) return wait;
        if (m_row >= m_rows.size()) {
            // A phase ends when its last answer is in: the next one reads what it made.
            if (!m_pending.empty()) return wait;
            // Rewinds the rows for the next level pass without resetting m_done; only after pass 2
            // does the phase advance.
            if (m_phase == ImportPhase::Users && m_levelPass < 2) {
                ++m_levelPass;
                m_row = 0;
                continue;
            }
            Advance();
            continue;
        }
        const CsvRead::Line& line = m_rows[m_row];
        // Returns before moving the cursor, so the same row is tried again on the next call.
        if (pipelined && SerialInFlight(line.cells[kCsvSerial])) return wait;
        // Advanced before the switch, so rows skipped below still count as done for Progress.
        ++m_row;
        ++m_done;
        const CsvRow& row = line.cells;
        Request req;
        req.phase = m_phase;
        req.line = line.number;
        req.isAdd = m_phase != ImportPhase::PointCalls;
        switch (m_phase) {
            case ImportPhase::Users: {
                // Each pass takes only non-own rows of its own level.
                if (OwnRow(row) || row[kCsvLevel] != G(kPassLevels[m_levelPass])) continue;
                // A name seen in any earlier pass or row is skipped uncounted; the insert happens
                // before the cache check, so a cached name is counted present once.
                if (!m_requestedUsers.insert(row[kCsvOwner]).second) continue;
                if (FindUser(data.users, row[kCsvOwner]) || row[kCsvOwner] == m_own.name) {
                    ++Current().present;
                    continue;
                }
                // The pending entry goes in before the frame is returned, so NotSent can take it
                // back from the deque's end.
                m_pending.push_back({Expect::User, m_phase, line.number, row[kCsvOwner]});
                req.frame = requests::AddUser(row[kCsvOwner], row[kCsvPassword], row[kCsvSuperior],
                                              kPassLevelNumbers[m_levelPass]);
                return req;
            }
            case ImportPhase::Units:
            case ImportPhase::Groups: {
                const bool unit = m_phase == ImportPhase::Units;
                const std::string& name = row[unit ? kCsvUnit : kCsvGroup];
                const std::optional<int> owner = OwnerId(row, data);
                if (!owner) {
                    // The device phase reports the row; nothing to request for it here.
                    continue;
                }
                auto& requested = unit ? m_requestedUnits : m_requestedGroups;
                if (!requested.insert({OwnerName(row), name}).second) continue;
                // Matched by owner id and name: a unit of the same name under another owner does
                // not count.
                if (unit ? FindOwned(data.units, *owner, name)
                         : FindOwned(data.groups, *owner, name)) {
                    ++Current().present;
                    continue;
                }
                m_pending.push_back(
                    {unit ? Expect::Unit : Expect::Group, m_phase, line.number, name, *owner});
                req.frame = unit ? requests::AddUnit(*owner, name, row[kCsvUnitRemark])
                                 : requests::AddGroup(*owner, name, row[kCsvGroupRemark]);
                return req;
            }
            case ImportPhase::Devices: {
                const std::optional<int> owner = OwnerId(row, data);
                int type = 0;
                // The first type whose name matches; 0 when none does.
                for (const auto& t : data.deviceTypes.Types())
                    if (!type && t->name == row[kCsvType]) type = t->id;
                // The cache now holds the units and groups that earlier phases added and that were
                // confirmed.
                const int unitId = owner ? FindOwned(data.units, *owner, row[kCsvUnit]) : 0;
                const int groupId = owner ? FindOwned(data.groups, *owner, row[kCsvGroup]) : 0;
                // Only the first missing piece is reported, e.g. an unknown owner with an unknown
                // type reports just the missing user.
                const char* missing = !owner     ? kImportNoUser
                                      : !type    ? kImportNoType
                                      : !unitId  ? kImportNoUnit
                                      : !groupId ? kImportNoGroup
                                                 : nullptr;
                if (missing) {
                    ++Current().notSent;
                    Problem(line.number, missing);
                    continue;
                }
                // A serial already cached is present, including a duplicate row whose first copy
                // has been confirmed by now.
                if (data.devices.FindBySerial(row[kCsvSerial])) {
                    ++Current().present;
                    continue;
                }
                DeviceFields d;
                d.owner = *owner;
                d.name = row[kCsvName];
                d.serial = row[kCsvSerial];
                d.type = type;
                d.sim = row[kCsvSim];
                d.innerName = row[kCsvInnerName];
                d.remark = row[kCsvRemark];
                d.unit = unitId;
                d.group = groupId;
                d.registrationDate = row[kCsvRegistered];
                d.serviceExpiry = row[kCsvExpiry];
                m_pending.push_back({Expect::Device, m_phase, line.number, d.serial});
                req.frame = requests::AddDevice(d);
                return req;
            }
            case ImportPhase::PointCalls: {
                const DeviceRecord* d = data.devices.FindBySerial(row[kCsvSerial]);
                // A device that was not added has been reported already.
                if (!d) continue;
                // A cached pointCall value other than 0 counts as on; when it already equals the
                // file's setting, nothing is sent.
                const bool on = CsvPointCallOn(row[kCsvPointCall]);
                if ((d->pointCall != 0) == on) {
                    ++Current().present;
                    continue;
                }
                m_pending.push_back(
                    {Expect::PointCall, m_phase, line.number, row[kCsvSerial], 0, d->id});
                req.frame = requests::SetPointCall(row[kCsvSerial], on);
                return req;
            }
            case ImportPhase::Done:
                break;
        }
    }
    // A default Request: phase Done, no frame and no wait, returned alike after Cancel and at the
    // end.
    return {};
}

// The event must be the Added change of the matching kind; the record is then found in the cache
// by the event's id, so the cache must already hold it.
bool ImportRun::Matches(const Pending& p, const LinkEvent& e, const ClientData& data) {
    switch (p.expect) {
        case Expect::User:
            if (e.message != LinkMessage::WM_USERS_CHANGED ||
                e.As<UserChange>() != UserChange::Added)
                return false;
            if (const AccountRecord* a = data.users.Find(e.id)) return a->name == p.name;
            return false;
        case Expect::Unit:
            if (e.message != LinkMessage::WM_UNITS_CHANGED ||
                e.As<UnitChange>() != UnitChange::Added)
                return false;
            if (const UnitRecord* u = data.units.Find(e.id))
                return u->owner == p.owner && u->name == p.name;
            return false;
        case Expect::Group:
            if (e.message != LinkMessage::WM_GROUPS_CHANGED ||
                e.As<GroupChange>() != GroupChange::Added)
                return false;
            if (const GroupRecord* g = data.groups.Find(e.id))
                return g->owner == p.owner && g->name == p.name;
            return false;
        case Expect::Device:
            if (e.message != LinkMessage::WM_DEVICES_CHANGED ||
                e.As<DeviceChange>() != DeviceChange::Added)
                return false;
            if (const DeviceRecord* d = data.devices.Find(e.id)) return d->serial() == p.name;
            return false;
        // Point calls are matched on the device id alone, without a cache lookup.
        case Expect::PointCall:
            return e.message == LinkMessage::WM_DEVICES_CHANGED &&
                   e.As<DeviceChange>() == DeviceChange::PointCall && e.id == p.deviceId;
    }
    return false;
}

// Takes the first matching entry, not necessarily the oldest, so notifications may settle requests
// in any order; an unmatched event changes nothing.
bool ImportRun::Confirm(const LinkEvent& e, const ClientData& data) {
    const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                 [&](const Pending& p) { return Matches(p, e, data); });
    if (it == m_pending.end()) return false;
    ++Of(*it).added;
    m_pending.erase(it);
    return true;
}

void ImportRun::Refused(const std::string& utf8Reason) {
    if (m_pending.empty()) return;
    ++Of(m_pending.front()).refused;
    Problem(m_pending.front().line, "服务器拒绝: " + utf8Reason);
    m_pending.pop_front();
}

void ImportRun::Unanswered() {
    if (m_pending.empty()) return;
    ++Of(m_pending.front()).unanswered;
    Problem(m_pending.front().line, "服务器未应答");
    m_pending.pop_front();
}

// The entry at the back is the one Next handed out last; no problem line is recorded for it.
void ImportRun::NotSent() {
    if (m_pending.empty()) return;
    ++Of(m_pending.back()).notSent;
    m_pending.pop_back();
}

void ImportRun::Cancel() {
    // A second call, or one after Done, does nothing.
    if (m_phase == ImportPhase::Done || m_cancelled) return;
    m_cancelled = true;
    while (!m_pending.empty()) Unanswered();
    // What was never handed out is counted as not sent, once per record as Next would have
    // asked for it, so the summary's counts still cover the whole file. Whether a record was
    // there already is not known: nothing was looked up for it. Point calls depend on the
    // devices that were added and are left out.
    const auto from = [&](ImportPhase phase) {
        // Rows still unaccounted for start at the cursor in the current phase, at 0 in later
        // phases, and at the end in earlier ones; e.g. cancelling in Groups at row 5 of 12 covers
        // Groups rows 5 to 11 and all 12 device rows.
        return phase == m_phase ? std::min(m_row, m_rows.size())
                                : (phase > m_phase ? 0 : m_rows.size());
    };
    // Replays the remaining passes with Next's filters and the same name set, so each name counts
    // once; only the importing account's own name counts as present.
    if (m_phase == ImportPhase::Users) {
        for (int pass = m_levelPass; pass < 3; ++pass)
            for (std::size_t i = pass == m_levelPass ? from(ImportPhase::Users) : 0;
                 i < m_rows.size(); ++i) {
                const CsvRow& row = m_rows[i].cells;
                if (OwnRow(row) || row[kCsvLevel] != G(kPassLevels[pass]) ||
                    !m_requestedUsers.insert(row[kCsvOwner]).second)
                    continue;
                ImportCounts& users = m_counts[static_cast<std::size_t>(ImportPhase::Users)];
                ++(row[kCsvOwner] == m_own.name ? users.present : users.notSent);
            }
    }
    for (ImportPhase phase : {ImportPhase::Units, ImportPhase::Groups}) {
        const bool unit = phase == ImportPhase::Units;
        auto& requested = unit ? m_requestedUnits : m_requestedGroups;
        for (std::size_t i = from(phase); i < m_rows.size(); ++i) {
            const CsvRow& row = m_rows[i].cells;
            // Rows whose owner is unknown are counted here too, since no lookup is made.
            if (requested.insert({OwnerName(row), row[unit ? kCsvUnit : kCsvGroup]}).second)
                ++m_counts[static_cast<std::size_t>(phase)].notSent;
        }
    }
    // Devices count once per remaining row, duplicates included.
    m_counts[static_cast<std::size_t>(ImportPhase::Devices)].notSent +=
        m_rows.size() - from(ImportPhase::Devices);
}

ImportCounts ImportRun::Counts(ImportPhase phase) const {
    // Done has no slot among the five counts, so it returns zeros.
    return phase == ImportPhase::Done ? ImportCounts{} : m_counts[static_cast<std::size_t>(phase)];
}

ImportCounts ImportRun::Total() const {
    ImportCounts t;
    for (const ImportCounts& c : m_counts) {
        t.added += c.added;
        t.present += c.present;
        t.refused += c.refused;
        t.unanswered += c.unanswered;
        t.notSent += c.notSent;
    }
    return t;
}

std::string ImportRun::Summary() const {
    const auto n = [](std::size_t v) { return std::to_string(v); };
    std::string s = m_cancelled ? "导入已取消。\n" : "";
    for (ImportPhase p : {ImportPhase::Users, ImportPhase::Units, ImportPhase::Groups,
                          ImportPhase::Devices, ImportPhase::PointCalls}) {
        const ImportCounts c = Counts(p);
        s += std::string(ImportPhaseName(p, true)) + ": 已添加 " + n(c.added) + "，已存在 " +
             n(c.present) + "，被拒绝 " + n(c.refused) + "，未应答 " + n(c.unanswered) +
             "，未发送 " + n(c.notSent) + "\n";
    }
    if (m_cancelled) s += "取消后未处理的行未发送。\n";
    for (const std::string& p : m_problems) s += p + "\n";
    return s + ClosingWords().chinese;
}

varnex::Text ImportRun::ClosingWords() const {
    const ImportCounts t = Total();
    // Unread lines of the file also make the run unclean, so a run with every row added still ends
    // with errors.
    const bool clean =
        !m_cancelled && m_unreadLines == 0 && t.refused == 0 && t.unanswered == 0 && t.notSent == 0;
    // A file without a single row imports nothing, though nothing went wrong.
    if (t.added == 0 && (!clean || t.present == 0)) return kImportNothing;
    // Reached only when something was added, or everything was present and nothing went wrong.
    if (m_cancelled) return kImportCancelled;
    return clean ? kImportSucceeded : kImportWithErrors;
}

}  // namespace devices
