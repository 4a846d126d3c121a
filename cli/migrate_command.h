#pragma once
// varnexctl migrate HOST[:PORT] USER [PASSWORD]: the console's data migration.

#include <string>
#include <vector>

#include "cli/session.h"

namespace cli {

std::string CheckMigrateCommand(const std::vector<std::string>& args);
int RunMigrateCommand(Session& session, const std::vector<std::string>& args);
const char* MigrateCommandHelp();

}  // namespace cli
