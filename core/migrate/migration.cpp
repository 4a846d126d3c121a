/*
 * Copies units, groups, devices and service devices from this server's ClientData to a target
 * server, through a state machine driven by the connection callbacks, OnFrame and OnTick. Requests
 * are not sent here; they are queued in m_outgoing, and each wait sets m_deadline for OnTick to
 * check. After login as a level-3 user, the four target lists show which names or serials already
 * exist there. BuildPending then queues the remaining records, and SendNext sends one add at a
 * time, waiting for its echo in OnAdded or an error in OnError. Each device is followed by its
 * status and switching groups and a grace wait. Stop records a code and counts what never went
 * out.
 */
#include "core/migrate/migration.h"

#include <algorithm>
#include <cstdio>

#include "core/link/record_reader.h"
#include "core/link/requests.h"
#include "core/model/language.h"
#include "platform/gbk.h"
#include "protocol/protocol.h"
#include "protocol/wire_read.h"

namespace migrate {
namespace {

std::string Utf8(std::string_view gbk) {
    return platform::gbkToUtf8(gbk);
}

// The buffer holds the format plus the text plus 32 spare bytes for the number. snprintf truncates
// to out.size() if that is not enough.
std::string Format(const char* format, int code, const std::string& text) {
    std::vector<char> out(std::char_traits<char>::length(format) + text.size() + 32);
    std::snprintf(out.data(), out.size(), format, code, text.c_str());
    return out.data();
}

const char* AddedText(Kind k) {
    switch (k) {
        case Kind::Unit:
            return Tr("Add unit:", "添加单位:");
        case Kind::Group:
            return Tr("Add group:", "添加分组:");
        case Kind::Device:
            return Tr("Add device:", "添加设备:");
        case Kind::SvrDevice:
            return Tr("Add server device:", "添加服务设备:");
    }
    // Reached only for a Kind value outside the four enumerators. The same holds for KindName.
    return "";
}

const char* KindName(Kind k) {
    switch (k) {
        case Kind::Unit:
            return Tr("Units", "单位");
        case Kind::Group:
            return Tr("Groups", "分组");
        case Kind::Device:
            return Tr("Devices", "设备");
        case Kind::SvrDevice:
            return Tr("Service devices", "服务设备");
    }
    return "";
}

// Each kind's own bit in the m_listsAwaited mask, taken from the enumerator's value.
constexpr unsigned Bit(Kind k) {
    return 1u << static_cast<unsigned>(k);
}

}  // namespace

Migration::Migration(ClientData& source, Settings settings)
    : m_source(source), m_settings(settings) {}

// Queues the login and gives the target answerTimeout to reply. If it does not, OnTick stops the
// run with code 4.
void Migration::OnConnected(const std::string& user, const std::string& password,
                            Clock::time_point now) {
    Success(Tr("Connect to the target server successfully…", "连接目标服务器成功…"));
    m_outgoing.push_back(requests::Login(user, password));
    m_state = State::LoggingIn;
    m_deadline = now + m_settings.answerTimeout;
}

void Migration::OnConnectFailed() {
    Stop(5, Tr("Failed to connect to the target server", "连接目标服务器失败"));
}

void Migration::OnConnectTimedOut() {
    Stop(5, Tr("Failed to connect to the target server", "连接目标服务器失败"));
}

void Migration::OnDisconnected() {
    // Once finished, a later loss keeps the earlier stop code and counts.
    if (Finished()) return;
    Stop(5, Tr("The connection to the target server was lost; migration stopped",
               "与目标服务器的连接已断开，迁移已停止"));
}

void Migration::Cancel() {
    if (Finished()) return;
    Stop(1, Tr("Migration cancelled", "迁移已取消"));
}

void Migration::OnTick(Clock::time_point now) {
    // Grace ends on its deadline even without the switching-group echo. In WaitingForSource, each
    // tick retries SendNext until sourceWait runs out.
    if (m_state == State::Grace && now >= m_deadline) {
        FinishGrace(now);
        return;
    }
    if (m_state == State::WaitingForSource) {
        if (now < m_deadline)
            SendNext(now);
        else
            Stop(5, Tr("This server's data could not be read again in time; migration stopped",
                       "本服务器的数据未能及时重新读取，迁移已停止"));
        return;
    }
    // Only states that wait for a target answer time out here. Grace and WaitingForSource are
    // handled above, and finished states never time out.
    if ((m_state == State::LoggingIn || m_state == State::ReadingTarget ||
         m_state == State::Copying) &&
        now >= m_deadline)
        Stop(4, Tr("The target server did not answer in time; migration stopped",
                   "目标服务器未及时应答，迁移已停止"));
}

void Migration::Stop(int code, std::string utf8Line) {
    // An empty line stops without logging. OnError uses this after writing its own line.
    if (!utf8Line.empty()) Failure(std::move(utf8Line));
    // What was still waiting never went out; the add in flight was sent but never answered.
    if (m_state == State::Copying) CountsFor(m_current.kind).notSent++;
    // For example, stopping during Copying with three adds still pending adds four to notSent,
    // spread over their kinds.
    for (const Pending& p : m_pending) CountsFor(p.kind).notSent++;
    m_pending.clear();
    m_state = State::Stopped;
    m_stopCode = code;
}

// Gives 0 when the source id has no copy on the target, neither found there at the start nor added
// since.
int Migration::TargetIdOf(Kind k, int sourceId) const {
    const auto& map = m_maps[static_cast<std::size_t>(k)];
    auto it = map.find(sourceId);
    return it == map.end() ? 0 : it->second;
}

// One line per kind in enumerator order, built from that kind's counters. snprintf cuts a line at
// 255 bytes.
std::vector<std::string> Migration::Summary() const {
    std::vector<std::string> lines;
    for (int k = 0; k < kKindCount; ++k) {
        const Counts& c = m_counts[static_cast<std::size_t>(k)];
        char line[256];
        std::snprintf(line, sizeof line,
                      Tr("%s: %d copied, %d already there, %d refused, %d not sent, %d deleted "
                         "meanwhile",
                         "%s：迁移%d，已存在%d，被拒绝%d，未发送%d，期间被删除%d"),
                      KindName(static_cast<Kind>(k)), c.copied, c.existing, c.refused, c.notSent,
                      c.gone);
        lines.emplace_back(line);
    }
    return lines;
}

void Migration::OnFrame(int command, const msgpack::object& payload, Clock::time_point now) {
    // Nothing is handled once finished. Each command is acted on only in the state that expects
    // it, so late replies and other consoles' frames fall through.
    if (Finished()) return;
    int sub = 0;
    switch (command) {
        case proto::kCmdLogin:
            if (m_state == State::LoggingIn) OnLogin(payload, now);
            return;
        case proto::kCmdError:
            OnError(payload, now);
            return;
        case proto::kCmdUnit:
        case proto::kCmdGroup:
        case proto::kCmdDevice:
        case proto::kCmdSvrDevice: {
            // The sub-command is at index 1 and the list or record at index 2. A frame without a
            // readable sub-command is dropped.
            if (!wire::intAt(payload, 1, sub)) return;
            const Kind kind = command == proto::kCmdUnit     ? Kind::Unit
                              : command == proto::kCmdGroup  ? Kind::Group
                              : command == proto::kCmdDevice ? Kind::Device
                                                             : Kind::SvrDevice;
            // A list outside ReadingTarget, or an add whose kind differs from the one in flight,
            // is ignored.
            if (sub == proto::kSubList && m_state == State::ReadingTarget) {
                if (const msgpack::object* items = wire::arrayAt(payload, 2))
                    OnTargetList(kind, *items, now);
            } else if (sub == proto::kSubAdd && m_state == State::Copying &&
                       m_current.kind == kind) {
                if (const msgpack::object* item = wire::element(payload, 2))
                    OnAdded(kind, *item, now);
            }
            return;
        }
        case proto::kCmdSwitchGroups: {
            // The target echoes the switching groups it stored; being the last request
            // after a device, the echo ends the wait for errors at once.
            std::string serial;
            // m_currentKey holds the serial of the device just copied, which is also what
            // SetSwitchGroups was sent with.
            if (m_state == State::Grace && wire::intAt(payload, 1, sub) &&
                sub == proto::kSubReplace && wire::textAt(payload, 2, serial) &&
                serial == m_currentKey)
                FinishGrace(now);
            return;
        }
        default:
            return;  // the status record's reply, other consoles' broadcasts
    }
}

void Migration::OnLogin(const msgpack::object& payload, Clock::time_point now) {
    int status = -1;
    // A missing status, or any status other than refused or ok, is ignored; the answer deadline
    // then decides.
    if (!wire::intAt(payload, 1, status)) return;
    if (status == proto::kLoginRefused) {
        int code = 0;
        std::string text;
        wire::intAt(payload, 2, code);
        wire::textAt(payload, 3, text);
        // The server's text is GBK and is converted before logging. The code is logged alongside
        // it.
        Stop(3, Format(Tr("Error,Error code:%d Error infor:%s\n", "错误,错误代码%d 错误信息:%s\n"),
                       code, Utf8(text)));
        return;
    }
    if (status != proto::kLoginOk) return;
    int id = 0, level = 0;
    if (!wire::intAt(payload, 2, id) || !wire::intAt(payload, 3, level)) return;
    // Only a level-3 target user may receive the copies. Any other level stops the run with code
    // 3.
    if (level != kLevel3) {
        Stop(3, Tr("Target user is not three level user! Stop migration.",
                   "目标用户不是三级用户!停止迁移。"));
        return;
    }
    m_targetUser = id;
    Success(Tr("Target user login successful.", "目标用户登录成功."));
    m_state = State::ReadingTarget;
    // All four lists must arrive before BuildPending runs. OnTargetList clears one bit per list.
    m_listsAwaited = Bit(Kind::Unit) | Bit(Kind::Group) | Bit(Kind::Device) | Bit(Kind::SvrDevice);
    m_outgoing.push_back(requests::UnitList());
    m_outgoing.push_back(requests::GroupList());
    m_outgoing.push_back(requests::DeviceList());
    m_outgoing.push_back(requests::ServiceDeviceList());
    m_deadline = now + m_settings.answerTimeout;
}

void Migration::OnTargetList(Kind kind, const msgpack::object& items, Clock::time_point now) {
    // Only the first list of each kind counts; a repeat of that kind is ignored.
    if (!(m_listsAwaited & Bit(kind))) return;
    m_listsAwaited &= ~Bit(kind);
    auto& keys = m_targetKeys[static_cast<std::size_t>(kind)];
    for (std::uint32_t i = 0; i < items.via.array.size; ++i) {
        const msgpack::object& item = items.via.array.ptr[i];
        switch (kind) {
            case Kind::Unit: {
                UnitRecord u;
                // Units and groups match by name, and only among those the target user owns.
                // Devices and service devices match by serial, whatever their owner. emplace keeps
                // the first id when two target records share a key.
                if (wire::ReadUnit(item, u) && u.owner == m_targetUser) keys.emplace(u.name, u.id);
                break;
            }
            case Kind::Group: {
                GroupRecord g;
                if (wire::ReadGroup(item, true, g) && g.owner == m_targetUser)
                    keys.emplace(g.name, g.id);
                break;
            }
            case Kind::Device: {
                DeviceRecord d;
                DeviceRecord::Texts texts;
                if (wire::ReadDevice(item, true, d, texts))
                    keys.emplace(std::string(texts[DeviceRecord::kSerial]), d.id);
                break;
            }
            case Kind::SvrDevice: {
                ServiceDeviceRecord s;
                if (wire::ReadServiceDevice(item, s)) keys.emplace(s.serial, s.id);
                break;
            }
        }
    }
    // The deadline set at login still covers any list that has not arrived yet.
    if (m_listsAwaited != 0) return;
    BuildPending();
    SendNext(now);
}

void Migration::BuildPending() {
    std::array<std::vector<int>, kKindCount> ids;
    {
        // The source caches are read under their lock. Ids are collected first and sorted after
        // the lock is released.
        auto lock = m_source.Lock();
        auto take = [&](Kind kind, int id, const std::string& key) {
            const auto& keys = m_targetKeys[static_cast<std::size_t>(kind)];
            auto it = keys.find(key);
            if (it != keys.end()) {
                // A record already on the target is mapped to the target's id and counted as
                // existing, and is never sent. For example, a unit named A with id 7 here and 12
                // there maps 7 to 12.
                Map(kind)[id] = it->second;
                CountsFor(kind).existing++;
            } else {
                ids[static_cast<std::size_t>(kind)].push_back(id);
            }
        };
        m_source.units.ForEach([&](const UnitRecord& u) { take(Kind::Unit, u.id, u.name); });
        m_source.groups.ForEach([&](const GroupRecord& g) { take(Kind::Group, g.id, g.name); });
        m_source.devices.ForEach(
            [&](const DeviceRecord& d) { take(Kind::Device, d.id, std::string(d.serial())); });
        m_source.svrDevices.ForEach(
            [&](const ServiceDeviceRecord& s) { take(Kind::SvrDevice, s.id, s.serial); });
    }
    // The caches keep no order; by id, so runs and logs are repeatable.
    for (int k = 0; k < kKindCount; ++k) {
        auto& list = ids[static_cast<std::size_t>(k)];
        std::sort(list.begin(), list.end());
        // Kinds are queued in enumerator order, with each kind's ids ascending.
        for (int id : list) m_pending.push_back({static_cast<Kind>(k), id});
    }
}

// Sends at most one add per call. Records deleted meanwhile are counted as gone and skipped within
// the same loop. An empty queue ends the run as Done with code 0.
void Migration::SendNext(Clock::time_point now) {
    while (!m_pending.empty()) {
        // The wait starts only when a sourceReady check is set and returns false. OnTick calls
        // back here on each tick.
        if (m_settings.sourceReady && !m_settings.sourceReady()) {
            // The deadline is set only on entering the wait, so repeated calls do not extend it.
            if (m_state != State::WaitingForSource) {
                m_state = State::WaitingForSource;
                m_deadline = now + m_settings.sourceWait;
                Success(Tr("Waiting until this server's data is loaded again…",
                           "等待本服务器的数据重新加载…"));
            }
            return;
        }
        // The item leaves the queue before its record is looked up, so a vanished record is never
        // retried.
        const Pending p = m_pending.front();
        m_pending.pop_front();
        std::string frame;
        {
            auto lock = m_source.Lock();
            switch (p.kind) {
                case Kind::Unit:
                    if (const UnitRecord* u = m_source.units.Find(p.sourceId)) {
                        frame = requests::AddUnit(m_targetUser, u->name, u->remark);
                        // Units and groups use their name as key, the same key that BuildPending
                        // and OnAdded use.
                        m_currentKey = m_currentName = u->name;
                    }
                    break;
                case Kind::Group:
                    if (const GroupRecord* g = m_source.groups.Find(p.sourceId)) {
                        frame = requests::AddGroup(m_targetUser, g->name, g->remark);
                        m_currentKey = m_currentName = g->name;
                    }
                    break;
                case Kind::Device:
                    if (const DeviceRecord* d = m_source.devices.Find(p.sourceId)) {
                        DeviceCopyFields f;
                        f.owner = m_targetUser;
                        f.name = d->name();
                        f.serial = d->serial();
                        f.type = d->type;
                        f.sim = d->sim();
                        f.innerName = d->innerName();
                        f.remark = d->remark();
                        // A unit or group that has no copy on the target goes as 0: its
                        // id here means nothing there.
                        f.unit = TargetIdOf(Kind::Unit, d->unit);
                        f.group = TargetIdOf(Kind::Group, d->group);
                        f.registrationDate = d->registrationDate();
                        f.renewalDate = d->renewalDate();
                        f.serviceExpiry = d->serviceExpiry();
                        f.pointCall = d->pointCall;
                        frame = requests::CopyDevice(f);
                        m_currentKey = f.serial;
                        m_currentName = f.name;
                        // Its status record and switching groups follow it once it is there.
                        m_currentGroups.clear();
                        // Switching groups with no copy on the target are left out instead of
                        // being sent as 0.
                        for (int g : d->switchGroups)
                            if (int mapped = TargetIdOf(Kind::Group, g))
                                m_currentGroups.push_back(mapped);
                        // Reset so that a device without a status does not carry the previous
                        // device's status.
                        m_currentStatus.reset();
                        if (d->status) {
                            DeviceStatusFields status;
                            status.serial = d->serial();
                            status.sim = d->sim();
                            status.name = d->name();
                            status.remark = d->remark();
                            status.type = d->type;
                            status.texts = d->status->texts;
                            status.values = d->status->values;
                            m_currentStatus = std::move(status);
                        }
                    }
                    break;
                case Kind::SvrDevice:
                    if (const ServiceDeviceRecord* s = m_source.svrDevices.Find(p.sourceId)) {
                        ServiceDeviceFields f{m_targetUser,   s->name, s->serial,
                                              s->serviceType, s->sim,  s->remark};
                        frame = requests::AddServiceDevice(f);
                        m_currentKey = s->serial;
                        m_currentName = s->name;
                    }
                    break;
            }
        }
        if (frame.empty()) {
            // Deleted on this server since the run began: nothing to copy.
            CountsFor(p.kind).gone++;
            continue;
        }
        // m_current names the add in flight; OnFrame accepts only an echo of its kind.
        m_current = p;
        m_outgoing.push_back(std::move(frame));
        m_state = State::Copying;
        m_deadline = now + m_settings.answerTimeout;
        return;
    }
    m_state = State::Done;
    m_stopCode = 0;
}

void Migration::OnAdded(Kind kind, const msgpack::object& item, Clock::time_point now) {
    // A record that fails to parse, or a unit or group owned by another user, is ignored, and the
    // wait for our echo goes on.
    int newId = 0;
    std::string key, name;
    switch (kind) {
        case Kind::Unit: {
            UnitRecord u;
            if (!wire::ReadUnit(item, u) || u.owner != m_targetUser) return;
            newId = u.id;
            key = name = u.name;
            break;
        }
        case Kind::Group: {
            GroupRecord g;
            if (!wire::ReadGroup(item, false, g) || g.owner != m_targetUser) return;
            newId = g.id;
            key = name = g.name;
            break;
        }
        case Kind::Device: {
            DeviceRecord d;
            DeviceRecord::Texts texts;
            if (!wire::ReadDevice(item, false, d, texts)) return;
            newId = d.id;
            key = texts[DeviceRecord::kSerial];
            name = texts[DeviceRecord::kName];
            break;
        }
        case Kind::SvrDevice: {
            ServiceDeviceRecord s;
            if (!wire::ReadServiceDevice(item, s)) return;
            newId = s.id;
            key = s.serial;
            name = s.name;
            break;
        }
    }
    // Another console's add on the target: not the answer to ours.
    if (key != m_currentKey) return;
    // Maps the source id to the target's new id, so devices copied later can refer to this unit or
    // group.
    Map(kind)[m_current.sourceId] = newId;
    CountsFor(kind).copied++;
    Success(std::string(AddedText(kind)) + Utf8(name));
    if (kind != Kind::Device) {
        SendNext(now);
        return;
    }
    // The device's status record and switching groups follow it to the target.
    if (m_currentStatus) m_outgoing.push_back(requests::SetDeviceStatus(*m_currentStatus));
    // The switching groups are sent even when the list is empty, because their echo is what ends
    // the grace wait early.
    m_outgoing.push_back(requests::SetSwitchGroups(m_currentKey, m_currentGroups));
    // Grace waits up to settings.grace for errors about the status or groups before the next add
    // goes out.
    m_state = State::Grace;
    m_deadline = now + m_settings.grace;
}

void Migration::FinishGrace(Clock::time_point now) {
    SendNext(now);
}

void Migration::OnError(const msgpack::object& payload, Clock::time_point now) {
    std::string text;
    // The text is at index 2 and the code at index 1. A missing field stays empty or 0.
    wire::textAt(payload, 2, text);
    int code = 0;
    wire::intAt(payload, 1, code);
    // The code too: a server's text alone does not always say which rule refused.
    const std::string reason = Format(Tr("error code %d: %s", "错误代码%d: %s"), code, Utf8(text));
    if (m_state == State::Grace) {
        // The device is there; its status or switching groups were refused.
        Failure(std::string(Tr("Device ", "设备")) + Utf8(m_currentName) + ": " + reason);
        // The device itself stays counted as copied, and the run moves on to the next add.
        FinishGrace(now);
        return;
    }
    // A refused add is logged with its record's name, then the whole run stops with code 6.
    if (m_state == State::Copying) {
        CountsFor(m_current.kind).refused++;
        m_state = State::ReadingTarget;  // the refused add is counted, not left in flight
        Failure(Utf8(m_currentName) + ": " + reason);
        Stop(6, {});
        return;
    }
    // An error in any other state, such as during login or list reading, stops the run with code 6
    // and logs the reason.
    Stop(6, reason);
}

}  // namespace migrate
