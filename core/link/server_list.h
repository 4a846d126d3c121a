#pragma once
// The known servers, in the order the login dialog shows them. The login reply's redirect
// refers to entries by position. A value: the login dialog makes it, the link keeps a copy
// for the redirect it may meet on its worker thread, and nothing is shared.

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
    ServerList() = default;
    explicit ServerList(std::vector<ServerEntry> entries) : m_entries(std::move(entries)) {}

    const std::vector<ServerEntry>& Entries() const { return m_entries; }
    // Positions of the entries with this address and port, ascending.
    std::vector<std::uint8_t> PositionsOf(const std::string& ip, std::uint16_t port) const;

private:
    std::vector<ServerEntry> m_entries;
};
