// varnexctl migrate between reference servers on loopback: a generated level-3 account's
// data copied to another server's level-3 account and seen there by dump, a re-run that
// copies nothing twice, a new target that receives everything, and a silent target.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/server/server_harness.h"
#include "tests/support/dump_line.h"
#include "tests/support/run_command.h"

namespace {

using server_test::ServerProcess;
using Fields = testing_support::DumpFields;

// The exit code and whatever the shell line sent to stdout, which also holds stderr when the
// caller asked for it.
struct Result {
    int exitCode = -1;
    std::string out;
};

// env is put verbatim before the password variable and must end with a space, as the re-run passes
// "VARNEX_TARGET_PASSWORD=... "; stderr is either merged into out or thrown away.
Result Varnexctl(const std::string& args, bool withErr = false, const std::string& env = "") {
    const std::string cmd = env + "VARNEX_PASSWORD=demo2026 " + server_test::binDir() +
                            "/varnexctl " + args + (withErr ? " 2>&1" : " 2>/dev/null");
    const testing_support::CommandResult c = testing_support::RunCommand(cmd);
    return {c.exitCode, c.out};
}

std::string At(const ServerProcess& s) {
    return "127.0.0.1:" + std::to_string(s.port());
}

// Only lines that end in a newline become rows, so a last line without one is dropped; EXPECT
// rather than ASSERT lets a failed dump return no rows and the caller go on.
std::vector<Fields> Dump(const ServerProcess& s, const std::string& user, const std::string& kind) {
    const Result r = Varnexctl("--server " + At(s) + " --user " + user + " dump " + kind);
    EXPECT_EQ(r.exitCode, 0);
    std::vector<Fields> rows;
    std::size_t start = 0;
    for (std::size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1)
        rows.push_back(testing_support::ParseDumpLine(r.out.substr(start, nl - start)));
    return rows;
}

// What an account's data looks like without the ids that differ between servers: each
// device with its unit, group and switching groups by name, each unit, group and service
// device by name and serial.
std::set<std::string> Picture(const ServerProcess& s, const std::string& user) {
    // Filled from the groups dump first, because device lines name their switching groups only by
    // id.
    std::map<std::string, std::string> groupNames;
    std::set<std::string> picture;
    for (const Fields& g : Dump(s, user, "groups")) {
        groupNames[g.at("id")] = g.at("name");
        picture.insert("group " + g.at("name") + " " + g.at("remark"));
    }
    for (const Fields& u : Dump(s, user, "units"))
        picture.insert("unit " + u.at("name") + " " + u.at("remark"));
    for (const Fields& d : Dump(s, user, "devices")) {
        std::string switching;
        std::string list = d.at("switch_groups");
        // A list such as [3,7] becomes " 3 7 " so the stream below reads one id per word; an
        // unknown id maps to an empty name through operator[].
        for (char& ch : list)
            if (ch == '[' || ch == ']' || ch == ',') ch = ' ';
        std::istringstream ids(list);
        // The set sorts the names, so ids [7,3] and [3,7] for groups B and A both give "A;B;",
        // whatever order each server stores them in.
        std::set<std::string> names;
        for (std::string id; ids >> id;) names.insert(groupNames[id]);
        for (const std::string& n : names) switching += n + ";";
        std::string line = "device";
        for (const char* key :
             {"name", "serial", "type", "sim", "inner_name", "remark", "unit_name", "group_name",
              "point_call", "registration_date", "service_expiry"})
            line += " " + d.at(key);
        picture.insert(line + " [" + switching + "]");
    }
    for (const Fields& v : Dump(s, user, "svrdevices"))
        picture.insert("svrdevice " + v.at("name") + " " + v.at("serial") + " " +
                       v.at("service_type") + " " + v.at("sim") + " " + v.at("remark"));
    return picture;
}

// Entries of a that are not in b; used to strip the target's own data from its picture.
std::set<std::string> Minus(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::set<std::string> out;
    for (const auto& x : a)
        if (!b.count(x)) out.insert(x);
    return out;
}

// Returns the first output line whose kind matches; the parsed kind value keeps its JSON quotes,
// hence the quotes added around kind. With no match the result is empty and a later ["copied"]
// lookup compares unequal to any count.
Fields Counts(const std::string& out, const char* kind) {
    for (std::size_t start = 0, nl; (nl = out.find('\n', start)) != std::string::npos;
         start = nl + 1) {
        Fields f = testing_support::ParseDumpLine(out.substr(start, nl - start));
        if (f["kind"] == std::string("\"") + kind + "\"") return f;
    }
    return {};
}

TEST(Migrate, CopiesEverythingOnceAndANewTargetReceivesEverything) {
    ServerProcess source({"--generate", "200", "--quiet"});
    ServerProcess target({"--seed", "demo", "--quiet"});
    // Taken before the migration so that Minus can remove what the target held already.
    const std::set<std::string> before = Picture(target, "direct3");
    const std::set<std::string> wanted = Picture(source, "g3-00001");
    // 200 devices alone would give 200 entries; more shows that groups, units or service devices
    // are in the picture too.
    ASSERT_GT(wanted.size(), 200u);

    const std::string migrate =
        "--server " + At(source) + " --user g3-00001 migrate " + At(target) + " direct3";
    // Here the target password is the last positional argument; the re-run below gives it through
    // the environment instead.
    const Result first = Varnexctl(migrate + " demo2026");
    ASSERT_EQ(first.exitCode, 0) << first.out;
    EXPECT_EQ(Counts(first.out, "device")["copied"], "200");
    EXPECT_EQ(Counts(first.out, "device")["refused"], "0");
    // The target account now holds its own data and an exact copy of the source's.
    EXPECT_EQ(Minus(Picture(target, "direct3"), before), wanted);

    // Again, with the target password from the environment: nothing is copied twice.
    const Result second = Varnexctl(migrate, false, "VARNEX_TARGET_PASSWORD=demo2026 ");
    ASSERT_EQ(second.exitCode, 0) << second.out;
    EXPECT_EQ(Counts(second.out, "device")["copied"], "0");
    // All 200 devices are recognised on the target as already there.
    EXPECT_EQ(Counts(second.out, "device")["existing"], "200");
    EXPECT_EQ(Counts(second.out, "unit")["copied"], "0");
    EXPECT_EQ(Minus(Picture(target, "direct3"), before), wanted);

    // A second, untouched server and a different level-3 account, to show the copy does not depend
    // on the first target.
    ServerProcess fresh({"--seed", "demo", "--quiet"});
    const std::set<std::string> freshBefore = Picture(fresh, "lake3");
    const Result third = Varnexctl("--server " + At(source) + " --user g3-00001 migrate " +
                                   At(fresh) + " lake3 demo2026");
    ASSERT_EQ(third.exitCode, 0) << third.out;
    EXPECT_EQ(Minus(Picture(fresh, "lake3"), freshBefore), wanted);
}

TEST(Migrate, RefusalsTimeOutsAndTheConsolesOwnChecks) {
    ServerProcess source({"--seed", "demo", "--quiet"});
    ServerProcess target({"--seed", "demo", "--quiet"});
    const std::string login = "--server " + At(source) + " --user east3 ";

    // A target that accepts the connection and never says a word.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    // Binds to port 0 on loopback so the kernel picks a free port, read back with getsockname;
    // with listen and no accept, a client's connect completes but no byte ever comes back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string silentAt = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

    struct Case {
        std::string args;
        int exitCode;
        const char* text;
    };
    // Each case gives the arguments, the exit code expected and a piece of text that must appear
    // in stdout and stderr merged.
    const Case cases[] = {
        {login + "migrate " + At(source) + " east3 demo2026", 2,
         "can not be the same as the current server"},
        {login + "migrate " + At(target) + " east3 '  '", 2,
         "Username and password can not be empty"},
        {login + "migrate " + At(target) + " east2 demo2026", 3,
         "Target user is not three level user"},
        {login + "migrate " + At(target) + " east3 wrong-pw", 3, "Error,Error code:"},
        // Same serials as the target's own east3 devices: the first device is refused.
        {login + "migrate " + At(target) + " lake3 demo2026", 6, "!"},
        {login + "--timeout 1 migrate " + silentAt + " east3 demo2026", 4,
         "did not answer in time"},
        {"--server " + At(source) + " --user east2 migrate " + At(target) + " east3 demo2026", 2,
         "only a level-3 account"},
    };
    // Run in order against the same two servers; every case is a refusal, so none changes the data
    // a later case meets.
    for (const Case& c : cases) {
        const Result r = Varnexctl(c.args, true);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.text), std::string::npos) << c.args << "\n" << r.out;
    }
    ::close(silent);
}

}  // namespace
