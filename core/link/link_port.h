#pragma once
// What pages and dialogs may use of the link: the caches behind their lock, the own
// account, and sending a request. Narrower than the socket client, so a page cannot
// restart the link, and tests give pages a port of their own.

#include <string>

#include "core/model/caches.h"

class CSocketClient;

class LinkPort {
public:
    virtual ~LinkPort() = default;

    // The caches; hold Data().Lock() around every read, never across a dialog or a send.
    virtual ClientData& Data() = 0;
    virtual bool IsLoggedIn() const = 0;
    // A copy of the logged-in account (id -1 before the login reply).
    virtual AccountRecord OwnAccount() const = 0;
    // Sends one request frame; false when it could not be written.
    virtual bool Send(const std::string& frame) = 0;
};

// The port onto the console's real link.
class ClientLinkPort final : public LinkPort {
public:
    explicit ClientLinkPort(CSocketClient& client) : m_client(client) {}
    ClientData& Data() override;
    bool IsLoggedIn() const override;
    AccountRecord OwnAccount() const override;
    bool Send(const std::string& frame) override;

private:
    CSocketClient& m_client;
};
