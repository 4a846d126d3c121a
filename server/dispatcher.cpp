/*
 * Dispatcher mode. DispatchTable reads a text file that maps account names to IPv4 address:port
 * lists. Dispatcher answers each login frame with the servers listed for that name. Keys are
 * stored in GBK, so lookup compares the name bytes exactly as they arrive on the wire, and a "*"
 * line serves every unlisted account. Dispatcher answers heartbeats, refuses any other command,
 * and keeps no state per connection.
 */
#include "server/dispatcher.h"

#include "platform/gbk.h"
#include "protocol/frame_builder.h"
#include "protocol/protocol.h"
#include "server/errors.h"
#include "server/items.h"
#include "server/log.h"
#include "server/request.h"

#include <arpa/inet.h>

#include <fstream>
#include <sstream>

namespace server {
namespace {

bool parseAddress(const std::string& word, ServerAddress& out) {
    const auto colon = word.rfind(':');
    if (colon == std::string::npos) return false;
    out.address = word.substr(0, colon);
    in_addr probe{};
    if (::inet_pton(AF_INET, out.address.c_str(), &probe) != 1) return false;
    const std::string port = word.substr(colon + 1);
    // The length cap of 5 digits keeps stol from overflowing. 0 and anything above 65535 are then
    // refused.
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long value = std::stol(port);
    if (value <= 0 || value > 65535) return false;
    out.port = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

bool DispatchTable::parse(const std::string& text, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // A '#' anywhere starts a comment, and a line left blank by this is skipped.
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string name;
        if (!(words >> name)) continue;
        std::vector<ServerAddress> servers;
        for (std::string word; words >> word;) {
            ServerAddress a;
            if (!parseAddress(word, a)) {
                error = "line " + std::to_string(number) + ": not ADDRESS:PORT: " + word;
                return false;
            }
            servers.push_back(a);
        }
        if (servers.empty()) {
            error = "line " + std::to_string(number) + ": no server for " + name;
            return false;
        }
        const std::string key = name == "*" ? name : platform::utf8ToGbk(name);
        // A name that appears on several lines collects all their servers in file order.
        auto& entry = m_entries[key];
        entry.insert(entry.end(), servers.begin(), servers.end());
    }
    return true;
}

bool DispatchTable::load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), error);
}

const std::vector<ServerAddress>* DispatchTable::lookup(const std::string& gbkName) const {
    auto it = m_entries.find(gbkName);
    // An unlisted name falls back to "*". With no "*" line it gets nullptr, which is answered as
    // an unknown account.
    if (it == m_entries.end()) it = m_entries.find("*");
    return it == m_entries.end() ? nullptr : &it->second;
}

void Dispatcher::frame(int connection, int command, const msgpack::object& payload) {
    const Request r(payload);
    // Heartbeats are answered before anything else. Every other command except login gets
    // DispatcherLoginOnly.
    if (command == proto::kCmdHeartbeat) {
        m_out.send(connection,
                   wire::FrameBuilder().array(1).message(proto::Msg::Heartbeat).finish());
        return;
    }
    if (command != proto::kCmdLogin) {
        const auto e = Error::DispatcherLoginOnly;
        m_out.send(connection,
                   items::error(static_cast<int>(e), platform::utf8ToGbk(errorText(e))));
        return;
    }
    std::string name;
    if (!r.text(1, name)) {
        const auto e = Error::BadRequest;
        m_out.send(connection,
                   items::error(static_cast<int>(e), platform::utf8ToGbk(errorText(e))));
        return;
    }
    const std::vector<ServerAddress>* servers = m_table.lookup(name);
    wire::FrameBuilder b(128);
    if (!servers) {
        logLine("dispatch: no server knows '" + platform::gbkToUtf8(name) + "'");
        b.array(4).message(proto::Msg::Login).integer(proto::kLoginRefused);
        b.integer(kLoginUnknownAccount);
        b.text(platform::utf8ToGbk("用户未在任何服务器注册"));
    } else {
        logLine("dispatch: '" + platform::gbkToUtf8(name) + "' to " +
                std::to_string(servers->size()) + " server(s)");
        // Redirect answer: the list of [address, port] pairs in the order the file gave them.
        b.array(3).message(proto::Msg::Login).integer(proto::kLoginRedirect);
        b.array(static_cast<std::uint32_t>(servers->size()));
        for (const ServerAddress& s : *servers) b.array(2).text(s.address).integer(s.port);
    }
    m_out.send(connection, b.finish());
}

}  // namespace server
