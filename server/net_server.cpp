/*
 * Runs a single-threaded poll loop that accepts clients, reads bytes into each connection's input
 * buffer, cuts them into frames for the ProtocolHandler, and writes queued frames back with
 * sendmsg. The handler gets opened on accept, frame for each complete frame and closed when the
 * connection is reaped; send only queues, so it can be called from inside frame. Failing
 * connections are never erased where they fail: end of stream and drop mark them dead, and reap,
 * at the end of each round, reports and closes them, so references held during a round stay valid.
 * A self-pipe lets stop() wake a blocked poll.
 */
#include "server/net_server.h"

#include "server/frame_cutter.h"
#include "server/log.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace server {
namespace {

// Bytes read per readiness event; the buffer is on the stack of readFrom, so this also sets that
// function's stack use.
constexpr std::size_t kReadChunk = 256 * 1024;
// Caps the iovec array for one sendmsg; frames beyond it go out in later passes of flush's loop.
constexpr std::size_t kMaxSendParts = 64;

std::string peerText(const sockaddr_in& a) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}

}  // namespace

NetServer::NetServer() {
    // Without the pipe stop() still sets the flag, but the loop sees it only when poll returns for
    // another reason, such as EINTR or socket activity.
    if (::pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0) m_wake[0] = m_wake[1] = -1;
}

NetServer::~NetServer() {
    for (auto& [id, c] : m_connections) ::close(c.fd);
    if (m_listenFd >= 0) ::close(m_listenFd);
    if (m_wake[0] >= 0) ::close(m_wake[0]);
    if (m_wake[1] >= 0) ::close(m_wake[1]);
}

bool NetServer::listen(const std::string& address, std::uint16_t port, std::string& error) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
        error = "not an IPv4 address: " + address;
        return false;
    }
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        error = std::strerror(errno);
        return false;
    }
    int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_listenFd, 64) != 0) {
        error = "cannot listen on " + address + ":" + std::to_string(port) + ": " +
                std::strerror(errno);
        return false;
    }
    socklen_t len = sizeof a;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&a), &len);
    // Read back because port 0 lets the kernel choose; port() then reports the chosen port.
    m_port = ntohs(a.sin_port);
    return true;
}

void NetServer::stop() {
    m_stopping = true;
    if (m_wake[1] >= 0) {
        const char byte = 1;
        // If the pipe is full the write fails, which does no harm because an unread byte already
        // wakes poll.
        [[maybe_unused]] ssize_t n = ::write(m_wake[1], &byte, 1);
    }
}

void NetServer::send(int connection, std::string frame) {
    auto it = m_connections.find(connection);
    if (it == m_connections.end() || it->second.dead) return;
    Connection& c = it->second;
    // The cap is tested before the empty-frame check, so a client already over it is dropped even
    // by an empty send. Example: with 10 bytes short of 256 MiB pending, an 11-byte frame drops
    // the client and the frame is discarded.
    if (c.pending + frame.size() > kMaxPendingOutput) {
        drop(c, "it does not read what it is sent");
        return;
    }
    if (frame.empty()) return;
    c.pending += frame.size();
    c.output.push_back(std::move(frame));
}

void NetServer::run(ProtocolHandler& handler) {
    m_handler = &handler;
    std::vector<pollfd> fds;
    std::vector<int> ids;
    while (!m_stopping) {
        fds.clear();
        ids.clear();
        // The set is rebuilt each round because connections come and go: index 0 is the wake pipe,
        // 1 the listener, and i + 2 the connection ids[i].
        fds.push_back({m_wake[0], POLLIN, 0});
        fds.push_back({m_listenFd, POLLIN, 0});
        for (auto& [id, c] : m_connections) {
            short events = POLLIN;
            // POLLOUT is requested only while output waits; otherwise a writable socket would wake
            // poll in every round.
            if (c.pending > 0) events |= POLLOUT;
            fds.push_back({c.fd, events, 0});
            ids.push_back(id);
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            // A signal interrupts poll; the loop condition then sees m_stopping.
            if (errno == EINTR) continue;
            logLine(std::string("poll failed: ") + std::strerror(errno));
            break;
        }
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
        }
        // Tested after draining, so a stop requested during this round's work exits before more
        // input is handled.
        if (m_stopping) break;
        if (fds[1].revents & POLLIN) acceptAll();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const short revents = fds[i + 2].revents;
            if (!revents) continue;
            auto it = m_connections.find(ids[i]);
            if (it == m_connections.end() || it->second.dead) continue;
            // Hang-up and error go through readFrom, where recv returns 0 or an error and the
            // connection is marked dead.
            if (revents & (POLLIN | POLLHUP | POLLERR)) readFrom(ids[i], it->second);
        }
        // Replies and notifications produced this round go out at once where the socket
        // takes them; the rest waits for POLLOUT.
        for (auto& [id, c] : m_connections)
            if (!c.dead && c.pending > 0) flush(c);
        reap();
    }
    // On stop every connection is marked dead, so reap calls closed for each one before run
    // returns.
    for (auto& [id, c] : m_connections) c.dead = true;
    reap();
}

void NetServer::acceptAll() {
    // Accepts until the backlog is empty; EAGAIN ends the loop, and other errors, such as running
    // out of descriptors, are logged and end this round's accepting.
    for (;;) {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&a), &len,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                logLine(std::string("accept failed: ") + std::strerror(errno));
            return;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const int id = m_nextId++;
        // Ids only increase and are not reused while m_nextId grows, so a stale id passed to send
        // finds nothing.
        Connection& c = m_connections[id];
        c.fd = fd;
        c.peer = peerText(a);
        m_handler->opened(id, c.peer);
    }
}

void NetServer::readFrom(int id, Connection& c) {
    char buffer[kReadChunk];
    // One recv per readiness event: data beyond kReadChunk stays in the socket, and poll reports
    // POLLIN again in the next round.
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (n == 0) {
        c.dead = true;
        return;
    }
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            drop(c, std::strerror(errno));
        return;
    }
    c.input.append(buffer, static_cast<std::size_t>(n));
    // Each complete frame goes to the handler; the callback re-checks dead because a send the
    // handler makes to this same connection can drop it when the output cap is passed.
    const CutOutcome outcome = cutFrames(c.input, [&](int command, const msgpack::object& payload) {
        if (!c.dead) m_handler->frame(id, command, payload);
    });
    if (outcome == CutOutcome::Malformed) drop(c, "malformed frame");
}

void NetServer::flush(Connection& c) {
    while (c.pending > 0) {
        // One system call takes the rest of the first frame and the small ones behind it.
        iovec parts[kMaxSendParts];
        std::size_t count = 0;
        for (auto it = c.output.begin(); it != c.output.end() && count < kMaxSendParts;
             ++it, ++count) {
            // Only the first queued frame can be partly sent; written is the offset into it.
            const std::size_t skip = count == 0 ? c.written : 0;
            parts[count].iov_base = it->data() + skip;
            parts[count].iov_len = it->size() - skip;
        }
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = count;
        const ssize_t n = ::sendmsg(c.fd, &message, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            // On EAGAIN the rest stays queued, and POLLOUT in a later round resumes it.
            if (errno != EAGAIN && errno != EWOULDBLOCK) drop(c, std::strerror(errno));
            return;
        }
        if (n == 0) return;
        auto sent = static_cast<std::size_t>(n);
        c.pending -= sent;
        // Spreads the sent count across frames. Example: written 0, frames of 5 and 10 bytes, 8
        // bytes sent: the 5-byte frame is popped and written becomes 3 in the 10-byte one.
        while (sent > 0) {
            const std::size_t rest = c.output.front().size() - c.written;
            if (sent < rest) {
                c.written += sent;
                break;
            }
            sent -= rest;
            c.output.pop_front();
            c.written = 0;
        }
    }
}

void NetServer::drop(Connection& c, const std::string& why) {
    // A second drop neither logs nor changes anything; the socket is closed later in reap, not
    // here, so the caller's Connection reference stays valid.
    if (c.dead) return;
    logLine("dropping " + c.peer + ": " + why);
    c.dead = true;
}

void NetServer::reap() {
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        if (!it->second.dead) {
            ++it;
            continue;
        }
        // closed runs while the entry still exists but is dead, so a send the handler makes to
        // this id during closed is ignored.
        m_handler->closed(it->first);
        ::close(it->second.fd);
        it = m_connections.erase(it);
    }
}

}  // namespace server
