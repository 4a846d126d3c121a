#include "resources/builtin_servers.h"

#include "platform/gbk.h"

namespace res {
namespace {

constexpr std::uint16_t kServerPort = 51040;
constexpr std::uint16_t kDispatcherPort = 51041;

struct Builtin {
    const char* name;  // UTF-8; the same in both languages
    const char* ip;
};

constexpr Builtin kServers[] = {
    {"11华中服务器", "127.0.0.1"}, {"10华东服务器", "127.0.0.2"}, {"9内蒙服务器", "127.0.0.3"},
    {"8华中服务器", "127.0.0.4"},  {"7华北服务器", "127.0.0.5"},  {"6华中服务器", "127.0.0.6"},
    {"5华中服务器", "127.0.0.7"},  {"3华中服务器", "127.0.0.8"},  {"2华中服务器", "127.0.0.9"},
    {"1华中服务器", "127.0.0.10"},
};

}  // namespace

std::vector<ServerEntry> BuiltinServers() {
    std::vector<ServerEntry> list;
    for (const Builtin& b : kServers)
        list.push_back({platform::utf8ToGbk(b.name), b.ip, kServerPort});
    return list;
}

// The dispatcher shares its host with the last built-in server.
ServerEntry AutoServer() {
    return {std::string(), kServers[9].ip, kDispatcherPort};
}

}  // namespace res
