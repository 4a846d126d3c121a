#pragma once
// What the network loop talks to: connections open and close, frames arrive, and frames
// go out through an outbox. Both the intercom service and the dispatcher implement it.

#include <msgpack.hpp>

#include <string>

namespace server {

class Outbox {
public:
    virtual ~Outbox() = default;
    // Queues one encoded frame for a connection; unknown connections are ignored.
    virtual void send(int connection, std::string frame) = 0;
};

class ProtocolHandler {
public:
    virtual ~ProtocolHandler() = default;
    virtual void opened(int connection, const std::string& peer) = 0;
    virtual void closed(int connection) = 0;
    // command is element 0 of payload, already checked to be 0..255.
    virtual void frame(int connection, int command, const msgpack::object& payload) = 0;
};

}  // namespace server
