/*
 * Parses varnexctl's login options, validates host:port text, reads password files, and overwrites
 * password arguments in argv. ParseOptions consumes options up to the first word not starting with
 * "--". That word becomes the command, and every word after it becomes the command's arguments.
 * ParseOptions then settles the password from a file, --password or the environment.
 * PasswordArguments finds the words holding passwords, which are --password values and the migrate
 * command's third word, and ScrubPasswordArguments fills them with 'x' in place.
 */
#include "cli/options.h"

#include <arpa/inet.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

namespace cli {
namespace {

// The whole text must be a number: "12x" fails because p stops before the end, and an empty string
// fails on the error code.
bool ParseInt(const std::string& text, int& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}

}  // namespace

bool ParseHostPort(const std::string& text, std::string& host, std::uint16_t& port) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    host = text.substr(0, colon);
    in_addr addr{};
    if (inet_pton(AF_INET, host.c_str(), &addr) != 1) return false;
    int p = 0;
    if (!ParseInt(text.substr(colon + 1), p) || p < 1 || p > 65535) return false;
    port = static_cast<std::uint16_t>(p);
    return true;
}

// On error, out may already be partly filled by the options before the one that failed.
std::string ParseOptions(const std::vector<std::string>& args, Options& out) {
    bool haveServer = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advances i past the value so the loop does not treat it as an option. It returns false
        // when the option is the last word.
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) return false;
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--server") {
            if (!value(v) || !ParseHostPort(v, out.host, out.port))
                return "--server needs HOST:PORT with a dotted IPv4 address";
            haveServer = true;
        } else if (a == "--user") {
            if (!value(out.user)) return "--user needs a name";
        } else if (a == "--password") {
            if (!value(out.password)) return "--password needs a value";
        } else if (a == "--password-file") {
            if (!value(out.passwordFile) || out.passwordFile.empty())
                return "--password-file needs a file name, or - for standard input";
        } else if (a == "--lang") {
            if (!value(v) || (v != "en" && v != "zh")) return "--lang must be en or zh";
            out.chinese = v == "zh";
        } else if (a == "--timeout") {
            int t = 0;
            if (!value(v) || !ParseInt(v, t) || t <= 0)
                return "--timeout needs a positive number of seconds";
            out.timeoutSeconds = t;
        } else if (a == "--known") {
            ServerEntry e;
            if (!value(v) || !ParseHostPort(v, e.ip, e.port)) return "--known needs HOST:PORT";
            // The server's name is its full HOST:PORT text.
            e.name = v;
            out.known.push_back(e);
        } else if (a == "--frame-budget") {
            int mb = 0;
            if (!value(v) || !ParseInt(v, mb) || !ValidFrameBudgetMb(mb))
                return "--frame-budget needs a number of megabytes from " +
                       std::to_string(kMinFrameBudgetMb) + " to " +
                       std::to_string(kMaxFrameBudgetMb);
            out.frameBudgetMb = mb;
        } else if (a == "--pick") {
            if (!value(v) || !ParseInt(v, out.pick) || out.pick <= 0)
                return "--pick needs a number from 1";
        } else if (a.rfind("--", 0) == 0) {
            return "unknown option " + a;
        } else {
            out.command = a;
            // Words after the command are never parsed as login options, so a --password there
            // belongs to the command.
            out.arguments.assign(args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        }
    }
    if (!haveServer) return "--server is required";
    // The password file is read here during parsing, so before the command's check runs and before
    // any login.
    if (!out.passwordFile.empty()) {
        if (!out.password.empty()) return "give --password or --password-file, not both";
        if (std::string e = ReadPasswordFile(out.passwordFile, out.password); !e.empty()) return e;
    }
    // The environment keeps the password out of the process list and shell history.
    if (out.password.empty() && out.passwordFile.empty())
        if (const char* env = std::getenv("VARNEX_PASSWORD")) out.password = env;
    // All three password sources have been tried by now; either value still empty is a usage
    // error.
    if (out.user.empty() || out.password.empty())
        return "--user and a password (--password-file, VARNEX_PASSWORD or --password) are "
               "required";
    if (out.command.empty()) return "a command is required";
    return {};
}

// Uses only the first line and strips one trailing '\r' so CRLF files work. A first line holding
// just "\r" therefore counts as empty.
std::string ReadPasswordFile(const std::string& path, std::string& password) {
    std::ifstream file;
    if (path != "-") {
        file.open(path, std::ios::binary);
        if (!file) return "cannot read the password file " + path + ": " + std::strerror(errno);
    }
    std::istream& in = path == "-" ? std::cin : file;
    std::string line;
    // A last line without a newline still counts: getline sets EOF but line is not empty, so it is
    // kept.
    if (!std::getline(in, line) && line.empty()) return "the password file " + path + " is empty";
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return "the password file " + path + " is empty";
    password = std::move(line);
    return {};
}

// Returns indexes into args, which excludes the program name.
std::vector<std::size_t> PasswordArguments(const std::vector<std::string>& args) {
    std::vector<std::size_t> found;
    // The ++i skips the value, so in "--password --password" the second word is the password. A
    // trailing --password with no value is ignored because of the i + 1 bound.
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--password") found.push_back(++i);
    // Every login option takes a value, so the command is the first word that is neither an
    // option nor an option's value.
    std::size_t i = 0;
    while (i < args.size() && args[i].rfind("--", 0) == 0) i += 2;
    if (i < args.size() && args[i] == "migrate") {
        int word = 0;
        for (++i; i < args.size(); ++i) {
            if (args[i].rfind("--", 0) == 0) {
                ++i;  // the option's value
                continue;
            }
            if (++word == 3) found.push_back(i);
        }
    }
    return found;
}

void ScrubPasswordArguments(int argc, char** argv) {
    if (argc < 1) return;
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i : PasswordArguments(args)) {
        // The index i + 1 makes up for args starting after argv[0]. Overwriting keeps the length
        // and changes the process's arguments in place.
        char* arg = argv[i + 1];
        std::memset(arg, 'x', std::strlen(arg));
    }
}

// Main prints this after every usage error and for a --help given without a command.
std::string UsageText() {
    return R"(usage: varnexctl --server HOST:PORT --user NAME [--password-file FILE|-] [options] COMMAND

Logs in like the console, loads every list the account may see, then runs COMMAND.

commands:
  dump [users|units|groups|types|devices|svrdevices|all]
        print the caches as JSON lines (UTF-8), one record a line (default: all)
  watch print every change message and operation-log line as a JSON line until
        interrupted or --timeout passes
  user add|modify|delete|superior|units ...
        change accounts as the user page does (varnexctl user --help)
  migrate HOST[:PORT] USER [--password-file FILE|-]
        copy a level-3 account's data to another server (varnexctl migrate --help)
  unit add|modify|delete ...
        change units as the unit page does (varnexctl unit --help)
  group add|modify|delete|recording ...
        change talk groups as the group page does (varnexctl group --help)
  svrdevice add|modify|delete ...
        change service devices as the service-device page does (varnexctl svrdevice --help)
  device add|modify|delete|renew|pointcall|groups|friends|batch ...
        add and change devices as the device page does (varnexctl device --help)
  export [--for-spreadsheet] FILE
        write the devices to FILE as the device page's CSV export, or for viewing in a
        spreadsheet (varnexctl export --help)
  import FILE [--pause MS]
        add the users, units, groups and devices of such a file (varnexctl import --help)

options:
  --password-file FILE|-
                     the login password: the first line of FILE, or of standard input
                     for -
  --password PASS    the login password on the command line (see below)
  --lang en|zh       language of varnexctl's messages (the console's refusals, summaries
                     and progress) and of export's point-call and recording cells
                     (default en)
  --timeout SECONDS  time allowed for the login and loading (default 30); for watch,
                     also how long to watch (default: until interrupted)
  --known HOST:PORT  a server of the server list (repeatable, in order); a dispatcher
                     that names several servers refers to this list
  --frame-budget MB  the largest reply decoded (default 512); a larger one is skipped and
                     reported, and the lists after it still load
  --pick N           when the login is redirected to several servers, take the N-th
                     of the matching servers (1-based); without it varnexctl lists them
                     and exits with 3

The login password: prefer --password-file (a file only you can read, or - to pipe it
in) or the environment variable VARNEX_PASSWORD. A --password given on the command line
is overwritten in the process's arguments at start, but it stays in the shell's history
and is visible in the process list until then.

exit codes: 0 done, 2 bad usage or input the console's own checks refuse (the check's
            message on stderr, in --lang), 3 login refused (or a server choice is
            needed), 4 time-out, 5 no connection possible, 6 the server refused (its
            error code and text on stderr)
)";
}

}  // namespace cli
