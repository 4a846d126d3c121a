/*
 * Runs Tick on its own thread once per period until Stop. The thread waits on m_wake under
 * m_mutex, so Stop's flag and notify end the wait at once rather than after a full period.
 */
#include "core/link/heartbeat.h"

#include "core/link/requests.h"
#include "core/link/socket_client.h"

HeartbeatSupervisor::HeartbeatSupervisor(CSocketClient& client, std::chrono::milliseconds period)
    : m_client(client), m_period(period) {}

HeartbeatSupervisor::~HeartbeatSupervisor() {
    Stop();
}

void HeartbeatSupervisor::Start() {
    if (m_thread.joinable()) return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = false;
    }
    m_thread = std::thread(&HeartbeatSupervisor::ThreadMain, this);
}

void HeartbeatSupervisor::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void HeartbeatSupervisor::Tick() {
    if (!m_client.IsRunning() || !m_client.IsLoggedIn()) return;
    // When CountMissedHeartbeat reports true, the reconnect wait is zeroed before closing, so the
    // next connection is tried at once instead of after the usual wait.
    if (m_client.CountMissedHeartbeat()) {
        m_client.SetReconnectWait(std::chrono::milliseconds(0));
        m_client.Close(false);
    } else {
        m_client.SendBytes(requests::Heartbeat());
    }
}

void HeartbeatSupervisor::ThreadMain() {
    std::unique_lock lock(m_mutex);
    // The predicate is true only once m_stop is set. A timeout with it unset runs Tick with the
    // mutex released, so Stop can set the flag while a Tick is running.
    while (!m_wake.wait_for(lock, m_period, [this] { return m_stop; })) {
        lock.unlock();
        Tick();
        lock.lock();
    }
}
