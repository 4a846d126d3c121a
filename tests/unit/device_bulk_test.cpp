// Bulk device operations without a window: the delete's question and targets, the
// renewal's checks and 64-bit amounts, the pump's ticks and the answer tally.

#include <gtest/gtest.h>

#include <numeric>

#include "core/devices/device_bulk.h"
#include "core/link/requests.h"

namespace {

TEST(DeviceBulk, DeleteAsksTheTooManyQuestionAboveAHundredAndSendsTheTopHundred) {
    std::vector<int> ticked(150);
    std::iota(ticked.begin(), ticked.end(), 1);
    EXPECT_STREQ(devices::DeleteQuestion(150).title.english, "Tip");
    EXPECT_STREQ(devices::DeleteQuestion(100).title.english, "Delete confirmation");
    const std::vector<int> targets = devices::DeleteTargets(ticked);
    ASSERT_EQ(targets.size(), 100u);
    EXPECT_EQ(targets.front(), 1);
    EXPECT_EQ(targets.back(), 100);
    // A short list comes back as given and is not sorted, so 5 stays before 3.
    EXPECT_EQ(devices::DeleteTargets({5, 3}), (std::vector<int>{5, 3}));
    // Not being logged in is refused even with devices ticked; a null result, as for one tick
    // below, lets the delete go ahead.
    EXPECT_STREQ(devices::CheckDelete(false, 3)->message.chinese, "你还没有登录");
    EXPECT_STREQ(devices::CheckDelete(true, 0)->message.english,
                 "Please check the device to delete");
    EXPECT_FALSE(devices::CheckDelete(true, 1));
}

// ComputeAmounts gives single = months × fee and total = single × count in 64 bits for every case,
// refused or not, so 1 × 2147483647 × 2 reaches 4294967294 without wrapping.
TEST(DeviceBulk, RenewalChecksAndAmountsTable) {
    struct Case {
        int months;
        std::int64_t fee;
        std::size_t count;
        const char* refusal;  // English message, or null
        std::int64_t single, total;
    } cases[] = {
        {3, 20, 4, nullptr, 60, 240},
        {-2, 10, 3, nullptr, -20, -60},
        {0, 10, 3, "Renewal month can not be 0", 0, 0},
        {37, 1, 1, "Please enter an integer between -6 and 36.", 37, 37},
        {-7, 1, 1, "Please enter an integer between -6 and 36.", -7, -7},
        {1, -1, 1, "Please enter an integer between 0 and 2147483647.", -1, -1},
        // 36 x 2147483647 does not fit 32 bits: computed in 64, refused.
        {36, 2147483647, 1, nullptr, 77309411292, 77309411292},
        {1, 2147483647, 1, nullptr, 2147483647, 2147483647},
        {1, 2147483647, 2, nullptr, 2147483647, 4294967294},
        {1, 1000, 10000, nullptr, 1000, 10000000},
    };
    for (const Case& c : cases) {
        const auto amounts = devices::ComputeAmounts(c.months, c.fee, c.count);
        EXPECT_EQ(amounts.single, c.single) << c.months << " " << c.fee;
        EXPECT_EQ(amounts.total, c.total) << c.months << " " << c.fee;
        const auto r = devices::CheckRenewal(c.months, c.fee, c.count);
        // Rows without an explicit refusal must still be refused, under the Chinese tip title,
        // once either amount passes 2147483647. Only the upper bound counts, so -2 months at 10
        // for 3 devices (-60) passes.
        const bool fits = c.total <= 2147483647 && c.single <= 2147483647;
        if (c.refusal) {
            ASSERT_TRUE(r);
            EXPECT_STREQ(r->message.english, c.refusal);
        } else if (!fits) {
            ASSERT_TRUE(r) << c.months << " " << c.fee << " " << c.count;
            EXPECT_STREQ(r->title.chinese, "提示");
        } else {
            EXPECT_FALSE(r) << c.months << " " << c.fee << " " << c.count;
        }
    }
}

TEST(DeviceBulk, PumpSendsTenPerTickSkipsDeletedDevicesAndCountsUnwritten) {
    std::vector<int> ids(25);
    std::iota(ids.begin(), ids.end(), 1);
    // Three months at 20 for all 25 devices gives single 60 and total 1500, and these stay fixed
    // for the whole run.
    devices::RenewalPump pump(ids, 3, devices::ComputeAmounts(3, 20, 25));
    std::vector<std::string> frames;
    const auto exists = [](int id) { return id != 4; };
    const auto send = [&](const std::string& f) {
        frames.push_back(f);
        return frames.size() != 2;  // the second write fails
    };
    EXPECT_EQ(pump.Tick(exists, send).size(), 8u);  // 10 taken: id 4 gone, one not written
    EXPECT_EQ(pump.Remaining(), 15u);
    EXPECT_EQ(pump.Tick(exists, send).size(), 10u);
    EXPECT_EQ(pump.Remaining(), 5u);
    EXPECT_EQ(pump.Tick(exists, send).size(), 5u);
    EXPECT_TRUE(pump.Done());
    // Sent is 8 + 10 + 5 = 23. The frames list below holds 24 because the failed write still
    // reached send.
    EXPECT_EQ(pump.Sent(), 23u);
    EXPECT_EQ(pump.Skipped(), 1u);
    EXPECT_EQ(pump.NotSent(), 1u);
    ASSERT_EQ(frames.size(), 24u);
    // The total in the frame is 1500, figured for all 25 ids, not only for those actually sent.
    EXPECT_EQ(frames[0], requests::RenewDevice(1, 3, 60, 1500));
    EXPECT_TRUE(pump.Tick(exists, send).empty());
}

// Expected keys are counted with repeats, so "3" twice leaves four open. Confirm takes one
// matching key off, and Refuse takes off one open request whatever its text says.
TEST(DeviceBulk, TallyCountsNotificationsAndErrorRepliesAgainstWhatIsOpen) {
    devices::AnswerTally t;
    for (const char* k : {"1", "2", "3", "3"}) t.Expect(k);
    EXPECT_TRUE(t.Confirm("3"));
    EXPECT_FALSE(t.Confirm("9"));  // someone else's change
    t.Refuse("no such device");
    EXPECT_EQ(t.Confirmed(), 1u);
    EXPECT_EQ(t.Refused(), 1u);
    EXPECT_EQ(t.Open(), 2u);
    // Only two requests are still open, so of these three refusals just two count and Open stops
    // at zero.
    t.Refuse("a");
    t.Refuse("b");
    t.Refuse("more refusals than requests");
    EXPECT_EQ(t.Refused(), 3u);
    EXPECT_EQ(t.Open(), 0u);
}

// The six counts are sent, confirmed, refused, unanswered, skipped as deleted and not sent, as the
// Chinese line shows; the English line here, with the last two at zero, names only the first four.
TEST(DeviceBulk, SummaryNamesEveryCountAndIsCompleteOnlyWhenAllWereConfirmed) {
    devices::RunCounts c{5, 3, 1, 1, 0, 0};
    EXPECT_EQ(devices::RunSummary(c, false), "sent 5, confirmed 3, refused 1, unanswered 1");
    EXPECT_FALSE(c.Complete());
    // Every sent request confirmed is not enough: skipped or unsent devices keep the run
    // incomplete.
    c = {4, 4, 0, 0, 2, 1};
    EXPECT_EQ(devices::RunSummary(c, true),
              "已发送 4，已确认 4，被拒绝 0，未应答 0，已被删除而跳过 2，未能发送 1");
    EXPECT_FALSE(c.Complete());
    EXPECT_TRUE((devices::RunCounts{4, 4, 0, 0, 0, 0}.Complete()));
}

}  // namespace
