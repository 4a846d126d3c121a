/*
 * Helpers for the command-line change commands: flag and id parsing, turning server GBK texts into
 * printable UTF-8, usage refusals, and a wait for a single request's answer. SendAndWait installs
 * a temporary event handler on the session and sends one frame. It then waits under a mutex for
 * the first server error, or for the first change event that the caller's predicate accepts, and
 * removes the handler before it reports. ChangeOf builds such predicates from a message, a kind
 * and an id.
 */
#include "cli/change.h"

#include <charconv>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>

#include "core/model/language.h"
#include "core/printable.h"
#include "platform/gbk.h"

namespace cli {

// Returns a copy of the value, or nullopt when the flag was not given.
std::optional<std::string> Flags::Get(const std::string& flag) const {
    auto it = values.find(flag);
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// Returns an empty string on success, otherwise the error text. Arguments without a leading "--"
// go to `words` in order. A flag takes the next argument as its value even if that argument starts
// with "--". Example: {"--name", "a", "x"} gives values["--name"] = "a" and words {"x"}. Checks
// run unknown, then missing value, then duplicate.
std::string ParseFlags(const std::vector<std::string>& args,
                       const std::vector<std::string>& allowed, Flags& out) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) != 0) {
            out.words.push_back(a);
            continue;
        }
        bool known = false;
        for (const std::string& f : allowed) known = known || f == a;
        if (!known) return "unknown option " + a;
        if (i + 1 >= args.size()) return a + " needs a value";
        if (out.Has(a)) return a + " given twice";
        out.values[a] = args[++i];
    }
    return {};
}

// The whole text must be a number. "12a" fails because parsing stops before the end, though `out`
// is already 12. A leading '+' is rejected by from_chars, and out-of-range values fail without
// touching `out`.
bool ParseId(const std::string& text, int& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && !text.empty();
}

// Converts to UTF-8 first, then makes the result printable for the terminal.
std::string ServerText(std::string_view gbk) {
    return varnex::Printable(platform::gbkToUtf8(std::string(gbk)));
}

// Prints the chosen language's text through the string overload; both overloads return kExitUsage.
int Refuse(const varnex::Text& message) {
    return Refuse(std::string(message.Pick()));
}

int Refuse(const std::string& utf8Message) {
    std::cerr << "varnexctl: " << utf8Message << "\n";
    return kExitUsage;
}

int SendAndWait(Session& session, const std::string& frame,
                const std::function<bool(const LinkEvent&)>& answers, LinkEvent* answer) {
    struct Waiter {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<LinkEvent> answer;
        std::optional<LinkEvent> error;
    };
    auto waiter = std::make_shared<Waiter>();
    // Only the first error and the first accepted answer are kept; later events return early and
    // wake no one.
    session.SetEventHandler([waiter, answers](const LinkEvent& e) {
        std::lock_guard lock(waiter->mutex);
        if (e.message == LinkMessage::WM_LOG_LINE && e.serverError && !waiter->error)
            waiter->error = e;
        else if (IsChangeMessage(e.message) && !waiter->answer && answers(e))
            waiter->answer = e;
        else
            return;
        waiter->changed.notify_all();
    });
    // Detaches the handler; its return value is not used.
    const auto done = [&]() -> int {
        session.SetEventHandler(nullptr);
        return 0;
    };
    if (session.Client().SendBytes(frame) != 0) {
        done();
        std::cerr
            << "varnexctl: the request could not be sent: the connection to the server is down\n";
        return kExitNoConnection;
    }
    const auto seconds = std::chrono::seconds(session.Opts().timeoutSeconds.value_or(30));
    std::unique_lock lock(waiter->mutex);
    // Returns false only on time-out. Either an answer or an error ends the wait.
    const bool answered = waiter->changed.wait_for(
        lock, seconds, [&] { return waiter->answer.has_value() || waiter->error.has_value(); });
    lock.unlock();
    done();
    // Relocked to read the fields the handler wrote under the same mutex.
    lock.lock();
    if (!answered) {
        std::cerr << "varnexctl: timed out waiting for the server's answer\n";
        return kExitTimeout;
    }
    // When both an error and an answer arrived before waking, the error decides the exit code.
    if (waiter->error) {
        std::cerr << "varnexctl: the server refused: error code " << waiter->error->errorCode
                  << ": " << ServerText(waiter->error->errorText) << "\n";
        return kExitServerRefused;
    }
    // `answer` is optional; on this path the waiter's answer is always set, because it was
    // answered and no error was recorded.
    if (answer) *answer = *waiter->answer;
    return kExitOk;
}

// Captures the three values by copy, so the predicate can outlive the caller's arguments. An event
// matches only when message, param and id all match.
std::function<bool(const LinkEvent&)> ChangeOf(LinkMessage message, int kind, int id) {
    return
        [=](const LinkEvent& e) { return e.message == message && e.param == kind && e.id == id; };
}

// Writes one JSON line and flushes it, so the line appears at once even when stdout is a pipe.
void PrintDeleted(const char* kind, int id) {
    std::cout << "{\"kind\":\"" << kind << "\",\"id\":" << id << ",\"deleted\":true}\n"
              << std::flush;
}

}  // namespace cli
