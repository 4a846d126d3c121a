#include "core/link/server_list.h"

std::vector<std::uint8_t> ServerList::PositionsOf(const std::string& ip, std::uint16_t port) const {
    std::vector<std::uint8_t> positions;
    // Positions travel as bytes; entries past 255 cannot be named.
    for (std::size_t i = 0; i < m_entries.size() && i < 256; ++i)
        if (m_entries[i].ip == ip && m_entries[i].port == port)
            positions.push_back(static_cast<std::uint8_t>(i));
    return positions;
}
