#pragma once
// Dispatcher mode: a login is answered with the servers that know the account
// ([1, 2, [[address, port], ...]]), read from a small configuration file:
//
//   # account   server [server ...]
//   east1       127.0.0.1:51040
//   east3       127.0.0.1:51040 127.0.0.2:51040
//   *           127.0.0.1:51040        (accounts not listed elsewhere)
//
// Account names are UTF-8 in the file and compared as GBK, as they arrive on the wire.

#include "server/protocol_handler.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace server {

struct ServerAddress {
    std::string address;
    std::uint16_t port = 0;
    bool operator==(const ServerAddress&) const = default;
};

class DispatchTable {
public:
    // Parses the file's text; false with error naming the line on a bad line.
    bool parse(const std::string& text, std::string& error);
    bool load(const std::string& path, std::string& error);
    // The servers of an account (GBK name); the "*" entry for accounts not listed.
    const std::vector<ServerAddress>* lookup(const std::string& gbkName) const;
    std::size_t size() const { return m_entries.size(); }

private:
    std::map<std::string, std::vector<ServerAddress>> m_entries;
};

class Dispatcher : public ProtocolHandler {
public:
    Dispatcher(const DispatchTable& table, Outbox& out) : m_table(table), m_out(out) {}
    void opened(int, const std::string&) override {}
    void closed(int) override {}
    void frame(int connection, int command, const msgpack::object& payload) override;

private:
    const DispatchTable& m_table;
    Outbox& m_out;
};

}  // namespace server
