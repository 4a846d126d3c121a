#pragma once
// The transport of the server link: one TCP connection, a worker thread that connects,
// receives and reconnects after a loss, and the receive buffer.
//
// Each Start begins a "run" with its own socket, events and receive buffer, kept alive by
// the worker thread itself. When a worker cannot confirm a stop in time (typically because
// it is waiting inside a message sent to the UI thread that is calling Start or Close),
// its run is marked abandoned and the thread is left to finish on its own: it never
// touches this object again, so a new run can start at once.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <netinet/in.h>

#include "core/link/link_timings.h"
#include "protocol/frame_receiver.h"

class CSocketWorker {
public:
    static constexpr std::uint16_t kFamilyInet = 2;

    explicit CSocketWorker(LinkTimings timings = {});
    virtual ~CSocketWorker();
    CSocketWorker(const CSocketWorker&) = delete;
    CSocketWorker& operator=(const CSocketWorker&) = delete;

    // An unparsable address becomes 255.255.255.255: every attempt fails and the worker
    // keeps retrying, as with an unreachable server.
    void SetServerAddress(std::uint16_t port, const std::string& address,
                          std::uint16_t family = kFamilyInet);
    // The dotted address the next (or current) connection goes to; a redirect may have
    // changed it since the caller set it.
    std::string ServerAddressText() const;
    std::uint16_t ServerPort() const;
    void Start(bool connectNow);
    void Start(std::uint16_t port, const std::string& address, bool connectNow,
               std::uint16_t family = kFamilyInet);
    // Closes the socket; with stopThread also ends the worker (waiting at most stopWait).
    void Close(bool stopThread);
    // 0 when the whole frame was written, -1 otherwise: no connection (also while one is
    // being made), or the send failed. A frame cut short ends the connection and nothing
    // more is sent on it. Sends are serialised so frames from the UI, heartbeat and
    // worker threads never interleave.
    int SendBytes(const char* bytes, std::size_t length);
    int SendBytes(const std::string& frame) { return SendBytes(frame.data(), frame.size()); }
    bool IsRunning() const;

    // 0 asks for an immediate attempt; the worker restores the default after each wait.
    void SetReconnectWait(std::chrono::milliseconds wait) { m_reconnectWaitMs = wait.count(); }
    std::chrono::milliseconds ReconnectWait() const {
        return std::chrono::milliseconds(m_reconnectWaitMs.load());
    }
    const LinkTimings& Timings() const { return m_timings; }

protected:
    // Returned by OnDataReceived when the stream can never yield another frame.
    static constexpr int kStreamBroken = -3;

    // One blocking receive into the run's buffer; 0 when data arrived, -1 otherwise.
    virtual int ReceiveOnce();
    // Base transport has no parser: whatever arrived is dropped.
    virtual int OnDataReceived(wire::FrameReceiver& buffer);
    virtual int OnConnected() { return 0; }
    virtual int OnLinkState(int /*state*/) { return 0; }

    // Runs fn, which may block on another thread, with the worker's hold on this object
    // released. Returns false when the run was abandoned meanwhile: the caller must then
    // return at once without touching this object. Outside a worker thread it just runs fn.
    bool CallOutsideRun(const std::function<void()>& fn);

private:
    struct Run;

    void WorkerMain(std::shared_ptr<Run> run);
    // Connects fd to address; gives up when the run is stopped or the socket is closed by
    // another thread meanwhile. Touches only the run: the caller may have let go of this
    // object. Frames may be sent once it returned true.
    static bool Connect(Run& run, int fd, sockaddr_in address);
    sockaddr_in CurrentAddress() const;
    static int NewSocket();
    static void ShutdownSocket(Run& run);
    static void CloseOwnedSocket(Run& run);

    const LinkTimings m_timings;
    std::atomic<std::int64_t> m_reconnectWaitMs;

    mutable std::mutex m_addressMutex;
    std::uint16_t m_family = kFamilyInet;
    std::uint16_t m_portNet = 0;  // network order
    std::uint32_t m_addressNet = 0xFFFFFFFFu;

    mutable std::mutex m_runMutex;
    std::shared_ptr<Run> m_run;
    std::thread m_thread;
};
