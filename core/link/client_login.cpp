// The login reply: admission, refusal and redirection.

#include <algorithm>

#include "core/link/requests.h"
#include "core/link/socket_client.h"
#include "platform/gbk.h"
#include "protocol/protocol.h"
#include "protocol/wire_read.h"

int CSocketClient::OnLoginReply(const msgpack::object& payload) {
    const msgpack::object* statusItem = wire::element(payload, 1);
    std::int32_t status = 0;
    // The status sits at index 1; the layout of the rest depends on its value.
    if (!statusItem || !wire::readInt(*statusItem, status)) return wire::kTypeError;

    if (status == proto::kLoginOk) {
        AccountRecord fields;
        std::int32_t values[5] = {};
        std::string texts[3];
        // The five integers come from indices 2 to 6 and the three texts from indices 7 to 9. Any
        // failure rejects the frame before the own account changes.
        for (std::uint32_t i = 0; i < 5; ++i) {
            const msgpack::object* o = wire::element(payload, 2 + i);
            if (!o || !wire::readInt(*o, values[i])) return wire::kTypeError;
        }
        for (std::uint32_t i = 0; i < 3; ++i) {
            const msgpack::object* o = wire::element(payload, 7 + i);
            if (!o || !wire::readText(*o, texts[i])) return wire::kTypeError;
        }
        const int ownId = values[0];
        const int level = values[1];
        {
            auto lock = m_data.Lock();
            m_own.id = ownId;
            m_own.level = level;
            m_own.ancestor1 = values[2];
            m_own.ancestor2 = values[3];
            m_own.ancestor3 = values[4];
            // The short text is cut by gbkTruncate to kShortTextLimit before it is stored.
            m_own.shortText =
                std::string(platform::gbkTruncate(texts[0], AccountRecord::kShortTextLimit));
            m_own.created = texts[1];
            m_own.remark = texts[2];
        }
        // The link state becomes logged in before the level check, so a refused non-admin also
        // passes through it.
        OnLinkState(kLinkLoggedIn);
        LinkEvent result;
        result.message = LinkMessage::WM_LOGIN_RESULT;
        if (!IsAdminLevel(level)) {
            // Same text in both languages: it is what administrators have always seen.
            result.param = kNoAdminRightsCode;
            result.outcome = LoginOutcome::Refused;
            result.text = platform::utf8ToGbk("用户没有管理权限");
            // The send blocks; a false result abandons the frame.
            return Send(std::move(result)) ? wire::kHandled : wire::kAbandoned;
        }
        SetLoggedIn();
        // Every login, also an automatic one after a lost connection, loads everything
        // again: what changed while the link was down must not stay unseen.
        m_freshLists = kFreshAll;
        m_loadingComplete = false;
        m_deviceStatusReceived = false;
        SendRequests({requests::UserList()});
        result.param = ownId;
        result.outcome = LoginOutcome::Admitted;
        Post(std::move(result));
        return wire::kHandled;
    }

    if (status == proto::kLoginRefused) {
        const msgpack::object* codeItem = wire::element(payload, 2);
        const msgpack::object* textItem = wire::element(payload, 3);
        std::int32_t code = 0;
        LinkEvent result;
        if (!codeItem || !wire::readInt(*codeItem, code)) return wire::kTypeError;
        // Both fields must parse before anything changes.
        if (!textItem || !wire::readText(*textItem, result.text)) return wire::kTypeError;
        // Set before the blocking send: once it returns the link may belong to a new login.
        SetReconnectWait(std::chrono::milliseconds(0));
        result.message = LinkMessage::WM_LOGIN_RESULT;
        result.param = code;
        result.outcome = LoginOutcome::Refused;
        return Send(std::move(result)) ? wire::kHandled : wire::kAbandoned;
    }

    if (status == proto::kLoginRedirect) {
        const msgpack::object* pairs = wire::element(payload, 2);
        if (!pairs || !wire::isArray(*pairs)) return wire::kTypeError;
        return OnLoginRedirect(*pairs);
    }
    // Any other status is accepted and ignored.
    return wire::kHandled;
}

int CSocketClient::OnLoginRedirect(const msgpack::object& pairs) {
    struct Target {
        std::string ip;
        std::uint16_t port = 0;
    };
    std::vector<Target> targets;
    for (std::uint32_t i = 0; i < pairs.via.array.size; ++i) {
        const msgpack::object& pair = pairs.via.array.ptr[i];
        const msgpack::object* ip = wire::element(pair, 0);
        const msgpack::object* port = wire::element(pair, 1);
        Target t;
        // One malformed pair rejects the whole redirect before the address or the link is changed.
        if (!ip || !wire::readText(*ip, t.ip)) return wire::kTypeError;
        if (!port || !wire::readPort(*port, t.port)) return wire::kTypeError;
        targets.push_back(std::move(t));
    }
    // An empty target list leaves the link on this server.
    if (targets.empty()) return wire::kHandled;

    if (targets.size() == 1) {
        // With exactly one target, the client reconnects there with no wait.
        SetServerAddress(targets[0].port, targets[0].ip);
        SetReconnectWait(std::chrono::milliseconds(0));
        Close(false);
        // Whatever this server sent after the redirect is no longer ours to handle.
        return wire::kLeaving;
    }

    std::vector<std::uint8_t> positions;
    const ServerList known = KnownServers();
    // Targets missing from the known servers add no positions. Sorting and unique remove
    // duplicates, so [3, 1, 3] becomes [1, 3].
    for (const Target& t : targets)
        for (std::uint8_t p : known.PositionsOf(t.ip, t.port)) positions.push_back(p);
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    // The link is closed before the choice is sent, so the user picks among positions while no
    // server is connected.
    Close(false);
    LinkEvent result;
    result.message = LinkMessage::WM_LOGIN_RESULT;
    result.param = 0;
    result.outcome = LoginOutcome::ChooseServer;
    result.serverPositions = std::move(positions);
    return Send(std::move(result)) ? wire::kLeaving : wire::kAbandoned;
}
