#pragma once
// Where the programs live and what their files are called on this platform.

#include <string>

namespace platform {

// Folder of the running executable, with a trailing '/'. Settings files and the updater
// live there.
std::string programFolder();

// Lets tests run a program's code against a temporary folder; empty restores the default.
void setProgramFolderForTesting(const std::string& folder);

// "" here, ".exe" on Windows: appended to the names of programs the console starts or
// the updater looks for.
std::string executableSuffix();

bool fileExists(const std::string& path);

}  // namespace platform
