#pragma once
// The known servers, in the order the login dialog shows them. The login reply's redirect
// refers to entries by position.

#include <cstdint>
#include <string>
#include <vector>

struct ServerEntry {
    std::string name;  // display name (GBK)
    std::string ip;    // dotted IPv4 text
    std::uint16_t port = 0;
};

class ServerList {
public:
    static void Set(std::vector<ServerEntry> entries);
    static std::vector<ServerEntry> Get();
    // Positions of the entries with this address and port, ascending.
    static std::vector<std::uint8_t> PositionsOf(const std::string& ip, std::uint16_t port);
};
