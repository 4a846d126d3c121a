// varnexctl device add|modify against the reference server with the demo data: what one
// account adds and changes, another account sees in its dump; what the edit dialog's
// checks refuse never reaches the server.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/varnexctl_fixture.h"

namespace {

using e2e::Result;

class VarnexctlDevice : public e2e::VarnexctlTest {
protected:
    // The dump line of the device with this serial, as `user` sees it ("" when absent).
    std::string DumpedDevice(const std::string& user, const std::string& serial) {
        const Result dump = Run(user, "dump devices");
        EXPECT_EQ(dump.exitCode, 0);
        const std::string key = "\"serial\":\"" + serial + "\"";
        const auto at = dump.out.find(key);
        if (at == std::string::npos) return {};
        const auto begin = dump.out.rfind('\n', at);
        const auto end = dump.out.find('\n', at);
        return dump.out.substr(begin == std::string::npos ? 0 : begin + 1,
                               end - (begin == std::string::npos ? 0 : begin + 1));
    }
};

// east3 (id 7 in the demo data) owns the units 1 to 3 and the groups 1 to 3.
TEST_F(VarnexctlDevice, AddAndModifyAreSeenByAnotherAccount) {
    const Result added = Run("east3",
                             "device add --owner 7 --name '新对讲机 E2E' --serial ' abc:e2e1 ' "
                             "--type 2 --unit 1 --group 2 --sim 13912345678 --inner 内1 "
                             "--remark 'added by varnexctl'");
    ASSERT_EQ(added.exitCode, 0);
    // Upper-cased and trimmed as the dialog sends it; registered today, paid to the month's end.
    EXPECT_NE(added.out.find("\"serial\":\"ABC:E2E1\""), std::string::npos) << added.out;
    const std::string seen = DumpedDevice("east1", "ABC:E2E1");
    ASSERT_FALSE(seen.empty());
    EXPECT_NE(seen.find("\"name\":\"新对讲机 E2E\""), std::string::npos) << seen;
    EXPECT_NE(seen.find("\"type\":2,\"sim\":\"13912345678\",\"inner_name\":\"内1\""),
              std::string::npos)
        << seen;
    EXPECT_NE(seen.find("\"unit\":1,\"group\":2"), std::string::npos) << seen;
    const auto id = seen.substr(seen.find("\"id\":") + 5);
    const std::string deviceId = id.substr(0, id.find(','));

    // Only the remark changes: unit, group and type stay the device's own.
    const Result modified = Run("east3", "device modify " + deviceId + " --remark changed");
    ASSERT_EQ(modified.exitCode, 0);
    const std::string after = DumpedDevice("east1", "ABC:E2E1");
    EXPECT_NE(after.find("\"remark\":\"changed\""), std::string::npos) << after;
    EXPECT_NE(after.find("\"type\":2,"), std::string::npos) << after;
    EXPECT_NE(after.find("\"unit\":1,\"group\":2"), std::string::npos) << after;

    // A level-1 account may change the serial, and move the device to another unit.
    ASSERT_EQ(Run("east1", "device modify " + deviceId + " --serial 86199999 --unit 3").exitCode,
              0);
    const std::string moved = DumpedDevice("east3", "86199999");
    EXPECT_NE(moved.find("\"unit\":3,"), std::string::npos) << moved;
}

// Another tool may register lower-case serials. The dialog's serial check refuses them on
// every OK; the command must not turn such a serial into another one behind the user's back
// (a level-1 account may change serials, so an upper-cased copy would be sent).
TEST_F(VarnexctlDevice, AnUntouchedSerialIsNeverUpperCased) {
    server_test::Client other(server->port());
    ASSERT_EQ(other.login("east1", "demo2026").integer(1), 0);
    other.send(13, [](wire::FrameBuilder& b) {
        b.integer(251)
            .integer(1)
            .integer(7)
            .text("lower case")
            .text("abc12345")
            .integer(1)
            .text("")
            .text("")
            .text("")
            .integer(1)
            .integer(1)
            .text("2026-01-01")
            .text("2026-01-31");
    });
    const server_test::Frame added = other.waitFor(251, 1);
    const int id = added.at(2).via.array.ptr[0].as<int>();
    const Result r = Run("east1", "device modify " + std::to_string(id) + " --remark kept", true);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.out.find("Device ID is not legal"), std::string::npos) << r.out;
    EXPECT_FALSE(DumpedDevice("east1", "abc12345").empty());
    EXPECT_TRUE(DumpedDevice("east1", "ABC12345").empty());
}

TEST_F(VarnexctlDevice, TheDialogsChecksRefuseBeforeTheServerIsAsked) {
    const struct {
        const char* user;
        std::string command;
        const char* message;
    } cases[] = {
        {"east3", "device add --owner 7 --name abcd --serial 12345G --type 1 --unit 1 --group 1",
         "Device ID is not legal"},
        {"east3",
         "--lang zh device add --owner 7 --name abc --serial 123456 --type 1 --unit 1 --group 1",
         "设备名称请控制在4个字母以上20个汉字以内"},
        {"east3", "device add --owner 7 --name abcd --serial 86100001 --type 1 --unit 1 --group 1",
         "Device serial number already exists"},
        {"east3",
         "device add --owner 7 --name abcd --serial 123456 --type 1 --unit 1 --group 1 "
         "--sim 139-1",
         "--sim takes digits only"},
        {"east3",
         "device add --owner 7 --name " + std::string(31, 'n') +
             " --serial 123456 --type 1 --unit 1 --group 1",
         "--name is longer than 30 bytes"},
        {"east3", "device add --owner 7 --name abcd --serial 123456 --type 1 --unit 4 --group 1",
         "unit 4 is not a unit of the device's owner 7"},
        {"east3", "device modify 1 --serial 86100099",
         "No permission to change device serial number"},
        {"east3", "device modify 99999 --remark x", "no cached device has the id 99999"},
        {"east3", "device modify 1 --name \"it's\"",
         "Device name can not have single quotes"},  // Checked before the login, still in --lang.
        {"east3", "--lang zh device renew --months 0 --fee 30 1", "续费月数不能为0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const Result r = Run(c.user, c.command, true);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
    // Nothing of it reached the server.
    EXPECT_EQ(Run("admin", "dump devices").out.find("\"name\":\"abcd\""), std::string::npos);
}

}  // namespace
