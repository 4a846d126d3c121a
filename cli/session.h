#pragma once
// A headless login: the console's link and caches, driven to a fully loaded state.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "cli/options.h"
#include "core/link/socket_client.h"

namespace cli {

class Session : public LinkSink {
public:
    explicit Session(const Options& options);
    ~Session() override;

    // Logs in and waits for the loading sequence; returns an exit code (kExitOk when the
    // caches are loaded). Messages for the user go to stderr.
    int LoginAndLoad();

    CSocketClient& Client() { return m_client; }
    const Options& Opts() const { return m_options; }

    // Called for every event (on the link's thread, one at a time).
    void SetEventHandler(std::function<void(const LinkEvent&)> handler);

    void post(LinkEvent event) override { handle(std::move(event)); }
    void send(LinkEvent event) override { handle(std::move(event)); }

private:
    void handle(LinkEvent event);

    const Options m_options;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_loginResult = false;
    LoginOutcome m_outcome = LoginOutcome::Admitted;
    std::string m_refusal;
    std::vector<std::uint8_t> m_positions;
    int m_failedAttempts = 0;  // attempts in a row that never connected
    std::function<void(const LinkEvent&)> m_handler;
    CSocketClient m_client;
};

}  // namespace cli
