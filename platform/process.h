#pragma once
// The running processes of this machine, found by executable name, and their forced end.
// Stands in for the process snapshot and process termination of other systems.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ProcessEntry {
    int pid = 0;
    std::string exeName;  // file name of the executable, without folder
};

// Every live process of the machine (zombies excluded: they run no code and cannot be
// ended any further), the caller included.
std::vector<ProcessEntry> listProcesses();

// Pids of live processes whose executable file name equals exeName, ignoring ASCII case.
// The calling process is never listed.
std::vector<int> findProcessesByName(std::string_view exeName);

// Ends pid at once, without giving it a chance to refuse. False when the signal could not
// be delivered (no rights, or no such process).
bool terminateProcess(int pid);

// True while pid exists and is not a zombie.
bool isProcessRunning(int pid);

}  // namespace platform
