#pragma once
// varnexctl export FILE: the device page's CSV export, byte for byte.

#include <string>
#include <vector>

#include "cli/session.h"

namespace cli {

std::string CheckExportCommand(const std::vector<std::string>& args);
int RunExportCommand(Session& session, const std::vector<std::string>& args);
const char* ExportCommandHelp();

}  // namespace cli
