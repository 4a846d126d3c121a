#pragma once
// A TCP proxy on loopback that treats each connection to one fault: delays, frames split
// into many small writes, a cut (FIN) or a reset (RST) at a random byte, which often falls
// in the middle of a frame. Delayed and split connections end with a cut after a random
// time, so a run goes through many connections. It never drops or alters a byte of a live
// connection: the stream has no checksum, so a changed byte is not a fault a link could be asked to
// see. It follows the frames it passes towards the client, to count whole log lines and cuts in the
// middle of a frame.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace chaos {

class LoopbackProxy {
public:
    struct Tally {
        long connections = 0;
        long delayed = 0, split = 0, cut = 0, reset = 0;
        long cutMidFrame = 0;
        long logLinesWhole = 0;    // [98, text] frames passed completely to the client
        long logLinesOnReset = 0;  // of them, on connections that ended with a reset
    };

    LoopbackProxy(std::uint16_t upstream, unsigned seed) : m_upstream(upstream), m_random(seed) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_listen, 16) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_acceptor = std::thread([this] { Accept(); });
    }
    ~LoopbackProxy() {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        if (m_acceptor.joinable()) m_acceptor.join();
        for (std::thread& t : m_relays) t.join();
        ::close(m_listen);
    }
    LoopbackProxy(const LoopbackProxy&) = delete;
    LoopbackProxy& operator=(const LoopbackProxy&) = delete;

    std::uint16_t Port() const { return m_port; }
    long Connections() const { return m_connections; }
    // Connections from now on pass everything untouched (and the current one is left alone).
    void StopFaults() { m_faults = false; }
    // Ends every faulty connection still open (so the client's next one is clean).
    void CutAll() { m_cutAll = true; }
    Tally Counts() {
        std::lock_guard lock(m_mutex);
        return m_tally;
    }

private:
    enum class Fault { None, Delay, Split, Cut, Reset };

    // Follows frames FA FB len(4, little-endian) payload 0D in one direction.
    struct FrameFollower {
        std::uint64_t inFrame = 0;  // bytes of the current frame seen so far
        std::uint64_t frameSize = 0;
        unsigned char head[8] = {};
        long logLines = 0;
        void Feed(const char* data, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                const auto byte = static_cast<unsigned char>(data[i]);
                if (inFrame < sizeof head) head[inFrame] = byte;
                ++inFrame;
                if (inFrame == 6)
                    frameSize = 7 + (std::uint64_t(head[2]) | std::uint64_t(head[3]) << 8 |
                                     std::uint64_t(head[4]) << 16 | std::uint64_t(head[5]) << 24);
                if (inFrame >= 6 && inFrame == frameSize) {
                    // A two-element array whose first element is 98.
                    if (head[6] == 0x92 && head[7] == 98) ++logLines;
                    inFrame = 0;
                }
            }
        }
        bool MidFrame() const { return inFrame != 0; }
    };

    void Accept() {
        for (;;) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0 || m_stop) {
                if (client >= 0) ::close(client);
                return;
            }
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(m_upstream);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(server);
                ::close(client);
                continue;
            }
            int one = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            Fault fault = Fault::None;
            if (m_faults) fault = static_cast<Fault>(1 + m_random() % 4);
            m_cutAll = false;
            ++m_connections;
            m_relays.emplace_back([this, client, server, fault, seed = m_random()] {
                Relay(client, server, fault, seed);
            });
        }
    }

    static bool WriteAll(int fd, const char* data, std::size_t n) {
        while (n > 0) {
            const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
            if (w <= 0) return false;
            data += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }

    void Relay(int client, int server, Fault fault, unsigned seed) {
        std::mt19937 random(seed);
        FrameFollower down;
        // A cut or reset after a random number of bytes towards the client: somewhere in
        // the login reply and the lists, or in the notifications after them.
        const std::uint64_t cutAt = 1 + random() % 120000;
        std::uint64_t passed = 0;
        bool ended = false;
        const auto endAt =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(50 + random() % 400);
        char buffer[16384];
        while (!ended && !m_stop && !(m_cutAll && fault != Fault::None)) {
            if ((fault == Fault::Delay || fault == Fault::Split) &&
                std::chrono::steady_clock::now() > endAt)
                break;
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(p, 2, 20) <= 0) continue;
            if (p[0].revents) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0 || !WriteAll(server, buffer, static_cast<std::size_t>(n))) break;
            }
            if (p[1].revents) {
                ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                std::size_t length = static_cast<std::size_t>(n);
                if ((fault == Fault::Cut || fault == Fault::Reset) && passed + length >= cutAt) {
                    length = static_cast<std::size_t>(cutAt - passed);
                    ended = true;
                }
                const char* at = buffer;
                std::size_t left = length;
                while (left > 0) {
                    std::size_t piece = left;
                    if (fault == Fault::Split)
                        piece = std::min<std::size_t>(left, 1 + random() % 7);
                    if (fault == Fault::Delay)
                        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 8));
                    if (!WriteAll(client, at, piece)) {
                        left = 0;
                        ended = true;
                        break;
                    }
                    down.Feed(at, piece);
                    at += piece;
                    left -= piece;
                    if (fault == Fault::Split && random() % 4 == 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                passed += length;
            }
        }
        if (fault == Fault::Reset) {
            linger l{1, 0};  // close sends RST
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        ::close(client);
        ::close(server);
        std::lock_guard lock(m_mutex);
        ++m_tally.connections;
        switch (fault) {
            case Fault::Delay:
                ++m_tally.delayed;
                break;
            case Fault::Split:
                ++m_tally.split;
                break;
            case Fault::Cut:
                ++m_tally.cut;
                break;
            case Fault::Reset:
                ++m_tally.reset;
                break;
            case Fault::None:
                break;
        }
        m_tally.cutMidFrame += down.MidFrame();
        m_tally.logLinesWhole += down.logLines;
        if (fault == Fault::Reset) m_tally.logLinesOnReset += down.logLines;
    }

    std::uint16_t m_upstream;
    std::uint16_t m_port = 0;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_faults{true};
    std::atomic<bool> m_cutAll{false};
    std::atomic<long> m_connections{0};
    std::mt19937 m_random;
    std::thread m_acceptor;
    std::vector<std::thread> m_relays;  // touched by the acceptor, joined after it
    std::mutex m_mutex;
    Tally m_tally;
};

}  // namespace chaos
