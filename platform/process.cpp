#include "platform/process.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <signal.h>
#include <unistd.h>

namespace platform {
namespace {

bool readWholeFile(const std::string& path, std::string& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    data = ss.str();
    return true;
}

// The state letter of /proc/<pid>/stat; the command in parentheses may itself hold
// spaces and parentheses, so the state is found after the last ')'.
char processState(int pid) {
    std::string stat;
    if (!readWholeFile("/proc/" + std::to_string(pid) + "/stat", stat)) return '\0';
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return '\0';
    return stat[close + 2];
}

std::string baseName(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The executable's file name. The link to the executable is the truth (argv[0] may be
// anything); it is unreadable for some processes of other users, where argv[0] and then
// the kernel's short command name stand in.
std::string executableName(int pid) {
    const std::string dir = "/proc/" + std::to_string(pid);
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink(dir + "/exe", ec);
    if (!ec) {
        std::string name = exe.filename().string();
        // A replaced executable (exactly what an update does) shows with this mark.
        constexpr std::string_view deleted = " (deleted)";
        if (name.size() > deleted.size() && name.ends_with(deleted))
            name.resize(name.size() - deleted.size());
        return name;
    }
    std::string cmdline;
    if (readWholeFile(dir + "/cmdline", cmdline) && !cmdline.empty()) {
        std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
        if (!argv0.empty()) return baseName(argv0);
    }
    std::string comm;
    if (readWholeFile(dir + "/comm", comm)) {
        while (!comm.empty() && comm.back() == '\n') comm.pop_back();
        return comm;
    }
    return {};
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::vector<ProcessEntry> listProcesses() {
    std::vector<ProcessEntry> result;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        int pid = 0;
        auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (err != std::errc() || end != name.data() + name.size() || pid <= 0) continue;
        if (!isProcessRunning(pid)) continue;
        std::string exe = executableName(pid);
        if (exe.empty()) continue;  // gone meanwhile
        result.push_back({pid, std::move(exe)});
    }
    return result;
}

std::vector<int> findProcessesByName(std::string_view exeName) {
    std::vector<int> pids;
    const int self = static_cast<int>(::getpid());
    for (const ProcessEntry& p : listProcesses())
        if (p.pid != self && equalsIgnoringAsciiCase(p.exeName, exeName)) pids.push_back(p.pid);
    return pids;
}

bool terminateProcess(int pid) {
    if (pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

bool isProcessRunning(int pid) {
    const char state = processState(pid);
    return state != '\0' && state != 'Z' && state != 'X' && state != 'x';
}

}  // namespace platform
