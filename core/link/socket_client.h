#pragma once
// The console's side of the link: login, the frame parser and the response handlers that
// keep the caches and tell the main frame what changed.

#include <msgpack.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>

#include "core/link/link_event.h"
#include "core/link/server_list.h"
#include "core/link/socket_worker.h"
#include "core/model/caches.h"
#include "protocol/frame_receiver.h"

class CSocketClient;

// One slot per command number; filled once for the whole process.
class CommandHandlerTable {
public:
    using Handler = int (CSocketClient::*)(const msgpack::object& payload);

    void Set(int command, Handler handler) {
        m_slots.at(static_cast<std::size_t>(command)) = handler;
    }
    Handler Find(int command) const {
        return command >= 0 && command < 256 ? m_slots[static_cast<std::size_t>(command)] : nullptr;
    }

private:
    std::array<Handler, 256> m_slots{};
};

// Final: the worker calls the overrides below, so no class may be destroyed around a
// running worker; this destructor stops it first.
class CSocketClient final : public CSocketWorker, private wire::FrameDispatcher {
public:
    static constexpr int kHeartbeatLimit = 3;
    // Log and error lines are cut to this many bytes.
    static constexpr std::size_t kLogLineLimit = 127;

    explicit CSocketClient(LinkSink* sink = nullptr, LinkTimings timings = {});
    ~CSocketClient() override;

    // The receiver of every notification (the main frame); set before Start.
    void SetSink(LinkSink* sink) { m_sink = sink; }
    // The servers a redirect to several of them names by position (the login dialog's).
    void SetKnownServers(ServerList servers);
    ServerList KnownServers() const;

    // Also resets the own account record (id -1) to the new name and password, and starts
    // from empty caches (the pages get empty full lists).
    void SetCredentials(const std::string& userName, const std::string& password);
    // -1 without sending when the name or the password is empty; else SendBytes' result.
    int SendLogin();
    int SendCommand(int command, int value);
    int SendBareCommand(int command);
    // Requests the link itself sent (the loading sequence) that could not be sent, since
    // the client was made. A lost connection is followed by a new login that asks for
    // every list again, so the count is what a log or a test looks at, not a retry queue.
    int UnsentRequests() const { return m_unsent.load(); }

    bool IsLoggedIn() const { return m_loggedIn.load(); }
    bool DeviceStatusReceived() const { return m_deviceStatusReceived.load(); }
    // True once the last list of the loading sequence (friends) has arrived.
    bool LoadingComplete() const { return m_loadingComplete.load(); }
    // A copy of the logged-in account (id -1 until the login reply).
    AccountRecord OwnAccount() const;

    // The caches; lock Data().Lock() around every read.
    ClientData& Data() { return m_data; }
    const ClientData& Data() const { return m_data; }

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
    // Sends a log line (cut to kLogLineLimit bytes) and returns the handler's result.
    // An error reply also passes the server's own text and code.
    int SendLogLine(const std::string& line, const std::string& kind,
                    const std::string* errorText = nullptr, int errorCode = 0);

    void SetLoggedIn() { m_loggedIn = true; }
    // Sends each frame in order and counts those not sent; returns that number.
    int SendRequests(std::initializer_list<std::string> frames);

public:
    // Handlers, one per command; each returns wire::kHandled, kTypeError or kAbandoned.
    // Public only so the process-wide table can name them.
    int OnHeartbeatReply(const msgpack::object& payload);
    int OnLoginReply(const msgpack::object& payload);
    int OnDeviceStatus(const msgpack::object& payload);
    int OnDeviceParam(const msgpack::object& payload);
    int OnServerLog(const msgpack::object& payload);
    int OnServerError(const msgpack::object& payload);
    int OnFriends(const msgpack::object& payload);
    int OnSwitchGroups(const msgpack::object& payload);
    int OnUserUnits(const msgpack::object& payload);
    int OnServiceDevice(const msgpack::object& payload);
    int OnDeviceTypes(const msgpack::object& payload);
    int OnDevice(const msgpack::object& payload);
    int OnGroup(const msgpack::object& payload);
    int OnUnit(const msgpack::object& payload);
    int OnUser(const msgpack::object& payload);

private:
    static CommandHandlerTable BuildHandlerTable();
    int dispatchFrame(int command, const msgpack::object& payload) override;

    int OnUserFullList(const msgpack::object& items);
    int OnSetSuperior(const msgpack::object& args);
    int OnDeviceFullList(const msgpack::object& items);
    int OnDeviceModified(const msgpack::object& args);
    int OnLoginRedirect(const msgpack::object& pairs);
    // A device read from a list item, its texts and derived names stored (lock held).
    std::unique_ptr<DeviceRecord> BuildDevice(const msgpack::object& item, bool fullList) const;

    std::atomic<LinkSink*> m_sink;
    std::atomic<bool> m_loggedIn{false};
    std::atomic<bool> m_deviceStatusReceived{false};
    std::atomic<bool> m_loadingComplete{false};
    // Someone asked for the device status list (the data migration copies its texts): every
    // later login of this session loads it again after the devices.
    std::atomic<bool> m_statusWanted{false};
    // The full lists not yet received since the last login; each is taken once per login.
    enum FreshList : unsigned {
        kFreshUsers = 1u << 0,
        kFreshUnits = 1u << 1,
        kFreshGroups = 1u << 2,
        kFreshTypes = 1u << 3,
        kFreshDevices = 1u << 4,
        kFreshSvrDevices = 1u << 5,
        kFreshAll = (1u << 6) - 1,
    };
    std::atomic<unsigned> m_freshLists{0};
    bool TakeFreshList(FreshList list) { return (m_freshLists.fetch_and(~list) & list) != 0; }
    std::atomic<int> m_missedHeartbeats{0};
    std::atomic<int> m_unsent{0};
    mutable std::mutex m_credentialsMutex;
    std::string m_userName;
    std::string m_password;
    ServerList m_knownServers;  // guarded by m_credentialsMutex

    ClientData m_data;
    AccountRecord m_own;  // guarded by m_data's lock
};
