/*
 * Runs the device page's CSV export and import from the command line. Export collects the visible
 * devices' rows under the data lock, turns them into bytes with WriteCsv and only then writes the
 * file through WriteFile. Import reads and checks the file, builds an ImportRun and loops: it asks
 * Next for the next request, sends it, or waits for answers. The answers reach the ImportRun
 * through an event handler on the link's thread. The loop and the handler share the run, an answer
 * counter and a condition variable under one mutex; both take that mutex before the data lock.
 */
#include "cli/csv_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <thread>

#include "cli/change.h"
#include "core/devices/device_csv.h"
#include "core/devices/device_import.h"
#include "core/devices/device_rules.h"
#include "platform/gbk.h"

namespace cli {
namespace {

// Written beside the target and renamed over it, so a failed write never leaves half a file
// where a good one was. The file holds subordinate accounts' passwords: only its owner may
// read it, whatever the umask, and a file it replaces ends up the same.
bool WriteFile(const std::string& path, const std::string& bytes, std::string& error) {
    // The temporary name sits in the target's own directory, so the rename below replaces the
    // target in one step and a reader sees either the old file or the complete new one.
    const std::string temp = path + ".part";
    // O_NOFOLLOW: a link planted at the temporary name is not written through.
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A leftover temporary file keeps its old mode through O_CREAT.
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        error = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    // The stream takes ownership of fd from here on; on success only fclose closes it.
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        error = std::strerror(errno);
        ::close(fd);
        std::remove(temp.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // errno is saved because fclose may overwrite it. If the write succeeded, a failing fclose
    // reports its own errno; if the write failed, the write's errno is reported.
    const int savedErrno = errno;
    if (std::fclose(f) != 0 || !written) {
        error = std::strerror(written ? errno : savedErrno);
        std::remove(temp.c_str());
        return false;
    }
    // The renamed file keeps the temporary file's 0600 mode, so a replaced file ends up owner-only
    // as well.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

namespace {

// FILE, with --for-spreadsheet before or after it.
std::string ParseExport(const std::vector<std::string>& args, std::string& file,
                        devices::CsvUse& use) {
    // --for-spreadsheet may stand anywhere among the arguments. Any other word starting with "--"
    // is refused, so a file name cannot begin with "--". For example, {"a.csv",
    // "--for-spreadsheet"} gives Spreadsheet and a.csv.
    use = devices::CsvUse::Exchange;
    std::vector<std::string> files;
    for (const std::string& a : args) {
        if (a == "--for-spreadsheet") {
            if (use == devices::CsvUse::Spreadsheet) return "--for-spreadsheet given twice";
            use = devices::CsvUse::Spreadsheet;
        } else if (a.rfind("--", 0) == 0) {
            return "unknown option " + a;
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 1 || files[0].empty()) return "export needs one file name";
    file = files[0];
    return {};
}

}  // namespace

// Runs the same parser as RunExportCommand and throws its results away, so the check before
// connecting and the run refuse the same command lines.
std::string CheckExportCommand(const std::vector<std::string>& args) {
    std::string file;
    devices::CsvUse use;
    return ParseExport(args, file, use);
}

int RunExportCommand(Session& session, const std::vector<std::string>& args) {
    std::string file;
    devices::CsvUse use;
    if (std::string e = ParseExport(args, file, use); !e.empty()) {
        std::cerr << "varnexctl: " << e << "\n";
        return kExitUsage;
    }
    // The own account is read before the data lock is taken, as in RunDump.
    const AccountRecord own = session.Client().OwnAccount();
    std::string bytes;
    std::size_t count = 0;
    {
        const ClientData& data = session.Client().Data();
        auto lock = data.Lock();
        // Every device the account sees, in the order the device page lists them unsorted.
        std::vector<int> ids;
        for (const DeviceRecord* d : devices::DevicesInOrder(data.devices)) ids.push_back(d->id);
        // The rows and bytes are built while the lock is held, because ExportRows reads the cache.
        // The file is written after the lock is released, so slow disk I/O never holds the caches.
        const auto rows = devices::ExportRows(ids, data, own, session.Opts().chinese);
        count = rows.size();
        bytes = devices::WriteCsv(rows, use);
    }
    std::string error;
    // A file that cannot be written exits with kExitUsage, like a bad command line.
    if (!WriteFile(file, bytes, error)) {
        std::cerr << "varnexctl: cannot write " << file << ": " << error << "\n";
        return kExitUsage;
    }
    std::cerr << "varnexctl: " << count << " devices written to " << file << "\n";
    return kExitOk;
}

const char* ExportCommandHelp() {
    return R"(usage: varnexctl [login options] export [--for-spreadsheet] FILE

Writes every device the account sees to FILE as the device page's "Export device" does:
GBK text, the console's header line, one line of 20 cells per device with its owner's,
unit's and group's cells; the own account's password is written as "******". The
point-call and recording cells follow --lang ("Open"/"Close" or "开启"/"关闭").
An existing FILE is replaced only once the new one is complete. The file holds the
passwords of the accounts below this one, so it is written readable by its owner only
(mode 0600), also when it replaces a file.

--for-spreadsheet  a file for viewing in a spreadsheet: a cell beginning with = + - @
                   (or a TAB or CR) gets a single quote in front, so the spreadsheet does
                   not run it as a formula, and quotes inside cells are doubled. Such a
                   file is for viewing, not for import: the import keeps the quotes as
                   part of the texts. Without it the file is byte for byte what the
                   console writes and reads back.
)";
}

namespace {

// The pause defaults to 200 ms. "--pause 0" removes the spacing between adds; a negative or
// non-numeric value is refused.
std::string ParseImport(const std::vector<std::string>& args, Flags& f, int& pauseMs) {
    if (std::string e = ParseFlags(args, {"--pause"}, f); !e.empty()) return e;
    if (f.words.size() != 1 || f.words[0].empty()) return "import needs one file name";
    pauseMs = 200;
    if (auto p = f.Get("--pause"); p && (!ParseId(*p, pauseMs) || pauseMs < 0))
        return "--pause needs a number of milliseconds (0 or more)";
    return {};
}

}  // namespace

std::string CheckImportCommand(const std::vector<std::string>& args) {
    Flags f;
    int pause = 0;
    return ParseImport(args, f, pause);
}

int RunImportCommand(Session& session, const std::vector<std::string>& args) {
    Flags f;
    int pauseMs = 0;
    if (std::string e = ParseImport(args, f, pauseMs); !e.empty()) return Refuse(e);
    std::ifstream in(f.words[0], std::ios::binary);
    if (!in) return Refuse("cannot read " + f.words[0]);
    // The whole file is read as raw bytes, since the CSV is GBK text and ReadCsv works on those
    // bytes.
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    devices::CsvRead read = devices::ReadCsv(bytes);
    if (!read.headerOk) return Refuse(std::string(devices::kImportBadHeader));
    // Lines that could not be read are reported but do not stop the import. They only change the
    // final exit code.
    for (const std::string& note : devices::UnreadLineNotes(read, session.Opts().chinese))
        std::cerr << "varnexctl: " << note << "\n";

    // Shared through a shared_ptr, so the event handler's copy keeps the run alive for as long as
    // the link may still call the handler.
    struct Shared {
        explicit Shared(devices::ImportRun r) : run(std::move(r)) {}
        std::mutex mutex;
        std::condition_variable changed;
        devices::ImportRun run;
        long answers = 0;  // answers taken so far (confirmations and refusals)
    };
    CSocketClient& client = session.Client();
    auto shared =
        std::make_shared<Shared>(devices::ImportRun(std::move(read.rows), client.OwnAccount()));
    // Check refuses the whole file before anything is sent; the help names the own-account level
    // rule as one such case.
    if (auto message = shared->run.Check()) return Refuse(*message);
    shared->run.CountUnreadLines(read.Unread());

    // Answers are taken on the link's thread as they come; the loop below waits for them.
    session.SetEventHandler([shared, &client](const LinkEvent& e) {
        std::lock_guard lock(shared->mutex);
        // Events come while nothing of ours is in flight, and changes made by other clients, are
        // ignored. Only events the run accepts bump the counter, so the waiting loop wakes only
        // for its own answers.
        if (shared->run.InFlight() == 0) return;
        if (e.message == LinkMessage::WM_LOG_LINE && e.serverError) {
            shared->run.Refused("error code " + std::to_string(e.errorCode) + ": " +
                                ServerText(e.errorText));
        } else if (IsChangeMessage(e.message)) {
            const ClientData& data = client.Data();
            auto dataLock = data.Lock();
            // Confirm needs the cache under its lock to match the change with a request; when the
            // change is not ours, the counter stays as it is.
            if (!shared->run.Confirm(e, data)) return;
        } else {
            return;
        }
        ++shared->answers;
        shared->changed.notify_all();
    });
    // Each wait for an answer lasts at most --timeout, or 30 s when none is given.
    const auto timeout = std::chrono::seconds(session.Opts().timeoutSeconds.value_or(30));
    const auto pause = std::chrono::milliseconds(pauseMs);
    // Starting one pause in the past lets the first add go out without sleeping.
    auto lastAdd = std::chrono::steady_clock::now() - pause;
    // Done never reaches the printing below, because Done breaks the loop first. So the first
    // request always prints its phase.
    devices::ImportPhase shownPhase = devices::ImportPhase::Done;
    auto lastShown = std::chrono::steady_clock::now();
    // The mutex stays held across the loop. The handler gets it only while wait_for waits or while
    // the loop sleeps between adds.
    std::unique_lock lock(shared->mutex);
    for (;;) {
        devices::ImportRun::Request req;
        {
            const ClientData& data = client.Data();
            auto dataLock = data.Lock();
            req = shared->run.Next(data);
        }
        if (req.phase == devices::ImportPhase::Done) break;
        if (req.wait) {
            // Nothing more may go before an answer. The server answers in order, so when
            // none comes within the time-out, none of those in flight will.
            const long before = shared->answers;
            if (!shared->changed.wait_for(lock, timeout, [&] { return shared->answers != before; }))
                while (shared->run.InFlight()) shared->run.Unanswered();
            continue;
        }
        const auto [done, of] = shared->run.Progress();
        const auto now = std::chrono::steady_clock::now();
        // Progress goes to stderr when the phase changes and at most once a second within a phase.
        if (req.phase != shownPhase || now - lastShown >= std::chrono::seconds(1)) {
            std::cerr << "varnexctl: "
                      << devices::ImportPhaseName(req.phase, session.Opts().chinese) << " " << done
                      << "/" << of << "\n";
            shownPhase = req.phase;
            lastShown = now;
        }
        if (req.isAdd) {
            // The pause is the least time between two adds, not a wait after each answer.
            lock.unlock();
            std::this_thread::sleep_until(lastAdd + pause);
            lock.lock();
            lastAdd = std::chrono::steady_clock::now();
        }
        // A failed send marks that request as not sent and cancels the run, so nothing further is
        // attempted.
        if (client.SendBytes(req.frame) != 0) {
            shared->run.NotSent();
            std::cerr << "varnexctl: the connection to the server is down; the import stops\n";
            shared->run.Cancel();
            break;
        }
    }
    // The totals and summary are read while the mutex is still held, because the handler may still
    // touch the run until it is cleared.
    const devices::ImportCounts total = shared->run.Total();
    const std::string summary = shared->run.Summary();
    lock.unlock();
    session.SetEventHandler(nullptr);
    std::cerr << summary << "\n";
    // The exit codes are checked in order: a lost connection first, then refusals, then missing
    // answers, then unread lines or unsent requests (kExitUsage).
    if (shared->run.Cancelled()) return kExitNoConnection;
    if (total.refused) return kExitServerRefused;
    if (total.unanswered) return kExitTimeout;
    return read.Unread() == 0 && total.notSent == 0 ? kExitOk : kExitUsage;
}

const char* ImportCommandHelp() {
    return R"(usage: varnexctl [login options] import FILE [--pause MS]

Reads a device CSV file as written by export (or the console's "Export device") and adds
its users, units, groups and devices to the server, then sets each device's point call:
users by level (2, 3, then 4) once per name; units and groups once per owner and name;
a record already there is counted as present and not requested again. A user, unit or
group waits for the server's answer (or --timeout) before the next request; up to 32
devices or point calls are in flight at once, a phase ending when its last answer is in;
--pause MS is the least time between two adds (default 200). A row whose owner, device
type, unit or group cannot be found, and a row without 20 cells, is reported and the rest
goes on; so is a request the server refuses (with its reason). Progress (kind, rows done
of rows) on stderr, then a summary per kind: added, present, refused, unanswered, not
sent.

The file's first line must be the console's header; rows of the exporting account's own
("******" password) must be of the importing account's level. Both are refused before
anything is sent (exit 2). Exit 0 when everything was added or present, 6 when the server
refused anything, 4 when an answer did not come, 2 when rows could not be read or placed,
5 when the connection went down.
)";
}

}  // namespace cli
