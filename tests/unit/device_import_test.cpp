// The import as a state machine over small files: the level check, the order of kinds,
// requests once per (owner, name), matching by owner and name, rows that cannot be placed,
// refusals, and the closing summary.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/devices/device_import.h"
#include "core/link/requests.h"
#include "platform/gbk.h"
#include "tests/support/device_data.h"

namespace {

using platform::utf8ToGbk;
using testing_support::AddUnit;

devices::CsvRow Row(const char* name, const char* serial, const char* type, const char* unit,
                    const char* group, const char* pointCall = "开启") {
    devices::CsvRow r(devices::kCsvCells);
    r[devices::kCsvName] = utf8ToGbk(name);
    r[devices::kCsvSerial] = serial;
    r[devices::kCsvInnerName] = "in";
    r[devices::kCsvSim] = "139";
    r[devices::kCsvType] = utf8ToGbk(type);
    r[devices::kCsvRegistered] = "2026-01-01";
    r[devices::kCsvExpiry] = "2026-12-31";
    r[devices::kCsvPointCall] = utf8ToGbk(pointCall);
    r[devices::kCsvOwner] = "east3";
    r[devices::kCsvPassword] = "******";
    r[devices::kCsvLevel] = utf8ToGbk("三级用户");
    r[devices::kCsvUnit] = utf8ToGbk(unit);
    r[devices::kCsvGroup] = utf8ToGbk(group);
    r[devices::kCsvGroupRemark] = "gr";
    return r;
}

class DeviceImport : public ::testing::Test {
protected:
    void SetUp() override {
        own.id = 50;
        own.name = "west3";
        own.level = kLevel3;
        testing_support::SetTypes(data, {"T320", "V560"});
        testing_support::AddAccount(data, 50, "west3", kLevel3);
        testing_support::AddAccount(data, 60, "other3", kLevel3);
        AddUnit(data, 1, "一队", 60);  // same name, another owner
    }

    devices::ImportRun Run(std::vector<devices::CsvRow> rows) {
        std::vector<devices::CsvRead::Line> lines;
        int n = 2;
        for (auto& r : rows) lines.push_back({n++, std::move(r)});
        return devices::ImportRun(std::move(lines), own);
    }

    // Answers a request as the server would, adding the record (`lastName`: its name or
    // serial).
    void Answer(devices::ImportRun& run, devices::ImportPhase phase) {
        LinkEvent e;
        const int id = ++nextId;
        e.id = id;
        if (phase == devices::ImportPhase::Units) {
            e.message = LinkMessage::WM_UNITS_CHANGED;
            e.param = static_cast<int>(UnitChange::Added);
            AddUnit(data, id, platform::gbkToUtf8(lastName), 50);
        } else if (phase == devices::ImportPhase::Groups) {
            e.message = LinkMessage::WM_GROUPS_CHANGED;
            e.param = static_cast<int>(GroupChange::Added);
            testing_support::AddGroup(data, id, platform::gbkToUtf8(lastName), 50);
        } else if (phase == devices::ImportPhase::Devices) {
            e.message = LinkMessage::WM_DEVICES_CHANGED;
            e.param = static_cast<int>(DeviceChange::Added);
            testing_support::AddDevice(data, testing_support::CachedDevice(id, "d", lastName));
        } else {
            e.message = LinkMessage::WM_DEVICES_CHANGED;
            e.param = static_cast<int>(DeviceChange::PointCall);
            const DeviceRecord* d = data.devices.FindBySerial(lastName);
            ASSERT_TRUE(d);
            e.id = d->id;
        }
        EXPECT_TRUE(run.Confirm(e, data));
    }

    AccountRecord own;
    ClientData data;
    std::string lastName;
    int nextId = 100;
};

TEST_F(DeviceImport, LevelCheckRefusesAFileOfAnotherLevelBeforeAnything) {
    own.level = kLevel2;
    devices::ImportRun run = Run({Row("a", "S1", "T320", "一队", "G")});
    EXPECT_EQ(run.Check(), std::string(devices::kImportLevelMismatch));
}

TEST_F(DeviceImport, KindsInOrderOncePerOwnerAndNameAndTheRestGoesOnAfterProblems) {
    devices::ImportRun run =
        Run({Row("a", "S1", "T320", "一队", "G"), Row("b", "S2", "V560", "一队", "G", "关闭"),
             Row("c", "S3", "nope", "一队", "G"), Row("d", "S4", "T320", "一队", "G", "Close")});
    ASSERT_FALSE(run.Check());
    std::vector<std::string> frames;
    for (;;) {
        const devices::ImportRun::Request req = run.Next(data);
        if (req.phase == devices::ImportPhase::Done) break;
        frames.push_back(req.frame);
        const int row = req.line - 2;
        static const char* serials[] = {"S1", "S2", "S3", "S4"};
        lastName = req.phase == devices::ImportPhase::Units    ? utf8ToGbk("一队")
                   : req.phase == devices::ImportPhase::Groups ? "G"
                                                               : serials[row];
        if (req.phase == devices::ImportPhase::Devices && row == 1)
            run.Refused("duplicate serial");
        else
            Answer(run, req.phase);
    }
    DeviceFields first;
    first.owner = 50;
    first.name = utf8ToGbk("a");
    first.serial = "S1";
    first.type = 1;
    first.sim = "139";
    first.innerName = "in";
    first.unit = 101;
    first.group = 102;
    first.registrationDate = "2026-01-01";
    first.serviceExpiry = "2026-12-31";
    // No user (the rows are the importer's own), one unit of our own despite another
    // owner's unit of that name, one group, three devices (S3's type is unknown), and the
    // point call of the added device whose cached state differs (S4 is off already).
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[0], requests::AddUnit(50, utf8ToGbk("一队"), ""));
    EXPECT_EQ(frames[1], requests::AddGroup(50, "G", "gr"));
    EXPECT_EQ(frames[2], requests::AddDevice(first));
    EXPECT_EQ(frames[5], requests::SetPointCall("S1", true));
    EXPECT_EQ(run.Counts(devices::ImportPhase::PointCalls).present, 1u);
    const devices::ImportCounts devicesCount = run.Counts(devices::ImportPhase::Devices);
    EXPECT_EQ(devicesCount.added, 1u + 1u);
    EXPECT_EQ(devicesCount.refused, 1u);
    EXPECT_EQ(devicesCount.notSent, 1u);
    const std::string summary = run.Summary();
    EXPECT_NE(summary.find("第3行: 服务器拒绝: duplicate serial"), std::string::npos) << summary;
    EXPECT_NE(summary.find(std::string("第4行: ") + devices::kImportNoType), std::string::npos);
    EXPECT_EQ(summary.find("导入设备成功"), std::string::npos);
}

TEST_F(DeviceImport, RecordsAlreadyPresentAreCountedNotRequestedAndCancelStops) {
    AddUnit(data, 2, "一队", 50);
    testing_support::AddGroup(data, 3, "G", 50);
    devices::ImportRun run = Run({Row("a", "S1", "T320", "一队", "G")});
    const auto req = run.Next(data);
    EXPECT_EQ(req.phase, devices::ImportPhase::Devices);
    EXPECT_EQ(run.Counts(devices::ImportPhase::Units).present, 1u);
    EXPECT_EQ(run.Counts(devices::ImportPhase::Groups).present, 1u);
    run.Cancel();
    EXPECT_EQ(run.Next(data).phase, devices::ImportPhase::Done);
    EXPECT_NE(run.Summary().find("导入已取消"), std::string::npos);
}

// A run stopped anywhere (the connection went down at a send, or Cancel) still counts
// every unit and group once per name and every device row once: what was never handed out
// as not sent, the request in flight as unanswered.
TEST_F(DeviceImport, ACancelledRunCountsWhatWasNeverHandedOutAsNotSent) {
    // Requests in order: units U1 U2, groups G1 G2, devices S1 S2 S3, then point calls. Each
    // case has names of its own, as the records of earlier cases stay in the caches.
    for (int answered = 0; answered <= 7; ++answered) {
        SCOPED_TRACE("cancelled after " + std::to_string(answered) + " answers");
        const std::string c = "c" + std::to_string(answered);
        const auto name = [&](const char* base) { return c + base; };
        devices::ImportRun run =
            Run({Row("a", name("S1").c_str(), "T320", name("U1").c_str(), name("G1").c_str()),
                 Row("b", name("S2").c_str(), "T320", name("U2").c_str(), name("G2").c_str()),
                 Row("c", name("S3").c_str(), "T320", name("U1").c_str(), name("G1").c_str())});
        const char* names[] = {"U1", "U2", "G1", "G2", "S1", "S2", "S3"};
        for (int n = 0; n < answered; ++n) {
            const devices::ImportRun::Request req = run.Next(data);
            ASSERT_NE(req.phase, devices::ImportPhase::Done);
            lastName = name(names[n]);
            Answer(run, req.phase);
        }
        const devices::ImportRun::Request inFlight = run.Next(data);
        if (inFlight.phase != devices::ImportPhase::Done) run.Unanswered();
        run.Cancel();
        EXPECT_EQ(run.Next(data).phase, devices::ImportPhase::Done);
        const auto sum = [&](devices::ImportPhase p) {
            const devices::ImportCounts k = run.Counts(p);
            return k.added + k.present + k.refused + k.unanswered + k.notSent;
        };
        EXPECT_EQ(sum(devices::ImportPhase::Units), 2u);
        EXPECT_EQ(sum(devices::ImportPhase::Groups), 2u);
        EXPECT_EQ(sum(devices::ImportPhase::Devices), 3u);
        EXPECT_EQ(run.Counts(devices::ImportPhase::Devices).notSent,
                  static_cast<std::size_t>(std::clamp(6 - answered, 0, 3)));
        EXPECT_EQ(run.Summary().find("导入设备成功"), std::string::npos);
    }
}

// Devices and point calls go up to a window at a time; answers may come in any order and
// are matched by what they name, an error reply refuses the oldest in flight, a serial
// waits while it is in flight, and a phase ends only when its last answer is in.
TEST_F(DeviceImport, DevicesAndPointCallsGoUpToAWindowAtATime) {
    AddUnit(data, 2, "一队", 50);
    testing_support::AddGroup(data, 3, "G", 50);
    devices::ImportRun run =
        Run({Row("a", "S1", "T320", "一队", "G"), Row("b", "S2", "T320", "一队", "G"),
             Row("c", "S3", "T320", "一队", "G"), Row("d", "S4", "T320", "一队", "G"),
             Row("again", "S2", "T320", "一队", "G")});
    run.SetWindow(3);
    std::vector<int> lines;
    const auto next = [&] {
        const devices::ImportRun::Request req = run.Next(data);
        if (!req.wait && req.phase != devices::ImportPhase::Done) lines.push_back(req.line);
        return req;
    };
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(next().wait);
    EXPECT_TRUE(next().wait);  // the window is full
    EXPECT_EQ(run.InFlight(), 3u);
    lastName = "S3";
    Answer(run, devices::ImportPhase::Devices);  // out of order
    EXPECT_FALSE(next().wait);                   // S4
    run.Refused("busy");                         // the oldest: S1, line 2
    lastName = "S2";
    Answer(run, devices::ImportPhase::Devices);
    // S2 again: present now, so the devices are done but S4 is still in flight.
    EXPECT_TRUE(next().wait);
    EXPECT_EQ(run.Phase(), devices::ImportPhase::Devices);
    lastName = "S4";
    Answer(run, devices::ImportPhase::Devices);
    // Point calls of S2, S3, S4 (on in the file, off in the cache); the row of S2 again
    // waits while S2's is in flight.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(next().phase, devices::ImportPhase::PointCalls);
    EXPECT_TRUE(next().wait);
    for (const char* serial : {"S4", "S2"}) {
        lastName = serial;
        Answer(run, devices::ImportPhase::PointCalls);
    }
    run.Cancel();  // S3's point call in flight counts as unanswered
    EXPECT_EQ(lines, (std::vector<int>{2, 3, 4, 5, 3, 4, 5}));
    const devices::ImportCounts devicesCount = run.Counts(devices::ImportPhase::Devices);
    EXPECT_EQ(devicesCount.added, 3u);
    EXPECT_EQ(devicesCount.refused, 1u);
    EXPECT_EQ(devicesCount.present, 1u);
    const devices::ImportCounts calls = run.Counts(devices::ImportPhase::PointCalls);
    EXPECT_EQ(calls.added, 2u);
    EXPECT_EQ(calls.unanswered, 1u);
    const std::string summary = run.Summary();
    EXPECT_NE(summary.find("第2行: 服务器拒绝: busy"), std::string::npos) << summary;
    EXPECT_NE(summary.find("第4行: 服务器未应答"), std::string::npos) << summary;
}

// The last line says what happened: success only for a clean import that added or found
// something, never after unread lines, refusals or a cancel.
TEST_F(DeviceImport, ClosingWordsMatchTheCounts) {
    AddUnit(data, 2, "一队", 50);
    testing_support::AddGroup(data, 3, "G", 50);
    enum Then { Add, Refuse, Present };
    struct Case {
        const char* name;
        std::size_t rows;
        std::size_t unread;
        Then then;
        bool cancel;
        varnex::Text words;
    } cases[] = {
        {"clean", 1, 0, Add, false, devices::kImportSucceeded},
        {"all there already", 1, 0, Present, false, devices::kImportSucceeded},
        {"no rows at all", 0, 0, Add, false, devices::kImportNothing},
        {"every line unread", 0, 2, Add, false, devices::kImportNothing},
        {"one line unread", 1, 1, Add, false, devices::kImportWithErrors},
        {"refused", 1, 0, Refuse, false, devices::kImportNothing},
        {"cancelled", 1, 0, Add, true, devices::kImportCancelled},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sn = "W" + std::to_string(++serial);
        if (c.then == Present)
            testing_support::AddDevice(data, testing_support::CachedDevice(++nextId, "d", sn));
        std::vector<devices::CsvRow> rows;
        if (c.rows) rows.push_back(Row("a", sn.c_str(), "T320", "一队", "G", "关闭"));
        devices::ImportRun run = Run(rows);
        run.CountUnreadLines(c.unread);
        for (;;) {
            const devices::ImportRun::Request req = run.Next(data);
            if (req.phase == devices::ImportPhase::Done || req.wait) break;
            lastName = sn;
            if (c.then == Refuse)
                run.Refused("no");
            else
                Answer(run, req.phase);
            if (c.cancel) run.Cancel();
        }
        EXPECT_EQ(run.ClosingWords(), c.words) << run.Summary();
        const std::string summary = run.Summary();
        EXPECT_EQ(summary.substr(summary.size() - std::strlen(c.words.chinese)), c.words.chinese);
    }
}

}  // namespace
