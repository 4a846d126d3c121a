#pragma once
// A tiny TCP server on loopback for link tests: accepts connections, records the frames
// each one sends (as msgpack-c's text form, e.g. [1,"name","pw","manager"]) and sends
// whatever bytes the test scripts.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class ScriptedServer {
public:
    ScriptedServer();
    ~ScriptedServer();

    std::uint16_t port() const { return m_port; }
    int connectionCount() const;
    bool waitForConnections(int count,
                            std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // Payloads received on connection index, decoded to text.
    std::vector<std::string> frames(int index) const;
    bool waitForFrames(int index, std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // Frames received on connection index equal to text.
    int countFrames(int index, const std::string& text) const;
    void sendBytes(int index, const std::string& bytes);
    void closeConnection(int index);
    // Answers every received frame (as text) with the returned raw bytes, on any
    // connection; set before clients connect.
    void setResponder(std::function<std::string(const std::string& frame)> responder);
    // Each connection's accept time, for checking the reconnect wait.
    std::vector<std::chrono::steady_clock::time_point> acceptTimes() const;

    // A loopback port on which nothing listens.
    static std::uint16_t unusedPort();

private:
    struct Connection;
    void acceptLoop();
    void readLoop(Connection* c);

    int m_listenFd = -1;
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::thread m_acceptThread;
    bool m_stopping = false;
    std::function<std::string(const std::string&)> m_responder;
};

}  // namespace testing_support
