#pragma once
// Runs a shell command line, as the end-to-end tests run varnexctl.

#include <string>

namespace testing_support {

struct CommandResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;    // stdout (and stderr where the line redirects it)
};

CommandResult RunCommand(const std::string& commandLine);

}  // namespace testing_support
