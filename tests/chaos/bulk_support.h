#pragma once
// What the runs of long operations through server kills share: varnexctl as a child process
// that is waited for with a limit (a run that hangs is killed and reported), dump lines
// read into fields, the device CSV file an import reads, the closing counts an import
// prints, and a side client whose count of change notifications says how far an operation
// has come, so a kill lands in its middle.

#include <gtest/gtest.h>

#include "chaos_support.h"
#include "core/devices/device_csv.h"
#include "platform/gbk.h"
#include "tests/support/dump_line.h"

namespace chaos {

// varnexctl in the background, stdout and stderr kept in files of its own folder.
class Child {
public:
    explicit Child(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
        args.insert(args.begin(), server_test::binDir() + "/varnexctl");
        const std::string out = m_dir.file("out"), err = m_dir.file("err");
        m_started = Clock::now();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
            for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            std::_Exit(127);
        }
    }
    ~Child() { Kill(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // False once it has ended (its exit code is then kept).
    bool Running() {
        if (m_pid <= 0) return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) != m_pid) return true;
        m_pid = -1;
        m_took = Clock::now() - m_started;
        m_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_crashed = !WIFEXITED(status);
        return false;
    }
    // The exit code once it ended by itself; -1 when it was still running after `limit`
    // (it is then killed: a hang) or ended by a signal (a crash).
    int Wait(std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (Running()) {
            if (Clock::now() > end) {
                Kill();
                m_hung = true;
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
        return m_code;
    }
    bool Hung() const { return m_hung; }
    bool Crashed() const { return m_crashed; }
    Clock::duration Took() const { return m_took; }
    std::string Out() const { return Read("out"); }
    std::string Err() const { return Read("err"); }

private:
    void Kill() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    std::string Read(const char* name) const {
        std::ifstream in(m_dir.file(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    server_test::TempDir m_dir;
    pid_t m_pid = -1;
    int m_code = -1;
    bool m_hung = false;
    bool m_crashed = false;
    Clock::time_point m_started;
    Clock::duration m_took{};
};

inline std::vector<std::string> Login(std::uint16_t port, const std::string& user) {
    return {"--server", "127.0.0.1:" + std::to_string(port), "--user", user, "--password",
            "demo2026"};
}

// ---- dump lines

using Fields = testing_support::DumpFields;
using testing_support::DumpText;
using testing_support::ParseDumpLine;

// The lines of a fresh `varnexctl dump KIND` as the user; empty (and a failure) when the
// dump did not succeed.
inline std::vector<Fields> DumpRows(std::uint16_t port, const std::string& user,
                                    const std::string& kind) {
    const ProcessRun run = Varnexctl(port, user, {"dump", kind});
    std::vector<Fields> rows;
    if (run.code != 0) {
        ADD_FAILURE() << "varnexctl dump " << kind << " as " << user << ": exit " << run.code;
        return rows;
    }
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) rows.push_back(ParseDumpLine(line));
    return rows;
}

// How many of the file's device rows a fresh dump (as admin) holds, and how many extra
// copies of them it holds (a serial twice counts one).
struct RowsInDump {
    long present = 0;
    long duplicated = 0;
};
inline RowsInDump FindRowsInDump(std::uint16_t port, const std::vector<devices::CsvRow>& rows) {
    std::map<std::string, int> found;
    for (const Fields& f : DumpRows(port, "admin", "devices"))
        found[platform::utf8ToGbk(DumpText(f, "serial"))]++;
    RowsInDump out;
    for (const devices::CsvRow& r : rows) {
        const auto it = found.find(r[devices::kCsvSerial]);
        if (it == found.end()) continue;
        ++out.present;
        out.duplicated += it->second - 1;
    }
    return out;
}

// ---- import files

// The device CSV file of an account, as `varnexctl export` writes it.
inline std::vector<devices::CsvRow> ExportedRows(std::uint16_t port, const std::string& user,
                                                 const std::string& path) {
    std::vector<devices::CsvRow> rows;
    const ProcessRun run = Varnexctl(port, user, {"--lang", "zh", "export", path});
    if (run.code != 0) return rows;
    std::ifstream in(path, std::ios::binary);
    const devices::CsvRead read =
        devices::ReadCsv(std::string((std::istreambuf_iterator<char>(in)), {}));
    for (const auto& line : read.rows) rows.push_back(line.cells);
    return rows;
}

// The rows with names, serials, units and groups of their own (names and serials are
// unique on a server), written to path.
inline std::vector<devices::CsvRow> RenamedCopy(std::vector<devices::CsvRow> rows,
                                                const std::string& prefix,
                                                const std::string& path) {
    for (devices::CsvRow& r : rows) {
        r[devices::kCsvName] = prefix + r[devices::kCsvName];
        r[devices::kCsvSerial] = prefix + r[devices::kCsvSerial];
        r[devices::kCsvUnit] = prefix + r[devices::kCsvUnit];
        r[devices::kCsvGroup] = prefix + r[devices::kCsvGroup];
    }
    std::ofstream(path, std::ios::binary) << devices::WriteCsv(rows);
    return rows;
}

// One kind's line of an import's closing summary ("设备: 已添加 3，已存在 0，被拒绝 0，
// 未应答 1，未发送 2"), all -1 when it is missing.
struct KindCounts {
    long added = -1, present = -1, refused = -1, unanswered = -1, notSent = -1;
    long Sum() const { return added + present + refused + unanswered + notSent; }
};
inline KindCounts SummaryCounts(const std::string& summary, const char* kindUtf8) {
    KindCounts c;
    const std::size_t at = summary.find(std::string(kindUtf8) + ": 已添加 ");
    if (at == std::string::npos) return c;
    const std::string line = summary.substr(at, summary.find('\n', at) - at);
    long* fields[] = {&c.added, &c.present, &c.refused, &c.unanswered, &c.notSent};
    std::size_t pos = 0;
    for (long* f : fields) {
        pos = line.find_first_of("0123456789", pos);
        if (pos == std::string::npos) return KindCounts{};
        *f = std::stol(line.substr(pos));
        pos = line.find_first_not_of("0123456789", pos);
    }
    return c;
}

}  // namespace chaos
