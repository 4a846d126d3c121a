#pragma once
// The intercom service: sessions, login, the full lists and every change request. Each
// change is checked, committed, and then announced to every logged-in console whose
// account may see the record; a refusal goes to the requester alone as [99, code, text].

#include "server/dates.h"
#include "server/errors.h"
#include "server/protocol_handler.h"
#include "server/request.h"
#include "server/rights.h"
#include "server/store.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace wire {
class FrameBuilder;
}

namespace server {

class Service : public ProtocolHandler {
public:
    using Today = std::function<std::string()>;

    Service(Store& store, Outbox& out, Today today = dates::today);

    void opened(int connection, const std::string& peer) override;
    void closed(int connection) override;
    void frame(int connection, int command, const msgpack::object& payload) override;

    // Per-request log lines on stderr (logins and errors are always logged).
    void setVerbose(bool verbose) { m_verbose = verbose; }

    struct Session {
        std::string peer;
        bool loggedIn = false;
        Viewer viewer;
        std::string name;  // GBK
    };
    struct Ctx {
        int connection;
        Session& session;
        const Viewer& viewer() const { return session.viewer; }
    };
    using Handler = void (Service::*)(Ctx&, const Request&);

private:
    friend struct RouteTable;  // the dispatch table names the handlers

    void login(Ctx& c, const Request& r);
    void route(Ctx& c, int command, const Request& r);

    // Full lists (service.cpp)
    void listAccounts(Ctx& c, const Request& r);
    void listUnits(Ctx& c, const Request& r);
    void listGroups(Ctx& c, const Request& r);
    void listDeviceTypes(Ctx& c, const Request& r);
    void listDevices(Ctx& c, const Request& r);
    void listServiceDevices(Ctx& c, const Request& r);
    void listAllocatedUnits(Ctx& c, const Request& r);
    void listSwitchGroups(Ctx& c, const Request& r);
    void listFriends(Ctx& c, const Request& r);
    void listDeviceStatus(Ctx& c, const Request& r);
    std::string streamDevices(const Filter& filter,
                              const std::function<void(wire::FrameBuilder&, int)>& head,
                              void (*put)(wire::FrameBuilder&, const Device&));

    // Accounts (account_handlers.cpp)
    void addAccount(Ctx& c, const Request& r);
    void modifyAccount(Ctx& c, const Request& r);
    void deleteAccount(Ctx& c, const Request& r);
    void moveAccount(Ctx& c, const Request& r);
    void allocateUnits(Ctx& c, const Request& r);

    // Units and groups (org_handlers.cpp)
    void addUnit(Ctx& c, const Request& r);
    void modifyUnit(Ctx& c, const Request& r);
    void deleteUnit(Ctx& c, const Request& r);
    void addGroup(Ctx& c, const Request& r);
    void modifyGroup(Ctx& c, const Request& r);
    void setRecording(Ctx& c, const Request& r);
    void deleteGroup(Ctx& c, const Request& r);

    // Devices and service devices (device_handlers.cpp, service_device_handlers.cpp)
    void addDevice(Ctx& c, const Request& r);
    void copyDevice(Ctx& c, const Request& r);
    void modifyDevice(Ctx& c, const Request& r);
    void renewDevice(Ctx& c, const Request& r);
    void deleteDevice(Ctx& c, const Request& r);
    void setSwitchGroups(Ctx& c, const Request& r);
    void setFriends(Ctx& c, const Request& r);
    void setPointCall(Ctx& c, const Request& r);
    void setDeviceStatus(Ctx& c, const Request& r);
    void addServiceDevice(Ctx& c, const Request& r);
    void modifyServiceDevice(Ctx& c, const Request& r);
    void deleteServiceDevice(Ctx& c, const Request& r);

    // Shared by the handlers
    // Checks and stores a new device (add or migration copy) and announces it.
    void insertDevice(Ctx& c, Device& d, bool migration);
    // Finds the owner of new data and checks the requester may place data there.
    std::optional<Account> ownerFor(Ctx& c, int ownerId);
    // A serial names one terminal: it must be free among devices and service devices
    // alike (except the record exceptId of its own kind); otherwise refuses.
    bool serialFree(Ctx& c, const std::string& serial, bool forServiceDevice, int exceptId);
    void reply(const Ctx& c, std::string frame);
    void fail(const Ctx& c, Error e, std::string_view detail = {});
    void badRequest(const Ctx& c) { fail(c, Error::BadRequest); }
    void internalError(const Ctx& c);
    // A text field within [minBytes, maxBytes] GBK bytes; refuses with the field's name.
    bool checkLength(const Ctx& c, const std::string& gbk, std::size_t minBytes,
                     std::size_t maxBytes, std::string_view fieldName);

    template <class Sees>
    void notify(const std::string& frame, Sees sees) {
        for (auto& [connection, s] : m_sessions)
            if (s.loggedIn && sees(s.viewer)) m_out.send(connection, frame);
    }
    // Logs an administrative action on stderr and sends it as a log line [98, text] to the
    // other consoles that see the record. verb is UTF-8, object GBK.
    template <class Sees>
    void announce(const Ctx& c, Sees sees, std::string_view verb, const std::string& object) {
        const std::string line = actionLine(c, verb, object);
        for (auto& [connection, s] : m_sessions)
            if (connection != c.connection && s.loggedIn && sees(s.viewer))
                m_out.send(connection, logFrame(line));
    }
    std::string actionLine(const Ctx& c, std::string_view verb, const std::string& object);
    static std::string logFrame(const std::string& gbkLine);

    static bool seesAccountFn(const Viewer& v, const Account& a) {
        return rights::seesAccount(v, a);
    }

    Store& m_store;
    Outbox& m_out;
    Today m_today;
    bool m_verbose = true;
    std::map<int, Session> m_sessions;
};

}  // namespace server
