/*
 * Holds varnexctl's command table and the two commands that only read: dump prints cached records
 * as JSON lines, and watch prints each change event until it is interrupted or times out. A
 * command found by FindCommand has its check run before any connection, its prepare before the
 * login and its run on the loaded session. Dump and DumpSorted read the caches only while the
 * caller holds the data lock, because they keep pointers into the caches while sorting.
 */
#include "cli/commands.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "cli/csv_commands.h"
#include "cli/device_commands.h"
#include "cli/json_lines.h"
#include "cli/migrate_command.h"
#include "cli/org_commands.h"
#include "cli/user_commands.h"
#include "core/link/heartbeat.h"

namespace cli {
namespace {

// The kinds dump accepts; Dump treats "all" as every kind in turn. CheckDump compares an argument
// with these exactly, so "Users" is refused.
const char* const kDumpKinds[] = {"users",   "units",      "groups", "types",
                                  "devices", "svrdevices", "all"};

// Collects a pointer to every record, sorts the pointers by id and appends one JSON line each. The
// caller must hold the data lock for the whole call, because the pointers point into the cache.
// Extra is passed on to JsonLine, which is how user lines get the own account's id.
template <class Cache, class Record, class... Extra>
void DumpSorted(const Cache& cache, std::string& out, Extra... extra) {
    std::vector<const Record*> records;
    cache.ForEach([&](const Record& r) { records.push_back(&r); });
    std::sort(records.begin(), records.end(), [](auto* a, auto* b) { return a->id < b->id; });
    for (const Record* r : records) out += JsonLine(*r, extra...) + "\n";
}

// No argument means all. For example, "dump units" passes, while "dump units groups" is refused
// before any connection is made.
std::string CheckDump(const std::vector<std::string>& args) {
    if (args.size() > 1) return "dump takes at most one kind";
    if (args.empty()) return {};
    for (const char* k : kDumpKinds)
        if (args[0] == k) return {};
    return "unknown kind '" + args[0] + "' (users, units, groups, types, devices, svrdevices, all)";
}

int RunDump(Session& session, const std::vector<std::string>& args) {
    std::string out;
    const int ownId = session.Client().OwnAccount().id;  // takes the caches' lock itself
    {
        const ClientData& data = session.Client().Data();
        auto lock = data.Lock();
        Dump(data, args.empty() ? "all" : args[0], ownId, out);
    }
    std::cout << out << std::flush;
    return kExitOk;
}

std::atomic<bool> g_interrupted{false};

std::string CheckWatch(const std::vector<std::string>& args) {
    return args.empty() ? std::string() : "watch takes no arguments";
}

// Installed before the login: a change may arrive in the same receive as the last list.
void PrepareWatch(Session& session) {
    CSocketClient& client = session.Client();
    session.SetEventHandler([&client](const LinkEvent& e) {
        // Events that arrive while the initial lists are still loading are dropped, so only
        // changes after the loaded login are printed.
        if (!client.LoadingComplete()) return;
        const std::string line = JsonEvent(e);
        if (!line.empty()) std::cout << line << "\n" << std::flush;
    });
}

// The heartbeat period: 60 s, or VARNEX_HEARTBEAT_MS (tests shorten it).
std::chrono::milliseconds WatchHeartbeatPeriod() {
    // Only a whole positive decimal is taken. "250" gives 250 ms; "250ms" (strtol stops at 'm'),
    // "0", "-5" and an empty value all fall back to 60 s.
    if (const char* text = std::getenv("VARNEX_HEARTBEAT_MS")) {
        char* end = nullptr;
        const long ms = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && ms > 0) return std::chrono::milliseconds(ms);
    }
    return std::chrono::seconds(60);
}

int RunWatch(Session& session, const std::vector<std::string>&) {
    // The handlers only set the flag; the loop below sees it within one 20 ms sleep.
    std::signal(SIGINT, [](int) { g_interrupted = true; });
    std::signal(SIGTERM, [](int) { g_interrupted = true; });
    // As in the console: a server that silently stops answering is left for a new
    // connection after three unanswered heartbeats.
    HeartbeatSupervisor heartbeat(session.Client(), WatchHeartbeatPeriod());
    heartbeat.Start();
    const auto& timeout = session.Opts().timeoutSeconds;
    // Without --timeout the loop runs until a signal arrives. With --timeout 0 the end is the
    // current moment, so watch returns at once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeout.value_or(0));
    while (!g_interrupted && (!timeout || std::chrono::steady_clock::now() < end))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    heartbeat.Stop();
    // Clearing the handler stops event lines once watch has returned.
    session.SetEventHandler(nullptr);
    return kExitOk;
}

// One row per command: name, check, prepare, run and help. Only watch has a prepare. Dump and
// watch leave their help to the general usage.
const Command kCommands[] = {
    {"dump", CheckDump, nullptr, RunDump, nullptr},
    {"watch", CheckWatch, PrepareWatch, RunWatch, nullptr},
    {"user", CheckUserCommand, nullptr, RunUserCommand, UserCommandHelp},
    {"migrate", CheckMigrateCommand, nullptr, RunMigrateCommand, MigrateCommandHelp},
    {"unit", CheckUnitCommand, nullptr, RunUnitCommand, UnitCommandHelp},
    {"group", CheckGroupCommand, nullptr, RunGroupCommand, GroupCommandHelp},
    {"svrdevice", CheckSvrDeviceCommand, nullptr, RunSvrDeviceCommand, SvrDeviceCommandHelp},
    {"device", CheckDeviceCommand, nullptr, RunDeviceCommand, DeviceCommandHelp},
    {"export", CheckExportCommand, nullptr, RunExportCommand, ExportCommandHelp},
    {"import", CheckImportCommand, nullptr, RunImportCommand, ImportCommandHelp},
};

}  // namespace

// A linear search by exact name; it returns nullptr for an unknown command.
const Command* FindCommand(const std::string& name) {
    for (const Command& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

void Dump(const ClientData& data, const std::string& kind, int ownId, std::string& out) {
    const bool all = kind == "all";
    if (all || kind == "users") DumpSorted<UserCache, AccountRecord>(data.users, out, ownId);
    if (all || kind == "units") DumpSorted<UnitCache, UnitRecord>(data.units, out);
    if (all || kind == "groups") DumpSorted<GroupCache, GroupRecord>(data.groups, out);
    // Device types keep the order Types() gives them; they are not sorted by id.
    if (all || kind == "types")
        for (const auto& t : data.deviceTypes.Types()) out += JsonLine(*t) + "\n";
    if (all || kind == "devices") DumpSorted<DeviceCache, DeviceRecord>(data.devices, out);
    if (all || kind == "svrdevices")
        DumpSorted<ServiceDeviceCache, ServiceDeviceRecord>(data.svrDevices, out);
}

}  // namespace cli
