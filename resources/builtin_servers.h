#pragma once
// The servers the console knows without configuration, and the dispatcher ("Auto server")
// that finds an account's server. The endpoints are the deployment's: this build's table
// points at loopback so one machine can run the whole topology.

#include <vector>

#include "core/link/server_list.h"

namespace res {

// In the order of the login dialog's server choice; names are GBK.
std::vector<ServerEntry> BuiltinServers();

// The dispatcher; not an entry of the server list.
ServerEntry AutoServer();

}  // namespace res
