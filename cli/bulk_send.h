#pragma once
// Requests of one bulk command sent back to back, and their answers: a notification names
// its record, an error reply names none and counts as one refusal, and whatever is still
// open a time-out after the last send stayed unanswered.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/session.h"
#include "core/devices/device_bulk.h"

namespace cli {

struct BulkRequest {
    std::string frame;
    std::string key;  // what the confirming notification names (an id, a serial)
};

struct BulkOutcome {
    devices::RunCounts counts;
    std::vector<std::string> reasons;    // the server's texts (UTF-8), in arrival order
    std::vector<std::string> confirmed;  // keys, in arrival order
};

// The key a change event confirms, if it confirms one.
using KeyOf = std::function<std::optional<std::string>(const LinkEvent&)>;

// Sends `perTick` requests, then waits `tickMs` (0: all at once), until all are sent; then
// waits for the answers. `progress`, when set, prints the remaining count on stderr.
BulkOutcome SendBulk(Session& session, const std::vector<BulkRequest>& requests, const KeyOf& keyOf,
                     std::size_t perTick, int tickMs, const char* progress);

// Prints the summary on stderr; the exit code: 0 when every request was confirmed, 6 when
// the server refused any, 4 when any stayed unanswered, 5 when any could not be sent.
int ReportBulk(const BulkOutcome& outcome, bool chinese);

}  // namespace cli
