#pragma once
// The data migration of a level-3 account to another server, as a state machine without a
// socket or a window: frames from the target go in (OnFrame), time goes in (OnTick), and
// requests to send, progress lines and counts come out. The dialog and `varnexctl migrate`
// drive the same machine through a TargetConnection.
//
// After the target login it reads the target account's units, groups, devices and service
// devices first, so whatever is there already (same name, or same serial) is mapped rather
// than copied again: a re-run, from this process or another, copies only what is missing.
// Each add is answered by the notification that matches it (name and owner, or serial);
// the target's broadcasts of other consoles' changes are ignored.

#include <msgpack.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/link/requests.h"
#include "core/model/caches.h"

namespace migrate {

using Clock = std::chrono::steady_clock;

struct Settings {
    std::uint16_t port = 51040;
    std::chrono::milliseconds connectTimeout{5000};
    // The longest wait for any answer the run needs (login, lists, each add).
    std::chrono::milliseconds answerTimeout{10000};
    // After a device's status and switching groups: how long an error reply may take before
    // silence counts as success (a server need not answer them). A target that echoes the
    // switching groups ends the wait at once.
    std::chrono::milliseconds grace{300};
    // Whether this server's caches may be read now. After a reconnection the link loads its
    // lists again one after the other (a device list first, its switching groups and status
    // texts later): a record read in between would be copied without them. The run waits
    // for it at most sourceWait before it stops. Unset: always.
    std::function<bool()> sourceReady;
    std::chrono::milliseconds sourceWait{60000};
};

enum class Kind { Unit = 0, Group, Device, SvrDevice };
inline constexpr int kKindCount = 4;

struct Counts {
    int copied = 0;    // added on the target by this run
    int existing = 0;  // already on the target (same name or serial)
    int refused = 0;   // the target answered with an error
    int notSent = 0;   // left when the run stopped
    int gone = 0;      // deleted on this server before its turn
};

struct Line {
    bool success;
    std::string text;  // UTF-8
};

enum class State {
    Idle,
    Connecting,
    LoggingIn,
    ReadingTarget,
    WaitingForSource,
    Copying,
    Grace,
    Done,
    Stopped
};

class Migration {
public:
    // The source records are read from `source` (locking it) when their turn comes.
    Migration(ClientData& source, Settings settings);

    // The connection is up: the login goes out.
    void OnConnected(const std::string& user, const std::string& password, Clock::time_point now);
    void OnConnectFailed();
    void OnConnectTimedOut();
    // The target closed the connection.
    void OnDisconnected();
    void OnFrame(int command, const msgpack::object& payload, Clock::time_point now);
    void OnTick(Clock::time_point now);
    void Cancel();
    void BeginConnecting() { m_state = State::Connecting; }

    State GetState() const { return m_state; }
    bool Finished() const { return m_state == State::Done || m_state == State::Stopped; }
    // Why the run stopped: 0 done, else one of the varnexctl exit codes (3 login refused or
    // a target that is not level 3, 4 time-out, 5 no connection, 6 an error reply, 1 cancel).
    int StopCode() const { return m_stopCode; }

    std::vector<std::string> TakeOutgoing() { return std::exchange(m_outgoing, {}); }
    std::vector<Line> TakeLines() { return std::exchange(m_lines, {}); }
    const Counts& CountsOf(Kind k) const { return m_counts[static_cast<std::size_t>(k)]; }
    // One line per kind ("Units: 3 copied, 1 already there, ..."), in the UI language.
    std::vector<std::string> Summary() const;

    int TargetUserId() const { return m_targetUser; }
    // Source id -> target id of everything copied or found on the target.
    int TargetIdOf(Kind k, int sourceId) const;

private:
    struct Pending {
        Kind kind;
        int sourceId;
    };

    void OnLogin(const msgpack::object& payload, Clock::time_point now);
    void OnTargetList(Kind kind, const msgpack::object& items, Clock::time_point now);
    void OnAdded(Kind kind, const msgpack::object& item, Clock::time_point now);
    void OnError(const msgpack::object& payload, Clock::time_point now);
    void BuildPending();
    void SendNext(Clock::time_point now);
    void FinishGrace(Clock::time_point now);
    void Stop(int code, std::string utf8Line);
    void Success(std::string utf8Line) { m_lines.push_back({true, std::move(utf8Line)}); }
    void Failure(std::string utf8Line) { m_lines.push_back({false, std::move(utf8Line)}); }
    Counts& CountsFor(Kind k) { return m_counts[static_cast<std::size_t>(k)]; }
    std::unordered_map<int, int>& Map(Kind k) { return m_maps[static_cast<std::size_t>(k)]; }

    ClientData& m_source;
    Settings m_settings;
    State m_state = State::Idle;
    int m_stopCode = 0;
    int m_targetUser = 0;
    Clock::time_point m_deadline{};
    unsigned m_listsAwaited = 0;

    // What the target already has, by the key an add is matched with.
    std::array<std::unordered_map<std::string, int>, kKindCount> m_targetKeys;
    std::array<std::unordered_map<int, int>, kKindCount> m_maps;
    std::deque<Pending> m_pending;
    // The add in flight: its source record and the key its answer carries (GBK).
    Pending m_current{Kind::Unit, 0};
    std::string m_currentKey;
    std::string m_currentName;
    // A device's switching groups (target ids) and status record, read with the device.
    std::vector<int> m_currentGroups;
    std::optional<DeviceStatusFields> m_currentStatus;

    std::array<Counts, kKindCount> m_counts{};
    std::vector<std::string> m_outgoing;
    std::vector<Line> m_lines;
};

}  // namespace migrate
