#pragma once
// varnexctl export FILE and import FILE [--pause MS]: the device page's CSV export, byte
// for byte, and its import, through the same reader and import state machine.

#include <string>
#include <vector>

#include "cli/session.h"

namespace cli {

std::string CheckExportCommand(const std::vector<std::string>& args);
int RunExportCommand(Session& session, const std::vector<std::string>& args);
const char* ExportCommandHelp();

std::string CheckImportCommand(const std::vector<std::string>& args);
int RunImportCommand(Session& session, const std::vector<std::string>& args);
const char* ImportCommandHelp();

}  // namespace cli
