// Every request builder against frames written by msgpack-c's own packer from readable
// text, and byte for byte where the form itself is the point.

#include <gtest/gtest.h>

#include <string>

#include "core/link/requests.h"
#include "platform/gbk.h"
#include "tests/support/msgpack_text.h"

namespace {

using testing_support::Frame;

// Renders bytes as uppercase hex pairs separated by spaces, so a mismatch prints readable bytes
// instead of raw binary.
std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Every field holds a distinct value, so a builder that swapped two fields would produce a
// different frame; the name is GBK bytes.
DeviceFields device() {
    DeviceFields d;
    d.owner = 30;
    d.name = platform::utf8ToGbk("一号机");
    d.serial = "SN300";
    d.type = 2;
    d.sim = "13800000000";
    d.innerName = "in";
    d.remark = "rm";
    d.unit = 100;
    d.group = 200;
    d.registrationDate = "2026-01-02";
    d.serviceExpiry = "2027-01-02";
    return d;
}

// Every field is distinct here too, so the service-device builders cannot swap two fields
// unnoticed.
ServiceDeviceFields serviceDevice() {
    ServiceDeviceFields d;
    d.owner = 30;
    d.name = "Center";
    d.serial = "SV400";
    d.serviceType = 2;
    d.sim = "139";
    d.remark = "rm";
    return d;
}

// Add device carries all thirteen elements, the two dates included, while modify device puts the
// record id first and stops before the dates; renewal inserts a kind before its last value, 1 for
// 12 months and 2 for -1.
TEST(Requests, EveryBuilderWritesItsElementsInTheServersOrder) {
    // The builders get GBK bytes, while the expected text below is written as readable UTF-8.
    const std::string unit = platform::utf8ToGbk("销售部");
    const struct {
        const char* name;
        std::string frame;
        const char* text;
    } cases[] = {
        {"heartbeat", requests::Heartbeat(), "[0]"},
        {"login", requests::Login("east3", "demo2026"), R"([1, "east3", "demo2026", "manager"])"},
        {"user list", requests::UserList(), "[254, 0]"},
        {"unit list", requests::UnitList(), "[253, 0]"},
        {"group list", requests::GroupList(), "[252, 0]"},
        {"allocated units", requests::AllocatedUnits(40), "[248, 0, 40]"},
        {"device types", requests::DeviceTypes(), "[250, 0]"},
        {"device list", requests::DeviceList(), "[251, 0]"},
        {"service device list", requests::ServiceDeviceList(), "[249, 0]"},
        {"switching groups", requests::SwitchGroupsList(), "[246, 0]"},
        {"friends", requests::FriendsList(), "[244, 0]"},
        {"device status", requests::DeviceStatusList(), "[8, 0]"},
        {"add user", requests::AddUser("u1", "pw", "rm", 4), R"([254, 1, "u1", "pw", "rm", 4])"},
        // The request's order; the notification carries password, remark, name.
        {"modify user", requests::ModifyUser(40, "u1", "pw", "rm"),
         R"([254, 2, 40, "u1", "pw", "rm"])"},
        {"delete user", requests::DeleteUser(40), "[254, 5, 40]"},
        {"set superior", requests::SetSuperior(30, 21), "[254, 6, 30, 21]"},
        {"allocate units", requests::AllocateUnits(40, {100, 70000}), "[248, 1, 40, [100, 70000]]"},
        {"add unit", requests::AddUnit(30, unit, "r"), R"([253, 1, 30, "销售部", "r"])"},
        {"modify unit", requests::ModifyUnit(100, unit, ""), R"([253, 2, 100, "销售部", ""])"},
        {"delete unit", requests::DeleteUnit(100), "[253, 3, 100]"},
        {"add group", requests::AddGroup(30, "G1", "r"), R"([252, 1, 30, "G1", "r"])"},
        {"modify group", requests::ModifyGroup(200, "G2", "r2"), R"([252, 2, 200, "G2", "r2"])"},
        {"recording on", requests::SetRecording(200, true), "[252, 4, 200, 1]"},
        {"recording off", requests::SetRecording(200, false), "[252, 4, 200, 0]"},
        {"delete group", requests::DeleteGroup(200), "[252, 3, 200]"},
        {"add device", requests::AddDevice(device()),
         R"([251, 1, 30, "一号机", "SN300", 2, "13800000000", "in", "rm", 100, 200, "2026-01-02", "2027-01-02"])"},
        {"modify device", requests::ModifyDevice(300, device()),
         R"([251, 2, 300, "一号机", "SN300", 2, "13800000000", "in", "rm", 100, 200])"},
        {"renew", requests::RenewDevice(300, 12, 50, 600), "[251, 3, 300, 12, 50, 1, 600]"},
        {"renew without months", requests::RenewDevice(300, -1, 50, 0),
         "[251, 3, 300, -1, 50, 2, 0]"},
        {"delete device", requests::DeleteDevice(300), "[251, 4, 300]"},
        {"switching groups of one", requests::SetSwitchGroups("SN300", {200, 201}),
         R"([246, 1, "SN300", [200, 201]])"},
        {"friends of one", requests::SetFriends("SN300", {"SN301", "SN302"}),
         R"([244, 1, "SN300", ["SN301", "SN302"]])"},
        {"point call on", requests::SetPointCall("SN300", true), R"([19, "SN300", 5, 1])"},
        {"point call off", requests::SetPointCall("SN300", false), R"([19, "SN300", 5, 0])"},
        {"add service device", requests::AddServiceDevice(serviceDevice()),
         R"([249, 1, 30, "Center", "SV400", 2, "139", "rm"])"},
        {"modify service device", requests::ModifyServiceDevice(400, serviceDevice()),
         R"([249, 2, 400, "Center", "SV400", 2, "139", "rm"])"},
        {"delete service device", requests::DeleteServiceDevice(400), "[249, 3, 400]"},
    };
    // Both sides go through hex, so a failure shows the differing bytes, tagged with the case
    // name.
    for (const auto& c : cases) EXPECT_EQ(hex(c.frame), hex(Frame(c.text))) << c.name;
}

// The substrings start at offset 6 because each frame carries six bytes before its msgpack array,
// as the full frames here show; months of 0 get kind 2 like -1, an empty unit list is still
// written as an empty array, and a 40-byte name uses the 0xDA marker with the big-endian length 00
// 28 = 40.
TEST(Requests, FormsThatMatterByteForByte) {
    const struct {
        const char* name;
        std::string bytes;
        const char* hex;
    } cases[] = {
        {"add device: a fixarray of 13", requests::AddDevice(device()).substr(6, 1), "9D"},
        {"renewal: a fixarray of 7, kind 2 for no months", requests::RenewDevice(300, 0, 50, 0),
         "FA FB 0B 00 00 00 97 CC FB 03 CD 01 2C 00 32 02 00 0D"},
        {"no units: an empty array", requests::AllocateUnits(40, {}),
         "FA FB 06 00 00 00 94 CC F8 01 28 90 0D"},
        {"a 40-byte name: raw 16, never str 8",
         requests::Login(std::string(40, 'a'), "p").substr(6, 6), "94 01 DA 00 28 61"},
        {"point call", requests::SetPointCall("S", true), "FA FB 06 00 00 00 94 13 A1 53 05 01 0D"},
    };
    // The comparison is against hand-written hex, so the exact encoding must match, not just the
    // decoded values.
    for (const auto& c : cases) EXPECT_EQ(hex(c.bytes), c.hex) << c.name;
}

}  // namespace
