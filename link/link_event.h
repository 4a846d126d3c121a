#pragma once
// Notifications from the link to the main frame. The identifiers keep the message numbers
// the console has always used, so logs and traces read the same.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/records.h"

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

// Change kinds of the five change messages.
namespace change {
inline constexpr int kFullList = 0;
inline constexpr int kAdded = 1;
inline constexpr int kModified = 2;
inline constexpr int kUnitDeleted = 3;
inline constexpr int kGroupDeleted = 3;
inline constexpr int kSvrDeviceDeleted = 3;
inline constexpr int kDeviceRenewed = 3;
inline constexpr int kDeviceDeleted = 4;
inline constexpr int kUserDeleted = 5;
inline constexpr int kPointCallChanged = 5;
inline constexpr int kSuperiorSet = 6;
}  // namespace change

// Refusal code the link itself uses for accounts without administrative rights.
inline constexpr int kNoAdminRightsCode = 99;

struct LinkEvent {
    LinkMessage message{};
    // WM_LINK_STATE: the state; WM_LOGIN_RESULT: own id, error code or 0 for a server
    // choice; change messages: the change kind.
    int param = 0;
    std::string text;                           // login refusal text or log line (GBK)
    std::string kindText;                       // log line kind
    std::vector<std::uint8_t> serverPositions;  // WM_LOGIN_RESULT server choice
    LoginOutcome outcome = LoginOutcome::Admitted;

    // The record a change message concerns (nullptr for a full list). Units and groups
    // are still cached when their delete arrives; the receiver takes them out.
    AccountRecord* user = nullptr;
    UnitRecord* unit = nullptr;
    GroupRecord* group = nullptr;
    DeviceRecord* device = nullptr;
    ServiceDeviceRecord* svrDevice = nullptr;
    // Users, devices and service devices deleted by the server: already out of their
    // cache and owned by the event (the pointer above points to the same record), so
    // nothing leaks whether or not a row shows them.
    std::unique_ptr<AccountRecord> removedUser;
    std::unique_ptr<DeviceRecord> removedDevice;
    std::unique_ptr<ServiceDeviceRecord> removedSvrDevice;
};

// A change message of the given kind, without a record yet.
inline LinkEvent ChangeEvent(LinkMessage message, int kind) {
    LinkEvent e;
    e.message = message;
    e.param = kind;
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
