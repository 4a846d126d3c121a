/*
 * Declares the unit, group and svrdevice commands: each Check* parses the arguments alone and
 * returns an error text, each Run* parses them again and runs them on a logged-in Session,
 * returning an exit code.
 */
#pragma once
// varnexctl unit ..., group ... and svrdevice ...: see the *CommandHelp() texts.

#include <string>
#include <vector>

#include "cli/session.h"

namespace cli {

std::string CheckUnitCommand(const std::vector<std::string>& args);
int RunUnitCommand(Session& session, const std::vector<std::string>& args);
const char* UnitCommandHelp();

std::string CheckGroupCommand(const std::vector<std::string>& args);
int RunGroupCommand(Session& session, const std::vector<std::string>& args);
const char* GroupCommandHelp();

std::string CheckSvrDeviceCommand(const std::vector<std::string>& args);
int RunSvrDeviceCommand(Session& session, const std::vector<std::string>& args);
const char* SvrDeviceCommandHelp();

}  // namespace cli
