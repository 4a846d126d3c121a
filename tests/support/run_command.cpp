/*
 * Runs a command line through the shell with popen, collects everything it writes to standard
 * output and turns the exit status into a plain exit code.
 */
#include "tests/support/run_command.h"

#include <sys/wait.h>

#include <cstdio>

namespace testing_support {

CommandResult RunCommand(const std::string& commandLine) {
    CommandResult r;
    FILE* p = ::popen(commandLine.c_str(), "r");
    // If popen fails, exitCode stays -1 and out stays empty.
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int status = ::pclose(p);
    // A child ended by a signal reports -1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace testing_support
