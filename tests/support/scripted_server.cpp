/*
 * A loopback TCP server that plays the remote end of the link in tests. The constructor binds a
 * port the kernel chooses and starts an accept thread, and every accepted connection gets its own
 * reader thread. Each reader cuts frames out of the byte stream, keeps msgpack's text rendering of
 * each frame and may answer through the responder. One mutex guards the connection list, every
 * connection's frames and the responder, and one condition variable wakes the wait methods when a
 * connection or a frame arrives. Connections are indexed in accept order and stay in the list
 * until destruction.
 */
#include "tests/support/scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <msgpack.hpp>

#include <algorithm>
#include <sstream>

namespace testing_support {

// pending holds received bytes that do not yet form a whole frame; frames holds the rendered
// frames in arrival order.
struct ScriptedServer::Connection {
    int fd = -1;
    std::thread reader;
    std::string pending;
    std::vector<std::string> frames;
    std::chrono::steady_clock::time_point accepted;
};

namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

}  // namespace

ScriptedServer::ScriptedServer() {
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Port 0 lets the kernel choose a port; getsockname then reads back which one it picked.
    sockaddr_in a = loopback(0);
    ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(m_listenFd, 16);
    socklen_t len = sizeof a;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_acceptThread = std::thread(&ScriptedServer::acceptLoop, this);
}

ScriptedServer::~ScriptedServer() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    ::shutdown(m_listenFd, SHUT_RDWR);
    m_acceptThread.join();
    ::close(m_listenFd);
    // Shutting each socket down makes its blocked recv return, so the reader thread can be joined.
    for (auto& c : m_connections) {
        ::shutdown(c->fd, SHUT_RDWR);
        if (c->reader.joinable()) c->reader.join();
        ::close(c->fd);
    }
}

// The socket closes before returning, so nothing is listening on the returned port afterwards.
std::uint16_t ScriptedServer::unusedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

void ScriptedServer::acceptLoop() {
    for (;;) {
        pollfd p{m_listenFd, POLLIN, 0};
        // The 20 ms timeout bounds how long a stop request waits to be noticed.
        if (::poll(&p, 1, 20) < 0) return;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) return;
        }
        if (!(p.revents & POLLIN)) continue;
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Like a real server: a short reply behind a long one must not wait for an ACK.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The lock is held while the connection is pushed and its reader started, so readers of
        // the list never see the vector mid-change; raw stays valid because the Connection lives
        // behind a unique_ptr even when the vector reallocates.
        std::lock_guard lock(m_mutex);
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->accepted = std::chrono::steady_clock::now();
        Connection* raw = c.get();
        m_connections.push_back(std::move(c));
        raw->reader = std::thread(&ScriptedServer::readLoop, this, raw);
        m_changed.notify_all();
    }
}

void ScriptedServer::readLoop(Connection* c) {
    char buf[65536];
    for (;;) {
        // Zero means the peer closed and a negative value means an error; either way the thread
        // ends and the connection stays listed.
        ssize_t n = ::recv(c->fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        std::lock_guard lock(m_mutex);
        c->pending.append(buf, static_cast<std::size_t>(n));
        // 7 bytes = 2 magic + 4 length + 1 trailer, with the payload starting at offset 6; a
        // length of 3 needs 10 buffered bytes. Magic and trailer are not checked here.
        while (c->pending.size() >= 7) {
            const auto* p = reinterpret_cast<const unsigned char*>(c->pending.data());
            std::uint32_t len =
                p[2] | p[3] << 8 | p[4] << 16 | static_cast<std::uint32_t>(p[5]) << 24;
            if (c->pending.size() < len + 7) break;
            std::ostringstream text;
            try {
                // A payload that does not unpack is still removed from pending and recorded as
                // "<bad frame>".
                msgpack::object_handle h = msgpack::unpack(c->pending.data() + 6, len);
                text << h.get();
            } catch (const std::exception&) {
                text << "<bad frame>";
            }
            c->frames.push_back(text.str());
            c->pending.erase(0, len + 7);
            if (m_responder) {
                // The responder runs while m_mutex is held, so it must not call this server's
                // locking methods; an empty reply sends nothing.
                const std::string reply = m_responder(c->frames.back());
                if (!reply.empty()) ::send(c->fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
        }
        // Wakes waiters once per recv, after all whole frames from that batch have been appended.
        m_changed.notify_all();
    }
}

int ScriptedServer::connectionCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_connections.size());
}

bool ScriptedServer::waitForConnections(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout,
                              [&] { return static_cast<int>(m_connections.size()) >= count; });
}

std::vector<std::string> ScriptedServer::frames(int index) const {
    std::lock_guard lock(m_mutex);
    // An index that is too large yields an empty list, whereas sendBytes and closeConnection use
    // at() and throw.
    if (index >= static_cast<int>(m_connections.size())) return {};
    return m_connections[static_cast<std::size_t>(index)]->frames;
}

bool ScriptedServer::waitForFrames(int index, std::size_t count,
                                   std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] {
        return index < static_cast<int>(m_connections.size()) &&
               m_connections[static_cast<std::size_t>(index)]->frames.size() >= count;
    });
}

int ScriptedServer::countFrames(int index, const std::string& text) const {
    auto f = frames(index);
    // Compares each whole rendered frame text with the given text, exactly.
    return static_cast<int>(std::count(f.begin(), f.end(), text));
}

void ScriptedServer::sendBytes(int index, const std::string& bytes) {
    int fd;
    {
        std::lock_guard lock(m_mutex);
        // The fd is read under the lock, but send runs without it, so a slow send blocks no other
        // caller.
        fd = m_connections.at(static_cast<std::size_t>(index))->fd;
    }
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void ScriptedServer::closeConnection(int index) {
    std::lock_guard lock(m_mutex);
    ::shutdown(m_connections.at(static_cast<std::size_t>(index))->fd, SHUT_RDWR);
}

void ScriptedServer::setResponder(std::function<std::string(const std::string&)> responder) {
    std::lock_guard lock(m_mutex);
    m_responder = std::move(responder);
}

std::vector<std::chrono::steady_clock::time_point> ScriptedServer::acceptTimes() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::chrono::steady_clock::time_point> times;
    // One time per connection ever accepted, in accept order.
    for (const auto& c : m_connections) times.push_back(c->accepted);
    return times;
}

}  // namespace testing_support
