// The demo data set as the headless console loads it: varnexctl dump against a seeded
// server shows each account its share.

#include "tests/server/server_harness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

using namespace server_test;

namespace {

// Counts the JSON lines of varnexctl dump by their "kind".
std::map<std::string, int> dump(std::uint16_t port, const std::string& user) {
    const std::string command = binDir() + "/varnexctl --server 127.0.0.1:" + std::to_string(port) +
                                " --user " + user + " --password demo2026 --timeout 20 dump";
    FILE* out = ::popen(command.c_str(), "r");
    EXPECT_NE(out, nullptr);
    std::map<std::string, int> kinds;
    char line[4096];
    while (out && std::fgets(line, sizeof line, out)) {
        const std::string text = line;
        const auto at = text.find("\"kind\":\"");
        if (at == std::string::npos) continue;
        const auto start = at + 8;
        ++kinds[text.substr(start, text.find('"', start) - start)];
    }
    EXPECT_EQ(out ? ::pclose(out) : -1, 0) << command;
    return kinds;
}

TEST(ServerWithVarnexctl, DumpShowsTheDemoDataOfEachLevel) {
    struct stat st {};
    if (::stat((binDir() + "/varnexctl").c_str(), &st) != 0) GTEST_SKIP() << "varnexctl not built";
    TempDir dir;
    ServerProcess server({"--db", dir.file("demo.db"), "--seed", "demo", "--quiet"});
    struct Case {
        const char* user;
        int users, devices, units;
    };
    // The user counts include the own account, which the client adds from the login.
    const Case cases[] = {{"admin", 17, 320, 11}, {"east1", 12, 260, 8}, {"east3", 4, 100, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.user);
        std::map<std::string, int> kinds = dump(server.port(), k.user);
        EXPECT_EQ(kinds["user"], k.users);
        EXPECT_EQ(kinds["device"], k.devices);
        EXPECT_EQ(kinds["unit"], k.units);
        EXPECT_GT(kinds["group"], 0);
    }
}

}  // namespace
