#pragma once
// A reference server with the demo data, and varnexctl run against it as a demo account
// (password demo2026).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/server/server_harness.h"
#include "tests/support/run_command.h"

namespace e2e {

struct Result {
    int exitCode = -1;
    std::string out;
};

class VarnexctlTest : public ::testing::Test {
protected:
    void SetUp() override {
        struct stat st {};
        ASSERT_EQ(::stat((server_test::binDir() + "/varnexctl").c_str(), &st), 0)
            << "varnexctl not built";
        server = std::make_unique<server_test::ServerProcess>(
            std::vector<std::string>{"--seed", "demo", "--quiet"});
    }

    // Runs varnexctl as `user`; stderr joins stdout when asked.
    Result Run(const std::string& user, const std::string& command, bool withErrors = false) {
        const std::string line = server_test::binDir() +
                                 "/varnexctl --server 127.0.0.1:" + std::to_string(server->port()) +
                                 " --user " + user + " --password demo2026 --timeout 20 " +
                                 command + (withErrors ? " 2>&1" : " 2>/dev/null");
        const testing_support::CommandResult c = testing_support::RunCommand(line);
        return {c.exitCode, c.out};
    }

    std::unique_ptr<server_test::ServerProcess> server;
};

}  // namespace e2e
