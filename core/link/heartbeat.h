#pragma once
// Sends a heartbeat every period while the client is logged in, and forces an immediate
// reconnection when the server has left kHeartbeatLimit of them unanswered.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class CSocketClient;

class HeartbeatSupervisor {
public:
    explicit HeartbeatSupervisor(CSocketClient& client,
                                 std::chrono::milliseconds period = std::chrono::seconds(60));
    ~HeartbeatSupervisor();
    HeartbeatSupervisor(const HeartbeatSupervisor&) = delete;
    HeartbeatSupervisor& operator=(const HeartbeatSupervisor&) = delete;

    void Start();
    // Returns once the thread has ended.
    void Stop();

    // One period's work, run by the thread; public so its rule can be tested directly.
    void Tick();

private:
    void ThreadMain();

    CSocketClient& m_client;
    const std::chrono::milliseconds m_period;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};
