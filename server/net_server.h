#pragma once
// The network loop: one thread, poll() over non-blocking sockets. Each connection has its
// own input and output buffers, so a slow or silent client only ever delays itself; a
// client that sends a malformed frame, or does not read what it is sent, is dropped.

#include "server/protocol_handler.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

namespace server {

class NetServer : public Outbox {
public:
    // A client whose unread output passes this is dropped rather than buffered forever.
    static constexpr std::size_t kMaxPendingOutput = 256u << 20;

    NetServer();
    ~NetServer() override;
    NetServer(const NetServer&) = delete;
    NetServer& operator=(const NetServer&) = delete;

    // Binds and listens on an IPv4 address; port 0 picks a free port.
    bool listen(const std::string& address, std::uint16_t port, std::string& error);
    std::uint16_t port() const { return m_port; }

    // Serves until stop(); closes every connection before it returns.
    void run(ProtocolHandler& handler);
    // Safe from a signal handler and from other threads.
    void stop();

    void send(int connection, std::string frame) override;

private:
    struct Connection {
        int fd = -1;
        std::string peer;
        std::string input;
        // Frames wait whole, each in the string it was built in: a frame queued behind a
        // list of a million devices never copies or moves that list.
        std::deque<std::string> output;
        std::size_t written = 0;  // bytes of output.front() already sent
        std::size_t pending = 0;  // bytes queued and not yet sent
        bool dead = false;
    };

    void acceptAll();
    void readFrom(int id, Connection& c);
    void flush(Connection& c);
    void drop(Connection& c, const std::string& why);
    void reap();

    ProtocolHandler* m_handler = nullptr;
    int m_listenFd = -1;
    int m_wake[2] = {-1, -1};
    std::uint16_t m_port = 0;
    std::map<int, Connection> m_connections;
    int m_nextId = 1;
    std::atomic<bool> m_stopping{false};
};

}  // namespace server
