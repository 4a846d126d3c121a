/*
 * Turns each frame a console sends into a reply. frame() answers heartbeats and logins itself and
 * refuses everything else until the session has logged in. route() then finds the command in
 * RouteTable, checks the sub-command and administration rights, and calls the handler. Sessions
 * live in m_sessions from opened() to closed(), and each carries the viewer whose rights filter
 * every list. The list handlers build one frame each; streamDevices packs the device lists row by
 * row inside one read snapshot. The shared helpers turn refusals into error frames, check text
 * lengths and build the GBK log lines that the change handlers announce.
 */
#include "server/service.h"
#include "protocol/protocol.h"

#include "platform/gbk.h"
#include "server/items.h"
#include "server/log.h"

namespace server {
namespace {

// A list item in the console's log holds at most 127 bytes.
constexpr std::size_t kLogLineBytes = 127;

using proto::Msg;

// One row of the dispatch table. The message fixes the command and any sub-command, change says
// whether administration rights are needed, and handler is the member function that route() calls.
struct Route {
    Msg msg;
    bool change;  // refused for accounts without administration rights
    Service::Handler handler;
};

}  // namespace

// Every message a logged-in console may send, with its handler (the heartbeat and the login
// are answered before the routing).
struct RouteTable {
    // route() scans these rows in order and stops at the first row whose command and sub-command
    // (where it has one) match. A second row for the same pair would never be reached.
    static constexpr Route kRoutes[] = {
        {Msg::UserList, false, &Service::listAccounts},
        {Msg::UserAdd, true, &Service::addAccount},
        {Msg::UserModify, true, &Service::modifyAccount},
        {Msg::UserDelete, true, &Service::deleteAccount},
        {Msg::UserSuperior, true, &Service::moveAccount},
        {Msg::UnitList, false, &Service::listUnits},
        {Msg::UnitAdd, true, &Service::addUnit},
        {Msg::UnitModify, true, &Service::modifyUnit},
        {Msg::UnitDelete, true, &Service::deleteUnit},
        {Msg::GroupList, false, &Service::listGroups},
        {Msg::GroupAdd, true, &Service::addGroup},
        {Msg::GroupModify, true, &Service::modifyGroup},
        {Msg::GroupDelete, true, &Service::deleteGroup},
        {Msg::GroupRecording, true, &Service::setRecording},
        {Msg::DeviceList, false, &Service::listDevices},
        {Msg::DeviceAdd, true, &Service::addDevice},
        {Msg::DeviceModify, true, &Service::modifyDevice},
        {Msg::DeviceRenew, true, &Service::renewDevice},
        {Msg::DeviceDelete, true, &Service::deleteDevice},
        {Msg::DeviceCopy, true, &Service::copyDevice},
        {Msg::DeviceTypeList, false, &Service::listDeviceTypes},
        {Msg::SvrDeviceList, false, &Service::listServiceDevices},
        {Msg::SvrDeviceAdd, true, &Service::addServiceDevice},
        {Msg::SvrDeviceModify, true, &Service::modifyServiceDevice},
        {Msg::SvrDeviceDelete, true, &Service::deleteServiceDevice},
        {Msg::AllocatedUnitsList, false, &Service::listAllocatedUnits},
        {Msg::AllocateUnits, true, &Service::allocateUnits},
        {Msg::SwitchGroupsList, false, &Service::listSwitchGroups},
        {Msg::SwitchGroupsReplace, true, &Service::setSwitchGroups},
        {Msg::FriendsList, false, &Service::listFriends},
        {Msg::FriendsReplace, true, &Service::setFriends},
        {Msg::DeviceParam, true, &Service::setPointCall},
        {Msg::DeviceStatusList, false, &Service::listDeviceStatus},
        {Msg::DeviceStatusSet, true, &Service::setDeviceStatus},
    };

    // The static_assert below evaluates this at compile time, so a row whose message does not
    // travel to the server fails the build.
    static constexpr bool RoutesOnlyMessagesToTheServer() {
        for (const Route& r : kRoutes)
            if (!proto::TravelsTo(r.msg, proto::kToServer)) return false;
        return true;
    }
};

static_assert(RouteTable::RoutesOnlyMessagesToTheServer(),
              "the server routes messages to the server only");

namespace {

// Names and texts from the store and the console are GBK, while log lines are UTF-8. Every such
// text passes through here before it is logged.
std::string utf8(const std::string& gbk) {
    return platform::gbkToUtf8(gbk);
}

}  // namespace

Service::Service(Store& store, Outbox& out, Today today)
    : m_store(store), m_out(out), m_today(std::move(today)) {}

// operator[] creates the session here, logged out and with a default viewer. frame() and closed()
// ignore any connection that never passed through opened().
void Service::opened(int connection, const std::string& peer) {
    m_sessions[connection].peer = peer;
    if (m_verbose) logLine("connection " + std::to_string(connection) + " from " + peer);
}

void Service::closed(int connection) {
    auto it = m_sessions.find(connection);
    if (it == m_sessions.end()) return;
    // The account name is added only for a logged-in session, because a session that never logged
    // in has no name.
    if (m_verbose)
        logLine("connection " + std::to_string(connection) + " closed" +
                (it->second.loggedIn ? " (" + utf8(it->second.name) + ")" : std::string()));
    // Once the session is erased, notify() and announce() no longer send to this connection.
    m_sessions.erase(it);
}

void Service::frame(int connection, int command, const msgpack::object& payload) {
    auto it = m_sessions.find(connection);
    if (it == m_sessions.end()) return;
    // Ctx holds a reference into m_sessions. std::map keeps element references valid across
    // inserts, so Ctx stays usable while the handler runs.
    Ctx c{connection, it->second};
    const Request r(payload);
    // Heartbeat and login are the only commands answered before login. The heartbeat reply is a
    // one-element frame holding just the heartbeat message.
    switch (command) {
        case proto::kCmdHeartbeat:
            reply(c, wire::FrameBuilder().array(1).message(Msg::Heartbeat).finish());
            return;
        case proto::kCmdLogin:
            login(c, r);
            return;
        default:
            break;
    }
    // Every other command from a session that has not logged in is refused here, unknown commands
    // included.
    if (!c.session.loggedIn) return fail(c, Error::NotLoggedIn);
    route(c, command, r);
}

void Service::route(Ctx& c, int command, const Request& r) {
    bool known = false;
    for (const Route& route : RouteTable::kRoutes) {
        if (proto::CommandOf(route.msg) != command) continue;
        known = true;
        if (proto::HasSub(route.msg)) {
            int sub = 0;
            // For messages with a sub-command, element 1 holds it. A missing or non-integer value
            // refuses the request as malformed.
            if (!r.integer(1, sub)) return badRequest(c);
            // Same command but another sub-command: keep scanning the rows of this command.
            if (sub != proto::SubOf(route.msg)) continue;
        }
        // Rights are checked only after the exact row is found. Reading lists needs no rights,
        // while every change row needs a level that administers.
        if (route.change && !rights::administers(c.viewer().level))
            return fail(c, Error::NoAdminRights);
        (this->*route.handler)(c, r);
        return;
    }
    // A known command with an unmatched sub-command still gets UnknownCommand, but only a command
    // absent from the table is logged.
    if (!known && m_verbose) logLine("unknown command " + std::to_string(command));
    fail(c, Error::UnknownCommand);
}

// Name is element 1 and password element 2; the account is looked up by name and the stored
// password compared. A failed attempt also sets loggedIn to false, so a bad login on a live
// session logs it out.
void Service::login(Ctx& c, const Request& r) {
    std::string name, password;
    if (!r.text(1, name) || !r.text(2, password)) return badRequest(c);
    const std::optional<Account> a = m_store.accountByName(name);
    if (!a || a->password != password) {
        c.session.loggedIn = false;
        logLine("login refused for '" + utf8(name) + "' from " + c.session.peer);
        // The refusal frame is [Login, refused code, reason code, text]. The text is converted to
        // GBK like every text sent to a console.
        wire::FrameBuilder b(64);
        b.array(4).message(Msg::Login).integer(proto::kLoginRefused).integer(kLoginBadCredentials);
        b.text(platform::utf8ToGbk("用户名或密码错误"));
        return reply(c, b.finish());
    }
    c.session.loggedIn = true;
    // From now on every rights filter and every notify() check uses this viewer (id and level) for
    // this session.
    c.session.viewer = Viewer{a->id, a->level};
    c.session.name = a->name;
    logLine("login " + utf8(a->name) + " (id " + std::to_string(a->id) + ", level " +
            std::to_string(a->level) + ") from " + c.session.peer);
    // The success frame has ten elements: message, ok code, id, level, three ancestor ids, then
    // short text, created and remark. The console builds its own account entry from these.
    wire::FrameBuilder b(128);
    b.array(10).message(Msg::Login).integer(proto::kLoginOk).integer(a->id).integer(a->level);
    b.integer(a->ancestor1).integer(a->ancestor2).integer(a->ancestor3);
    b.text(a->shortText).text(a->created).text(a->remark);
    reply(c, b.finish());
}

// ---- full lists -------------------------------------------------------------------------

namespace {
// [command, 0, [items]], or [command, [items]] for a list without a sub-command.
template <class R, class Put>
std::string listFrame(Msg list, const std::vector<R>& records, Put put) {
    wire::FrameBuilder b(8192);
    b.array(proto::HasSub(list) ? 3 : 2).message(list);
    // The item count precedes the items, so all records must already be loaded. streamDevices
    // avoids that for the large device lists.
    b.array(static_cast<std::uint32_t>(records.size()));
    for (const R& r : records) put(b, r);
    return b.finish();
}
}  // namespace

void Service::listAccounts(Ctx& c, const Request&) {
    // The console builds the own account from the login reply, so the list leaves it out.
    reply(c, listFrame(Msg::UserList,
                       m_store.accounts(rights::accountFilter(c.viewer()), c.viewer().id),
                       items::account));
}

void Service::listUnits(Ctx& c, const Request&) {
    reply(c, listFrame(Msg::UnitList, m_store.units(rights::dataFilter(c.viewer())), items::unit));
}

void Service::listGroups(Ctx& c, const Request&) {
    reply(c,
          listFrame(Msg::GroupList, m_store.groups(rights::dataFilter(c.viewer())), items::group));
}

// Device types are not filtered by rights: every logged-in console receives the whole list.
void Service::listDeviceTypes(Ctx& c, const Request&) {
    reply(c, listFrame(Msg::DeviceTypes, m_store.deviceTypes(), items::deviceType));
}

// head writes the three-element prefix with the array header once streamDevices knows the row
// count.
void Service::listDevices(Ctx& c, const Request&) {
    const Filter filter = rights::dataFilter(c.viewer());
    std::string frame = streamDevices(
        filter,
        [&](wire::FrameBuilder& b, int count) {
            b.array(3).message(Msg::DeviceList).array(static_cast<std::uint32_t>(count));
        },
        items::device);
    // An empty frame means the read failed part-way, so no partial list is sent.
    if (frame.empty()) return fail(c, Error::Internal);
    // This only logs a warning; the oversized frame is still sent.
    if (frame.size() > 10'000'000)
        logLine("warning: the device list for " + utf8(c.session.name) + " is " +
                std::to_string(frame.size()) + " bytes, more than a console can receive");
    reply(c, std::move(frame));
}

void Service::listServiceDevices(Ctx& c, const Request&) {
    reply(c, listFrame(Msg::SvrDeviceList, m_store.serviceDevices(rights::dataFilter(c.viewer())),
                       items::serviceDevice));
}

// The account id is element 2. An account the viewer cannot see is refused exactly like a missing
// one, so the reply does not tell the two apart.
void Service::listAllocatedUnits(Ctx& c, const Request& r) {
    int id = 0;
    if (!r.integer(2, id)) return badRequest(c);
    const std::optional<Account> a = m_store.account(id);
    if (!a || !rights::seesAccount(c.viewer(), *a)) return fail(c, Error::UserNotFound);
    reply(c, items::allocatedUnits(id, m_store.allocatedUnits(id)));
}

void Service::listSwitchGroups(Ctx& c, const Request&) {
    wire::FrameBuilder b(8192);
    const auto lists = m_store.allSwitchGroups(rights::dataFilter(c.viewer()));
    b.array(3).message(Msg::SwitchGroupsList).array(static_cast<std::uint32_t>(lists.size()));
    // Each entry is a two-element array: the device serial and its group ids.
    for (const auto& [serial, groups] : lists) b.array(2).text(serial).integers(groups);
    reply(c, b.finish());
}

void Service::listFriends(Ctx& c, const Request&) {
    wire::FrameBuilder b(8192);
    const auto lists = m_store.allFriends(rights::dataFilter(c.viewer()));
    b.array(3).message(Msg::FriendsList).array(static_cast<std::uint32_t>(lists.size()));
    for (const auto& [serial, friends] : lists) b.array(2).text(serial).texts(friends);
    reply(c, b.finish());
}

// Unlike the device list, the status frame carries the count twice: once as an integer and again
// as the array header.
void Service::listDeviceStatus(Ctx& c, const Request&) {
    const Filter filter = rights::dataFilter(c.viewer());
    std::string frame = streamDevices(
        filter,
        [&](wire::FrameBuilder& b, int count) {
            b.array(4).message(Msg::DeviceStatusList).integer(count);
            b.array(static_cast<std::uint32_t>(count));
        },
        items::deviceStatus);
    if (frame.empty()) return fail(c, Error::Internal);
    reply(c, std::move(frame));
}

// The list's array header comes before its items and takes the smallest form for the
// count, so the rows are counted first; a read savepoint keeps the count and the rows
// one snapshot. Each row is packed as it is stepped, so a million devices never sit in
// memory as records next to the frame. Empty when the query failed part-way.
std::string Service::streamDevices(const Filter& filter,
                                   const std::function<void(wire::FrameBuilder&, int)>& head,
                                   void (*put)(wire::FrameBuilder&, const Device&)) {
    constexpr int kSampleRows = 1000;
    // Never committed, so its destructor rolls back the savepoint. It only holds the read snapshot
    // and writes nothing.
    Transaction snapshot(m_store.db());
    const int count = m_store.deviceCount(filter);
    wire::FrameBuilder b(8192);
    head(b, count);
    int packed = 0;
    const bool ok = m_store.eachDevice(filter, [&](const Device& d) {
        // Rows beyond the counted number are dropped, so the frame never holds more items than its
        // header announced.
        if (++packed > count) return;
        // After the 1000th row the buffer is reserved ahead. Example: 150,000 bytes for 1000 rows
        // and a count of 10,000 give 150 × 10,000 = 1,500,000, plus a quarter = 1,875,000 bytes.
        // Dividing first keeps the product small.
        put(b, d);
        // Room for the rest at the first rows' size and a quarter more: pages never
        // written are never resident, and the buffer is not copied while it grows.
        if (packed == kSampleRows && count > 2 * kSampleRows)
            b.reserve(b.size() / kSampleRows * static_cast<std::size_t>(count) / 4 * 5);
    });
    // A short read is an error as well, because the header would promise items that never follow.
    if (!ok || packed != count) {
        logLine("error: the device list could not be read: " + m_store.db().lastError());
        return {};
    }
    return b.finish();
}

// ---- shared helpers ---------------------------------------------------------------------

std::optional<Account> Service::ownerFor(Ctx& c, int ownerId) {
    // There are three refusals, in order: not found or not visible (UserNotFound), not level 3
    // (OwnerNotLevel3), and not allowed to own for this requester (NoPermission). Each sends its
    // error here, so callers just return on nullopt.
    std::optional<Account> owner = m_store.account(ownerId);
    if (!owner || !rights::seesAccount(c.viewer(), *owner)) {
        fail(c, Error::UserNotFound);
        return std::nullopt;
    }
    if (owner->level != 3) {
        fail(c, Error::OwnerNotLevel3);
        return std::nullopt;
    }
    if (!rights::mayOwnFor(c.viewer(), *owner)) {
        fail(c, Error::NoPermission);
        return std::nullopt;
    }
    return owner;
}

// Example: changing device 7 to a serial that device 7 already has passes the device test, but a
// service device holding that serial refuses with SerialIsServiceDevice. For a service device, any
// device with the serial refuses; only service device exceptId may already hold it.
bool Service::serialFree(Ctx& c, const std::string& serial, bool forServiceDevice, int exceptId) {
    if (const auto d = m_store.deviceBySerial(serial);
        d && (forServiceDevice || d->id != exceptId)) {
        fail(c, forServiceDevice ? Error::SerialIsDevice : Error::SerialExists);
        return false;
    }
    if (const auto s = m_store.serviceDeviceIdBySerial(serial);
        s && (!forServiceDevice || *s != exceptId)) {
        fail(c, forServiceDevice ? Error::SerialExists : Error::SerialIsServiceDevice);
        return false;
    }
    return true;
}

void Service::reply(const Ctx& c, std::string frame) {
    m_out.send(c.connection, std::move(frame));
}

void Service::fail(const Ctx& c, Error e, std::string_view detail) {
    std::string text(errorText(e));
    // The detail goes in front of the error's own text, so checkLength's field name and byte range
    // lead the message. The whole text is then converted to GBK for the error frame.
    if (!detail.empty()) text = std::string(detail) + text;
    if (m_verbose)
        logLine("refused for " + (c.session.loggedIn ? utf8(c.session.name) : c.session.peer) +
                ": " + std::to_string(static_cast<int>(e)) + " " + text);
    reply(c, items::error(static_cast<int>(e), platform::utf8ToGbk(text)));
}

void Service::internalError(const Ctx& c) {
    // The console receives only the generic Internal error, so SQLite's own message is logged
    // here.
    logLine("error: a change could not be stored: " + m_store.db().lastError());
    fail(c, Error::Internal);
}

bool Service::checkLength(const Ctx& c, const std::string& gbk, std::size_t minBytes,
                          std::size_t maxBytes, std::string_view fieldName) {
    // Bounds are inclusive and count GBK bytes, not characters. With minimum 0 and maximum 20, an
    // empty remark passes and a 21-byte one is refused.
    if (gbk.size() >= minBytes && gbk.size() <= maxBytes) return true;
    const std::string detail = std::string(fieldName) + "(" + std::to_string(minBytes) + "~" +
                               std::to_string(maxBytes) + "字节)";
    fail(c, Error::BadLength, detail);
    return false;
}

// The line is assembled in GBK because the name and object are GBK; the UTF-8 verb and its spaces
// are converted first. The verbose log gets the full line, while the returned copy is cut to
// kLogLineBytes, the most a console log item holds.
std::string Service::actionLine(const Ctx& c, std::string_view verb, const std::string& object) {
    const std::string line = platform::utf8ToGbk("用户 ") + c.session.name +
                             platform::utf8ToGbk(" " + std::string(verb) + " ") + object;
    if (m_verbose) logLine(utf8(line));
    return std::string(platform::gbkTruncate(line, kLogLineBytes));
}

std::string Service::logFrame(const std::string& gbkLine) {
    // announce() calls this once for each recipient, wrapping the same line that actionLine built.
    return items::logLine(gbkLine);
}

}  // namespace server
