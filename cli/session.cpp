/*
 * Session connects one varnexctl run to the server through its link client. The constructor sets
 * up the client and registers the session as its event sink. handle() runs for each link event:
 * under m_mutex it counts failed attempts, keeps the latest login result and wakes the waiter.
 * LoginAndLoad() then polls that shared state until the data has loaded, the login is refused, a
 * server must be chosen, the connection fails twice or the deadline passes.
 */
#include "cli/session.h"

#include <iostream>

#include "core/model/language.h"
#include "core/printable.h"
#include "platform/gbk.h"

namespace cli {
namespace {

using namespace std::chrono_literals;

// Short enough that an unreachable server is reported quickly.
LinkTimings Timings(const Options& options) {
    LinkTimings timings{1s, 100ms};
    // The --frame-budget value in megabytes is converted to bytes for the client.
    timings.frameBudget = FrameBudgetBytes(options.frameBudgetMb);
    return timings;
}

}  // namespace

Session::Session(const Options& options) : m_options(options), m_client(nullptr, Timings(options)) {
    SetChineseUi(options.chinese);
    // ChooseServer positions index into this list, which is the same one LoginAndLoad reads from
    // m_options.known.
    m_client.SetKnownServers(ServerList(options.known));
    // From here on the client's events arrive in handle().
    m_client.SetSink(this);
}

Session::~Session() {
    m_client.Close(true);
}

void Session::SetEventHandler(std::function<void(const LinkEvent&)> handler) {
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

// A Reconnecting state counts a failed attempt and a Connected one resets the count, so only
// consecutive failures add up. The handler is copied under the lock and called outside it, so it
// may call SetEventHandler without deadlocking on the non-recursive mutex.
void Session::handle(LinkEvent event) {
    std::function<void(const LinkEvent&)> handler;
    {
        std::lock_guard lock(m_mutex);
        if (event.message == LinkMessage::WM_LINK_STATE) {
            if (event.param == kLinkReconnecting) ++m_failedAttempts;
            if (event.param == kLinkConnected) m_failedAttempts = 0;
        } else if (event.message == LinkMessage::WM_LOGIN_RESULT) {
            m_loginResult = true;
            m_outcome = event.outcome;
            m_refusal = event.text;
            m_positions = event.serverPositions;
        }
        handler = m_handler;
    }
    // Our own text, with the reply's size and the option that takes it.
    if (event.message == LinkMessage::WM_LOG_LINE && event.overBudgetBytes != 0)
        std::cerr << "varnexctl: " << platform::gbkToUtf8(event.text) << "\n";
    m_changed.notify_all();
    if (handler) handler(event);
}

int Session::LoginAndLoad() {
    // Without --timeout the whole login and load may take 30 seconds.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::seconds(m_options.timeoutSeconds.value_or(30));
    m_client.SetCredentials(platform::utf8ToGbk(m_options.user),
                            platform::utf8ToGbk(m_options.password));
    m_client.Start(m_options.port, m_options.host, false);

    std::unique_lock lock(m_mutex);
    for (;;) {
        // Waking every 20 ms lets the deadline and LoadingComplete be checked even when no event
        // arrives.
        m_changed.wait_for(lock, 20ms);
        if (m_loginResult) {
            // Cleared so the next login result, after a redirect, is seen afresh.
            m_loginResult = false;
            if (m_outcome == LoginOutcome::Refused) {
                std::cerr << "varnexctl: login refused: "
                          << varnex::Printable(platform::gbkToUtf8(m_refusal)) << "\n";
                return kExitRefused;
            }
            if (m_outcome == LoginOutcome::ChooseServer) {
                const auto& servers = m_options.known;
                // --pick is 1-based over the listed positions, each an index into --known.
                // Example: positions {4, 0} with --pick 2 chooses known[0].
                if (m_options.pick > 0 && m_options.pick <= static_cast<int>(m_positions.size())) {
                    const ServerEntry& s =
                        servers.at(m_positions[static_cast<std::size_t>(m_options.pick - 1)]);
                    m_client.SetServerAddress(s.port, s.ip);
                    // Retries at once at the chosen address; the loop then waits for that login's
                    // result.
                    m_client.SetReconnectWait(0ms);
                    continue;
                }
                std::cerr << "varnexctl: this account is registered on more than one server";
                if (m_positions.empty()) std::cerr << ", none of them in the --known list";
                std::cerr << "\n";
                // The numbers printed are the ones --pick expects.
                for (std::size_t i = 0; i < m_positions.size(); ++i)
                    std::cerr << "  " << i + 1 << ") " << servers.at(m_positions[i]).ip << ":"
                              << servers.at(m_positions[i]).port << "\n";
                std::cerr << "choose one with --pick N\n";
                return kExitRefused;
            }
        }
        if (m_client.LoadingComplete()) return kExitOk;
        // Two consecutive failed attempts count as no connection.
        if (m_failedAttempts >= 2) {
            std::cerr << "varnexctl: cannot connect to " << m_options.host << ":" << m_options.port
                      << "\n";
            return kExitNoConnection;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            std::cerr << "varnexctl: timed out waiting for the "
                      << (m_client.IsLoggedIn() ? "data to load" : "login reply") << "\n";
            return kExitTimeout;
        }
    }
}

}  // namespace cli
