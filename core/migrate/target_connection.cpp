/*
 * Drives a Migration over one non-blocking IPv4 TCP socket. Begin starts the connect and sets a
 * deadline. Each Pump polls once and either completes the connect and sends the stored login, or
 * reads bytes into the frame receiver, whose complete frames come back through dispatchFrame.
 * Flush moves the migration's queued requests into m_unsent and writes as much as the socket
 * takes. Socket errors close the socket and are reported to the migration as a failed connect or a
 * disconnect.
 */
#include "core/migrate/target_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace migrate {

TargetConnection::TargetConnection(Migration& migration, Settings settings)
    : m_migration(migration), m_settings(settings) {}

TargetConnection::~TargetConnection() {
    Close();
}

// Can be called any number of times. It resets every field that Begin and Pump check, and drops
// bytes not yet sent, so a later connection never replays them.
void TargetConnection::Close() {
    if (m_fd >= 0) {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
    }
    m_fd = -1;
    m_connecting = false;
    m_unsent.clear();
}

// The migration is told first; Close itself reports nothing to it.
void TargetConnection::Cancel() {
    m_migration.Cancel();
    Close();
}

void TargetConnection::Begin(const std::string& address, std::uint16_t port, std::string user,
                             std::string password) {
    Close();
    m_user = std::move(user);
    m_password = std::move(password);
    // Set before any check, so an address or socket failure below is reported while the migration
    // is in the Connecting state.
    m_migration.BeginConnecting();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
        m_migration.OnConnectFailed();
        return;
    }
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        m_migration.OnConnectFailed();
        return;
    }
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A non-blocking connect normally returns EINPROGRESS. Only another error fails here; Pump
    // detects completion through POLLOUT and SO_ERROR.
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
        errno != EINPROGRESS) {
        Close();
        m_migration.OnConnectFailed();
        return;
    }
    m_connecting = true;
    m_connectDeadline = Clock::now() + m_settings.connectTimeout;
}

void TargetConnection::Flush() {
    // New frames go behind any bytes a previous send left over, in the order the migration queued
    // them.
    for (std::string& frame : m_migration.TakeOutgoing()) m_unsent += frame;
    while (m_fd >= 0 && !m_unsent.empty()) {
        const ssize_t n = ::send(m_fd, m_unsent.data(), m_unsent.size(), MSG_NOSIGNAL);
        // Only the written bytes are dropped. For example, with 100 queued and 60 sent, 40 wait
        // for the next pass.
        if (n > 0) {
            m_unsent.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        // A full socket buffer keeps the rest for the next POLLOUT. A zero return or any other
        // error counts as a lost connection.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        Close();
        m_migration.OnDisconnected();
        return;
    }
}

void TargetConnection::Pump(int waitMs) {
    if (m_fd < 0) {
        m_migration.OnTick(Clock::now());
        return;
    }
    // POLLOUT is requested only while connecting or holding unsent bytes; otherwise poll would
    // return at once on every call.
    pollfd p{m_fd, static_cast<short>(POLLIN | (m_connecting || !m_unsent.empty() ? POLLOUT : 0)),
             0};
    const int ready = ::poll(&p, 1, waitMs);
    const Clock::time_point now = Clock::now();
    if (m_connecting) {
        // SO_ERROR tells a refused connect from a completed one, whichever of POLLOUT, POLLERR or
        // POLLHUP woke poll.
        if (ready > 0 && (p.revents & (POLLOUT | POLLERR | POLLHUP))) {
            int error = 0;
            socklen_t len = sizeof error;
            ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &len);
            if (error != 0) {
                Close();
                m_migration.OnConnectFailed();
                return;
            }
            m_connecting = false;
            // The receiver is reused across connections; discard drops any partial frame left from
            // an earlier socket.
            if (!m_receiver) m_receiver = std::make_unique<wire::FrameReceiver>();
            m_receiver->discard();
            m_migration.OnConnected(m_user, m_password, now);
            Flush();
        } else if (now >= m_connectDeadline) {
            Close();
            m_migration.OnConnectTimedOut();
        }
        return;
    }
    if (ready > 0 && (p.revents & (POLLIN | POLLERR | POLLHUP))) {
        for (;;) {
            if (m_receiver->writeSpace() == 0) {
                Close();
                m_migration.OnDisconnected();
                return;
            }
            // The loop reads until the socket would block. A recv returning 0 means the target
            // closed the connection.
            const ssize_t n = ::recv(m_fd, m_receiver->writePtr(), m_receiver->writeSpace(), 0);
            if (n > 0) {
                m_receiver->commit(static_cast<std::size_t>(n));
                // consume calls dispatchFrame once for each complete frame.
                if (m_receiver->consume(*this) == wire::FrameReceiver::Outcome::Broken) {
                    Close();
                    m_migration.OnDisconnected();
                    return;
                }
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
            Close();
            m_migration.OnDisconnected();
            return;
        }
    }
    m_migration.OnTick(Clock::now());
    // A finished run still sends its last requests before the socket closes.
    if (m_migration.Finished()) {
        Flush();
        Close();
        return;
    }
    Flush();
}

int TargetConnection::dispatchFrame(int command, const msgpack::object& payload) {
    m_migration.OnFrame(command, payload, Clock::now());
    // Requests go out as soon as their answer's frame is handled, even mid-receive.
    Flush();
    return wire::kHandled;
}

}  // namespace migrate
