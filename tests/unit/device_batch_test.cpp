// Batch-add lines read as add-device requests.

#include <gtest/gtest.h>

#include "core/devices/device_batch.h"
#include "platform/gbk.h"

namespace {

TEST(DeviceBatch, LineTable) {
    // Each case is one batch line and the device it should give, or none when the line is refused.
    struct Case {
        const char* line;
        bool accepted;
        const char* name;
        const char* serial;
        int type, owner, unit, group;
    } cases[] = {
        {"Car 1,ABC123,3,12,7,9;", true, "Car 1", "ABC123", 3, 12, 7, 9},
        {"  Car 1,,ABC123,3,12,7,9;  ", true, "Car 1", "ABC123", 3, 12, 7, 9},
        {",,Car 1, ABC123 ,+3, -12,7x,9,extra", true, "Car 1", " ABC123 ", 3, -12, 7, 9},
        {"Car 1,ABC123,x,12,7,9", true, "Car 1", "ABC123", 0, 12, 7, 9},
        {"Car 1,ABC123,3,12,7", false, "", "", 0, 0, 0, 0},
    };
    // The same two dates go to every device parsed.
    const devices::AddDates dates{"2026-03-15", "2026-03-31"};
    for (const Case& c : cases) {
        const devices::BatchParse p = devices::ParseBatch({c.line}, dates);
        ASSERT_EQ(p.devices.size(), c.accepted ? 1u : 0u) << c.line;
        if (!c.accepted) {
            EXPECT_EQ(p.shortLines, std::vector<int>{1});
            continue;
        }
        const DeviceFields& d = p.devices[0];
        EXPECT_EQ(d.name, c.name) << c.line;
        EXPECT_EQ(d.serial, c.serial) << c.line;
        EXPECT_EQ((std::vector<int>{d.type, d.owner, d.unit, d.group}),
                  (std::vector<int>{c.type, c.owner, c.unit, c.group}))
            << c.line;
        // Fields a batch line does not carry get fixed values.
        EXPECT_EQ(d.sim, "0");
        EXPECT_EQ(d.innerName, "0");
        EXPECT_EQ(d.remark, platform::utf8ToGbk("批量添加"));
        EXPECT_EQ(d.registrationDate, "2026-03-15");
        EXPECT_EQ(d.serviceExpiry, "2026-03-31");
    }
}

TEST(DeviceBatch, BlankLinesAreSkippedQuotesRefusedLongLinesCut) {
    const std::string longName(300, 'n');
    const std::string gbkName = platform::utf8ToGbk(std::string(200, 'a') + "设备");
    const devices::BatchParse p =
        devices::ParseBatch(devices::BatchLines("a'b,S1,1,2,3,4\r\n\r\n   \nok,S2,1,2,3,4\n" +
                                                longName + ",S3,1,2,3,4\nshort,1"),
                            {"d", "e"});
    ASSERT_EQ(p.devices.size(), 1u);
    EXPECT_EQ(p.devices[0].serial, "S2");
    EXPECT_EQ(p.quoteLines, std::vector<int>{1});
    // The 300-byte name leaves no room for the other fields within 255 bytes.
    EXPECT_EQ(p.shortLines, (std::vector<int>{5, 6}));
    // 254 bytes plus a two-byte GBK character makes 256; the cut gives 254, dropping the whole
    // character instead of splitting it.
    EXPECT_EQ(devices::CutBatchLine(std::string(254, 'a') + platform::utf8ToGbk("设")).size(),
              254u);
}

}  // namespace
