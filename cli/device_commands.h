/*
 * Declares the device command's argument check, its run on a logged-in session, and its help text.
 */
#pragma once
// varnexctl device ...: see DeviceCommandHelp().

#include <string>
#include <vector>

#include "cli/session.h"

namespace cli {

std::string CheckDeviceCommand(const std::vector<std::string>& args);
int RunDeviceCommand(Session& session, const std::vector<std::string>& args);
const char* DeviceCommandHelp();

}  // namespace cli
