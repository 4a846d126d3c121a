#pragma once
// Notifications from the link to the main frame. The identifiers keep the message numbers
// the console has always used, so logs and traces read the same.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "protocol/protocol.h"

enum class LinkMessage : std::uint32_t {
    WM_LOGIN_RESULT = 0x0401,
    WM_SVRDEVICES_CHANGED = 0x04F9,
    WM_DEVICES_CHANGED = 0x04FB,
    WM_GROUPS_CHANGED = 0x04FC,
    WM_UNITS_CHANGED = 0x04FD,
    WM_USERS_CHANGED = 0x04FE,
    WM_LINK_STATE = 0x2B11,
    WM_LOG_LINE = 0x2B12,
};

// Link states carried by WM_LINK_STATE.
enum LinkState : int { kLinkReconnecting = 0, kLinkConnected = 1, kLinkLoggedIn = 2 };

// What a WM_LOGIN_RESULT means. The outcome is explicit so that a refusal carrying error
// code 0 can never be read as a server choice.
enum class LoginOutcome { Admitted, Refused, ChooseServer };

// Refusal code the link itself uses for accounts without administrative rights.
inline constexpr int kNoAdminRightsCode = 99;

struct LinkEvent {
    LinkMessage message{};
    // WM_LINK_STATE: the state; WM_LOGIN_RESULT: own id, error code or 0 for a server
    // choice; change messages: the change kind (see Kind()).
    int param = 0;
    // Change messages: the record concerned (0 for a full list). Only the id travels: the
    // record may be gone by the time the event is handled, so the receiver looks it up
    // again under the cache lock. A delete has already taken the record out of its cache.
    int id = 0;
    std::string text;                           // login refusal text or log line (GBK)
    std::string kindText;                       // log line kind
    std::vector<std::uint8_t> serverPositions;  // WM_LOGIN_RESULT server choice
    LoginOutcome outcome = LoginOutcome::Admitted;
    // WM_LOG_LINE made from an error reply [99, code, text]: the code and the server's text.
    bool serverError = false;
    int errorCode = 0;
    std::string errorText;
    // WM_LOG_LINE reporting a reply larger than the frame budget: its size in bytes.
    std::uint64_t overBudgetBytes = 0;

    // The change kind, typed by the message: UserChange for WM_USERS_CHANGED, ...
    template <class Kind>
    Kind As() const {
        return static_cast<Kind>(param);
    }
};

// The message that carries each kind of change.
inline LinkMessage MessageOf(UserChange) {
    return LinkMessage::WM_USERS_CHANGED;
}
inline LinkMessage MessageOf(UnitChange) {
    return LinkMessage::WM_UNITS_CHANGED;
}
inline LinkMessage MessageOf(GroupChange) {
    return LinkMessage::WM_GROUPS_CHANGED;
}
inline LinkMessage MessageOf(DeviceChange) {
    return LinkMessage::WM_DEVICES_CHANGED;
}
inline LinkMessage MessageOf(SvrDeviceChange) {
    return LinkMessage::WM_SVRDEVICES_CHANGED;
}

inline bool IsChangeMessage(LinkMessage m) {
    return m == LinkMessage::WM_USERS_CHANGED || m == LinkMessage::WM_UNITS_CHANGED ||
           m == LinkMessage::WM_GROUPS_CHANGED || m == LinkMessage::WM_DEVICES_CHANGED ||
           m == LinkMessage::WM_SVRDEVICES_CHANGED;
}

// A change message of the given kind about the record with this id (0: a full list).
template <class Kind>
LinkEvent ChangeEvent(Kind kind, int id = 0) {
    LinkEvent e;
    e.message = MessageOf(kind);
    e.param = static_cast<int>(kind);
    e.id = id;
    return e;
}

// Implemented by the main frame (queued and blocking calls onto the UI thread) and by a
// recording sink in tests.
class LinkSink {
public:
    virtual ~LinkSink() = default;
    // Returns at once; the receiver handles the event later on its own thread.
    virtual void post(LinkEvent event) = 0;
    // Returns after the receiver has handled the event.
    virtual void send(LinkEvent event) = 0;
};
