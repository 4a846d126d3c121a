// varnexctl export and device delete|renew|pointcall against the reference server with the
// demo data: what the file carries matches the dump, and each bulk change is seen by
// another account.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "core/devices/device_csv.h"
#include "platform/gbk.h"
#include "tests/e2e/varnexctl_fixture.h"

namespace {

using e2e::Result;

// Adds two helpers to the fixture's Run: one finds a single device's line in a dump, the other
// reads a quoted field from such a line.
class VarnexctlBulk : public e2e::VarnexctlTest {
protected:
    // The dump line of device `id` as `user` sees it ("" when absent).
    std::string DumpedDevice(const std::string& user, int id) {
        // This runs a full dump for the account on every call. EXPECT rather than ASSERT lets a
        // failed dump fall through and return "", so the caller's own checks report the failure.
        const Result dump = Run(user, "dump devices");
        EXPECT_EQ(dump.exitCode, 0);
        std::istringstream lines(dump.out);
        // The trailing comma keeps id 1 from matching ids 10 to 19. For example, the key for 1
        // ends in "id":1, which is not a prefix of a line holding "id":12,.
        const std::string key = "{\"kind\":\"device\",\"id\":" + std::to_string(id) + ",";
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(key, 0) == 0) return line;
        return {};
    }

    // Reads only quoted values, so a numeric field gives "". The leading quote in the key keeps
    // "name" from matching "unit_name" or "owner_name".
    static std::string Field(const std::string& line, const std::string& name) {
        const std::string key = "\"" + name + "\":\"";
        const auto at = line.find(key);
        if (at == std::string::npos) return {};
        const auto begin = at + key.size();
        // If there is no closing quote, find gives npos and substr takes the rest of the line.
        return line.substr(begin, line.find('"', begin) - begin);
    }
};

// The devices' dump lines of `user`, by serial.
std::map<std::string, std::string> DevicesBySerial(const std::string& dump) {
    // When two lines carry the same serial, the later one wins. Lines without a serial are
    // skipped. "svrdevice" lines are skipped because the quote before "device" in the key does not
    // match them.
    std::map<std::string, std::string> out;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        const std::string key = "\"serial\":\"";
        const auto at = line.find(key);
        if (line.find("\"kind\":\"device\"") == std::string::npos || at == std::string::npos)
            continue;
        const auto begin = at + key.size();
        out[line.substr(begin, line.find('"', begin) - begin)] = line;
    }
    return out;
}

// Reads an unquoted value up to the next comma or closing brace. For example, "unit":2, gives "2".
// On a string field the quotes come back as part of the value.
std::string Number(const std::string& line, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const auto at = line.find(key);
    if (at == std::string::npos) return {};
    const auto begin = at + key.size();
    return line.substr(begin, line.find_first_of(",}", begin) - begin);
}

TEST_F(VarnexctlBulk, ExportCarriesEveryDeviceAsTheDumpShowsIt) {
    // mkdtemp fills in the XXXXXX in place, so afterwards dir names the directory it created.
    char dir[] = "/tmp/varnex-export-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/east3.csv";
    ASSERT_EQ(Run("east3", "--lang zh export " + path).exitCode, 0);
    std::ifstream in(path, std::ios::binary);
    // The whole file is read as raw bytes, in binary mode, so the CRLF row ends stay as they are
    // for ReadCsv.
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const devices::CsvRead read = devices::ReadCsv(bytes);
    ASSERT_TRUE(read.headerOk);
    EXPECT_TRUE(read.malformed.empty());
    const Result dump = Run("east3", "dump devices");
    std::size_t devicesDumped = 0;
    // Counts "kind":"device" in the dump. "svrdevice" lines do not match because of the quote just
    // before "device".
    for (std::size_t at = 0; (at = dump.out.find("\"kind\":\"device\"", at)) != std::string::npos;
         ++at)
        ++devicesDumped;
    ASSERT_EQ(read.rows.size(), devicesDumped);
    ASSERT_FALSE(read.rows.empty());
    const auto& first = read.rows.front().cells;
    // The first CSV row is taken to be device 1. Name, unit and group go through gbkToUtf8, so the
    // zh export writes them in GBK; serial and expiry are compared as they are.
    const std::string line = DumpedDevice("east3", 1);
    EXPECT_EQ(platform::gbkToUtf8(first[devices::kCsvName]), Field(line, "name"));
    EXPECT_EQ(first[devices::kCsvSerial], Field(line, "serial"));
    EXPECT_EQ(first[devices::kCsvExpiry], Field(line, "service_expiry"));
    EXPECT_EQ(platform::gbkToUtf8(first[devices::kCsvUnit]), Field(line, "unit_name"));
    EXPECT_EQ(platform::gbkToUtf8(first[devices::kCsvGroup]), Field(line, "group_name"));
    // The password column never carries the value; it is six asterisks.
    EXPECT_EQ(first[devices::kCsvPassword], "******");
    // Cleanup is reached only if no ASSERT above failed.
    std::remove(path.c_str());
    ::rmdir(dir);
}

TEST_F(VarnexctlBulk, RenewMovesTheExpiryAndSetsTodaysRenewalDate) {
    // The device is read as east1 before and after the change that east3 makes, so the renewal
    // must show up for another account.
    const std::string before = DumpedDevice("east1", 2);
    const std::string expiry = Field(before, "service_expiry");
    // The substr calls below need the YYYY-MM-DD form, exactly 10 characters.
    ASSERT_EQ(expiry.size(), 10u) << before;
    // true merges stderr into out, so the closing summary can be searched for there.
    const Result r = Run("east3", "device renew --months 3 --fee 20 2", true);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("sent 1, confirmed 1, refused 0, unanswered 0"), std::string::npos);
    const std::string after = DumpedDevice("east1", 2);
    // The month is moved forward 3 and wrapped into the next year. Example: 2026-11-30 gives m=14,
    // so the result is 2027-02. Only year and month are compared, not the day.
    int y = std::stoi(expiry.substr(0, 4)), m = std::stoi(expiry.substr(5, 2)) + 3;
    if (m > 12) m -= 12, ++y;
    char ym[32];
    std::snprintf(ym, sizeof ym, "%04d-%02d", y, m);
    EXPECT_EQ(Field(after, "service_expiry").substr(0, 7), ym) << after;
    // 10 characters plus the terminating NUL. The date is taken in the test's local time zone.
    char today[11];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
    EXPECT_EQ(Field(after, "renewal_date"), today);
}

TEST_F(VarnexctlBulk, RenewalsBeyondThirtyTwoBitsAndMoreThanAHundredDeletesAreRefused) {
    // 36 months at a fee of 2147483647 (the largest 32-bit int) gives a total past 32 bits.
    const Result renew = Run("east3", "device renew --months 36 --fee 2147483647 1", true);
    EXPECT_EQ(renew.exitCode, 2);
    std::string ids;
    // Builds ids 1 to 101, one more than the hundred the test's name allows.
    for (int id = 1; id <= 101; ++id) ids += " " + std::to_string(id);
    EXPECT_EQ(Run("east3", "device delete" + ids).exitCode, 2);
    // Device 1 is still there, so nothing of the refused delete was carried out.
    EXPECT_FALSE(DumpedDevice("east3", 1).empty());
}

TEST_F(VarnexctlBulk, DeleteAndPointCallAreSeenByAnotherAccount) {
    const Result off = Run("east3", "device pointcall off 1 2");
    ASSERT_EQ(off.exitCode, 0);
    EXPECT_NE(DumpedDevice("east1", 1).find("\"point_call\":0"), std::string::npos);
    EXPECT_NE(DumpedDevice("east1", 2).find("\"point_call\":0"), std::string::npos);
    const Result del = Run("east3", "device delete 3 4");
    ASSERT_EQ(del.exitCode, 0);
    // Each deleted device is reported as its own JSON line; the one for id 3 is checked here.
    EXPECT_NE(del.out.find("{\"kind\":\"device\",\"id\":3,\"deleted\":true}"), std::string::npos);
    EXPECT_TRUE(DumpedDevice("east1", 3).empty());
    EXPECT_TRUE(DumpedDevice("east1", 4).empty());
    // Device 5 survives: only the ids that were named are deleted.
    EXPECT_FALSE(DumpedDevice("east1", 5).empty());
}

TEST_F(VarnexctlBulk, SwitchingGroupsAndFriendsKeepTheirOrder) {
    // Sets device 1's groups to 3, 1, 2. The dump below shows them in that order, not sorted.
    ASSERT_EQ(Run("east3", "device groups 1 3 1 2").exitCode, 0);
    ASSERT_EQ(Run("east3", "device friends 1 86100003 86100002").exitCode, 0);
    const std::string seen = DumpedDevice("east1", 1);
    EXPECT_NE(seen.find("\"switch_groups\":[3,1,2],\"friends\":[\"86100003\",\"86100002\"]"),
              std::string::npos)
        << seen;
    EXPECT_EQ(Run("east3", "device friends 1 86100001").exitCode, 2);  // itself
}

TEST_F(VarnexctlBulk, BatchAddsGoodLinesAndReportsTheOthers) {
    char path[] = "/tmp/varnex-batch-XXXXXX";
    // mkstemp creates the file and opens it, and fills in the name in path.
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string lines =
        "批量一号,BA000001,1,7,1,1;\n"
        "bad'name,BA000002,1,7,1,1\n"
        "\n"
        "  批量二号,,BA000003,2,7,2,3  \n";
    ASSERT_EQ(::write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    ::close(fd);
    const Result r = Run("east3", std::string("device batch ") + path, true);
    EXPECT_EQ(r.exitCode, 2) << r.out;  // all sent were confirmed, one line was refused
    EXPECT_NE(r.out.find("line 2 refused"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sent 2, confirmed 2, refused 0, unanswered 0"), std::string::npos);
    // The dump is read as east1 to see what east3 added.
    const auto devices = DevicesBySerial(Run("east1", "dump devices").out);
    ASSERT_EQ(devices.count("BA000003"), 1u);
    const std::string& added = devices.at("BA000003");
    EXPECT_EQ(Field(added, "name"), "批量二号");
    EXPECT_EQ(Field(added, "remark"), "批量添加");
    EXPECT_EQ(Field(added, "sim"), "0");
    EXPECT_EQ(Number(added, "unit"), "2");
    EXPECT_EQ(Number(added, "group"), "3");
    // The serial of the refused line never reached the server.
    EXPECT_EQ(devices.count("BA000002"), 0u);
    std::remove(path);
}

TEST_F(VarnexctlBulk, ImportIntoAnotherLevel3AccountCarriesWhatTheFileHolds) {
    char dir[] = "/tmp/varnex-import-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string exported = std::string(dir) + "/east3.csv";
    const std::string renamed = std::string(dir) + "/copy.csv";
    ASSERT_EQ(Run("east3", "--lang zh export " + exported).exitCode, 0);
    std::ifstream in(exported, std::ios::binary);
    devices::CsvRead read = devices::ReadCsv(std::string((std::istreambuf_iterator<char>(in)), {}));
    ASSERT_TRUE(read.headerOk);
    // At least 10 rows, so index 4 (row 5) exists and the copies carry more than one case.
    ASSERT_GE(read.rows.size(), 10u);
    // Names and serials are unique on a server: the copies get their own, except row 5,
    // whose name the server refuses as taken.
    std::vector<devices::CsvRow> rows;
    for (std::size_t i = 0; i < read.rows.size(); ++i) {
        devices::CsvRow r = read.rows[i].cells;
        if (i != 4) r[devices::kCsvName] = "copy " + r[devices::kCsvName];
        // Every serial gets a "C" prefix, so copies never collide with the source. Dropping that
        // first character (below) finds the original again.
        r[devices::kCsvSerial] = "C" + r[devices::kCsvSerial];
        rows.push_back(std::move(r));
    }
    {
        // The inner scope closes the stream, so the file is flushed before import reads it.
        std::ofstream out(renamed, std::ios::binary);
        out << devices::WriteCsv(rows);
    }
    // Imports as lake3, a different level-3 account. Because of row 5's refused name, the run is
    // expected to exit with 6.
    const Result imported = Run("lake3", "--lang zh import " + renamed + " --pause 0", true);
    EXPECT_EQ(imported.exitCode, 6) << imported.out;
    EXPECT_NE(imported.out.find("服务器拒绝: error code"), std::string::npos) << imported.out;
    // The count of added devices must be every row except the refused one.
    EXPECT_NE(imported.out.find("设备: 已添加 " + std::to_string(rows.size() - 1)),
              std::string::npos)
        << imported.out;

    const auto source = DevicesBySerial(Run("east3", "dump devices").out);
    const auto copies = DevicesBySerial(Run("lake3", "dump devices").out);
    std::size_t compared = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string serial = rows[i][devices::kCsvSerial];
        const auto copy = copies.find(serial);
        if (i == 4) {
            EXPECT_EQ(copy, copies.end());
            continue;
        }
        ASSERT_NE(copy, copies.end()) << serial;
        // substr(1) drops the "C"; at throws if the original serial is missing from east3's dump.
        const std::string& from = source.at(serial.substr(1));
        const std::string& to = copy->second;
        EXPECT_EQ("copy " + Field(from, "name"), Field(to, "name"));
        // These string fields must match one for one. Type and point_call are numbers, so they are
        // compared with Number below.
        for (const char* f : {"sim", "inner_name", "remark", "registration_date", "service_expiry",
                              "unit_name", "group_name"})
            EXPECT_EQ(Field(from, f), Field(to, f)) << f << " of " << serial;
        EXPECT_EQ(Number(from, "type"), Number(to, "type")) << serial;
        EXPECT_EQ(Number(from, "point_call"), Number(to, "point_call")) << serial;
        EXPECT_EQ(Number(to, "owner"), "13");  // lake3
        ++compared;
    }
    // Every row but index 4 must have been compared.
    EXPECT_EQ(compared, rows.size() - 1);
    std::remove(exported.c_str());
    std::remove(renamed.c_str());
    ::rmdir(dir);
}

}  // namespace
