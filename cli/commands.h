#pragma once
// The commands varnexctl runs after a loaded login. A command that changes data slots in
// as one more row of the table.

#include <string>
#include <vector>

#include "cli/session.h"

namespace cli {

struct Command {
    const char* name;
    // Checks the arguments before any connection is made; returns an error text or "".
    std::string (*check)(const std::vector<std::string>& args);
    // Runs before the login (may be null), e.g. to catch changes that arrive together
    // with the last list.
    void (*prepare)(Session& session);
    // Runs on a loaded session; returns an exit code.
    int (*run)(Session& session, const std::vector<std::string>& args);
    // `varnexctl COMMAND --help`; null: the general usage says it all.
    const char* (*help)();
};

const Command* FindCommand(const std::string& name);

// Prints the caches of the given kind ("all" for every one), records in id order.
void Dump(const ClientData& data, const std::string& kind, int ownId, std::string& out);

}  // namespace cli
