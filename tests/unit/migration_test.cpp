// The data migration as a state machine: answers are fed in as the target would send them,
// with other consoles' broadcasts and error replies in between, and the requests, lines
// and counts that come out are checked. No socket, no window.

#include <gtest/gtest.h>

#include "core/link/requests.h"
#include "core/migrate/migration.h"
#include "core/model/language.h"
#include "platform/gbk.h"
#include "tests/support/msgpack_text.h"

namespace {

using migrate::Kind;
using migrate::Migration;
using migrate::State;
using testing_support::Payload;

// A source cache, a run and the target's side of the conversation.
struct Rig {
    Rig() {
        SetChineseUi(false);
        auto lock = source.Lock();
        for (auto [id, name] : {std::pair{1, "Sales"}, {2, "Ops"}}) {
            auto u = std::make_unique<UnitRecord>();
            *u = UnitRecord{id, name, 30, 10, 20, "r", "east3"};
            source.units.InsertOrReplace(std::move(u));
        }
        auto g = std::make_unique<GroupRecord>();
        *g = GroupRecord{5, 30, "G1", 10, 20, "", false, "east3"};
        source.groups.InsertOrReplace(std::move(g));
        for (auto [id, serial] : {std::pair{7, "SN7"}, {8, "SN8"}}) {
            auto d = std::make_unique<DeviceRecord>();
            d->id = id;
            d->type = 2;
            d->unit = 2;
            d->group = 5;
            d->pointCall = 1;
            d->switchGroups = {5, 99};
            DeviceRecord::Texts t{};
            const std::string name = std::string("Dev ") + serial;
            t[DeviceRecord::kName] = name;
            t[DeviceRecord::kSerial] = serial;
            t[DeviceRecord::kServiceExpiry] = "2027-01-31";
            t[DeviceRecord::kRegistrationDate] = "2026-01-01";
            d->SetTexts(t);
            if (id == 7) {
                d->status = std::make_unique<DeviceStatus>();
                d->status->texts = {"V1", "", "GPS", "4G", "Tesmo", "Halvik"};
            }
            source.devices.Insert(std::move(d));
        }
    }

    void Feed(int command, const std::string& text) {
        const std::string bytes = Payload(text);
        msgpack::object_handle h = msgpack::unpack(bytes.data(), bytes.size());
        run.OnFrame(command, h.get(), now);
    }
    // Logs in as target user 70 and answers the four lists: the target has a unit "Sales"
    // (id 500) and a device SN8 (id 800) already.
    void LogInAndReadTarget() {
        run.OnConnected("east3", "pw", now);
        ASSERT_EQ(run.TakeOutgoing(), std::vector<std::string>{requests::Login("east3", "pw")});
        Feed(1, R"([1, 0, 70, 3, 10, 20, 0, "", "", ""])");
        EXPECT_EQ(run.TakeOutgoing().size(), 4u);  // the target's four lists
        Feed(253, R"([253, 0, [[500, "Sales", 70, 1, 2, ""], [501, "Ops", 71, 1, 2, ""]]])");
        Feed(252, R"([252, 0, []])");
        Feed(249, R"([249, 0, []])");
        EXPECT_EQ(run.GetState(), State::ReadingTarget);
        Feed(251,
             R"([251, 0, [[800, "x", "SN8", 1, "", "", "", 70, 1, 2, 500, 0, "", "", "", 0]]])");
    }

    // What the run's sourceReady says: false while this server's lists load again.
    bool sourceLoaded = true;
    ClientData source;
    migrate::Settings settings = [this] {
        migrate::Settings s;
        s.sourceReady = [this] { return sourceLoaded; };
        return s;
    }();
    Migration run{source, settings};
    migrate::Clock::time_point now = migrate::Clock::now();
};

class MigrationMachine : public ::testing::Test, protected Rig {};

TEST_F(MigrationMachine, CopiesWhatTheTargetLacksOneAnswerAtATime) {
    LogInAndReadTarget();
    // "Sales" is there (owned by 70); "Ops" on the target belongs to someone else.
    EXPECT_EQ(run.TargetIdOf(Kind::Unit, 1), 500);
    EXPECT_EQ(run.TakeOutgoing(), std::vector<std::string>{requests::AddUnit(70, "Ops", "r")});
    // Another console adds a unit of the same name for another owner, then one of ours.
    Feed(253, R"([253, 1, [900, "Ops", 71, 1, 2, ""]])");
    EXPECT_TRUE(run.TakeOutgoing().empty());
    Feed(253, R"([253, 1, [502, "Ops", 70, 1, 2, "r"]])");
    EXPECT_EQ(run.TakeOutgoing(), std::vector<std::string>{requests::AddGroup(70, "G1", "")});
    Feed(252, R"([252, 1, [600, "G1", 70, 1, 2, ""]])");

    // Device 7 goes with the copies' unit and group ids; SN8 is there already.
    DeviceCopyFields f;
    f.owner = 70;
    f.name = "Dev SN7";
    f.serial = "SN7";
    f.type = 2;
    f.unit = 502;
    f.group = 600;
    f.registrationDate = "2026-01-01";
    f.serviceExpiry = "2027-01-31";
    f.pointCall = 1;
    EXPECT_EQ(run.TakeOutgoing(), std::vector<std::string>{requests::CopyDevice(f)});
    Feed(251, R"([251, 1, [801, "Other", "OTHER", 1, "", "", "", 71, 1, 2, 0, 0, "", "", ""]])");
    EXPECT_TRUE(run.TakeOutgoing().empty());  // someone else's device
    Feed(251,
         R"([251, 1, [802, "Dev SN7", "SN7", 2, "", "", "", 70, 1, 2, 502, 600, "", "", ""]])");
    const auto after = run.TakeOutgoing();
    ASSERT_EQ(after.size(), 2u);  // its status record, then its switching groups (99 has no copy)
    EXPECT_EQ(after[1], requests::SetSwitchGroups("SN7", {600}));
    EXPECT_EQ(run.GetState(), State::Grace);
    // The echo of the switching groups ends the wait; the run is complete.
    Feed(246, R"([246, 1, "SN7", [600]])");
    EXPECT_EQ(run.GetState(), State::Done);
    EXPECT_EQ(run.StopCode(), 0);
    EXPECT_EQ(run.CountsOf(Kind::Unit).copied, 1);
    EXPECT_EQ(run.CountsOf(Kind::Unit).existing, 1);
    EXPECT_EQ(run.CountsOf(Kind::Device).existing, 1);
    EXPECT_EQ(run.CountsOf(Kind::Device).copied, 1);
    const auto lines = run.TakeLines();
    EXPECT_EQ(lines.back().text, "Add device:Dev SN7");
}

TEST_F(MigrationMachine, AnErrorDuringTheGraceIsReportedAgainstItsDeviceAndTheRunGoesOn) {
    {
        auto lock = source.Lock();
        source.devices.Erase(8);  // deleted on this server: nothing left to wait for
    }
    LogInAndReadTarget();
    Feed(253, R"([253, 1, [502, "Ops", 70, 1, 2, "r"]])");
    Feed(252, R"([252, 1, [600, "G1", 70, 1, 2, ""]])");
    Feed(251,
         R"([251, 1, [802, "Dev SN7", "SN7", 2, "", "", "", 70, 1, 2, 502, 600, "", "", ""]])");
    run.TakeLines();
    Feed(99, R"([99, 12, "status refused"])");
    EXPECT_EQ(run.GetState(), State::Done);
    const auto lines = run.TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].success);
    EXPECT_EQ(lines[0].text, "Device Dev SN7: error code 12: status refused");
}

TEST_F(MigrationMachine, SilenceAfterADeviceCountsAsSuccessOnceTheGracePasses) {
    LogInAndReadTarget();
    Feed(253, R"([253, 1, [502, "Ops", 70, 1, 2, "r"]])");
    Feed(252, R"([252, 1, [600, "G1", 70, 1, 2, ""]])");
    Feed(251,
         R"([251, 1, [802, "Dev SN7", "SN7", 2, "", "", "", 70, 1, 2, 502, 600, "", "", ""]])");
    run.OnTick(now + settings.grace / 2);
    EXPECT_EQ(run.GetState(), State::Grace);
    run.OnTick(now + settings.grace);
    EXPECT_EQ(run.GetState(), State::Done);
}

// After a reconnection this server loads its lists again one by one: the run reads no
// record meanwhile, and a device's status record and switching groups are the ones read
// with the device, even when its lists are being replaced by the time its answer comes.
TEST_F(MigrationMachine, WaitsWhileThisServerLoadsAgainAndSendsWhatItReadWithTheDevice) {
    sourceLoaded = false;
    LogInAndReadTarget();
    EXPECT_EQ(run.GetState(), State::WaitingForSource);
    EXPECT_EQ(run.TakeLines().back().text, "Waiting until this server's data is loaded again…");
    run.OnTick(now + settings.sourceWait / 2);
    EXPECT_TRUE(run.TakeOutgoing().empty());
    sourceLoaded = true;
    run.OnTick(now + settings.sourceWait / 2);
    EXPECT_EQ(run.TakeOutgoing(), std::vector<std::string>{requests::AddUnit(70, "Ops", "r")});
    Feed(253, R"([253, 1, [502, "Ops", 70, 1, 2, "r"]])");
    run.TakeOutgoing();
    Feed(252, R"([252, 1, [600, "G1", 70, 1, 2, ""]])");
    ASSERT_EQ(run.TakeOutgoing().size(), 1u);  // device 7
    sourceLoaded = false;
    {
        auto lock = source.Lock();
        DeviceRecord* d = source.devices.Find(7);
        d->switchGroups.clear();
        d->status.reset();
    }
    Feed(251,
         R"([251, 1, [802, "Dev SN7", "SN7", 2, "", "", "", 70, 1, 2, 502, 600, "", "", ""]])");
    const auto after = run.TakeOutgoing();
    ASSERT_EQ(after.size(), 2u);
    DeviceStatusFields status;
    status.serial = "SN7";
    status.name = "Dev SN7";
    status.type = 2;
    status.texts = {"V1", "", "GPS", "4G", "Tesmo", "Halvik"};
    EXPECT_EQ(after[0], requests::SetDeviceStatus(status));
    EXPECT_EQ(after[1], requests::SetSwitchGroups("SN7", {600}));
    Feed(246, R"([246, 1, "SN7", [600]])");
    EXPECT_EQ(run.GetState(), State::Done);
    EXPECT_EQ(run.CountsOf(Kind::Device).copied, 1);
}

TEST_F(MigrationMachine, StopsAndCounts) {
    struct Case {
        const char* what;
        std::function<void(Rig&)> drive;
        int code;
        const char* line;
    };
    const Case cases[] = {
        {"login refused",
         [](Rig& m) {
             m.run.OnConnected("u", "p", m.now);
             m.Feed(1, R"([1, 1, 3, "bad password"])");
         },
         3, "Error,Error code:3 Error infor:bad password\n"},
        {"target of level 2",
         [](Rig& m) {
             m.run.OnConnected("u", "p", m.now);
             m.Feed(1, R"([1, 0, 70, 2, 10, 0, 0, "", "", ""])");
         },
         3, "Target user is not three level user! Stop migration."},
        {"an add refused",
         [](Rig& m) {
             m.LogInAndReadTarget();
             m.Feed(99, R"([99, 40, "no"])");
         },
         6, "Ops: error code 40: no"},
        {"silent target",
         [](Rig& m) {
             m.run.OnConnected("u", "p", m.now);
             m.run.OnTick(m.now + m.settings.answerTimeout);
         },
         4, "The target server did not answer in time; migration stopped"},
        {"this server's lists not loaded again in time",
         [](Rig& m) {
             m.sourceLoaded = false;
             m.LogInAndReadTarget();
             m.run.OnTick(m.now + m.settings.sourceWait);
         },
         5, "This server's data could not be read again in time; migration stopped"},
        {"connection lost",
         [](Rig& m) {
             m.LogInAndReadTarget();
             m.run.OnDisconnected();
         },
         5, "The connection to the target server was lost; migration stopped"},
    };
    for (const Case& c : cases) {
        Rig m;
        c.drive(m);
        EXPECT_EQ(m.run.GetState(), State::Stopped) << c.what;
        EXPECT_EQ(m.run.StopCode(), c.code) << c.what;
        const auto lines = m.run.TakeLines();
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_EQ(lines.back().text, c.line) << c.what;
    }
    Rig refused;
    refused.LogInAndReadTarget();
    refused.Feed(99, R"([99, 40, "no"])");
    EXPECT_EQ(refused.run.CountsOf(Kind::Unit).refused, 1);
    EXPECT_EQ(refused.run.CountsOf(Kind::Group).notSent, 1);
    EXPECT_EQ(refused.run.CountsOf(Kind::Device).notSent, 1);
}

}  // namespace
