#include "core/link/socket_worker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>

struct CSocketWorker::Run {
    // The socket the others may shut down; -1 when there is none. Only the worker (or
    // Start, before the worker exists) closes a descriptor, always under both mutexes, so
    // a shutdown or send never hits a descriptor number that was reused.
    std::atomic<int> sock{-1};
    // The socket frames may be sent on: set once the connection is made and the socket
    // blocks again (a non-blocking send could write half a frame), cleared under
    // sendMutex when a frame was cut short, so the stream never continues after it.
    int sendFd = -1;
    int ownedFd = -1;
    std::mutex fdMutex;
    std::mutex sendMutex;

    std::mutex waitMutex;
    std::condition_variable wake;
    bool stopRequested = false;
    bool stopped = false;

    // Held by the worker whenever it may touch the object; abandoned is set under it.
    std::mutex active;
    std::unique_lock<std::mutex>* activeLock = nullptr;
    bool abandoned = false;

    explicit Run(std::size_t frameBudget) : receiver(frameBudget) {}

    wire::FrameReceiver receiver;

    bool stopping() {
        std::lock_guard lock(waitMutex);
        return stopRequested;
    }
};

namespace {
thread_local CSocketWorker* t_worker = nullptr;
thread_local void* t_run = nullptr;
}  // namespace

CSocketWorker::CSocketWorker(LinkTimings timings)
    : m_timings(timings), m_reconnectWaitMs(timings.reconnectWait.count()) {}

CSocketWorker::~CSocketWorker() {
    Close(true);
}

void CSocketWorker::SetServerAddress(std::uint16_t port, const std::string& address,
                                     std::uint16_t family) {
    in_addr parsed{};
    const bool ok = inet_pton(AF_INET, address.c_str(), &parsed) == 1;
    std::lock_guard lock(m_addressMutex);
    m_family = family;
    m_portNet = htons(port);
    m_addressNet = ok ? parsed.s_addr : 0xFFFFFFFFu;
}

std::uint16_t CSocketWorker::ServerPort() const {
    std::lock_guard lock(m_addressMutex);
    return ntohs(m_portNet);
}

std::string CSocketWorker::ServerAddressText() const {
    in_addr addr{};
    {
        std::lock_guard lock(m_addressMutex);
        addr.s_addr = m_addressNet;
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr, text, sizeof text);
    return text;
}

void CSocketWorker::Start(std::uint16_t port, const std::string& address, bool connectNow,
                          std::uint16_t family) {
    SetServerAddress(port, address, family);
    Start(connectNow);
}

int CSocketWorker::NewSocket() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return -1;
    int one = 1;
    int window = 65535;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    return fd;
}

void CSocketWorker::Start(bool connectNow) {
    if (IsRunning()) Close(true);
    auto run = std::make_shared<Run>(m_timings.frameBudget);
    {
        std::lock_guard lock(m_runMutex);
        m_run = run;
    }
    if (!connectNow) {
        SetReconnectWait(std::chrono::milliseconds(0));
    } else {
        const int fd = NewSocket();
        if (fd >= 0) {
            {
                std::lock_guard lock(run->fdMutex);
                run->sock = fd;
                run->ownedFd = fd;
            }
            if (Connect(*run, fd, CurrentAddress()))
                OnConnected();
            else
                CloseOwnedSocket(*run);
        }
    }
    std::lock_guard lock(m_runMutex);
    m_thread = std::thread(&CSocketWorker::WorkerMain, this, run);
}

sockaddr_in CSocketWorker::CurrentAddress() const {
    sockaddr_in addr{};
    std::lock_guard lock(m_addressMutex);
    addr.sin_family = m_family;
    addr.sin_port = m_portNet;
    addr.sin_addr.s_addr = m_addressNet;
    return addr;
}

bool CSocketWorker::Connect(Run& run, int fd, sockaddr_in addr) {
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (r != 0 && errno != EINPROGRESS) return false;
    // Wait in short slices so a stop or a Close from another thread is noticed.
    while (r != 0) {
        pollfd p{fd, POLLOUT, 0};
        const int n = ::poll(&p, 1, 50);
        if (n < 0 && errno != EINTR) return false;
        if (n > 0) {
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err != 0) return false;
            break;
        }
        if (run.stopping() || run.sock.load() != fd) return false;
    }
    ::fcntl(fd, F_SETFL, flags);
    std::lock_guard lock(run.sendMutex);
    if (run.sock.load() != fd) return false;
    run.sendFd = fd;
    return true;
}

void CSocketWorker::ShutdownSocket(Run& run) {
    std::lock_guard lock(run.fdMutex);
    const int fd = run.sock.exchange(-1);
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void CSocketWorker::CloseOwnedSocket(Run& run) {
    std::scoped_lock lock(run.sendMutex, run.fdMutex);
    run.sock = -1;
    run.sendFd = -1;
    if (run.ownedFd >= 0) {
        ::shutdown(run.ownedFd, SHUT_RDWR);
        ::close(run.ownedFd);
    }
    run.ownedFd = -1;
}

void CSocketWorker::Close(bool stopThread) {
    std::shared_ptr<Run> run;
    {
        std::lock_guard lock(m_runMutex);
        run = m_run;
    }
    if (run) ShutdownSocket(*run);
    if (!stopThread) return;

    std::thread thread;
    {
        std::lock_guard lock(m_runMutex);
        thread = std::move(m_thread);
        m_run.reset();
    }
    if (!run || !thread.joinable()) return;

    bool stopped = false;
    {
        std::unique_lock lock(run->waitMutex);
        run->stopRequested = true;
        run->wake.notify_all();
        stopped = run->wake.wait_for(lock, m_timings.stopWait, [&] { return run->stopped; });
    }
    if (stopped) {
        thread.join();
        return;
    }
    {
        // Waits only while the worker is between two blocking calls.
        std::lock_guard lock(run->active);
        run->abandoned = true;
    }
    thread.detach();
}

int CSocketWorker::SendBytes(const char* bytes, std::size_t length) {
    std::shared_ptr<Run> run;
    {
        std::lock_guard lock(m_runMutex);
        run = m_run;
    }
    if (!run) return -1;
    std::lock_guard lock(run->sendMutex);
    const int fd = run->sendFd;
    // Not connected yet (or any more), or the socket was shut down.
    if (fd < 0 || run->sock.load() != fd) return -1;
    std::size_t sent = 0;
    while (sent < length) {
        const ssize_t n = ::send(fd, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    if (sent == length) return 0;
    if (sent > 0) {
        // The server would read the next frame's bytes as the rest of this one: no
        // further frame goes on this stream; the worker reconnects and logs in again.
        run->sendFd = -1;
        ::shutdown(fd, SHUT_RDWR);
    }
    return -1;
}

bool CSocketWorker::IsRunning() const {
    std::lock_guard lock(m_runMutex);
    return m_thread.joinable();
}

bool CSocketWorker::CallOutsideRun(const std::function<void()>& fn) {
    if (t_worker != this || !t_run) {
        fn();
        return true;
    }
    Run& run = *static_cast<Run*>(t_run);
    run.activeLock->unlock();
    fn();
    run.activeLock->lock();
    return !run.abandoned;
}

int CSocketWorker::OnDataReceived(wire::FrameReceiver& buffer) {
    buffer.discard();
    return 0;
}

int CSocketWorker::ReceiveOnce() {
    Run& run = *static_cast<Run*>(t_run);
    const int fd = run.sock.load();
    if (fd < 0) return -1;
    wire::FrameReceiver& buffer = run.receiver;
    if (buffer.writeSpace() == 0) {
        // Cannot happen with a sound frame loop; never spin on a full buffer.
        buffer.discard();
        CloseOwnedSocket(run);
        return -1;
    }
    ssize_t n;
    run.activeLock->unlock();
    do {
        n = ::recv(fd, buffer.writePtr(), buffer.writeSpace(), 0);
    } while (n < 0 && errno == EINTR);
    run.activeLock->lock();
    if (run.abandoned) return -1;
    if (n <= 0) {
        CloseOwnedSocket(run);
        return -1;
    }
    buffer.commit(static_cast<std::size_t>(n));
    if (OnDataReceived(buffer) == kStreamBroken) {
        // A frame that can never fit: the stream is unusable, start a fresh connection.
        CloseOwnedSocket(run);
        return -1;
    }
    return 0;
}

void CSocketWorker::WorkerMain(std::shared_ptr<Run> run) {
    t_worker = this;
    t_run = run.get();
    std::unique_lock active(run->active);
    run->activeLock = &active;

    auto finish = [&] {
        CloseOwnedSocket(*run);
        std::lock_guard lock(run->waitMutex);
        run->stopped = true;
        run->stopRequested = false;
        run->wake.notify_all();
    };
    auto abandoned = [&] {
        // The object may be gone: only the run's own resources are released.
        CloseOwnedSocket(*run);
        run->activeLock = nullptr;
    };

    if (run->stopping()) {
        finish();
        return;
    }
    for (;;) {
        if (run->sock.load() < 0) {
            bool stop;
            // Read while the object is surely alive: once the hold is released it may be
            // abandoned and destroyed.
            const std::chrono::milliseconds wait = ReconnectWait();
            active.unlock();
            {
                std::unique_lock lock(run->waitMutex);
                stop = run->wake.wait_for(lock, wait, [&] { return run->stopRequested; });
            }
            active.lock();
            if (run->abandoned) return abandoned();
            if (stop) break;
            SetReconnectWait(m_timings.reconnectWait);
            OnLinkState(0);
            if (run->abandoned) return abandoned();
            CloseOwnedSocket(*run);
            run->receiver.discard();
            const int fd = NewSocket();
            if (fd >= 0) {
                {
                    std::lock_guard lock(run->fdMutex);
                    run->sock = fd;
                    run->ownedFd = fd;
                }
                const sockaddr_in address = CurrentAddress();
                active.unlock();
                const bool ok = Connect(*run, fd, address);
                active.lock();
                if (run->abandoned) return abandoned();
                if (ok)
                    OnConnected();
                else
                    CloseOwnedSocket(*run);
                if (run->abandoned) return abandoned();
            }
        }
        ReceiveOnce();
        if (run->abandoned) return abandoned();
        if (run->stopping()) break;
    }
    finish();
}
