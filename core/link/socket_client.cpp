/*
 * Runs the console's end of the link on the worker thread: each received frame goes through the
 * frame loop to dispatchFrame, which looks up its handler in one process-wide table built from
 * kConsoleHandlers. Handlers update the caches in m_data under its lock and report to the sink, by
 * Post (does not wait) or by Send (blocks until handled). Send returns false when the run was
 * abandoned meanwhile, and the handler must then stop with kAbandoned. SetCredentials resets the
 * session state before a login, and OnConnected sends the login on every new connection. A reply
 * over the frame budget is logged, and a loading-sequence list is replaced by an empty one so
 * later lists still load.
 */
#include "core/link/socket_client.h"

#include "core/link/requests.h"
#include "core/model/language.h"
#include "core/text.h"
#include "platform/gbk.h"
#include "protocol/frame_builder.h"
#include "protocol/wire_read.h"

namespace {

using proto::Msg;

// Pairs one message of the protocol table with the member handler that takes it.
struct ConsoleHandler {
    Msg msg;
    CommandHandlerTable::Handler handler;
};

// Every message the console handles, with its handler.
constexpr ConsoleHandler kConsoleHandlers[] = {
    {Msg::Heartbeat, &CSocketClient::OnHeartbeatReply},
    {Msg::Login, &CSocketClient::OnLoginReply},
    {Msg::DeviceStatusList, &CSocketClient::OnDeviceStatusList},
    {Msg::DeviceParam, &CSocketClient::OnDeviceParam},
    {Msg::ServerLog, &CSocketClient::OnServerLog},
    {Msg::Error, &CSocketClient::OnServerError},
    {Msg::FriendsList, &CSocketClient::OnFriendsList},
    {Msg::FriendsReplace, &CSocketClient::OnFriendsReplaced},
    {Msg::SwitchGroupsList, &CSocketClient::OnSwitchGroupsList},
    {Msg::SwitchGroupsReplace, &CSocketClient::OnSwitchGroupsReplaced},
    {Msg::AllocatedUnits, &CSocketClient::OnUserUnits},
    {Msg::SvrDeviceList, &CSocketClient::OnSvrDeviceList},
    {Msg::SvrDeviceAdd, &CSocketClient::OnSvrDeviceAdded},
    {Msg::SvrDeviceModify, &CSocketClient::OnSvrDeviceModified},
    {Msg::SvrDeviceDelete, &CSocketClient::OnSvrDeviceDeleted},
    {Msg::DeviceTypes, &CSocketClient::OnDeviceTypes},
    {Msg::DeviceList, &CSocketClient::OnDeviceList},
    {Msg::DeviceAdd, &CSocketClient::OnDeviceAdded},
    {Msg::DeviceModify, &CSocketClient::OnDeviceModified},
    {Msg::DeviceRenew, &CSocketClient::OnDeviceRenewed},
    {Msg::DeviceDelete, &CSocketClient::OnDeviceDeleted},
    {Msg::GroupList, &CSocketClient::OnGroupList},
    {Msg::GroupAdd, &CSocketClient::OnGroupAdded},
    {Msg::GroupModify, &CSocketClient::OnGroupModified},
    {Msg::GroupRecording, &CSocketClient::OnGroupRecording},
    {Msg::GroupDelete, &CSocketClient::OnGroupDeleted},
    {Msg::UnitList, &CSocketClient::OnUnitList},
    {Msg::UnitAdd, &CSocketClient::OnUnitAdded},
    {Msg::UnitModify, &CSocketClient::OnUnitModified},
    {Msg::UnitDelete, &CSocketClient::OnUnitDeleted},
    {Msg::UserList, &CSocketClient::OnUserList},
    {Msg::UserAdd, &CSocketClient::OnUserAdded},
    {Msg::UserModify, &CSocketClient::OnUserModified},
    {Msg::UserDelete, &CSocketClient::OnUserDeleted},
    {Msg::UserSuperior, &CSocketClient::OnUserSuperior},
};

// Checked at compile time: every listed message must travel to the console and have a sub-command
// below kSubSlots, so Set never throws from its at() calls.
constexpr bool HandlesOnlyMessagesToTheConsole() {
    for (const ConsoleHandler& h : kConsoleHandlers) {
        if (!proto::TravelsTo(h.msg, proto::kToConsole)) return false;
        if (proto::SubOf(h.msg) >= CommandHandlerTable::kSubSlots) return false;
    }
    return true;
}
// A wrong entry in kConsoleHandlers fails the build instead of failing at start-up.
static_assert(HandlesOnlyMessagesToTheConsole(),
              "the console handles messages to the console, each in its own slot");

}  // namespace

// A later entry for the same message or command overwrites an earlier one in its slot.
CommandHandlerTable CSocketClient::BuildHandlerTable() {
    CommandHandlerTable table;
    for (const ConsoleHandler& h : kConsoleHandlers) table.Set(h.msg, h.handler);
    return table;
}

const CommandHandlerTable& CSocketClient::HandlerTable() {
    // Function-local static: built on first use, with initialisation the language makes
    // thread-safe, and shared by every client in the process.
    static const CommandHandlerTable table = BuildHandlerTable();
    return table;
}

CSocketClient::CSocketClient(LinkSink* sink, LinkTimings timings)
    : CSocketWorker(timings), m_sink(sink) {
    m_own.id = -1;
    // Builds the shared table now, so the first received frame does not pay for it.
    HandlerTable();
}

CSocketClient::~CSocketClient() {
    // The worker calls this class's overrides: it must be gone before they are.
    Close(true);
}

void CSocketClient::SetCredentials(const std::string& userName, const std::string& password) {
    {
        // The credentials have their own mutex, separate from the data lock, so SendLogin can read
        // them without touching the caches.
        std::lock_guard lock(m_credentialsMutex);
        m_userName = userName;
        m_password = password;
    }
    bool hadData = false;
    {
        auto lock = m_data.Lock();
        m_own = AccountRecord{};
        m_own.name = userName;
        m_own.password = password;
        m_own.id = -1;
        // A login from the dialog starts a new session, possibly as another account:
        // nothing of the last one may show or be taken for this one's data.
        hadData = !m_data.users.Empty() || !m_data.units.Empty() || !m_data.groups.Empty() ||
                  !m_data.devices.Empty() || !m_data.svrDevices.Empty() ||
                  !m_data.deviceTypes.Empty();
        m_data.Clear();
    }
    // Flags are reset after the caches are emptied, so a reader that sees the new session never
    // sees the last session's data.
    m_loggedIn = false;
    m_loadingComplete = false;
    m_deviceStatusReceived = false;
    m_statusWanted = false;
    if (hadData) {
        Post(ChangeEvent(UserChange::FullList));
        Post(ChangeEvent(UnitChange::FullList));
        Post(ChangeEvent(GroupChange::FullList));
        Post(ChangeEvent(DeviceChange::FullList));
        Post(ChangeEvent(SvrDeviceChange::FullList));
    }
}

void CSocketClient::SetKnownServers(ServerList servers) {
    std::lock_guard lock(m_credentialsMutex);
    m_knownServers = std::move(servers);
}

ServerList CSocketClient::KnownServers() const {
    std::lock_guard lock(m_credentialsMutex);
    return m_knownServers;
}

AccountRecord CSocketClient::OwnAccount() const {
    auto lock = m_data.Lock();
    return m_own;
}

int CSocketClient::SendLogin() {
    std::string user, password;
    {
        // Copied under the lock and sent after it is released, so a slow send never holds the
        // credentials mutex.
        std::lock_guard lock(m_credentialsMutex);
        user = m_userName;
        password = m_password;
    }
    if (user.empty() || password.empty()) return -1;
    // The login goes through SendRequests, so a failed login also adds to UnsentRequests.
    return SendRequests({requests::Login(user, password)}) == 0 ? 0 : -1;
}

int CSocketClient::SendCommand(int command, int value) {
    // Frame shape [command, value]; SendBareCommand below sends [command].
    return SendBytes(wire::FrameBuilder().array(2).integer(command).integer(value).finish());
}

int CSocketClient::SendBareCommand(int command) {
    return SendBytes(wire::FrameBuilder().array(1).integer(command).finish());
}

int CSocketClient::SendRequests(std::initializer_list<std::string> frames) {
    int unsent = 0;
    // Every frame is tried, even after an earlier one failed; the count covers only this call.
    for (const std::string& frame : frames)
        if (SendBytes(frame) != 0) ++unsent;
    m_unsent += unsent;
    return unsent;
}

bool CSocketClient::CountMissedHeartbeat() {
    // fetch_add returns the old count. With kHeartbeatLimit 3, the first two misses return false
    // and the third (2 + 1 = 3) resets the count and returns true.
    if (m_missedHeartbeats.fetch_add(1) + 1 < kHeartbeatLimit) return false;
    m_missedHeartbeats = 0;
    return true;
}

int CSocketClient::OnDataReceived(wire::FrameReceiver& buffer) {
    using Outcome = wire::FrameReceiver::Outcome;
    // Broken becomes kStreamBroken, so the worker drops the connection; Waiting (more bytes
    // needed) is 0; any other outcome is -1.
    const Outcome outcome = buffer.consume(*this);
    if (outcome == Outcome::Broken) return kStreamBroken;
    return outcome == Outcome::Waiting ? 0 : -1;
}

int CSocketClient::OnConnected() {
    // The connected state is posted before the login is sent. The login's result is not checked
    // here, since a failed send already shows in UnsentRequests.
    OnLinkState(kLinkConnected);
    SendLogin();
    return 0;
}

int CSocketClient::OnLinkState(int state) {
    LinkEvent event;
    event.message = LinkMessage::WM_LINK_STATE;
    event.param = state;
    Post(std::move(event));
    return 0;
}

void CSocketClient::Post(LinkEvent event) {
    // Without a sink the event is dropped.
    if (LinkSink* sink = m_sink.load()) sink->post(std::move(event));
}

bool CSocketClient::Send(LinkEvent event) {
    LinkSink* sink = m_sink.load();
    // With no sink there is nothing to wait for, so the handler goes on. CallOutsideRun gives up
    // the worker's hold while the sink works and reports whether the run survived.
    if (!sink) return true;
    return CallOutsideRun([&] { sink->send(std::move(event)); });
}

int CSocketClient::SendLogLine(const std::string& line, const std::string& kind,
                               const std::string* errorText, int errorCode) {
    LinkEvent event;
    // Only a server error reply passes errorText; a plain log line leaves the error fields at
    // their defaults.
    if (errorText) {
        event.serverError = true;
        event.errorCode = errorCode;
        event.errorText = *errorText;
    }
    event.message = LinkMessage::WM_LOG_LINE;
    // Cut to kLogLineLimit (127) bytes; gbkTruncate is expected not to split a two-byte GBK
    // character.
    event.text = std::string(platform::gbkTruncate(line, kLogLineLimit));
    event.kindText = kind;
    return Send(std::move(event)) ? wire::kHandled : wire::kAbandoned;
}

namespace {

struct SkippedList {
    proto::Msg msg;
    varnex::Text name;
};

// The lists of the loading sequence, which a skipped reply must not stall.
constexpr SkippedList kSkippableLists[] = {
    {proto::Msg::UserList, {"account list", "帐户列表"}},
    {proto::Msg::UnitList, {"unit list", "单位列表"}},
    {proto::Msg::GroupList, {"group list", "组列表"}},
    {proto::Msg::DeviceTypes, {"device type list", "设备类型列表"}},
    {proto::Msg::DeviceList, {"device list", "设备列表"}},
    {proto::Msg::SvrDeviceList, {"service device list", "服务设备列表"}},
    {proto::Msg::SwitchGroupsList, {"switching group list", "切换组列表"}},
    {proto::Msg::FriendsList, {"friend list", "好友列表"}},
    {proto::Msg::DeviceStatusList, {"device status list", "设备状态列表"}},
};

const SkippedList* FindSkippable(int command, int sub) {
    for (const SkippedList& list : kSkippableLists) {
        if (proto::CommandOf(list.msg) != command) continue;
        if (!proto::HasSub(list.msg) || proto::SubOf(list.msg) == sub) return &list;
    }
    return nullptr;
}

// The same list with no items, in the shape its handler reads.
std::string EmptyListPayload(proto::Msg msg) {
    // The element count depends on the list: the device status list has an extra integer 0 before
    // its empty array, a list with a sub-command gets three elements, and the others get two.
    wire::FrameBuilder frame;
    if (msg == proto::Msg::DeviceStatusList) {
        frame.array(4).message(msg).integer(0).array(0);
    } else if (proto::HasSub(msg)) {
        frame.array(3).message(msg).array(0);
    } else {
        frame.array(2).message(msg).array(0);
    }
    const std::string bytes = frame.finish();
    // Only the payload is kept: kHeaderSize bytes come off the front, and the rest of
    // kFrameOverhead comes off the end.
    return bytes.substr(wire::kHeaderSize, bytes.size() - wire::kFrameOverhead);
}

}  // namespace

// A reply over the budget never reaches its handler. The link stays logged in (a new
// login would only bring the same reply again) and says once what was skipped and which
// setting takes it; a list of the loading sequence is taken as empty, so the lists after
// it still load and the pages show what did arrive.
int CSocketClient::frameOverBudget(int command, int sub, std::uint64_t payloadBytes) {
    const SkippedList* list = FindSkippable(command, sub);
    const std::string what =
        list ? list->name.Pick() : Tr("command ", "命令 ") + std::to_string(command);
    // Bytes to whole MB by shifting right 20 bits: a 16777216-byte budget reports 16, and any
    // fraction is dropped.
    const std::uint64_t budgetMb = Timings().frameBudget >> 20;
    const std::string line =
        ChineseUi() ? "服务器的" + what + "有 " + std::to_string(payloadBytes) + " 字节，超过 " +
                          std::to_string(budgetMb) +
                          " MB 的帧预算，已跳过；请调大帧预算（控制台设置 frameBudgetMB，"
                          "varnexctl --frame-budget）"
                    : "The server's " + what + " of " + std::to_string(payloadBytes) +
                          " bytes is larger than the frame budget of " + std::to_string(budgetMb) +
                          " MB and was skipped; raise the frame budget (console setting "
                          "frameBudgetMB, varnexctl --frame-budget)";
    LinkEvent event;
    event.message = LinkMessage::WM_LOG_LINE;
    event.text = platform::utf8ToGbk(line);
    event.kindText = platform::utf8ToGbk(Tr("Link", "连接"));
    event.overBudgetBytes = payloadBytes;
    // The sink must have taken the log line before any handler runs; if the run was abandoned,
    // nothing else may touch the object.
    if (!Send(std::move(event))) return wire::kAbandoned;
    // A command outside the loading sequence is only logged, and no handler sees it.
    if (!list) return wire::kHandled;

    const std::string payload = EmptyListPayload(list->msg);
    msgpack::object_handle handle = msgpack::unpack(payload.data(), payload.size());
    // The empty list goes through the normal dispatch, so its handler updates caches, flags and
    // the next request just as for a real empty reply.
    return dispatchFrame(command, handle.get());
}

int CSocketClient::dispatchFrame(int command, const msgpack::object& payload) {
    const CommandHandlerTable::Slot* slot = HandlerTable().Find(command);
    // A frame with a command the console does not handle is ignored, not treated as an error.
    if (!slot) return wire::kHandled;
    CommandHandlerTable::Handler handler = slot->handler;
    if (slot->bySub) {
        // A sub-command the console does not handle is passed over; one that is no
        // integer is a type error.
        int sub = 0;
        // Element 1 must be an integer sub-command; a sub-command outside 0..kSubSlots-1 or with
        // no handler falls through to kHandled below.
        if (!wire::intAt(payload, 1, sub)) return wire::kTypeError;
        handler = slot->ForSub(sub);
    }
    return handler ? (this->*handler)(payload) : wire::kHandled;
}

int CSocketClient::OnHeartbeatReply(const msgpack::object&) {
    // Any heartbeat reply clears the count that CountMissedHeartbeat builds up.
    m_missedHeartbeats = 0;
    return wire::kHandled;
}

int CSocketClient::OnServerLog(const msgpack::object& payload) {
    const msgpack::object* item = wire::element(payload, 1);
    std::string text;
    if (!item || !wire::readText(*item, text)) return wire::kTypeError;
    // Converted to GBK once, on first use.
    static const std::string kind = platform::utf8ToGbk("日志");
    return SendLogLine(text, kind);
}

int CSocketClient::OnServerError(const msgpack::object& payload) {
    const msgpack::object* codeItem = wire::element(payload, 1);
    const msgpack::object* textItem = wire::element(payload, 2);
    std::int32_t code = 0;
    std::string message;
    // Element 1 must be an integer code and element 2 a text; a missing or mistyped element makes
    // the whole reply a type error.
    if (!codeItem || !wire::readInt(*codeItem, code)) return wire::kTypeError;
    if (!textItem || !wire::readText(*textItem, message)) return wire::kTypeError;
    static const std::string chinese = platform::utf8ToGbk("错误代码:");
    // For example, code 5 with text "busy" gives "Error code:5 busy" (or the Chinese label). The
    // code as text is also the line's kind.
    const std::string line =
        (ChineseUi() ? chinese : std::string("Error code:")) + std::to_string(code) + " " + message;
    return SendLogLine(line, std::to_string(code), &message, code);
}
