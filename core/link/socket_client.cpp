#include "core/link/socket_client.h"

#include "core/link/requests.h"
#include "core/model/language.h"
#include "platform/gbk.h"
#include "protocol/frame_builder.h"
#include "protocol/wire_read.h"

CommandHandlerTable CSocketClient::BuildHandlerTable() {
    CommandHandlerTable table;
    table.Set(proto::kCmdHeartbeat, &CSocketClient::OnHeartbeatReply);
    table.Set(proto::kCmdLogin, &CSocketClient::OnLoginReply);
    table.Set(proto::kCmdDeviceStatus, &CSocketClient::OnDeviceStatus);
    table.Set(proto::kCmdDeviceParam, &CSocketClient::OnDeviceParam);
    table.Set(proto::kCmdServerLog, &CSocketClient::OnServerLog);
    table.Set(proto::kCmdError, &CSocketClient::OnServerError);
    table.Set(proto::kCmdFriends, &CSocketClient::OnFriends);
    table.Set(proto::kCmdSwitchGroups, &CSocketClient::OnSwitchGroups);
    table.Set(proto::kCmdUserUnits, &CSocketClient::OnUserUnits);
    table.Set(proto::kCmdSvrDevice, &CSocketClient::OnServiceDevice);
    table.Set(proto::kCmdDevType, &CSocketClient::OnDeviceTypes);
    table.Set(proto::kCmdDevice, &CSocketClient::OnDevice);
    table.Set(proto::kCmdGroup, &CSocketClient::OnGroup);
    table.Set(proto::kCmdUnit, &CSocketClient::OnUnit);
    table.Set(proto::kCmdUser, &CSocketClient::OnUser);
    return table;
}

const CommandHandlerTable& CSocketClient::HandlerTable() {
    static const CommandHandlerTable table = BuildHandlerTable();
    return table;
}

CSocketClient::CSocketClient(LinkSink* sink, LinkTimings timings)
    : CSocketWorker(timings), m_sink(sink) {
    m_own.id = -1;
    HandlerTable();
}

CSocketClient::~CSocketClient() {
    // The worker calls this class's overrides: it must be gone before they are.
    Close(true);
}

void CSocketClient::SetCredentials(const std::string& userName, const std::string& password) {
    {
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
        std::lock_guard lock(m_credentialsMutex);
        user = m_userName;
        password = m_password;
    }
    if (user.empty() || password.empty()) return -1;
    return SendRequests({requests::Login(user, password)}) == 0 ? 0 : -1;
}

int CSocketClient::SendCommand(int command, int value) {
    return SendBytes(wire::FrameBuilder().array(2).integer(command).integer(value).finish());
}

int CSocketClient::SendBareCommand(int command) {
    return SendBytes(wire::FrameBuilder().array(1).integer(command).finish());
}

int CSocketClient::SendRequests(std::initializer_list<std::string> frames) {
    int unsent = 0;
    for (const std::string& frame : frames)
        if (SendBytes(frame) != 0) ++unsent;
    m_unsent += unsent;
    return unsent;
}

bool CSocketClient::CountMissedHeartbeat() {
    if (m_missedHeartbeats.fetch_add(1) + 1 < kHeartbeatLimit) return false;
    m_missedHeartbeats = 0;
    return true;
}

int CSocketClient::OnDataReceived(wire::FrameReceiver& buffer) {
    using Outcome = wire::FrameReceiver::Outcome;
    const Outcome outcome = buffer.consume(*this);
    if (outcome == Outcome::Broken) return kStreamBroken;
    return outcome == Outcome::Waiting ? 0 : -1;
}

int CSocketClient::OnConnected() {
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
    if (LinkSink* sink = m_sink.load()) sink->post(std::move(event));
}

bool CSocketClient::Send(LinkEvent event) {
    LinkSink* sink = m_sink.load();
    if (!sink) return true;
    return CallOutsideRun([&] { sink->send(std::move(event)); });
}

int CSocketClient::SendLogLine(const std::string& line, const std::string& kind,
                               const std::string* errorText, int errorCode) {
    LinkEvent event;
    if (errorText) {
        event.serverError = true;
        event.errorCode = errorCode;
        event.errorText = *errorText;
    }
    event.message = LinkMessage::WM_LOG_LINE;
    event.text = std::string(platform::gbkTruncate(line, kLogLineLimit));
    event.kindText = kind;
    return Send(std::move(event)) ? wire::kHandled : wire::kAbandoned;
}

int CSocketClient::dispatchFrame(int command, const msgpack::object& payload) {
    const CommandHandlerTable::Handler handler = HandlerTable().Find(command);
    if (!handler) return wire::kHandled;
    return (this->*handler)(payload);
}

int CSocketClient::OnHeartbeatReply(const msgpack::object&) {
    m_missedHeartbeats = 0;
    return wire::kHandled;
}

int CSocketClient::OnServerLog(const msgpack::object& payload) {
    const msgpack::object* item = wire::element(payload, 1);
    std::string text;
    if (!item || !wire::readText(*item, text)) return wire::kTypeError;
    static const std::string kind = platform::utf8ToGbk("日志");
    return SendLogLine(text, kind);
}

int CSocketClient::OnServerError(const msgpack::object& payload) {
    const msgpack::object* codeItem = wire::element(payload, 1);
    const msgpack::object* textItem = wire::element(payload, 2);
    std::int32_t code = 0;
    std::string message;
    if (!codeItem || !wire::readInt(*codeItem, code)) return wire::kTypeError;
    if (!textItem || !wire::readText(*textItem, message)) return wire::kTypeError;
    static const std::string chinese = platform::utf8ToGbk("错误代码:");
    const std::string line =
        (ChineseUi() ? chinese : std::string("Error code:")) + std::to_string(code) + " " + message;
    return SendLogLine(line, std::to_string(code), &message, code);
}
