#pragma once
// varnexctl's command line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/link/link_timings.h"
#include "core/link/server_list.h"

namespace cli {

enum ExitCode : int {
    kExitOk = 0,
    kExitUsage = 2,
    kExitRefused = 3,
    kExitTimeout = 4,
    kExitNoConnection = 5,
    kExitServerRefused = 6,
};

struct Options {
    std::string host;
    std::uint16_t port = 0;
    std::string user;  // as typed (UTF-8); sent as GBK
    std::string password;
    std::string passwordFile;  // --password-file FILE, "-" for standard input
    bool chinese = false;
    std::optional<int> timeoutSeconds;
    std::vector<ServerEntry> known;  // --known HOST:PORT, the server list a redirect refers to
    int pick = 0;                    // --pick N, 1-based choice among several servers
    long long frameBudgetMb = kDefaultFrameBudgetMb;  // --frame-budget MB
    std::string command;
    std::vector<std::string> arguments;
};

// Returns an error text (empty on success).
std::string ParseOptions(const std::vector<std::string>& args, Options& out);
// "HOST:PORT" with a dotted IPv4 host and a port 1..65535.
bool ParseHostPort(const std::string& text, std::string& host, std::uint16_t& port);

// The first line of FILE, or of standard input for "-", without its line end: a password
// kept out of the process list. Returns an error text (empty on success).
std::string ReadPasswordFile(const std::string& path, std::string& password);

// The arguments that hold passwords (the values of --password anywhere, and migrate's
// PASSWORD), as indices into `args` (argv without the program name).
std::vector<std::size_t> PasswordArguments(const std::vector<std::string>& args);
// Overwrites those arguments in the process's argument memory, which anyone on the machine
// can read in the process list for as long as the process runs.
void ScrubPasswordArguments(int argc, char** argv);

std::string UsageText();

}  // namespace cli
