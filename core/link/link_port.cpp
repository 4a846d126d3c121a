/*
 * Forwards each port call to the socket client; Send reports true only when SendBytes returns 0.
 */
#include "core/link/link_port.h"

#include "core/link/socket_client.h"

ClientData& ClientLinkPort::Data() {
    return m_client.Data();
}
bool ClientLinkPort::IsLoggedIn() const {
    return m_client.IsLoggedIn();
}
AccountRecord ClientLinkPort::OwnAccount() const {
    return m_client.OwnAccount();
}
bool ClientLinkPort::Send(const std::string& frame) {
    return m_client.SendBytes(frame) == 0;
}
