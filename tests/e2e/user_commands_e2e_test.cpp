// varnexctl user ... against the reference server with the demo data: each change is seen
// by `varnexctl dump` as another account, and refusals exit with the documented codes.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>
#include <string>

#include "tests/server/server_harness.h"
#include "tests/support/run_command.h"

namespace {

using server_test::ServerProcess;

// Exit code and combined stdout and stderr of one run.
struct Result {
    int exitCode = -1;
    std::string out;
};

class UserCommands : public ::testing::Test {
protected:
    // Runs varnexctl as `user` (password from the environment); stderr joins stdout.
    Result Run(const std::string& user, const std::string& command) {
        // The password goes in through the environment, so it never appears on the command line.
        const std::string cmd = "VARNEX_PASSWORD=demo2026 " + server_test::binDir() +
                                "/varnexctl --server 127.0.0.1:" + std::to_string(server.port()) +
                                " --user " + user + " " + command + " 2>&1";
        const testing_support::CommandResult c = testing_support::RunCommand(cmd);
        return {c.exitCode, c.out};
    }
    // The dump line of the account named `name`, as `as` sees it ("" when not seen).
    std::string Seen(const std::string& as, const std::string& name) {
        const Result r = Run(as, "dump users");
        const std::string key = "\"name\":\"" + name + "\"";
        std::size_t at = r.out.find(key);
        if (at == std::string::npos) return {};
        const std::size_t begin = r.out.rfind('\n', at);
        return r.out.substr(begin == std::string::npos ? 0 : begin + 1,
                            r.out.find('\n', at) - (begin == std::string::npos ? 0 : begin + 1));
    }

    ServerProcess server{{"--seed", "demo", "--quiet"}};
};

TEST_F(UserCommands, ChangesAreSeenByAnotherAccount) {
    const Result added =
        Run("east1", "user add --name cliuser --password secret99 --level 3 --remark 备注");
    ASSERT_EQ(added.exitCode, 0) << added.out;
    EXPECT_NE(added.out.find("\"name\":\"cliuser\""), std::string::npos);
    const std::string seen = Seen("admin", "cliuser");
    ASSERT_NE(seen, "");
    EXPECT_NE(seen.find("\"level\":3"), std::string::npos);
    EXPECT_NE(seen.find("\"remark\":\"备注\""), std::string::npos);
    // The text between "id": and the next comma, kept as a string so it can be pasted straight
    // into later commands.
    const std::string id = seen.substr(
        seen.find("\"id\":") + 5, seen.find(',', seen.find("\"id\":")) - seen.find("\"id\":") - 5);

    ASSERT_EQ(Run("east1", "user modify " + id + " --password newpass1").exitCode, 0);
    EXPECT_NE(Seen("admin", "cliuser").find("\"password\":\"newpass1\""), std::string::npos);

    // east2b has id 5 in the demo data.
    ASSERT_EQ(Run("east1", "user superior " + id + " 5").exitCode, 0);
    EXPECT_NE(Seen("admin", "cliuser").find("\"ancestor2\":5"), std::string::npos);

    const Result deleted = Run("east1", "user delete " + id);
    ASSERT_EQ(deleted.exitCode, 0) << deleted.out;
    // The exact one-line delete reply, then the account must vanish from admin's dump.
    EXPECT_EQ(deleted.out, "{\"kind\":\"user\",\"id\":" + id + ",\"deleted\":true}\n");
    EXPECT_EQ(Seen("admin", "cliuser"), "");
}

TEST_F(UserCommands, RefusalsAndTheirExitCodes) {
    struct Case {
        const char* user;
        const char* command;
        int exitCode;
        const char* message;
    };
    // Each case gives the account that runs it, the command, the exit code and a piece of the
    // expected message.
    const Case cases[] = {
        {"east1", "user add --name abc --password secret99 --level 2", 2,
         "User name length is not valid"},
        {"east1", "user add --name someone --password 123456 --level 2", 2,
         "The password is illegal"},
        {"east1", "user add --name someone --password secret99 --level 4", 2,
         "may create accounts of level 2, 3"},
        {"east1", "user add --name east2 --password secret99 --level 2", 6,
         "the server refused: error code"},
        {"east1", "--lang zh user delete 2", 2, "你不能删除自己"},
        {"east1", "user modify 2 --name other1", 2, "You cannot modify your own name"},
        {"east1", "user delete 9999", 2, "no cached user has the id 9999"},
        {"east2", "user superior 7 5", 2, "only a level-1 account"},
        {"east3", "user units 7 1", 2, "The selected user is not a Level 4 user"},
        {"east1", "user add --name x", 2,
         "user add needs --name, --password-file (or --password) and --level"},
        {"east1", "user add --name someone --password secret99 --password-file - --level 2", 2,
         "give --password or --password-file, not both"},
        {"east1", "user add --name someone --password-file /nonexistent --level 2", 2,
         "cannot read the password file /nonexistent"},
        {"east1", "user modify", 2, "needs one user id"},
    };
    // Each case runs against the one seeded server of this test; none succeeds, so the data stays
    // as seeded between cases.
    for (const Case& c : cases) {
        const Result r = Run(c.user, c.command);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.command << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.command << "\n" << r.out;
    }
}

}  // namespace
