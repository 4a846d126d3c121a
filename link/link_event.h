#pragma once
// Notifications from the link to the main frame. The identifiers keep the message numbers
// the console has always used, so logs and traces read the same.

#include <cstdint>
#include <string>
#include <vector>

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

struct LinkEvent {
    LinkMessage message{};
    // WM_LINK_STATE: the state; WM_LOGIN_RESULT: own id, error code or 0 for a server
    // choice; change messages: the change kind.
    int param = 0;
    std::string text;      // login refusal text or log line (GBK)
    std::string kindText;  // log line kind
    std::vector<std::uint8_t> serverPositions;  // WM_LOGIN_RESULT server choice
};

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
