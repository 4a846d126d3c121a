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
#include "protocol/protocol.h"

class CSocketClient;

// The console's handlers, found by a frame's command and, for the commands whose messages
// to the console carry a sub-command, by element 1. Filled once for the whole process from
// the messages of the message table (protocol/protocol.h) the console handles.
class CommandHandlerTable {
public:
    using Handler = int (CSocketClient::*)(const msgpack::object& payload);
    // Sub-commands 0 .. kSubSlots - 1 can have a handler.
    static constexpr int kSubSlots = 8;

    struct Slot {
        // Element 1 is a sub-command: the handler is the one of that sub-command.
        bool bySub = false;
        Handler handler = nullptr;  // without sub-commands
        std::array<Handler, kSubSlots> subs{};

        Handler ForSub(int sub) const {
            return sub >= 0 && sub < kSubSlots ? subs[static_cast<std::size_t>(sub)] : nullptr;
        }
    };

    void Set(proto::Msg msg, Handler handler) {
        Slot& slot = m_slots.at(static_cast<std::size_t>(proto::CommandOf(msg)));
        if (proto::HasSub(msg)) {
            slot.bySub = true;
            slot.subs.at(static_cast<std::size_t>(proto::SubOf(msg))) = handler;
        } else {
            slot.handler = handler;
        }
    }
    // nullptr for a command the console does not handle.
    const Slot* Find(int command) const {
        if (command < 0 || command >= 256) return nullptr;
        const Slot& slot = m_slots[static_cast<std::size_t>(command)];
        return slot.bySub || slot.handler ? &slot : nullptr;
    }

private:
    std::array<Slot, 256> m_slots{};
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
    // Handlers, one per message the console handles (see BuildHandlerTable); each returns
    // wire::kHandled, kTypeError or kAbandoned. Public only so the process-wide table can
    // name them.
    int OnHeartbeatReply(const msgpack::object& payload);
    int OnLoginReply(const msgpack::object& payload);
    int OnDeviceStatusList(const msgpack::object& payload);
    int OnDeviceParam(const msgpack::object& payload);
    int OnServerLog(const msgpack::object& payload);
    int OnServerError(const msgpack::object& payload);
    int OnFriendsList(const msgpack::object& payload);
    int OnFriendsReplaced(const msgpack::object& payload);
    int OnSwitchGroupsList(const msgpack::object& payload);
    int OnSwitchGroupsReplaced(const msgpack::object& payload);
    int OnUserUnits(const msgpack::object& payload);
    int OnSvrDeviceList(const msgpack::object& payload);
    int OnSvrDeviceAdded(const msgpack::object& payload);
    int OnSvrDeviceModified(const msgpack::object& payload);
    int OnSvrDeviceDeleted(const msgpack::object& payload);
    int OnDeviceTypes(const msgpack::object& payload);
    int OnDeviceList(const msgpack::object& payload);
    int OnDeviceAdded(const msgpack::object& payload);
    int OnDeviceModified(const msgpack::object& payload);
    int OnDeviceRenewed(const msgpack::object& payload);
    int OnDeviceDeleted(const msgpack::object& payload);
    int OnGroupList(const msgpack::object& payload);
    int OnGroupAdded(const msgpack::object& payload);
    int OnGroupModified(const msgpack::object& payload);
    int OnGroupRecording(const msgpack::object& payload);
    int OnGroupDeleted(const msgpack::object& payload);
    int OnUnitList(const msgpack::object& payload);
    int OnUnitAdded(const msgpack::object& payload);
    int OnUnitModified(const msgpack::object& payload);
    int OnUnitDeleted(const msgpack::object& payload);
    int OnUserList(const msgpack::object& payload);
    int OnUserAdded(const msgpack::object& payload);
    int OnUserModified(const msgpack::object& payload);
    int OnUserDeleted(const msgpack::object& payload);
    int OnUserSuperior(const msgpack::object& payload);

private:
    static CommandHandlerTable BuildHandlerTable();
    int dispatchFrame(int command, const msgpack::object& payload) override;
    int frameOverBudget(int command, int sub, std::uint64_t payloadBytes) override;

    // The delete and modify messages of every record kind (core/link/record_changes.h).
    template <class Cache, class Change>
    int EraseRecord(const msgpack::object& payload, Cache& cache, Change deleted);
    template <class Cache, class Change, class Read, class Apply>
    int ModifyRecord(const msgpack::object& payload, Cache& cache, Change modified, Read&& read,
                     Apply&& apply);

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
