// varnexctl: the console's link and caches without a window.

#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/session.h"
#include "core/model/language.h"

// --help is handled before any option parsing, so it works without the required login options.
int main(int argc, char** argv) {
    // The arguments are copied before ScrubPasswordArguments overwrites argv, so option parsing
    // still sees the real passwords.
    std::vector<std::string> args(argv + 1, argv + argc);
    cli::ScrubPasswordArguments(argc, argv);
    const cli::Command* named = nullptr;
    for (const std::string& a : args) {
        // The first word not starting with '-' that names a known command selects that command's
        // help.
        if (!named && a.rfind("-", 0) != 0) named = cli::FindCommand(a);
        if (a == "--help" || a == "-h") {
            std::cout << (named && named->help ? named->help() : cli::UsageText());
            return cli::kExitOk;
        }
    }
    cli::Options options;
    std::string error = cli::ParseOptions(args, options);
    const cli::Command* command = error.empty() ? cli::FindCommand(options.command) : nullptr;
    if (error.empty() && !command) error = "unknown command '" + options.command + "'";
    // A command's check may refuse with a dialog's message, which follows --lang.
    if (error.empty()) SetChineseUi(options.chinese);
    // The check runs before any connection, so a usage error exits with kExitUsage without logging
    // in.
    if (error.empty()) error = command->check(options.arguments);
    if (!error.empty()) {
        std::cerr << "varnexctl: " << error << "\n\n" << cli::UsageText();
        return cli::kExitUsage;
    }
    cli::Session session(options);
    if (command->prepare) command->prepare(session);
    const int loaded = session.LoginAndLoad();
    // A failed login or load returns its own exit code and never runs the command.
    if (loaded != cli::kExitOk) return loaded;
    return command->run(session, options.arguments);
}
