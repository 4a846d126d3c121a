/*
 * Parses the command line into Options in one pass over argv; an option that takes a value
 * consumes the next argument through the value lambda. Each error returns false at once with a
 * message in error, and a repeated option overwrites the earlier one. After the loop it checks
 * option combinations and fills in the default port. usage() returns the fixed help text that main
 * prints for --help and after a parse error.
 */
#include "server/options.h"

#include <charconv>
#include <string_view>

namespace server {
namespace {

// Accepts only a whole base-10 number within [low, high]: an empty text, a leading plus, trailing
// characters or overflow fail, and out is left untouched. Example: "8080x" stops at x and is
// refused.
bool parseInt(std::string_view text, long low, long high, long& out) {
    long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
    out = v;
    return true;
}

}  // namespace

const char* usage() {
    return "Usage: varnex-server [options]\n"
           "  --listen ADDRESS:PORT   where to listen (default 127.0.0.1:51040, or :51041\n"
           "                          with --dispatch); port 0 picks a free port\n"
           "  --db FILE               SQLite database, created when missing (default: in memory)\n"
           "  --seed demo             fill an empty database with the demo data set\n"
           "  --generate N            fill an empty database with N realistic devices (about\n"
           "                          160 bytes each in the list) and proportional accounts,\n"
           "                          units and groups (benchmarks); the same N gives the same "
           "data\n"
           "  --admin-password PW     password of the super user \"admin\" created in an\n"
           "                          empty database without --seed/--generate (default demo2026)\n"
           "  --dispatch FILE         dispatcher mode: redirect logins to the servers FILE lists\n"
           "  --quiet                 log only logins, refusals of logins and problems\n"
           "  --help                  this text\n"
           "The server prints \"ready ADDRESS:PORT\" on stdout once it accepts connections and\n"
           "stops cleanly on SIGINT or SIGTERM.\n";
}

bool parseOptions(int argc, const char* const* argv, Options& out, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes argv[i + 1] as the value and moves i past it, so the loop does not read the value
        // as an option; at the last argument it sets the error instead.
        const auto value = [&](std::string_view& v) {
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        std::string_view v;
        if (arg == "--help" || arg == "-h") {
            out.help = true;
        } else if (arg == "--quiet") {
            out.quiet = true;
        } else if (arg == "--listen") {
            if (!value(v)) return false;
            const auto colon = v.rfind(':');
            long port = 0;
            if (colon == std::string_view::npos || colon == 0 ||
                !parseInt(v.substr(colon + 1), 0, 65535, port)) {
                error = "--listen wants ADDRESS:PORT, got " + std::string(v);
                return false;
            }
            out.address = std::string(v.substr(0, colon));
            out.port = static_cast<int>(port);
        } else if (arg == "--db") {
            if (!value(v)) return false;
            out.database = std::string(v);
        } else if (arg == "--seed") {
            if (!value(v)) return false;
            if (v != "demo") {
                error = "--seed knows only \"demo\"";
                return false;
            }
            out.seed = std::string(v);
        } else if (arg == "--generate") {
            long n = 0;
            if (!value(v)) return false;
            // The lower bound of 1 keeps -1 free as the Options marker for no generation.
            if (!parseInt(v, 1, 9'999'999, n)) {
                error = "--generate wants a device count from 1 to 9999999";
                return false;
            }
            out.generate = static_cast<int>(n);
        } else if (arg == "--dispatch") {
            if (!value(v)) return false;
            out.dispatchConfig = std::string(v);
        } else if (arg == "--admin-password") {
            if (!value(v)) return false;
            // Same 30-byte bound as limits::kPassword.
            if (v.empty() || v.size() > 30) {
                error = "--admin-password wants 1 to 30 bytes";
                return false;
            }
            out.adminPassword = std::string(v);
        } else {
            error = "unknown option " + std::string(arg);
            return false;
        }
    }
    // Checked after the loop, so the order of the two options does not matter.
    if (!out.seed.empty() && out.generate >= 0) {
        error = "--seed and --generate exclude each other";
        return false;
    }
    // Only an unset port (-1) gets a default; an explicit port 0 stays 0 and lets the system pick.
    if (out.port < 0) out.port = out.dispatchConfig.empty() ? 51040 : 51041;
    return true;
}

}  // namespace server
