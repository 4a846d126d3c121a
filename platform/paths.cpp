/*
 * Gives the folder of the running executable by reading the /proc/self/exe link, unless a test has
 * set an override; a mutex guards the override so the test setter and readers do not race, and
 * both the override and the computed folder end in '/'.
 */
#include "platform/paths.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace platform {
namespace {

std::mutex& overrideMutex() {
    static std::mutex m;
    return m;
}

std::string& overrideFolder() {
    static std::string folder;
    return folder;
}

}  // namespace

std::string programFolder() {
    {
        std::lock_guard lock(overrideMutex());
        if (!overrideFolder().empty()) return overrideFolder();
    }
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, the current folder "./" stands in, so callers still get a
    // usable prefix.
    if (ec) return "./";
    std::string folder = exe.parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

void setProgramFolderForTesting(const std::string& folder) {
    std::lock_guard lock(overrideMutex());
    overrideFolder() = folder;
    if (!folder.empty() && folder.back() != '/') overrideFolder() += '/';
}

std::string executableSuffix() {
    return "";
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace platform
