#pragma once
// The console's side of the link: login, the frame parser and the response handlers.

#include <msgpack.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "link/frame_receiver.h"
#include "link/link_event.h"
#include "link/socket_worker.h"

class CSocketClient;

// One slot per command number; filled once for the whole process.
class CommandHandlerTable {
public:
    using Handler = int (CSocketClient::*)(const msgpack::object& payload);

    void Set(int command, Handler handler) { m_slots.at(static_cast<std::size_t>(command)) = handler; }
    Handler Find(int command) const {
        return command >= 0 && command < 256 ? m_slots[static_cast<std::size_t>(command)] : nullptr;
    }

private:
    std::array<Handler, 256> m_slots{};
};

class CSocketClient : public CSocketWorker, private wire::FrameDispatcher {
public:
    static constexpr int kHeartbeatLimit = 3;
    // Log and error lines are cut to this many bytes.
    static constexpr std::size_t kLogLineLimit = 127;

    explicit CSocketClient(LinkSink* sink = nullptr, LinkTimings timings = {});
    ~CSocketClient() override;

    // The receiver of every notification (the main frame); set before Start.
    void SetSink(LinkSink* sink) { m_sink = sink; }

    void SetCredentials(const std::string& userName, const std::string& password);
    // -1 without sending when the name or the password is empty.
    int SendLogin();
    int SendCommand(int command, int value);
    int SendBareCommand(int command);

    bool IsLoggedIn() const { return m_loggedIn.load(); }
    int MissedHeartbeats() const { return m_missedHeartbeats.load(); }
    // The heartbeat supervisor's step: counts one more unanswered heartbeat; true when the
    // limit is reached (the count then starts again).
    bool CountMissedHeartbeat();

    static const CommandHandlerTable& HandlerTable();

    // Runs the frame loop over bytes that did not come from a socket (tests, fuzzing).
    wire::FrameReceiver::Outcome ConsumeForTesting(wire::FrameReceiver& buffer) {
        return buffer.consume(*this);
    }

protected:
    int OnDataReceived(wire::FrameReceiver& buffer) override;
    int OnConnected() override;
    int OnLinkState(int state) override;

    void Post(LinkEvent event);
    // Blocks until the sink has handled the event. False when the link was restarted
    // meanwhile: the handler must then return wire::kAbandoned at once.
    [[nodiscard]] bool Send(LinkEvent event);

    void SetLoggedIn() { m_loggedIn = true; }

    // Handlers, one per command; each returns wire::kHandled, kTypeError or kAbandoned.
    int OnHeartbeatReply(const msgpack::object& payload);
    int OnServerLog(const msgpack::object& payload);

private:
    static CommandHandlerTable BuildHandlerTable();
    int dispatchFrame(int command, const msgpack::object& payload) override;

    std::atomic<LinkSink*> m_sink;
    std::atomic<bool> m_loggedIn{false};
    std::atomic<int> m_missedHeartbeats{0};
    mutable std::mutex m_credentialsMutex;
    std::string m_userName;
    std::string m_password;
};
