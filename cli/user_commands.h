#pragma once
// varnexctl user ...: see UserCommandHelp().

#include <string>
#include <vector>

#include "cli/session.h"

namespace cli {

std::string CheckUserCommand(const std::vector<std::string>& args);
int RunUserCommand(Session& session, const std::vector<std::string>& args);
const char* UserCommandHelp();

}  // namespace cli
