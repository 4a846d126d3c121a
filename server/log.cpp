/*
 * Writes time-stamped lines to stderr unless logging is switched off; the switch is an atomic
 * flag, so toggling it while another thread logs is not a data race.
 */
#include "server/log.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <string>

namespace server {
namespace {
std::atomic<bool> g_enabled{true};
}

void setLogEnabled(bool enabled) {
    g_enabled = enabled;
}

void logLine(std::string_view line) {
    if (!g_enabled) return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string out = std::string(stamp) + " varnex-server: " + std::string(line) + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
}

}  // namespace server
