/*
 * Runs the real server binary as a child process and talks to it over loopback TCP, so tests
 * exercise the whole process rather than its classes. ServerProcess passes the binary a listen
 * address with port 0 and learns the port from the first line the child writes to stdout; Client
 * then connects to that port. Client builds requests with FrameBuilder and feeds received bytes
 * through FrameReceiver, which calls dispatchFrame to queue an owned copy of each frame. waitFor
 * searches that queue before reading more, so frames no test has asked for yet stay queued in
 * arrival order for later calls. TempDir supplies a scratch folder that is deleted when it goes
 * out of scope.
 */
#pragma once
// Test harness for varnex-server: starts the real binary on a free loopback port and
// talks to it with a small client built on the console's own frame codec.

#include "platform/gbk.h"
#include "protocol/frame_builder.h"
#include "protocol/frame_receiver.h"
#include "protocol/wire_read.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <msgpack.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace server_test {

inline std::string gbk(const char* utf8) {
    return platform::utf8ToGbk(utf8);
}

inline std::string binDir() {
    // The VARNEX_BIN_DIR environment variable names the folder holding the binary; when it is
    // unset the working directory "." is used.
    const char* dir = std::getenv("VARNEX_BIN_DIR");
    return dir ? dir : ".";
}

// A temporary folder removed with its files when the test ends.
class TempDir {
public:
    TempDir() {
        // mkdtemp rewrites the trailing six X characters in place, so the pattern must be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/varnex-server-test-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    // The result of std::system is ignored, so a failed removal never throws out of the
    // destructor.
    ~TempDir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The varnex-server binary as a child process. It reports its port on stdout.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args) {
        // Port 0 lets the kernel pick a free port. args is taken by value because execv needs
        // mutable char pointers into these strings.
        args.insert(args.begin(), {binDir() + "/varnex-server", "--listen", "127.0.0.1:0"});
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
        m_pid = ::fork();
        // In the child, stdout is redirected to the pipe's write end and both original descriptors
        // are closed before the exec.
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            // Reached only when execv fails. _Exit skips atexit handlers and stdio flushing in the
            // forked copy, and the parent then hits end of file at fgets and throws.
            std::_Exit(127);
        }
        ::close(out[1]);
        // The parent closes its own write end first; otherwise fgets would never see end of file
        // if the child died without writing.
        m_stdout = ::fdopen(out[0], "r");
        char line[128] = {};
        if (!m_stdout || !std::fgets(line, sizeof line, m_stdout))
            throw std::runtime_error("varnex-server did not start: " + args[0]);
        const std::string text = line;
        const auto colon = text.rfind(':');
        if (text.rfind("ready ", 0) != 0 || colon == std::string::npos)
            throw std::runtime_error("unexpected first line: " + text);
        m_port = static_cast<std::uint16_t>(std::stoi(text.substr(colon + 1)));
    }
    ~ServerProcess() {
        // stop() sets m_pid to -1, so a stopped server is neither signalled nor waited for twice.
        // Otherwise SIGKILL plus waitpid ends and reaps the child.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_stdout) std::fclose(m_stdout);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    std::uint16_t port() const { return m_port; }
    // SIGTERM and the exit status (0 for a clean shutdown).
    int stop() {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        // A child that was ended by a signal instead of exiting reports -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    FILE* m_stdout = nullptr;
    std::uint16_t m_port = 0;
};

// A decoded frame that owns its memory.
struct Frame {
    msgpack::object_handle handle;
    const msgpack::object& root() const { return handle.get(); }
    // The root is read as a msgpack array; every accessor below depends on that.
    std::size_t size() const { return root().via.array.size; }
    const msgpack::object& at(std::size_t i) const {
        if (i >= size()) throw std::out_of_range("frame element " + std::to_string(i));
        return root().via.array.ptr[i];
    }
    int integer(std::size_t i) const { return at(i).as<int>(); }
    std::string text(std::size_t i) const { return at(i).as<std::string>(); }
    int command() const { return integer(0); }
    // The sub-command is compared only when element 1 is a positive integer. A frame whose second
    // element is text or missing therefore fails the match instead of throwing from as<int>.
    bool is(int command, int sub) const {
        return this->command() == command && size() > 1 &&
               at(1).type == msgpack::type::POSITIVE_INTEGER && integer(1) == sub;
    }
};

// One console connection.
class Client : private wire::FrameDispatcher {
public:
    // Bounds a single waitFor or closedByServer call as a whole, not each read.
    static constexpr std::chrono::milliseconds kTimeout{10000};

    explicit Client(std::uint16_t port) {
        // SOCK_CLOEXEC stops a server child that is forked and exec'd later from inheriting this
        // connection.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("connect failed");
        // TCP_NODELAY sends small requests at once instead of holding them back for Nagle's
        // algorithm.
        int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Client() override { ::close(m_fd); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void sendRaw(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // send may write only part of the buffer, hence the loop. MSG_NOSIGNAL turns a closed
            // peer into an error return instead of SIGPIPE.
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) throw std::runtime_error("send failed");
            done += static_cast<std::size_t>(n);
        }
    }
    // Builds and sends one request: fill adds the elements after the array header.
    void send(std::uint32_t count, const std::function<void(wire::FrameBuilder&)>& fill) {
        wire::FrameBuilder b(64);
        // count must equal the number of elements that fill writes, or the frame is malformed.
        b.array(count);
        fill(b);
        sendRaw(b.finish());
    }

    // The first received frame that matches, waiting for it; others stay queued.
    Frame waitFor(const std::function<bool(const Frame&)>& match) {
        // The deadline is fixed once, so however many reads happen, the total wait stays within
        // kTimeout.
        const auto deadline = std::chrono::steady_clock::now() + kTimeout;
        for (;;) {
            // Frames already queued are checked first, and the earliest matching arrival is the
            // one returned.
            for (auto it = m_frames.begin(); it != m_frames.end(); ++it) {
                if (match(*it)) {
                    Frame f = std::move(*it);
                    m_frames.erase(it);
                    return f;
                }
            }
            // receiveSome returns false on timeout, poll failure or a closed connection. The error
            // then lists the command of every frame still queued, to help diagnose the wait.
            if (!receiveSome(deadline)) {
                std::string seen;
                for (const Frame& f : m_frames) seen += " " + std::to_string(f.command());
                throw std::runtime_error("timed out waiting for a frame; pending:" + seen);
            }
        }
    }
    Frame waitFor(int command, int sub) {
        return waitFor([&](const Frame& f) { return f.is(command, sub); });
    }
    Frame waitForCommand(int command) {
        return waitFor([&](const Frame& f) { return f.command() == command; });
    }

    // A heartbeat round trip: afterwards every frame the server queued for this client
    // before it handled the heartbeat has arrived.
    void sync() {
        // The heartbeat is the one-element frame [0]. Because the server answers in order, its
        // reply arriving means everything queued before it has arrived too.
        send(1, [](wire::FrameBuilder& b) { b.integer(0); });
        waitFor([](const Frame& f) { return f.command() == 0; });
    }
    // Frames received and not yet taken.
    std::deque<Frame>& pending() { return m_frames; }
    std::size_t countPending(int command) const {
        std::size_t n = 0;
        for (const Frame& f : m_frames) n += f.command() == command;
        return n;
    }

    // True when the server closed the connection (waits up to the timeout).
    bool closedByServer() {
        const auto deadline = std::chrono::steady_clock::now() + kTimeout;
        // Reads until the deadline passes or the peer closes, queueing any frames that come
        // meanwhile. It returns false if the connection is still open at the deadline.
        while (receiveSome(deadline)) {
        }
        return m_closed;
    }

    // [1, status, ...]
    Frame login(const std::string& name, const std::string& password) {
        send(4, [&](wire::FrameBuilder& b) {
            // Four elements: command 1, the name, the password and the text "manager".
            b.integer(1).text(name).text(password).text("manager");
        });
        return waitForCommand(1);
    }

private:
    int dispatchFrame(int, const msgpack::object& payload) override {
        // The receiver's objects point into its buffer: repack into an owned copy.
        msgpack::sbuffer copy;
        // The receiver reuses its buffer on the next recv, so the payload is repacked and unpacked
        // into a handle this Frame owns.
        msgpack::pack(copy, payload);
        m_frames.push_back(Frame{msgpack::unpack(copy.data(), copy.size())});
        return wire::kHandled;
    }

    bool receiveSome(std::chrono::steady_clock::time_point deadline) {
        if (m_closed) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // With no time left, poll is skipped; otherwise its timeout is the remaining milliseconds.
        if (left.count() <= 0) return false;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        // recv writes straight into the receiver's free space, and commit makes those bytes count.
        // consume then dispatches every complete frame and reports Waiting when only a partial
        // frame is left; any other outcome means the stream is broken.
        const ssize_t n = ::recv(m_fd, m_receiver.writePtr(), m_receiver.writeSpace(), 0);
        // An orderly close (0) and an error are handled alike: m_closed is set and every later
        // call returns false at once.
        if (n <= 0) {
            m_closed = true;
            return false;
        }
        m_receiver.commit(static_cast<std::size_t>(n));
        if (m_receiver.consume(*this) != wire::FrameReceiver::Outcome::Waiting)
            throw std::runtime_error("the server sent a malformed frame");
        return true;
    }

    int m_fd = -1;
    bool m_closed = false;
    wire::FrameReceiver m_receiver;
    std::deque<Frame> m_frames;
};

}  // namespace server_test
