// The device and device-status lists are packed row by row as the query steps; their
// replies must stay byte for byte what packing the whole record vector gave, for every
// level's share of a generated data set.

#include "protocol/frame_builder.h"
#include "protocol/protocol.h"
#include "server/items.h"
#include "server/rights.h"
#include "server/seed.h"
#include "server/service.h"
#include "server/store.h"

#include <gtest/gtest.h>

#include <msgpack.hpp>

#include <string>
#include <vector>

using namespace server;

namespace {

class Capture : public Outbox {
public:
    void send(int, std::string frame) override { frames.push_back(std::move(frame)); }
    std::vector<std::string> frames;
};

// Hands a built frame to the service as the network loop would: the decoded array.
void deliver(Service& s, int connection, const std::string& frame) {
    const msgpack::object_handle h =
        msgpack::unpack(frame.data() + wire::kHeaderSize, frame.size() - wire::kFrameOverhead);
    s.frame(connection, h.get().via.array.ptr[0].as<int>(), h.get());
}

// The replies as they were built before: every record read into a vector, then packed.
std::string deviceListBefore(const std::vector<Device>& devices) {
    wire::FrameBuilder b(8192);
    b.array(3).message(proto::Msg::DeviceList).array(static_cast<std::uint32_t>(devices.size()));
    for (const Device& d : devices) items::device(b, d);
    return b.finish();
}

std::string statusListBefore(const std::vector<Device>& devices) {
    wire::FrameBuilder b(8192);
    b.array(4).message(proto::Msg::DeviceStatusList);
    b.integer(static_cast<std::int64_t>(devices.size()));
    b.array(static_cast<std::uint32_t>(devices.size()));
    for (const Device& d : devices) items::deviceStatus(b, d);
    return b.finish();
}

TEST(ServerDeviceLists, RepliesAreTheBytesOfTheWholeRecordVector) {
    std::string error;
    auto store = Store::open(":memory:", error);
    ASSERT_TRUE(store) << error;
    // 2,600 devices: more than 1,000 sampled rows for the level-1 and super user lists,
    // a few hundred for the lower levels.
    ASSERT_TRUE(seed::generate(*store, 2600, "2026-03-15", error)) << error;

    struct Case {
        const char* account;
        std::size_t atLeast;  // so a case cannot pass on an unexpectedly empty list
    };
    const Case cases[] = {
        {"admin", 2600},   {"g1-001", 2600}, {"g2-0001", 1000},
        {"g3-00002", 200}, {"g4-00003", 0},  // level 4 sees no devices: the empty list, count 0

    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        const std::optional<Account> a = store->accountByName(c.account);
        ASSERT_TRUE(a);
        const std::vector<Device> seen =
            store->devices(rights::dataFilter(Viewer{a->id, a->level}));
        EXPECT_GE(seen.size(), c.atLeast);

        Capture out;
        Service service(*store, out, [] { return std::string("2026-03-15"); });
        service.opened(1, "test");
        deliver(service, 1,
                wire::FrameBuilder()
                    .array(4)
                    .message(proto::Msg::Login)
                    .text(c.account)
                    .text(seed::kDemoPassword)
                    .text("manager")
                    .finish());
        ASSERT_EQ(out.frames.size(), 1u);
        out.frames.clear();

        deliver(service, 1, wire::FrameBuilder().array(2).message(proto::Msg::DeviceList).finish());
        deliver(service, 1,
                wire::FrameBuilder().array(2).message(proto::Msg::DeviceStatusList).finish());
        ASSERT_EQ(out.frames.size(), 2u);
        EXPECT_TRUE(out.frames[0] == deviceListBefore(seen));
        EXPECT_TRUE(out.frames[1] == statusListBefore(seen));
        service.closed(1);
    }
}

}  // namespace
