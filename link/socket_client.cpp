/*
 * Runs the console end of the link on top of CSocketWorker. Once connected, it reports the state
 * and sends the login. Received bytes go through the frame receiver, and one process-wide handler
 * table routes each frame by its command number. Handlers turn payloads into LinkEvents for the
 * sink, either queued through Post or blocking through Send.
 */
#include "link/socket_client.h"

#include "link/frame_builder.h"
#include "link/wire_read.h"
#include "platform/gbk.h"

CommandHandlerTable CSocketClient::BuildHandlerTable() {
    CommandHandlerTable table;
    table.Set(0, &CSocketClient::OnHeartbeatReply);
    table.Set(98, &CSocketClient::OnServerLog);
    return table;
}

const CommandHandlerTable& CSocketClient::HandlerTable() {
    static const CommandHandlerTable table = BuildHandlerTable();
    return table;
}

CSocketClient::CSocketClient(LinkSink* sink, LinkTimings timings)
    : CSocketWorker(timings), m_sink(sink) {
    // This forces the shared table to be built during construction rather than when the first
    // frame arrives.
    HandlerTable();
}

CSocketClient::~CSocketClient() {
    // The worker calls this class's overrides: it must be gone before they are.
    Close(true);
}

void CSocketClient::SetCredentials(const std::string& userName, const std::string& password) {
    std::lock_guard lock(m_credentialsMutex);
    m_userName = userName;
    m_password = password;
}

int CSocketClient::SendLogin() {
    std::string user, password;
    {
        std::lock_guard lock(m_credentialsMutex);
        user = m_userName;
        password = m_password;
    }
    if (user.empty() || password.empty()) return -1;
    SendBytes(wire::FrameBuilder().array(4).integer(1).text(user).text(password).text("manager").finish());
    return 0;
}

int CSocketClient::SendCommand(int command, int value) {
    SendBytes(wire::FrameBuilder().array(2).integer(command).integer(value).finish());
    return 0;
}

int CSocketClient::SendBareCommand(int command) {
    SendBytes(wire::FrameBuilder().array(1).integer(command).finish());
    return 0;
}

bool CSocketClient::CountMissedHeartbeat() {
    // With the limit of 3, the first and second calls return false, and the third returns true and
    // resets the count. A heartbeat reply also resets it.
    if (m_missedHeartbeats.fetch_add(1) + 1 < kHeartbeatLimit) return false;
    m_missedHeartbeats = 0;
    return true;
}

int CSocketClient::OnDataReceived(wire::FrameReceiver& buffer) {
    using Outcome = wire::FrameReceiver::Outcome;
    const Outcome outcome = buffer.consume(*this);
    if (outcome == Outcome::Broken) return kStreamBroken;
    // Maps the receiver's outcome: Broken becomes kStreamBroken, Waiting for more bytes becomes 0,
    // and any other outcome becomes -1.
    return outcome == Outcome::Waiting ? 0 : -1;
}

int CSocketClient::OnConnected() {
    OnLinkState(kLinkConnected);
    // A -1 from SendLogin, returned when no credentials are set, is ignored here.
    SendLogin();
    return 0;
}

int CSocketClient::OnLinkState(int state) {
    Post(LinkEvent{LinkMessage::WM_LINK_STATE, state, {}, {}, {}});
    return 0;
}

void CSocketClient::Post(LinkEvent event) {
    if (LinkSink* sink = m_sink.load()) sink->post(std::move(event));
}

bool CSocketClient::Send(LinkEvent event) {
    LinkSink* sink = m_sink.load();
    // With no sink there is nothing to wait for, so the handler carries on as if the event had
    // been handled.
    if (!sink) return true;
    return CallOutsideRun([&] { sink->send(std::move(event)); });
}

int CSocketClient::dispatchFrame(int command, const msgpack::object& payload) {
    const CommandHandlerTable::Handler handler = HandlerTable().Find(command);
    // Commands without a handler, including numbers outside 0..255, are consumed as handled and
    // dropped.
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
    // This is built once per process: the kind text is converted to GBK the first time a log line
    // arrives.
    static const std::string kind = platform::utf8ToGbk("日志");
    LinkEvent event{LinkMessage::WM_LOG_LINE, 0, std::string(platform::gbkTruncate(text, kLogLineLimit)),
                    kind, {}};
    return Send(std::move(event)) ? wire::kHandled : wire::kAbandoned;
}
