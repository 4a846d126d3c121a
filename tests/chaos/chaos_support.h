#pragma once
// What the fault-injection runs share: their size (short for CI, long for scripts/chaos),
// figures on stdout, the reference server as a process that can be killed and started
// again on the same port, varnexctl as a process, a client that makes changes of every
// kind, and the console's link with a sink that counts what it was told.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "core/link/link_event.h"
#include "core/link/requests.h"
#include "core/link/socket_client.h"
#include "protocol/protocol.h"
#include "tests/server/server_harness.h"
#include "tests/support/eventually.h"

namespace chaos {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// VARNEX_CHAOS_LONG=1 (scripts/chaos --long) selects the long form.
inline bool LongForm() {
    const char* v = std::getenv("VARNEX_CHAOS_LONG");
    return v && *v && std::string(v) != "0";
}
inline int Size(int shortForm, int longForm) {
    return LongForm() ? longForm : shortForm;
}

// One line per figure, "figure: RUN: NAME = VALUE", which scripts/chaos collects.
inline void Figure(const std::string& run, const std::string& name, const std::string& value) {
    std::cout << "figure: " << run << ": " << name << " = " << value << std::endl;
}
inline void Figure(const std::string& run, const std::string& name, long long value) {
    Figure(run, name, std::to_string(value));
}
inline std::string Ms(Clock::duration d) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms",
                  std::chrono::duration<double, std::milli>(d).count());
    return text;
}
inline std::string Ratio(long long part, long long all) {
    return std::to_string(part) + "/" + std::to_string(all);
}

inline std::mt19937& Random() {
    static std::mt19937 random = [] {
        const char* seed = std::getenv("VARNEX_CHAOS_SEED");
        const unsigned value =
            seed ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : std::random_device{}();
        std::cout << "chaos seed " << value << " (VARNEX_CHAOS_SEED repeats a run)" << std::endl;
        return std::mt19937(value);
    }();
    return random;
}
inline int Between(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(Random());
}

// The reference server on a database file; Kill and Start again keep the port.
class Server {
public:
    explicit Server(std::vector<std::string> args) : m_args(std::move(args)) {}
    ~Server() { Kill(); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Returns when the server printed "ready"; false when it did not.
    bool Start() {
        std::vector<std::string> args = {server_test::binDir() + "/varnex-server", "--listen",
                                         "127.0.0.1:" + std::to_string(m_port), "--quiet"};
        args.insert(args.end(), m_args.begin(), m_args.end());
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return false;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            // The server's log goes where VARNEX_CHAOS_SERVER_LOG says (appended), or nowhere.
            const char* log = std::getenv("VARNEX_CHAOS_SERVER_LOG");
            const int err = log ? ::open(log, O_WRONLY | O_CREAT | O_APPEND, 0644)
                                : ::open("/dev/null", O_WRONLY);
            ::dup2(err, STDERR_FILENO);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            std::_Exit(127);
        }
        ::close(out[1]);
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        m_ready = Clock::now();
        const auto colon = line.rfind(':');
        if (line.rfind("ready ", 0) != 0 || colon == std::string::npos) {
            Kill();
            return false;
        }
        m_port = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
        return true;
    }
    // SIGKILL; true when the server was still running (it had not crashed on its own).
    bool Kill() {
        if (m_pid <= 0) return false;
        int status = 0;
        const bool running = ::waitpid(m_pid, &status, WNOHANG) == 0;
        if (running) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
        return running;
    }
    // SIGTERM; the exit status (0 for a clean stop).
    int Stop() {
        if (m_pid <= 0) return -1;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // False once it has ended on its own (it is then reaped).
    bool Running() {
        if (m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) != 0) m_pid = -1;
        return m_pid > 0;
    }
    std::uint16_t Port() const { return m_port; }
    pid_t Pid() const { return m_pid; }
    Clock::time_point ReadyAt() const { return m_ready; }
    // Resident memory in KiB (0 when unknown).
    long ResidentKib() const {
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
        return 0;
    }

private:
    std::vector<std::string> m_args;
    std::uint16_t m_port = 0;
    pid_t m_pid = -1;
    Clock::time_point m_ready;
};

// Runs varnexctl to its end; the exit code (-1 when it did not exit normally) and stdout.
struct ProcessRun {
    int code = -1;
    std::string out;
};
inline ProcessRun Varnexctl(std::uint16_t port, const std::string& user,
                            const std::vector<std::string>& command) {
    std::string line = "'" + server_test::binDir() +
                       "/varnexctl' --server 127.0.0.1:" + std::to_string(port) + " --user '" +
                       user + "' --password demo2026";
    for (const std::string& c : command) line += " '" + c + "'";
    line += " 2>/dev/null";
    ProcessRun run;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) return run;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// What `varnexctl dump` prints for these caches, logged in as the account ownId (whose
// password it hides).
inline std::string DumpOf(const ClientData& data, int ownId) {
    std::string out;
    auto lock = data.Lock();
    cli::Dump(data, "all", ownId, out);
    return out;
}

// A dump without the names a record copies from other records (a device's unit, group and
// owner names, the owner name of units, groups and service devices). The console takes
// them when the record arrives or is modified, so a rename elsewhere reaches them only at
// the next full list; everything the server stores must match exactly.
inline std::string WithoutCopiedNames(const std::string& dump) {
    // By hand rather than std::regex, which GCC 12 warns about in the sanitizer builds.
    std::string out;
    out.reserve(dump.size());
    std::size_t i = 0;
    while (i < dump.size()) {
        std::size_t cut = std::string::npos;
        for (const char* key : {",\"unit_name\":\"", ",\"group_name\":\"", ",\"owner_name\":\""})
            if (dump.compare(i, std::strlen(key), key) == 0) cut = i + std::strlen(key);
        if (cut == std::string::npos) {
            out += dump[i++];
            continue;
        }
        // Skip the quoted value, escapes included.
        std::size_t j = cut;
        while (j < dump.size() && dump[j] != '"') j += dump[j] == '\\' ? 2 : 1;
        i = j + 1;
    }
    return out;
}
// Records whose copied names differ from a fresh dump (lines equal without them).
inline long StaleCopiedNames(const std::string& mine, const std::string& fresh) {
    std::istringstream x(mine), y(fresh);
    std::string l, r;
    long stale = 0;
    while (std::getline(x, l) && std::getline(y, r))
        stale += l != r && WithoutCopiedNames(l) == WithoutCopiedNames(r);
    return stale;
}

// The first line where two dumps differ, for a failure message.
inline std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string l, r;
    for (int line = 1;; ++line) {
        const bool gotL = static_cast<bool>(std::getline(x, l));
        const bool gotR = static_cast<bool>(std::getline(y, r));
        if (!gotL && !gotR) return "equal";
        if (!gotL || !gotR || l != r)
            return "line " + std::to_string(line) + ":\n  console: " + (gotL ? l : "(end)") +
                   "\n  fresh:   " + (gotR ? r : "(end)");
    }
}

// `varnexctl watch` as a child process whose output lines are read as they come.
class Watch {
public:
    Watch(std::uint16_t port, const std::string& user) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        const std::string bin = server_test::binDir() + "/varnexctl";
        const std::string server = "127.0.0.1:" + std::to_string(port);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
            ::execl(bin.c_str(), bin.c_str(), "--server", server.c_str(), "--user", user.c_str(),
                    "--password", "demo2026", "watch", static_cast<char*>(nullptr));
            std::_Exit(127);
        }
        ::close(out[1]);
        m_fd = out[0];
        ::fcntl(m_fd, F_SETFL, O_NONBLOCK);
    }
    ~Watch() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_fd >= 0) ::close(m_fd);
    }
    // Output so far (everything read, never consumed).
    const std::string& Output() {
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0)
            m_output.append(buffer, static_cast<std::size_t>(n));
        return m_output;
    }
    bool Saw(const std::string& text) { return Output().find(text) != std::string::npos; }
    // False once it has ended (it is then reaped, and Stop reports -1).
    bool Running() {
        if (m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) != 0) m_pid = -1;
        return m_pid > 0;
    }
    // SIGTERM; the exit status (0 when watch ended cleanly).
    int Stop() {
        if (m_pid <= 0) return -1;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_output;
};

// The console's link without a window, as varnexctl runs it, with a sink that counts.
class LinkConsole : public LinkSink {
public:
    explicit LinkConsole(std::chrono::milliseconds reconnectWait)
        : m_client(nullptr, LinkTimings{reconnectWait, 100ms}) {
        m_client.SetSink(this);
    }
    ~LinkConsole() override { m_client.Close(true); }

    void Login(std::uint16_t port, const std::string& user) {
        m_client.SetCredentials(user, "demo2026");
        m_client.Start(port, "127.0.0.1", true);
    }
    CSocketClient& Client() { return m_client; }

    void post(LinkEvent e) override { Count(e); }
    void send(LinkEvent e) override { Count(e); }

    long Logins() const { return m_logins; }
    long Changes() const { return m_changes; }
    long LogLines() const { return m_logLines; }
    // True once logged in after the given moment and loaded.
    bool LoadedSince(Clock::time_point since) {
        std::lock_guard lock(m_mutex);
        return m_lastLogin >= since && m_client.LoadingComplete();
    }
    Clock::time_point LastLogin() {
        std::lock_guard lock(m_mutex);
        return m_lastLogin;
    }

private:
    void Count(const LinkEvent& e) {
        if (e.message == LinkMessage::WM_LINK_STATE && e.param == kLinkLoggedIn) {
            std::lock_guard lock(m_mutex);
            m_lastLogin = Clock::now();
            ++m_logins;
        } else if (IsChangeMessage(e.message) && e.id != 0) {
            ++m_changes;
        } else if (e.message == LinkMessage::WM_LOG_LINE && !e.serverError) {
            ++m_logLines;
        }
    }

    std::mutex m_mutex;
    Clock::time_point m_lastLogin{};
    std::atomic<long> m_logins{0};
    std::atomic<long> m_changes{0};
    std::atomic<long> m_logLines{0};
    CSocketClient m_client;
};

// Logs in as the super user and makes changes of every kind on one level-3 account's data
// (and on level-1 accounts of its own): adds, modifies, deletes, renewals, point call,
// switching groups, friends, recording. Records it made carry its prefix, so a new
// instance after a restart takes over what an earlier one left.
class ChangeMaker {
public:
    struct Outcome {
        long made = 0;           // answered with notifications, no error
        long refused = 0;        // answered with an error reply
        long notifications = 0;  // change notifications the requester received
        long madeOnAccounts =
            0;  // of the made, on level-1 accounts (only the super user sees them)
        std::string lastRefusal;  // request and error reply, for a failure message
    };

    ChangeMaker(std::uint16_t port, std::string prefix)
        : m_client(std::make_unique<server_test::Client>(port)), m_prefix(std::move(prefix)) {
        if (m_client->login("admin", "demo2026").integer(1) != 0)
            throw std::runtime_error("the change maker's login was refused");
        Load();
    }

    // One change, chosen at random among those possible now; waits for its answer.
    // False when the server refused it.
    bool One(Outcome& outcome) {
        m_lastRequest = Next();
        m_client->sendRaw(m_lastRequest);
        m_client->sync();
        const long refused = outcome.refused;
        Settle(outcome);
        if (outcome.refused != refused) return false;
        ++outcome.made;
        outcome.madeOnAccounts += m_lastOnAccount;
        return true;
    }
    // Several changes sent at once without waiting for their answers (a kill may land
    // among them, so what became of them is for a fresh dump to say).
    void Burst(int count) {
        for (int i = 0; i < count; ++i) m_client->sendRaw(Next());
    }
    // A unit added under a name that the other consoles' log line carries, so a watcher
    // can tell it is logged in and receiving. Returns the name.
    std::string Marker(int round) {
        const std::string name = m_prefix + "mark" + std::to_string(round);
        m_client->sendRaw(requests::AddUnit(m_owner, name, "marker"));
        m_client->sync();
        Outcome ignored;
        Settle(ignored);
        return name;
    }

private:
    // Unique in the process: a maker after a restart must not reuse an earlier one's names.
    std::string Name(const char* kind) {
        static std::atomic<long> counter{0};
        m_counter = ++counter;
        return m_prefix + kind + std::to_string(m_counter);
    }

    void Load() {
        using server_test::Frame;
        const auto items = [](const Frame& f) { return f.at(2).via.array; };
        m_client->send(2, [](wire::FrameBuilder& b) { b.integer(proto::kCmdUser).integer(0); });
        const Frame users = m_client->waitFor(proto::kCmdUser, 0);
        for (std::uint32_t i = 0; i < items(users).size; ++i) {
            const msgpack::object* p = items(users).ptr[i].via.array.ptr;
            const std::string name = p[0].as<std::string>();
            const int id = p[2].as<int>();
            if (name == "east3") m_owner = id;
            if (name.rfind(m_prefix, 0) == 0) m_users.push_back(id);
        }
        m_client->send(2, [](wire::FrameBuilder& b) { b.integer(proto::kCmdDevType).integer(0); });
        // [250, [types]]: the one list without a sub-command.
        const Frame types = m_client->waitForCommand(proto::kCmdDevType);
        const msgpack::object_array& typeItems = types.at(1).via.array;
        for (std::uint32_t i = 0; i < typeItems.size; ++i)
            m_types.push_back(typeItems.ptr[i].via.array.ptr[0].as<int>());
        const auto ownedBy = [&](int command, std::size_t ownerAt, std::vector<int>& mine,
                                 std::vector<int>& others) {
            m_client->send(2, [&](wire::FrameBuilder& b) { b.integer(command).integer(0); });
            const Frame list = m_client->waitFor(command, 0);
            for (std::uint32_t i = 0; i < items(list).size; ++i) {
                const msgpack::object* p = items(list).ptr[i].via.array.ptr;
                if (p[ownerAt].as<int>() != m_owner) continue;
                const std::string name = p[1].as<std::string>();
                (name.rfind(m_prefix, 0) == 0 ? mine : others).push_back(p[0].as<int>());
            }
        };
        std::vector<int> ignored;
        // Units and groups of the account's own are never deleted: devices of others use them.
        ownedBy(proto::kCmdUnit, 2, m_units, m_ownerUnits);
        ownedBy(proto::kCmdGroup, 2, m_groups, m_ownerGroups);
        ownedBy(proto::kCmdSvrDevice, 6, m_svrDevices, ignored);
        m_client->send(2, [](wire::FrameBuilder& b) { b.integer(proto::kCmdDevice).integer(0); });
        const Frame devices = m_client->waitFor(proto::kCmdDevice, 0);
        for (std::uint32_t i = 0; i < items(devices).size; ++i) {
            const msgpack::object* p = items(devices).ptr[i].via.array.ptr;
            if (p[7].as<int>() != m_owner || p[1].as<std::string>().rfind(m_prefix, 0) != 0)
                continue;
            m_devices.push_back(
                {p[0].as<int>(), p[2].as<std::string>(), p[10].as<int>(), p[11].as<int>()});
        }
        if (m_owner == 0 || m_types.empty() || m_ownerUnits.empty() || m_ownerGroups.empty())
            throw std::runtime_error("the demo data lacks east3's units or groups");
        m_client->pending().clear();
    }

    struct Device {
        int id;
        std::string serial;
        int unit;
        int group;
    };

    template <class T>
    T Pick(const std::vector<T>& from) {
        return from.at(static_cast<std::size_t>(Between(0, static_cast<int>(from.size()) - 1)));
    }
    bool UsedByDevice(int unit, int group) const {
        return std::any_of(m_devices.begin(), m_devices.end(),
                           [&](const Device& d) { return d.unit == unit || d.group == group; });
    }

    // The request of one change; the lists of ids follow the answers (Settle).
    std::string Next() {
        for (;;) {
            const int kind = Between(0, 19);
            m_lastOnAccount = kind >= 17;
            const std::string remark = "r" + std::to_string(m_counter);
            switch (kind) {
                case 0:
                    return requests::AddUnit(m_owner, Name("u"), remark);
                case 1:
                    if (m_units.empty()) continue;
                    return requests::ModifyUnit(Pick(m_units), Name("u"), remark);
                case 2: {
                    for (int id : m_units)
                        if (!UsedByDevice(id, -1) && m_units.size() > 2)
                            return Forget(m_units, id, requests::DeleteUnit(id));
                    continue;
                }
                case 3:
                    return requests::AddGroup(m_owner, Name("g"), remark);
                case 4:
                    if (m_groups.empty()) continue;
                    return Between(0, 1) ? requests::ModifyGroup(Pick(m_groups), Name("g"), remark)
                                         : requests::SetRecording(Pick(m_groups), Between(0, 1));
                case 5: {
                    for (int id : m_groups)
                        if (!UsedByDevice(-1, id) && m_groups.size() > 2)
                            return Forget(m_groups, id, requests::DeleteGroup(id));
                    continue;
                }
                case 6:
                case 7: {
                    DeviceFields d = Fields();
                    d.serial = "CX" + std::to_string(Random()());
                    return requests::AddDevice(d);
                }
                case 8: {
                    if (m_devices.empty()) continue;
                    const Device& dev = Pick(m_devices);
                    DeviceFields d = Fields();
                    d.serial = dev.serial;
                    d.unit = dev.unit;
                    d.group = dev.group;
                    return requests::ModifyDevice(dev.id, d);
                }
                case 9:
                    if (m_devices.empty()) continue;
                    return requests::RenewDevice(Pick(m_devices).id, Between(1, 12), 10, 10);
                case 10:
                    if (m_devices.empty()) continue;
                    return requests::SetPointCall(Pick(m_devices).serial, Between(0, 1));
                case 11:
                    if (m_devices.empty()) continue;
                    return requests::SetSwitchGroups(Pick(m_devices).serial,
                                                     {m_ownerGroups.front(), m_ownerGroups.back()});
                case 12: {
                    if (m_devices.size() < 3) continue;
                    const Device& dev = Pick(m_devices);
                    std::vector<std::string> friends;
                    for (const Device& f : m_devices)
                        if (f.id != dev.id && friends.size() < 3) friends.push_back(f.serial);
                    return requests::SetFriends(dev.serial, friends);
                }
                case 13: {
                    if (m_devices.size() < 4) continue;
                    const Device dev = Pick(m_devices);
                    m_devices.erase(std::find_if(m_devices.begin(), m_devices.end(),
                                                 [&](const Device& x) { return x.id == dev.id; }));
                    return requests::DeleteDevice(dev.id);
                }
                case 14:
                case 15: {
                    ServiceDeviceFields s{
                        m_owner,       Name("s"), "SX" + std::to_string(Random()()),
                        Between(1, 2), "139",     remark};
                    if (kind == 14 || m_svrDevices.empty()) return requests::AddServiceDevice(s);
                    s.serial = "SX" + std::to_string(Random()());
                    return requests::ModifyServiceDevice(Pick(m_svrDevices), s);
                }
                case 16: {
                    if (m_svrDevices.size() < 2) continue;
                    const int id = Pick(m_svrDevices);
                    return Forget(m_svrDevices, id, requests::DeleteServiceDevice(id));
                }
                case 17:
                    return requests::AddUser(Name("a"), "pw", remark, 1);
                case 18:
                    if (m_users.empty()) continue;
                    return requests::ModifyUser(Pick(m_users), Name("a"), "pw2", remark);
                case 19: {
                    if (m_users.size() < 2) continue;
                    const int id = Pick(m_users);
                    return Forget(m_users, id, requests::DeleteUser(id));
                }
            }
        }
    }

    std::string Forget(std::vector<int>& ids, int id, std::string request) {
        ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
        return request;
    }

    DeviceFields Fields() {
        DeviceFields d;
        d.owner = m_owner;
        d.name = Name("d");
        d.type = Pick(m_types);
        d.sim = std::to_string(13900000000LL + m_counter);
        d.innerName = "in";
        d.remark = "r" + std::to_string(m_counter);
        const bool ownUnit = !m_units.empty() && Between(0, 1);
        d.unit = ownUnit ? Pick(m_units) : Pick(m_ownerUnits);
        d.group = Pick(m_ownerGroups);
        d.registrationDate = "2026-01-15";
        d.serviceExpiry = "2028-01-31";
        return d;
    }

    // Takes every frame that arrived: counts answers, keeps the ids of what was added.
    void Settle(Outcome& outcome) {
        for (const server_test::Frame& f : m_client->pending()) {
            const int command = f.command();
            if (command == proto::kCmdError) {
                ++outcome.refused;
                outcome.lastRefusal = Describe(m_lastRequest) + " -> " +
                                      std::to_string(f.integer(1)) + " " +
                                      platform::gbkToUtf8(f.text(2));
                continue;
            }
            if (command == proto::kCmdHeartbeat || command == proto::kCmdServerLog ||
                command == proto::kCmdDeviceStatus)
                continue;
            ++outcome.notifications;
            if (f.size() < 3 || f.at(1).type != msgpack::type::POSITIVE_INTEGER) continue;
            const int sub = f.integer(1);
            if (sub != proto::kSubAdd || f.at(2).type != msgpack::type::ARRAY) continue;
            const msgpack::object* p = f.at(2).via.array.ptr;
            switch (command) {
                case proto::kCmdUnit:
                    m_units.push_back(p[0].as<int>());
                    break;
                case proto::kCmdGroup:
                    m_groups.push_back(p[0].as<int>());
                    break;
                case proto::kCmdSvrDevice:
                    m_svrDevices.push_back(p[0].as<int>());
                    break;
                case proto::kCmdUser:
                    m_users.push_back(p[2].as<int>());
                    break;
                case proto::kCmdDevice:
                    m_devices.push_back(
                        {p[0].as<int>(), p[2].as<std::string>(), p[10].as<int>(), p[11].as<int>()});
                    break;
            }
        }
        m_client->pending().clear();
    }

    static std::string Describe(const std::string& frame) {
        if (frame.size() < 7) return "(none)";
        std::ostringstream text;
        text << msgpack::unpack(frame.data() + 6, frame.size() - 7).get();
        return platform::gbkToUtf8(text.str());
    }

    std::unique_ptr<server_test::Client> m_client;
    std::string m_lastRequest;
    bool m_lastOnAccount = false;
    std::string m_prefix;
    long m_counter = 0;
    int m_owner = 0;
    std::vector<int> m_types, m_ownerUnits, m_ownerGroups;
    std::vector<int> m_units, m_groups, m_svrDevices, m_users;
    std::vector<Device> m_devices;
};

}  // namespace chaos
