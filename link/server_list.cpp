/*
 * One process-wide list sits behind a mutex shared by all three static methods. Set replaces the
 * list whole, and Get returns a copy. For example, if entries 0 and 3 both match the address, the
 * positions are {0, 3}.
 */
#include "link/server_list.h"

#include <mutex>

namespace {

std::mutex g_mutex;
std::vector<ServerEntry> g_entries;

}  // namespace

void ServerList::Set(std::vector<ServerEntry> entries) {
    std::lock_guard lock(g_mutex);
    g_entries = std::move(entries);
}

std::vector<ServerEntry> ServerList::Get() {
    std::lock_guard lock(g_mutex);
    return g_entries;
}

std::vector<std::uint8_t> ServerList::PositionsOf(const std::string& ip, std::uint16_t port) {
    std::lock_guard lock(g_mutex);
    std::vector<std::uint8_t> positions;
    // Positions travel as bytes; entries past 255 cannot be named.
    for (std::size_t i = 0; i < g_entries.size() && i < 256; ++i)
        if (g_entries[i].ip == ip && g_entries[i].port == port)
            positions.push_back(static_cast<std::uint8_t>(i));
    return positions;
}
