/*
 * Implements the migrate command, which copies the logged-in level-3 account's data to another
 * server and reports counts for each kind. Parse is shared by the pre-login check and by the run,
 * but only the run reads a password file, because standard input can be read only once. The run
 * repeats the dialog's checks, makes sure the device status texts are loaded, then pumps a
 * TargetConnection that drives a Migration until it finishes. Progress lines go to stderr and one
 * JSON line per kind goes to stdout.
 */
#include "cli/migrate_command.h"

#include <cstdlib>
#include <iostream>
#include <thread>

#include "cli/change.h"
#include "core/link/requests.h"
#include "core/migrate/target_connection.h"
#include "core/printable.h"
#include "platform/gbk.h"

namespace cli {
namespace {

// The migrate command's target server, its account, and where the target password comes from.
struct Target {
    std::string host;
    // Defaults to the port of a default-constructed migrate::Settings, which is used when HOST has
    // no port.
    std::uint16_t port = migrate::Settings{}.port;
    std::string user;
    std::string password;
    std::string passwordFile;  // read when the command runs: standard input is read once
};

// Takes HOST[:PORT], USER and an optional PASSWORD. The password comes, in order, from the
// PASSWORD word, then the file (read later by the run), then VARNEX_TARGET_PASSWORD. It may still
// be empty here; the run refuses a blank one with the dialog's message.
std::string Parse(const std::vector<std::string>& all, Target& t) {
    Flags f;
    if (std::string e = ParseFlags(all, {"--password-file"}, f); !e.empty()) return e;
    const std::vector<std::string>& args = f.words;
    if (args.size() < 2 || args.size() > 3)
        return "migrate needs HOST[:PORT] USER and the target password (--password-file FILE|-, "
               "VARNEX_TARGET_PASSWORD or PASSWORD)";
    t.passwordFile = f.Get("--password-file").value_or("");
    if (args.size() == 3 && f.Has("--password-file"))
        return "migrate: give PASSWORD or --password-file, not both";
    // Has tells "--password-file ''" apart from the flag being absent, since value_or gives an
    // empty string for both.
    if (f.Has("--password-file") && t.passwordFile.empty())
        return "--password-file needs a file name, or - for standard input";
    if (args[0].find(':') != std::string::npos) {
        if (!ParseHostPort(args[0], t.host, t.port))
            return "migrate: HOST:PORT expected, got '" + args[0] + "'";
    } else {
        std::uint16_t ignored = 0;
        if (!ParseHostPort(args[0] + ":1", t.host, ignored))
            return "migrate: a dotted IPv4 address expected, got '" + args[0] + "'";
    }
    t.user = args[1];
    if (args.size() == 3) {
        t.password = args[2];
    } else if (!t.passwordFile.empty()) {
        // Read by the run.
    } else if (const char* env = std::getenv("VARNEX_TARGET_PASSWORD")) {
        t.password = env;
    }
    return {};
}

// Gives the "kind" value used in the JSON summary lines.
const char* KindKey(migrate::Kind k) {
    switch (k) {
        case migrate::Kind::Unit:
            return "unit";
        case migrate::Kind::Group:
            return "group";
        case migrate::Kind::Device:
            return "device";
        case migrate::Kind::SvrDevice:
            return "svrdevice";
    }
    return "";
}

}  // namespace

std::string CheckMigrateCommand(const std::vector<std::string>& args) {
    Target t;
    return Parse(args, t);
}

int RunMigrateCommand(Session& session, const std::vector<std::string>& args) {
    Target t;
    // Parses again because the check result is not kept.
    if (std::string e = Parse(args, t); !e.empty()) return Refuse(e);
    if (!t.passwordFile.empty()) {
        // If the login's and the target's passwords both came from "-", standard input would have
        // to supply two passwords, so this is refused.
        if (t.passwordFile == "-" && session.Opts().passwordFile == "-")
            return Refuse("standard input gives one password: the login's or the target's");
        if (std::string e = ReadPasswordFile(t.passwordFile, t.password); !e.empty())
            return Refuse(e);
    }
    CSocketClient& client = session.Client();
    if (client.OwnAccount().level != kLevel3)
        return Refuse("only a level-3 account can migrate its data");
    // The same checks as the dialog, with its messages.
    if (t.host == "0.0.0.0")
        return Refuse(varnex::Text{"IP address can not be empty! please enter again.",
                                   "IP地址不能为空！请重新输入。"});
    // Refuses copying onto the very server this session is logged into.
    if (t.host == client.ServerAddressText() && t.port == client.ServerPort())
        return Refuse(varnex::Text{
            "IP address can not be the same as the current server! please enter again.",
            "IP地址不能与当前服务器相同！请重新输入。"});
    // Both texts are converted to GBK before the blank check. A value of only spaces and tabs, or
    // an empty one, is refused.
    const std::string user = platform::utf8ToGbk(t.user),
                      password = platform::utf8ToGbk(t.password);
    if (user.find_first_not_of(" \t") == std::string::npos ||
        password.find_first_not_of(" \t") == std::string::npos)
        return Refuse(varnex::Text{"Username and password can not be empty! please enter again.",
                                   "用户名密码不能为空！请重新输入。"});

    // The device status texts go with the devices: fetch them first, as the console does.
    if (!client.DeviceStatusReceived()) {
        // Polls every 10 ms for at most five seconds. If the status never arrives, the migration
        // still goes ahead.
        client.SendBytes(requests::DeviceStatusList());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!client.DeviceStatusReceived() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    migrate::Settings settings;
    settings.port = t.port;
    // Overrides the answer timeout only when --timeout was given; otherwise the Settings default
    // stays.
    if (session.Opts().timeoutSeconds)
        settings.answerTimeout = std::chrono::seconds(*session.Opts().timeoutSeconds);
    // After a reconnection to this server the copy waits until its lists and status texts
    // are loaded again.
    settings.sourceReady = [&client] {
        return client.LoadingComplete() && client.DeviceStatusReceived();
    };
    migrate::Migration migration(client.Data(), settings);
    migrate::TargetConnection connection(migration, settings);
    connection.Begin(t.host, t.port, user, password);
    // The only way out of this loop is migration.Finished().
    for (;;) {
        connection.Pump(50);
        for (const migrate::Line& line : migration.TakeLines()) {
            // The lines hold the servers' texts and the records' names.
            std::string_view text = line.text;
            // Drops one trailing newline, since each line is printed with its own.
            if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
            std::cerr << (line.success ? "  " : "! ") << varnex::Printable(text) << "\n";
        }
        if (migration.Finished()) break;
    }
    for (const std::string& line : migration.Summary()) std::cerr << "  " << line << "\n";
    // Writes one JSON line per kind, in the enum's order from 0 to kKindCount - 1.
    for (int k = 0; k < migrate::kKindCount; ++k) {
        const auto kind = static_cast<migrate::Kind>(k);
        const migrate::Counts& c = migration.CountsOf(kind);
        std::cout << "{\"kind\":\"" << KindKey(kind) << "\",\"copied\":" << c.copied
                  << ",\"existing\":" << c.existing << ",\"refused\":" << c.refused
                  << ",\"not_sent\":" << c.notSent << ",\"gone\":" << c.gone << "}\n";
    }
    std::cout << std::flush;
    const int code = migration.StopCode();
    // A stop code of 1 becomes kExitUsage; every other code is returned unchanged.
    return code == 1 ? kExitUsage : code;
}

const char* MigrateCommandHelp() {
    return R"(usage: varnexctl [login options] migrate HOST[:PORT] USER [--password-file FILE|-]

Copies the logged-in level-3 account's units, groups, devices (with their unit, group,
status texts, switching groups and point call) and service devices to the level-3
account USER on the server HOST (port 51040 unless given). What the target account
already has (a unit or group of the same name, a device or service device of the same
serial) is not copied again, so a run can be repeated. The target password: prefer
--password-file (the first line of FILE, or of standard input for -) or the environment
variable VARNEX_TARGET_PASSWORD; a PASSWORD word after USER is overwritten in the
process's arguments at start but is visible in the process list until then.

Progress goes to stderr; one JSON line per kind to stdout:
  {"kind":"unit","copied":N,"existing":N,"refused":N,"not_sent":N,"gone":N}
Exit codes: 0 everything copied or already there, 2 refused by the console's checks,
3 the target login was refused or the target account is not level 3, 4 the target did
not answer in time (--timeout seconds, default 10), 5 no connection to the target,
6 the target refused a record (the run stops there).
)";
}

}  // namespace cli
