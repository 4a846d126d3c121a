#pragma once
// The migration's own connection to the target server: a non-blocking socket driven by
// Pump(), so neither the window nor varnexctl ever blocks on a silent target, and frames
// are cut by the project's frame receiver and handed to the Migration.

#include <memory>
#include <string>

#include "core/migrate/migration.h"
#include "protocol/frame_receiver.h"

namespace migrate {

class TargetConnection : private wire::FrameDispatcher {
public:
    TargetConnection(Migration& migration, Settings settings);
    ~TargetConnection() override;
    TargetConnection(const TargetConnection&) = delete;
    TargetConnection& operator=(const TargetConnection&) = delete;

    // Starts connecting (dotted IPv4 address); the login goes out once connected.
    void Begin(const std::string& address, std::uint16_t port, std::string user,
               std::string password);
    // Does whatever is due: completes the connect, sends, receives and hands complete
    // frames to the migration, checks its time-outs. Waits at most waitMs for the socket.
    void Pump(int waitMs);
    // Stops the run and closes the socket; safe at any moment.
    void Cancel();

private:
    int dispatchFrame(int command, const msgpack::object& payload) override;
    void Close();
    void Flush();

    Migration& m_migration;
    Settings m_settings;
    int m_fd = -1;
    bool m_connecting = false;
    Clock::time_point m_connectDeadline{};
    std::string m_user, m_password;
    std::string m_unsent;
    std::unique_ptr<wire::FrameReceiver> m_receiver;
};

}  // namespace migrate
