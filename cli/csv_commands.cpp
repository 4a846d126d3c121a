#include "cli/csv_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "devices/device_csv.h"
#include "devices/device_rules.h"

namespace cli {
namespace {

// Written beside the target and renamed over it, so a failed write never leaves half a file
// where a good one was.
bool WriteFile(const std::string& path, const std::string& bytes, std::string& error) {
    const std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int savedErrno = errno;
    if (std::fclose(f) != 0 || !written) {
        error = std::strerror(written ? errno : savedErrno);
        std::remove(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string CheckExportCommand(const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0].empty() || args[0].rfind("--", 0) == 0)
        return "export needs one file name";
    return {};
}

int RunExportCommand(Session& session, const std::vector<std::string>& args) {
    if (std::string e = CheckExportCommand(args); !e.empty()) {
        std::cerr << "varnexctl: " << e << "\n";
        return kExitUsage;
    }
    const AccountRecord own = session.Client().OwnAccount();
    std::string bytes;
    std::size_t count = 0;
    {
        const ClientData& data = session.Client().Data();
        auto lock = data.Lock();
        // Every device the account sees, in the order the device page lists them unsorted.
        std::vector<int> ids;
        for (const DeviceRecord* d : devices::DevicesInOrder(data.devices)) ids.push_back(d->id);
        const auto rows = devices::ExportRows(ids, data, own, session.Opts().chinese);
        count = rows.size();
        bytes = devices::WriteCsv(rows);
    }
    std::string error;
    if (!WriteFile(args[0], bytes, error)) {
        std::cerr << "varnexctl: cannot write " << args[0] << ": " << error << "\n";
        return kExitUsage;
    }
    std::cerr << "varnexctl: " << count << " devices written to " << args[0] << "\n";
    return kExitOk;
}

const char* ExportCommandHelp() {
    return R"(usage: varnexctl [login options] export FILE

Writes every device the account sees to FILE as the device page's "Export device" does:
GBK text, the console's header line, one line of 20 cells per device with its owner's,
unit's and group's cells; the own account's password is written as "******". The
point-call and recording cells follow --lang ("Open"/"Close" or "开启"/"关闭").
An existing FILE is replaced only once the new one is complete.
)";
}

}  // namespace cli
