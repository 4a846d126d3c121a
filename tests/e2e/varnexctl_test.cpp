// varnexctl as a user runs it, against a scripted server on loopback.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/msgpack_text.h"
#include "tests/support/scripted_server.h"

namespace {

using testing_support::Frame;
using testing_support::ScriptedServer;

// exitCode stays -1 when the process did not exit normally, for example when a signal ended it.
struct Result {
    int exitCode = -1;
    std::string out;
};

// Runs varnexctl with args; stderr is dropped unless captureErr.
// env, if any, is "NAME=value " put before the command.
Result varnexctl(const std::string& args, bool captureErr = false, const std::string& env = {}) {
    // Uses VARNEX_BIN_DIR when set, else the current directory.
    const char* bin = std::getenv("VARNEX_BIN_DIR");
    // The line runs through the shell via popen, so env may also be a pipe into the command, as
    // the password-from-stdin test uses it.
    std::string cmd = env + std::string(bin ? bin : ".") + "/varnexctl " + args +
                      (captureErr ? " 2>&1" : " 2>/dev/null");
    Result r;
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int status = ::pclose(p);
    // A signal death gives -1, the same as the Result default.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A level-3 account with one record of every kind.
std::map<std::string, std::string> loadingReplies() {
    // Maps the exact compact text of each request frame to the reply bytes the scripted server
    // sends back. Frame builds the reply from its text form.
    return {
        {R"([1,"east3","demo2026","manager"])",
         Frame(R"([1, 0, 30, 3, 10, 20, 0, "st", "2026-01-01", "备注"])")},
        {"[254,0]", Frame(R"([254, 0, [["east4", "p4", 40, 4, 10, 20, 30, "", "", ""]]])")},
        {"[253,0]", Frame(R"([253, 0, [[100, "销售部", 30, 10, 20, "r"]]])")},
        {"[248,0,40]", Frame(R"([248, 40, [100]])")},
        {"[252,0]", Frame(R"([252, 0, [[200, "G1", 30, 10, 20, "", 1]]])")},
        {"[250,0]", Frame(R"([250, [[1, "T1", "a"]]])")},
        {"[251,0]",
         Frame(
             R"([251, 0, [[300, "Dev \"A\"", "SN300", 1, "sim", "in", "rm", 30, 10, 20, 100, 200, "2026-01-01", "2027-01-01", "2025-01-01", 1]]])")},
        {"[249,0]",
         Frame(R"([249, 0, [[400, "Center", "SV400", 1, "sim", "rm", 30, 10, 20, 7]]])")},
        {"[246,0]", Frame(R"([246, 0, [["SN300", [200]]]])")},
        {"[244,0]", Frame(R"([244, 0, []])")},
    };
}

std::string server(const ScriptedServer& s) {
    return "--server 127.0.0.1:" + std::to_string(s.port());
}

TEST(Varnexctl, DumpPrintsEveryCache) {
    auto replies = loadingReplies();  // outlives the server's reader threads
    ScriptedServer s;
    // Any frame not in the map gets an empty reply string.
    s.setResponder(
        [&](const std::string& f) { return replies.count(f) ? replies[f] : std::string(); });
    Result r = varnexctl(server(s) + " --user east3 --password demo2026 dump");
    EXPECT_EQ(r.exitCode, 0);
    // Shows the expected dump. The logged-in account's own password prints as ******, while
    // east4's prints as its reply's "p4". owner_name, unit_name and group_name are filled in from
    // the other records (unit 100 becomes 销售部). switch_groups [200] comes from the reply keyed by
    // serial SN300. The quote inside Dev "A" is escaped.
    EXPECT_EQ(
        r.out,
        R"({"kind":"user","id":30,"name":"east3","password":"******","level":3,"ancestor1":10,"ancestor2":20,"ancestor3":0,"short_text":"st","created":"2026-01-01","remark":"备注","units":[]}
{"kind":"user","id":40,"name":"east4","password":"p4","level":4,"ancestor1":10,"ancestor2":20,"ancestor3":30,"short_text":"","created":"","remark":"","units":[100]}
{"kind":"unit","id":100,"name":"销售部","owner":30,"ancestor1":10,"ancestor2":20,"remark":"r","owner_name":"east3"}
{"kind":"group","id":200,"name":"G1","owner":30,"ancestor1":10,"ancestor2":20,"remark":"","recording":true,"owner_name":"east3"}
{"kind":"type","id":1,"name":"T1","text":"a"}
{"kind":"device","id":300,"name":"Dev \"A\"","serial":"SN300","type":1,"sim":"sim","inner_name":"in","remark":"rm","owner":30,"ancestor1":10,"ancestor2":20,"unit":100,"group":200,"renewal_date":"2026-01-01","service_expiry":"2027-01-01","registration_date":"2025-01-01","point_call":1,"switch_groups":[200],"friends":[],"unit_name":"销售部","group_name":"G1","owner_name":"east3"}
{"kind":"svrdevice","id":400,"name":"Center","serial":"SV400","service_type":1,"sim":"sim","remark":"rm","owner":30,"ancestor1":10,"ancestor2":20,"extra":7}
)");
    // Naming a kind limits the dump to that kind's lines.
    Result units = varnexctl(server(s) + " --user east3 --password demo2026 dump units");
    EXPECT_EQ(
        units.out,
        R"({"kind":"unit","id":100,"name":"销售部","owner":30,"ancestor1":10,"ancestor2":20,"remark":"r","owner_name":"east3"}
)");
}

TEST(Varnexctl, WatchPrintsChangesAndLogLines) {
    auto replies = loadingReplies();  // outlives the server's reader threads
    ScriptedServer s;
    // Three more frames ride on the last loading reply. Each becomes one event line below; the
    // second becomes a log line with its error text in zh.
    replies["[244,0]"] += Frame(R"([253, 2, [100, "Renamed", ""]])") +
                          Frame(R"([99, 7, "名称重复"])") + Frame(R"([251, 4, 300])");
    s.setResponder(
        [&](const std::string& f) { return replies.count(f) ? replies[f] : std::string(); });
    Result r =
        varnexctl(server(s) + " --user east3 --password demo2026 --lang zh --timeout 2 watch");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, R"({"event":"units","change":2,"id":100}
{"event":"log","text":"错误代码:7 名称重复"}
{"event":"devices","change":4,"id":300}
)");
}

// A server that stops answering is noticed: heartbeats go out, and after three without a
// reply the link connects and logs in again.
TEST(Varnexctl, WatchSendsHeartbeatsAndReconnectsWhenNoneIsAnswered) {
    auto replies = loadingReplies();  // outlives the server's reader threads
    ScriptedServer s;
    s.setResponder(
        [&](const std::string& f) { return replies.count(f) ? replies[f] : std::string(); });
    Result r = varnexctl("--server 127.0.0.1:" + std::to_string(s.port()) +
                             " --user east3 --password demo2026 --timeout 3 watch",
                         false, "VARNEX_HEARTBEAT_MS=100 ");
    EXPECT_EQ(r.exitCode, 0);
    // At least two "[0]" frames arrive on the first connection. Then a second connection is made,
    // and it carries exactly one login.
    EXPECT_GE(s.countFrames(0, "[0]"), 2);
    ASSERT_GE(s.connectionCount(), 2);
    EXPECT_EQ(s.countFrames(1, R"([1,"east3","demo2026","manager"])"), 1);
}

TEST(Varnexctl, RefusalsAndBadUsageGiveTheirExitCodes) {
    ScriptedServer s;
    s.setResponder([](const std::string& f) {
        // east4 logs in and gets a level-4 reply. Every other login is refused with a text, and
        // other frames go unanswered.
        if (f.find("\"east4\"") != std::string::npos)
            return Frame(R"([1, 0, 40, 4, 10, 20, 30, "", "", ""])");
        if (f.rfind("[1,", 0) == 0) return Frame(R"([1, 1, 3, "密码错误"])");
        return std::string();
    });
    Result wrong = varnexctl(server(s) + " --user east3 --password bad dump", true);
    EXPECT_EQ(wrong.exitCode, 3);
    EXPECT_NE(wrong.out.find("密码错误"), std::string::npos);
    // The server accepts this login. The refusal, with its own text, comes from varnexctl because
    // the level is 4.
    Result level4 = varnexctl(server(s) + " --user east4 --password demo2026 dump", true);
    EXPECT_EQ(level4.exitCode, 3);
    EXPECT_NE(level4.out.find("用户没有管理权限"), std::string::npos);
    // Expects exit 2 for no --server, an unknown dump kind and an unknown command. The refused
    // connection to an unused port gives 5.
    EXPECT_EQ(varnexctl("--user a --password b dump").exitCode, 2);
    EXPECT_EQ(varnexctl(server(s) + " --user a --password b dump nonsense").exitCode, 2);
    EXPECT_EQ(varnexctl(server(s) + " --user a --password b frobnicate").exitCode, 2);
    EXPECT_EQ(varnexctl("--server 127.0.0.1:" + std::to_string(ScriptedServer::unusedPort()) +
                        " --user a --password b dump")
                  .exitCode,
              5);
}

// A server's text may hold escape sequences that would move the cursor, clear the screen
// or set the window title, and line breaks that would forge lines of our own.
TEST(Varnexctl, AServersTextReachesTheTerminalEscaped) {
    ScriptedServer s;
    s.setResponder([](const std::string& f) {
        if (f.rfind("[1,", 0) == 0)
            return Frame("[1, 1, 3, \"bad\x1b[2J\x1b]0;owned\x07\nvarnexctl: fine\"]");
        return std::string();
    });
    Result r = varnexctl(server(s) + " --user east3 --password demo2026 dump", true);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x07'), std::string::npos) << r.out;
    // Each control byte is written as \x and two lowercase hex digits, including the newline as
    // \x0a. So the forged "varnexctl: fine" stays on the refusal's line, and the only real newline
    // is the one after it.
    EXPECT_NE(r.out.find("login refused: bad\\x1b[2J\\x1b]0;owned\\x07\\x0avarnexctl: fine\n"),
              std::string::npos)
        << r.out;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives "".
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A password on the command line is overwritten in the argument memory at start, so the
// process list does not show it while the command runs; the login still uses it.
TEST(Varnexctl, PasswordArgumentsLeaveTheProcessList) {
    auto replies = loadingReplies();  // outlives the server's reader threads
    ScriptedServer s;
    s.setResponder(
        [&](const std::string& f) { return replies.count(f) ? replies[f] : std::string(); });
    const char* bin = std::getenv("VARNEX_BIN_DIR");
    const std::string exe = std::string(bin ? bin : ".") + "/varnexctl";
    std::vector<std::string> args = {
        exe,        "--server",  "127.0.0.1:" + std::to_string(s.port()),
        "--user",   "east3",     "--password",
        "demo2026", "--timeout", "3",
        "watch"};
    std::vector<char*> argv;
    // argv points into the strings in args; args lives until the end of the test, past the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Spawned directly rather than through a shell, so pid is varnexctl itself and its /proc
    // cmdline is the argument memory in question.
    ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    // The login frame going out shows that start-up is past, so the overwrite must already have
    // happened.
    ASSERT_TRUE(s.waitForFrames(0, 1));  // it runs: the login went out
    // cmdline holds the arguments separated by NUL bytes.
    const std::string cmdline = ReadAll("/proc/" + std::to_string(pid) + "/cmdline");
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(cmdline.find("demo2026"), std::string::npos) << cmdline;
    // --user is still there: only the password is blanked.
    EXPECT_NE(cmdline.find("--user"), std::string::npos) << cmdline;
    EXPECT_EQ(s.countFrames(0, R"([1,"east3","demo2026","manager"])"), 1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Varnexctl, PasswordFileFromAFileAndFromStandardInput) {
    auto replies = loadingReplies();  // outlives the server's reader threads
    ScriptedServer s;
    s.setResponder(
        [&](const std::string& f) { return replies.count(f) ? replies[f] : std::string(); });
    const std::string file = ::testing::TempDir() + "varnexctl_password";
    // Written with a CRLF end. The login frames below carry plain demo2026, so the line end is
    // stripped.
    std::ofstream(file) << "demo2026\r\n";
    const std::string login = server(s) + " --user east3 ";
    EXPECT_EQ(varnexctl(login + "--password-file " + file + " dump users").exitCode, 0);
    // "-" reads the password from stdin, fed here by the shell pipe passed as env.
    EXPECT_EQ(varnexctl(login + "--password-file - dump users", false, "printf 'demo2026\\n' | ")
                  .exitCode,
              0);
    // Connection 0 is the file run and connection 1 the stdin run; each logs in exactly once.
    EXPECT_EQ(s.countFrames(0, R"([1,"east3","demo2026","manager"])"), 1);
    EXPECT_EQ(s.countFrames(1, R"([1,"east3","demo2026","manager"])"), 1);
    // Expects exit 2 for a missing password file and for giving both --password and
    // --password-file.
    EXPECT_EQ(varnexctl(login + "--password-file " + file + ".missing dump").exitCode, 2);
    EXPECT_EQ(varnexctl(login + "--password x --password-file " + file + " dump").exitCode, 2);
    std::remove(file.c_str());
}

// The file holds subordinate accounts' passwords: owner-only, also in place of a file
// others could read. The spreadsheet export guards cells a spreadsheet would run; the
// default export stays byte for byte what consoles read back.
TEST(Varnexctl, ExportIsOwnerOnlyAndGuardsFormulasForSpreadsheetsOnly) {
    auto replies = loadingReplies();  // outlives the server's reader threads
    // The name, sim and remark cells start with =, + and @.
    replies["[251,0]"] = Frame(
        R"x([251, 0, [[300, "=HYPERLINK(1)", "SN300", 1, "+86", "in", "@rm", 30, 10, 20, 100, 200, "2026-01-01", "2027-01-01", "2025-01-01", 1]]])x");
    ScriptedServer s;
    s.setResponder(
        [&](const std::string& f) { return replies.count(f) ? replies[f] : std::string(); });
    const std::string dir = ::testing::TempDir();
    const std::string plain = dir + "varnexctl_plain.csv", sheet = dir + "varnexctl_sheet.csv";
    std::ofstream(plain) << "old";
    ::chmod(plain.c_str(), 0644);
    const std::string login = server(s) + " --user east3 --password demo2026 --lang zh ";
    ASSERT_EQ(varnexctl(login + "export " + plain).exitCode, 0);
    ASSERT_EQ(varnexctl(login + "export --for-spreadsheet " + sheet).exitCode, 0);
    for (const std::string& path : {plain, sheet}) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    }
    const std::string p = ReadAll(plain), q = ReadAll(sheet);
    // Each cell is quoted and followed by a tab, and rows end in CRLF. The plain file keeps =, +
    // and @ as they are; the spreadsheet file puts an apostrophe in front of them.
    EXPECT_NE(p.find("\r\n\"=HYPERLINK(1)\"\t,\"SN300\"\t,\"in\"\t,\"+86\"\t"), std::string::npos)
        << p;
    EXPECT_NE(p.find("\"@rm\"\t"), std::string::npos);
    EXPECT_NE(q.find("\"'=HYPERLINK(1)\"\t,\"SN300\"\t,\"in\"\t,\"'+86\"\t"), std::string::npos)
        << q;
    EXPECT_NE(q.find("\"'@rm\"\t"), std::string::npos);
    std::remove(plain.c_str());
    std::remove(sheet.c_str());
}

// Lines that could not be read are problems: the closing words say so, in --lang for the
// over-long line, and nothing imported is said as such.
TEST(Varnexctl, ImportClosingWordsMatchWhatWasRead) {
    auto replies = loadingReplies();  // outlives the server's reader threads
    ScriptedServer s;
    s.setResponder(
        [&](const std::string& f) { return replies.count(f) ? replies[f] : std::string(); });
    const std::string file = ::testing::TempDir() + "varnexctl_unread.csv";
    // The header (GBK) as the console writes it, then a short row and an over-long one.
    ASSERT_EQ(varnexctl(server(s) + " --user east3 --password demo2026 export " + file).exitCode,
              0);
    std::string bytes = ReadAll(file);
    // Keeps the header through its CRLF, then adds a one-cell row and a 70000-byte row, past the
    // 65536 limit in the message below.
    bytes = bytes.substr(0, bytes.find("\r\n") + 2) + "\"short\"\t\r\n" + std::string(70000, 'x') +
            "\r\n";
    std::ofstream(file, std::ios::binary) << bytes;
    Result r = varnexctl(server(s) + " --user east3 --password demo2026 import " + file, true);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.out.find("第2行: 不是20列，未导入"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("line 3: longer than 65536 bytes"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("导入设备成功"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("没有导入任何设备\n"), std::string::npos) << r.out;
    std::remove(file.c_str());
}

TEST(Varnexctl, SilentServerTimesOut) {
    // No responder is set, so the login is never answered.
    ScriptedServer s;
    Result r = varnexctl(server(s) + " --user east3 --password demo2026 --timeout 1 dump");
    // --timeout 1 with no answer gives exit 4.
    EXPECT_EQ(r.exitCode, 4);
}

TEST(Varnexctl, SeveralServersNeedAPick) {
    auto replies = loadingReplies();  // outlives the servers' reader threads
    // t is declared before the servers, so it outlives the responder that captures it by
    // reference; it is set before any run.
    std::string t;
    ScriptedServer dispatcher, target;
    t = std::to_string(target.port());
    dispatcher.setResponder([&](const std::string&) {
        // Answers every frame with two addresses that share the target's port.
        return Frame("[1, 2, [[\"127.0.0.1\", " + t + "], [\"127.0.0.2\", " + t + "]]]");
    });
    target.setResponder(
        [&](const std::string& f) { return replies.count(f) ? replies[f] : std::string(); });
    const std::string common = server(dispatcher) +
                               " --user east3 --password demo2026 --known 127.0.0.2:" + t +
                               " --known 127.0.0.1:" + t;
    Result list = varnexctl(common + " dump users", true);
    EXPECT_EQ(list.exitCode, 3);
    EXPECT_NE(list.out.find("1) 127.0.0.2:" + t), std::string::npos) << list.out;
    Result picked = varnexctl(common + " --pick 2 dump units");
    EXPECT_EQ(picked.exitCode, 0);
    EXPECT_NE(picked.out.find("销售部"), std::string::npos);
    // Exactly one connection shows that the listing run never connected to the target.
    EXPECT_EQ(target.connectionCount(), 1);
}

}  // namespace
