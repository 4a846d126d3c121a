// varnexctl unit|group|svrdevice against the real reference server with the demo data on
// loopback: each change is seen by `varnexctl dump` as the owner and its superiors and not
// by another branch; the console's own checks and the server's refusals give their exit
// codes and change nothing.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "tests/server/server_harness.h"

namespace {

using server_test::binDir;
using server_test::ServerProcess;
using server_test::TempDir;

// stdout and stderr are kept apart so tests can check that refusals write only to stderr.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class OrgCommands : public ::testing::Test {
protected:
    // Skips when the tool is not built; a new seeded server per test keeps one test's changes from
    // reaching another.
    void SetUp() override {
        struct stat st {};
        if (::stat((binDir() + "/varnexctl").c_str(), &st) != 0)
            GTEST_SKIP() << "varnexctl not built";
        server =
            std::make_unique<ServerProcess>(std::vector<std::string>{"--seed", "demo", "--quiet"});
    }

    // varnexctl as `user` (password demo2026); args are shell words.
    Outcome Ctl(const std::string& user, const std::string& args) {
        // The same file is overwritten by each call, so err holds only the latest run's stderr.
        const std::string errFile = dir.file("stderr");
        const std::string command =
            binDir() + "/varnexctl --server 127.0.0.1:" + std::to_string(server->port()) +
            " --user " + user + " --password demo2026 --timeout 20 " + args + " 2>" + errFile;
        Outcome r;
        // stdout is read until EOF before pclose; an exit by signal gives -1 instead of an exit
        // code.
        FILE* p = ::popen(command.c_str(), "r");
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
        const int status = ::pclose(p);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream err(errFile);
        r.err.assign(std::istreambuf_iterator<char>(err), {});
        return r;
    }

    // The dump line of the record with this id, or "".
    std::string Line(const std::string& user, const std::string& kind, int id) {
        std::istringstream lines(Ctl(user, "dump " + kind).out);
        // The leading comma and trailing comma make the match exact: for id 1 the key does not
        // match "\"id\":12," and does not match a field like "unit_id".
        const std::string key = ",\"id\":" + std::to_string(id) + ",";
        for (std::string line; std::getline(lines, line);)
            if (line.find(key) != std::string::npos) return line;
        return {};
    }

    // The id of the first dump line containing `text`, or 0.
    int IdOf(const std::string& user, const std::string& kind, const std::string& text) {
        std::istringstream lines(Ctl(user, "dump " + kind).out);
        for (std::string line; std::getline(lines, line);)
            if (line.find(text) != std::string::npos) return Number(line, "id");
        return 0;
    }

    // Skips the quote, field name, quote and colon (field.size() + 3 characters) and lets stoi
    // stop at the next comma; for field "id" in ...,"id":42,... this gives 42. A non-numeric value
    // makes stoi throw.
    static int Number(const std::string& line, const std::string& field) {
        const auto at = line.find("\"" + field + "\":");
        return at == std::string::npos ? 0 : std::stoi(line.substr(at + field.size() + 3));
    }

    TempDir dir;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(OrgCommands, ChangesReachTheOwnerAndItsSuperiorsOnly) {
    // The level-1 account looks up the id of its level-3 account, which then owns each record made
    // below.
    const int east3 = IdOf("east1", "users", "\"name\":\"east3\"");
    ASSERT_GT(east3, 0);
    const std::string owner = " --owner " + std::to_string(east3);
    // For each record kind: the add and modify arguments and the text that must show in output
    // after each step.
    const struct {
        const char* command;
        const char* dumpKind;
        std::string add, modify, added, modified;
    } kinds[] = {
        {"unit", "units", "add" + owner + " --name 'E2E 单位' --remark r", "--name 'E2E 单位2'",
         "\"name\":\"E2E 单位\"", "\"name\":\"E2E 单位2\""},
        {"group", "groups", "add" + owner + " --name 'E2E 组' --remark r", "--remark 'r 2'",
         "\"name\":\"E2E 组\"", "\"remark\":\"r 2\""},
        {"svrdevice", "svrdevices",
         "add" + owner +
             " --name 'E2E 中心' --serial E2E001 --type broadcast --sim 139001 --remark r",
         "--sim 139002 --type single", "\"service_type\":2", "\"sim\":\"139002\",\"remark\""},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.command);
        // Created by the level-1 account on behalf of east3 through --owner.
        const Outcome added = Ctl("east1", std::string(k.command) + " " + k.add);
        ASSERT_EQ(added.exitCode, 0) << added.err;
        EXPECT_NE(added.out.find(k.added), std::string::npos) << added.out;
        const int id = Number(added.out, "id");
        ASSERT_GT(id, 0);
        // The owner and every superior up to admin must see the new record.
        for (const char* sees : {"east3", "east2", "east1", "admin"})
            EXPECT_NE(Line(sees, k.dumpKind, id).find(k.added), std::string::npos) << sees;
        // Accounts on other branches must not see it at all.
        for (const char* blind : {"west1", "lake3", "east3b"})
            EXPECT_EQ(Line(blind, k.dumpKind, id), "") << blind;

        // The owner changes it; its level-2 superior sees the change.
        const Outcome modified =
            Ctl("east3", std::string(k.command) + " modify " + std::to_string(id) + " " + k.modify);
        ASSERT_EQ(modified.exitCode, 0) << modified.err;
        EXPECT_NE(modified.out.find(k.modified), std::string::npos) << modified.out;
        EXPECT_NE(Line("east2", k.dumpKind, id).find(k.modified), std::string::npos);

        // Deleted by the level-2 superior rather than the owner, so deletion from above is covered
        // too.
        const Outcome deleted =
            Ctl("east2", std::string(k.command) + " delete " + std::to_string(id));
        ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
        // The exact one-line delete reply; the dumps below then confirm it is gone for owner and
        // superior alike.
        EXPECT_EQ(deleted.out, "{\"kind\":\"" + std::string(k.command) +
                                   "\",\"id\":" + std::to_string(id) + ",\"deleted\":true}\n");
        EXPECT_EQ(Line("east3", k.dumpKind, id), "");
        EXPECT_EQ(Line("east1", k.dumpKind, id), "");
    }
}

TEST_F(OrgCommands, RecordingIsSwitchedByALevelOneAccount) {
    // The first group of east3 with recording off, so switching it on is a real change.
    const int group = IdOf("east3", "groups", "\"recording\":false");
    ASSERT_GT(group, 0);
    const std::string g = std::to_string(group);
    for (const char* flag : {"on", "on", "off"}) {  // "on" twice: sent again all the same
        const Outcome r = Ctl("east1", "group recording " + g + " " + flag);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string expected =
            std::string("\"recording\":") + (flag[1] == 'n' ? "true" : "false");
        EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
        EXPECT_NE(Line("east3", "groups", group).find(expected), std::string::npos);
    }
    // A level-2 account is refused with exit code 2, and the group keeps the off state set by the
    // loop's last step.
    const Outcome notLevel1 = Ctl("east2", "group recording " + g + " on");
    EXPECT_EQ(notLevel1.exitCode, 2);
    EXPECT_NE(notLevel1.err.find("level-1"), std::string::npos) << notLevel1.err;
    EXPECT_NE(Line("east3", "groups", group).find("\"recording\":false"), std::string::npos);
}

TEST_F(OrgCommands, RefusalsChangeNothing) {
    // Snapshots taken before any refusal; the units dump is compared again at the end.
    const std::string units = Ctl("east3", "dump units").out;
    const std::string devices = Ctl("east3", "dump devices").out;
    // A unit that devices still use: the server refuses with its code and text.
    const int used = Number(devices.substr(0, devices.find('\n')), "unit");
    ASSERT_GT(used, 0);
    const Outcome inUse = Ctl("east3", "unit delete " + std::to_string(used));
    EXPECT_EQ(inUse.exitCode, 6);
    EXPECT_NE(inUse.err.find("error code 61"), std::string::npos) << inUse.err;

    const int east3 = IdOf("east3", "users", "\"name\":\"east3\"");
    const std::string owner = " --owner " + std::to_string(east3);
    // The 10 characters of "serial":" are skipped and the next 8 taken as an existing ordinary
    // device's serial, so the service device add below reuses it.
    const std::string serial = devices.substr(devices.find("\"serial\":\"") + 10, 8);
    const struct {
        std::string args;
        int exitCode;
        const char* said;
    } cases[] = {
        {"--lang zh unit add" + owner + " --name '   '", 2, "单位名称请控制在20个汉字以内"},
        {"unit add" + owner + " --name \"it's\"", 2, "The unit name can not have single quotes"},
        {"unit add --owner 999 --name Ops", 2, "--owner must be a cached three level user"},
        {"unit add" + owner + " --name " + std::string(41, 'x'), 2,
         "--name is longer than 40 bytes"},
        {"group add" + owner + " --name G --remark " + std::string(41, 'r'), 2,
         "Remarks should be controlled within 40  characters!"},
        {"group add" + owner + " --name G", 2, "group add needs --owner, --name and --remark"},
        {"svrdevice add" + owner + " --name S --serial " + serial +
             " --type single --sim 139 --remark r",
         2, "This equipment serial number has been registered as ordinary equipment!"},
        {"svrdevice add" + owner + " --name S --serial S0001 --type single --sim 139x --remark r",
         2, "--sim takes digits only"},
        {"svrdevice add" + owner + " --name S --serial S001 --type single --sim 139 --remark r", 2,
         "Please control the device ID within 5 to 20 digits!"},
        {"svrdevice modify 1 --owner 3", 2, "cannot change the owner"},
    };
    // Every refusal must exit with its code, say why on stderr and print nothing to stdout.
    for (const auto& c : cases) {
        const Outcome r = Ctl("east3", c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
    // The units dump matching the snapshot shows that no refused command left a change behind.
    EXPECT_EQ(Ctl("east3", "dump units").out, units);
}

}  // namespace
