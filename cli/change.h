#pragma once
// What every change command of varnexctl shares: reading its flags, refusing input with
// the console's own message, sending one request and waiting for the server's answer.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/session.h"
#include "core/text.h"

namespace cli {

// "--name value" flags and plain words of a command line.
struct Flags {
    std::map<std::string, std::string> values;
    std::vector<std::string> words;

    bool Has(const std::string& flag) const { return values.count(flag) != 0; }
    // The flag's value (UTF-8 as typed), or nullopt.
    std::optional<std::string> Get(const std::string& flag) const;
};

// Splits args into flags (each of `allowed`, followed by a value) and words. Returns an
// error text, or "".
std::string ParseFlags(const std::vector<std::string>& args,
                       const std::vector<std::string>& allowed, Flags& out);
// A whole decimal number (an id); false otherwise.
bool ParseId(const std::string& text, int& out);

// Prints the console's refusal in the session's language; returns kExitUsage.
// A server's text (GBK) as varnexctl prints it: UTF-8 with control characters escaped, so
// the server cannot drive the terminal.
std::string ServerText(std::string_view gbk);

int Refuse(const varnex::Text& message);
int Refuse(const std::string& utf8Message);

// Sends the request and waits until `answers` accepts an event (returns kExitOk and the
// event), the server sends an error reply (kExitServerRefused, its code and text on
// stderr), the time-out passes (kExitTimeout) or the request cannot be sent
// (kExitNoConnection).
int SendAndWait(Session& session, const std::string& frame,
                const std::function<bool(const LinkEvent&)>& answers, LinkEvent* answer = nullptr);

// The answer to a change of the record with this id.
std::function<bool(const LinkEvent&)> ChangeOf(LinkMessage message, int kind, int id);

// Prints the deleted record's line: {"kind":...,"id":N,"deleted":true}.
void PrintDeleted(const char* kind, int id);

}  // namespace cli
