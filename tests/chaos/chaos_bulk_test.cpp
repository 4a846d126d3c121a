// Long operations of varnexctl through server kills: an import whose server is killed
// (SIGKILL) in the middle and restarted on its port, and a data migration whose source, or
// in other rounds whose target, is killed in the middle. Each round checks that the run
// ended, that its closing counts add up and say complete only when all was done, that what
// the server confirmed is there once (a fresh dump), and that running it again completes
// it. Figures on stdout; correctness asserted, durations only printed.

#include <gtest/gtest.h>

#include "bulk_support.h"

namespace chaos {
namespace {

using testing_support::eventually;

// Long enough for a loaded machine, short enough that a hang shows in a CI run.
constexpr auto kRunLimit = 90s;

std::string At(std::uint16_t port) {
    return "127.0.0.1:" + std::to_string(port);
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Waits until the side console has been told of `count` more changes since `from`, or the
// operation ended first.
void WaitForChanges(LinkConsole& side, long from, long count, Child& operation) {
    eventually([&] { return side.Changes() - from >= count || !operation.Running(); }, 30s);
}

// ---- import

TEST(BulkChaos, ImportThroughServerKills) {
    const char* run = "varnexctl import through server kills";
    server_test::TempDir dir;
    Server server({"--db", dir.file("chaos.db"), "--seed", "demo"});
    ASSERT_TRUE(server.Start());
    const std::uint16_t port = server.Port();
    // east3's devices, renamed each round, go to lake3 (level 3 as well) with their units
    // and groups.
    const std::vector<devices::CsvRow> source = ExportedRows(port, "east3", dir.file("east3.csv"));
    ASSERT_GE(source.size(), 100u);
    std::set<std::string> unitNames, groupNames;
    for (const devices::CsvRow& r : source) {
        unitNames.insert(r[devices::kCsvUnit]);
        groupNames.insert(r[devices::kCsvGroup]);
    }
    int lake3 = 0;
    for (const Fields& u : DumpRows(port, "admin", "users"))
        if (DumpText(u, "name") == "lake3") lake3 = std::stoi(u.at("id"));
    ASSERT_NE(lake3, 0);

    LinkConsole side(50ms);  // the admin's view: how far the import has come
    side.Login(port, "admin");
    ASSERT_TRUE(eventually([&] { return side.Client().LoadingComplete(); }, 20s));

    const int rounds = Size(3, 25);
    int kills = 0, crashes = 0, hangs = 0, completeFirst = 0, stoppedFirst = 0, honest = 0,
        rerunsComplete = 0, intact = 0;
    long unanswered = 0, notSent = 0, refused = 0, lost = 0, duplicated = 0;
    Clock::duration longest{}, longestRerun{};
    for (int round = 1; round <= rounds; ++round) {
        const std::string path = dir.file("round" + std::to_string(round) + ".csv");
        const std::vector<devices::CsvRow> rows =
            RenamedCopy(source, "v" + std::to_string(round) + "-", path);
        const auto importArgs = Concat(Login(port, "lake3"), {"--lang", "zh", "--timeout", "2",
                                                              "import", path, "--pause", "0"});
        const long from = side.Changes();
        Child import(importArgs);
        // Units and groups come first: a kill after 1 to rows+5 notifications lands among
        // the adds.
        WaitForChanges(side, from, Between(1, static_cast<int>(rows.size()) + 5), import);
        ++kills;
        crashes += !server.Kill();
        std::this_thread::sleep_for(std::chrono::milliseconds(Between(0, 2500)));
        ASSERT_TRUE(server.Start()) << "round " << round;
        const int code = import.Wait(kRunLimit);
        hangs += import.Hung();
        crashes += import.Crashed();
        longest = std::max(longest, import.Took());
        const std::string summary = import.Err();
        const KindCounts d = SummaryCounts(summary, "设备");
        const bool success = summary.find("导入设备成功") != std::string::npos;
        unanswered += d.unanswered;
        notSent += d.notSent;
        refused += d.refused;
        (code == 0 ? completeFirst : stoppedFirst)++;

        // Counts: every device row once; units and groups once per name; "success" and exit
        // 0 only when nothing was refused, unanswered or left unsent.
        const KindCounts u = SummaryCounts(summary, "单位"), g = SummaryCounts(summary, "分组");
        const bool countsAddUp = d.Sum() == static_cast<long>(rows.size()) &&
                                 u.Sum() == static_cast<long>(unitNames.size()) &&
                                 g.Sum() == static_cast<long>(groupNames.size());
        const bool clean = d.refused + d.unanswered + d.notSent + u.refused + u.unanswered +
                               u.notSent + g.refused + g.unanswered + g.notSent ==
                           0;
        const bool truthful = (code == 0) == success && (!success || clean);
        if (countsAddUp && truthful)
            ++honest;
        else
            ADD_FAILURE() << "round " << round << ": exit " << code << ", rows " << rows.size()
                          << ", summary:\n"
                          << summary;

        // What the server confirmed is there, once; what it refused is not.
        const RowsInDump inDump = FindRowsInDump(port, rows);
        const long present = inDump.present;
        duplicated += inDump.duplicated;
        lost += std::max(0L, d.added - present);
        EXPECT_GE(present, d.added) << "round " << round;
        EXPECT_LE(present, d.added + d.unanswered) << "round " << round;
        std::map<std::pair<std::string, std::string>, int> named;
        for (const char* kind : {"units", "groups"})
            for (const Fields& f : DumpRows(port, "admin", kind))
                if (f.count("owner") && std::stoi(f.at("owner")) == lake3)
                    named[{kind, DumpText(f, "name")}]++;
        for (const auto& [key, count] : named) {
            EXPECT_EQ(count, 1) << "round " << round << ": " << key.first << " " << key.second;
            duplicated += count - 1;
        }

        // The same file again completes the import; what is there is counted, not sent.
        Child again(importArgs);
        const int againCode = again.Wait(kRunLimit);
        longestRerun = std::max(longestRerun, again.Took());
        const KindCounts d2 = SummaryCounts(again.Err(), "设备");
        if (againCode == 0 && d2.added + d2.present == static_cast<long>(rows.size()) &&
            d2.present == present)
            ++rerunsComplete;
        else
            ADD_FAILURE() << "round " << round << ": the second import, exit " << againCode
                          << ", found before " << present << ":\n"
                          << again.Err();

        // Every row exactly once, placed as the file says.
        std::map<std::string, Fields> bySerial;
        for (const Fields& f : DumpRows(port, "lake3", "devices"))
            bySerial[platform::utf8ToGbk(DumpText(f, "serial"))] = f;
        long placed = 0;
        for (const devices::CsvRow& r : rows) {
            const auto it = bySerial.find(r[devices::kCsvSerial]);
            if (it == bySerial.end()) continue;
            const Fields& f = it->second;
            placed +=
                std::stoi(f.at("owner")) == lake3 &&
                DumpText(f, "unit_name") == platform::gbkToUtf8(r[devices::kCsvUnit]) &&
                DumpText(f, "group_name") == platform::gbkToUtf8(r[devices::kCsvGroup]) &&
                (f.at("point_call") == "1") == devices::CsvPointCallOn(r[devices::kCsvPointCall]);
        }
        if (placed == static_cast<long>(rows.size()))
            ++intact;
        else
            ADD_FAILURE() << "round " << round << ": " << placed << " of " << rows.size()
                          << " rows in place after the second import";
        ASSERT_TRUE(eventually([&] { return side.Client().LoadingComplete(); }, 20s));
    }
    crashes += !server.Running();

    Figure(run, "rounds / server kills (SIGKILL)",
           std::to_string(rounds) + " / " + std::to_string(kills));
    Figure(run, "first runs complete (exit 0) / stopped or incomplete",
           std::to_string(completeFirst) + " / " + std::to_string(stoppedFirst));
    Figure(run, "device rows unanswered / not sent / refused in first runs",
           std::to_string(unanswered) + " / " + std::to_string(notSent) + " / " +
               std::to_string(refused));
    Figure(run, "summaries that add up and tell the truth", Ratio(honest, rounds));
    Figure(run, "confirmed devices missing from a fresh dump", lost);
    Figure(run, "records present twice", duplicated);
    Figure(run, "second runs complete (exit 0, present counted, rest added)",
           Ratio(rerunsComplete, rounds));
    Figure(run, "rows in place after the second run", Ratio(intact, rounds));
    Figure(run, "longest first run (kill and restart included) / second run",
           Ms(longest) + " / " + Ms(longestRerun));
    Figure(run, "hangs / crashes", std::to_string(hangs) + " / " + std::to_string(crashes));
    EXPECT_EQ(honest, rounds);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(duplicated, 0);
    EXPECT_EQ(rerunsComplete, rounds);
    EXPECT_EQ(intact, rounds);
    EXPECT_EQ(hangs, 0);
    EXPECT_EQ(crashes, 0);
}

// ---- migration

// Adds `count` devices to a level-3 account, a quarter of them with switching groups and
// all with status texts, so that a migration of it lasts long enough for its source link
// to reconnect in the middle.
void Grow(std::uint16_t port, const std::string& user, int count) {
    LinkConsole console(50ms);
    console.Login(port, user);
    ASSERT_TRUE(eventually([&] { return console.Client().LoadingComplete(); }, 20s));
    const int own = console.Client().OwnAccount().id;
    std::vector<int> units, groups, types;
    {
        const ClientData& data = console.Client().Data();
        auto lock = data.Lock();
        data.units.ForEach([&](const UnitRecord& u) {
            if (u.owner == own) units.push_back(u.id);
        });
        data.groups.ForEach([&](const GroupRecord& g) {
            if (g.owner == own) groups.push_back(g.id);
        });
        for (const auto& t : data.deviceTypes.Types()) types.push_back(t->id);
    }
    ASSERT_GE(groups.size(), 2u);
    std::sort(groups.begin(), groups.end());
    server_test::Client client(port);
    ASSERT_EQ(client.login(user, "demo2026").integer(1), 0);
    for (int i = 0; i < count; ++i) {
        char serial[16];
        std::snprintf(serial, sizeof serial, "MG%06d", i);
        DeviceFields d;
        d.owner = own;
        d.name = platform::utf8ToGbk("迁移 ") + serial;
        d.serial = serial;
        d.type = types[static_cast<std::size_t>(i) % types.size()];
        d.sim = std::to_string(15000000000LL + i);
        d.innerName = "in" + std::to_string(i);
        d.remark = "r" + std::to_string(i % 7);
        d.unit = units[static_cast<std::size_t>(i) % units.size()];
        d.group = groups[static_cast<std::size_t>(i) % groups.size()];
        d.registrationDate = "2025-01-15";
        d.serviceExpiry = "2027-06-30";
        client.sendRaw(requests::AddDevice(d));
        if (i % 4 == 0) client.sendRaw(requests::SetSwitchGroups(serial, {groups[0], groups[1]}));
        DeviceStatusFields s;
        s.serial = serial;
        s.sim = d.sim;
        s.name = d.name;
        s.remark = d.remark;
        s.type = d.type;
        s.texts = {"V3." + std::to_string(i % 5), "", "GPS", i % 2 ? "4G" : "5G", "", ""};
        s.values = {i % 100, i % 3, 0};
        client.sendRaw(requests::SetDeviceStatus(s));
    }
    client.sync();
    ASSERT_EQ(client.countPending(proto::kCmdError), 0u);
}

// An account's data without the ids that differ between servers, each line counted: every
// device with its unit, group and switching groups by name, every unit, group and service
// device by name and serial.
std::map<std::string, int> Picture(std::uint16_t port, const std::string& user) {
    std::map<std::string, std::string> groupNames;
    std::map<std::string, int> picture;
    for (const Fields& g : DumpRows(port, user, "groups")) {
        groupNames[g.at("id")] = g.at("name");
        picture["group " + g.at("name") + " " + g.at("remark")]++;
    }
    for (const Fields& u : DumpRows(port, user, "units"))
        picture["unit " + u.at("name") + " " + u.at("remark")]++;
    for (const Fields& d : DumpRows(port, user, "devices")) {
        std::string list = d.at("switch_groups");
        for (char& ch : list)
            if (ch == '[' || ch == ']' || ch == ',') ch = ' ';
        std::istringstream ids(list);
        std::set<std::string> names;
        for (std::string id; ids >> id;) names.insert(groupNames[id]);
        std::string line = "device";
        for (const char* key :
             {"name", "serial", "type", "sim", "inner_name", "remark", "unit_name", "group_name",
              "point_call", "registration_date", "service_expiry"})
            line += " " + d.at(key);
        line += " [";
        for (const std::string& n : names) line += n + ";";
        picture[line + "]"]++;
    }
    for (const Fields& v : DumpRows(port, user, "svrdevices"))
        picture["svrdevice " + v.at("name") + " " + v.at("serial") + " " + v.at("service_type") +
                " " + v.at("sim") + " " + v.at("remark")]++;
    return picture;
}

// Lines of `after` beyond those of `before`, counted.
std::map<std::string, int> Added(const std::map<std::string, int>& after,
                                 const std::map<std::string, int>& before) {
    std::map<std::string, int> out;
    for (const auto& [line, count] : after) {
        const auto it = before.find(line);
        const int more = count - (it == before.end() ? 0 : it->second);
        if (more > 0) out[line] = more;
    }
    return out;
}

// Each device's status texts and values by serial, as a console of the account reads them
// ("none" for a device without a status record).
std::map<std::string, std::string> Statuses(std::uint16_t port, const std::string& user) {
    std::map<std::string, std::string> out;
    LinkConsole console(50ms);
    console.Login(port, user);
    if (!eventually([&] { return console.Client().LoadingComplete(); }, 20s)) return out;
    console.Client().SendBytes(requests::DeviceStatusList());
    if (!eventually([&] { return console.Client().DeviceStatusReceived(); }, 20s)) return out;
    const ClientData& data = console.Client().Data();
    auto lock = data.Lock();
    data.devices.ForEach([&](const DeviceRecord& d) {
        std::string status = "none";
        if (d.status) {
            // Text 2 travels as the device's name and texts 5 and 6 get the console's
            // defaults on the way: compared are the texts and values a copy carries as they are.
            const DeviceStatus& s = *d.status;
            status = s.texts[0] + "|" + s.texts[2] + "|" + s.texts[3];
            for (int v : s.values) status += "|" + std::to_string(v);
        }
        out[std::string(d.serial())] = status;
    });
    return out;
}

TEST(BulkChaos, MigrationThroughSourceAndTargetKills) {
    const char* run = "varnexctl migrate through server kills";
    server_test::TempDir dir;
    Server source({"--db", dir.file("source.db"), "--seed", "demo"});
    ASSERT_TRUE(source.Start());
    // 5,000 devices: a copy lasts longer than this server's reconnection (1 s wait).
    Grow(source.Port(), "east3", 5000);
    const std::map<std::string, int> wanted = Picture(source.Port(), "east3");
    const std::map<std::string, std::string> wantedStatus = Statuses(source.Port(), "east3");
    const std::map<std::string, long> totals = {
        {"unit", static_cast<long>(DumpRows(source.Port(), "east3", "units").size())},
        {"group", static_cast<long>(DumpRows(source.Port(), "east3", "groups").size())},
        {"device", static_cast<long>(DumpRows(source.Port(), "east3", "devices").size())},
        {"svrdevice", static_cast<long>(DumpRows(source.Port(), "east3", "svrdevices").size())}};
    ASSERT_EQ(wantedStatus.size(), static_cast<std::size_t>(totals.at("device")));
    long records = 0;
    for (const auto& [kind, total] : totals) records += total;

    const int rounds = Size(4, 30);
    int kills[2] = {}, crashes = 0, hangs = 0, completeFirst[2] = {}, honest = 0,
        rerunsComplete = 0, equal = 0;
    long notSent = 0, lost = 0, duplicated = 0, statusLost = 0, cutDevices = 0, reloads = 0;
    Clock::duration longest{}, longestRerun{};
    for (int round = 1; round <= rounds; ++round) {
        // Odd rounds kill the source, even rounds the target; each round has a new target.
        const bool killSource = round % 2 == 1;
        Server target(
            {"--db", dir.file("target" + std::to_string(round) + ".db"), "--generate", "200"});
        ASSERT_TRUE(target.Start());
        const std::map<std::string, int> before = Picture(target.Port(), "g3-00001");
        LinkConsole side(50ms);  // the target's admin: how far the copy has come
        side.Login(target.Port(), "admin");
        ASSERT_TRUE(eventually([&] { return side.Client().LoadingComplete(); }, 20s));

        const auto args = Concat(Login(source.Port(), "east3"),
                                 {"--timeout", "3", "migrate", At(target.Port()), "g3-00001"});
        const std::vector<std::string> env = {"VARNEX_TARGET_PASSWORD=demo2026"};
        const long from = side.Changes();
        Child migrate(args, env);
        WaitForChanges(side, from, Between(1, static_cast<int>(records) - 1), migrate);
        Server& victim = killSource ? source : target;
        ++kills[killSource];
        crashes += !victim.Kill();
        std::this_thread::sleep_for(std::chrono::milliseconds(Between(0, 2000)));
        ASSERT_TRUE(victim.Start()) << "round " << round;
        const int code = migrate.Wait(kRunLimit);
        hangs += migrate.Hung();
        crashes += migrate.Crashed();
        longest = std::max(longest, migrate.Took());
        completeFirst[killSource] += code == 0;
        reloads += migrate.Err().find("Waiting until this server's data is loaded again") !=
                   std::string::npos;

        // One line of counts per kind; each record of the source counted once; exit 0 only
        // when nothing was refused or left unsent.
        std::map<std::string, Fields> counts;
        std::istringstream out(migrate.Out());
        for (std::string line; std::getline(out, line);)
            if (!line.empty()) counts[DumpText(ParseDumpLine(line), "kind")] = ParseDumpLine(line);
        bool addsUp = counts.size() == totals.size(), clean = true;
        long copiedDevices = 0;
        for (const auto& [kind, total] : totals) {
            if (!counts.count(kind)) continue;
            const Fields& c = counts.at(kind);
            const auto n = [&](const char* key) { return std::stol(c.at(key)); };
            addsUp =
                addsUp &&
                n("copied") + n("existing") + n("refused") + n("not_sent") + n("gone") == total;
            clean = clean && n("refused") + n("not_sent") == 0;
            notSent += n("not_sent");
            if (kind == "device") copiedDevices = n("copied");
        }
        if (addsUp && (code == 0) == clean)
            ++honest;
        else
            ADD_FAILURE() << "round " << round << " (" << (killSource ? "source" : "target")
                          << " killed): exit " << code << "\n"
                          << migrate.Out() << migrate.Err();

        // What the target confirmed is there, and nothing twice.
        const std::map<std::string, int> copied = Added(Picture(target.Port(), "g3-00001"), before);
        for (const auto& [line, count] : copied) {
            EXPECT_EQ(count, 1) << "round " << round << ": " << line;
            duplicated += count - 1;
        }
        std::set<std::string> serialsThere;
        for (const Fields& f : DumpRows(target.Port(), "g3-00001", "devices"))
            serialsThere.insert(DumpText(f, "serial"));
        long devicesThere = 0;
        for (const auto& [serial, status] : wantedStatus)
            devicesThere += serialsThere.count(platform::gbkToUtf8(serial));
        lost += std::max(0L, copiedDevices - devicesThere);
        EXPECT_GE(devicesThere, copiedDevices) << "round " << round;

        // Again, with both servers up: the rest is copied, nothing twice.
        Child again(args, env);
        const int againCode = again.Wait(kRunLimit);
        longestRerun = std::max(longestRerun, again.Took());
        bool completes = againCode == 0;
        std::istringstream againOut(again.Out());
        for (std::string line; std::getline(againOut, line);) {
            const Fields c = ParseDumpLine(line);
            const auto total = totals.find(DumpText(c, "kind"));
            if (total == totals.end()) continue;
            completes = completes &&
                        std::stol(c.at("copied")) + std::stol(c.at("existing")) == total->second;
        }
        if (completes)
            ++rerunsComplete;
        else
            ADD_FAILURE() << "round " << round << ": the second migration, exit " << againCode
                          << "\n"
                          << again.Out() << again.Err();

        const std::map<std::string, int> final = Added(Picture(target.Port(), "g3-00001"), before);
        const std::map<std::string, std::string> status = Statuses(target.Port(), "g3-00001");
        long statusesEqual = 0;
        for (const auto& [serial, s] : wantedStatus) {
            const auto it = status.find(serial);
            statusesEqual += it != status.end() && it->second == s;
        }
        long missing = 0;
        std::string first;
        for (const auto& [line, count] : wanted)
            if (!final.count(line)) {
                ++missing;
                if (first.empty()) first = "missing: " + line;
            }
        for (const auto& [line, count] : final)
            if (!wanted.count(line) && first.empty()) first = "unexpected: " + line;
        const long statusesOff = static_cast<long>(wantedStatus.size()) - statusesEqual;
        statusLost += statusesOff;
        // A device whose add or whose status and switching groups were in flight when the
        // target died is on the target, so a second run maps it and sends nothing for it: it
        // may stay without them (counted, see RELIABILITY.md). Everything else must match.
        const long cut = std::max(missing, statusesOff);
        const bool onlyTheCut =
            !killSource && cut <= 1 && (missing == 0 || first.rfind("missing: device", 0) == 0);
        if (cut == 0) {
            ++equal;
        } else if (onlyTheCut) {
            ++equal;
            cutDevices += cut;
        } else {
            ADD_FAILURE() << "round " << round << " (" << (killSource ? "source" : "target")
                          << " killed): the target differs from the source; " << first << "; "
                          << statusesOff << " device statuses differ";
        }
        crashes += !target.Running();
    }
    crashes += !source.Running();

    Figure(run, "records of the source (units, groups, devices, service devices)", records);
    Figure(run, "rounds / source kills / target kills",
           std::to_string(rounds) + " / " + std::to_string(kills[1]) + " / " +
               std::to_string(kills[0]));
    Figure(run, "first runs complete (exit 0) with the source / the target killed",
           Ratio(completeFirst[1], kills[1]) + ", " + Ratio(completeFirst[0], kills[0]));
    Figure(run, "records not sent by first runs", notSent);
    Figure(run, "summaries that add up and tell the truth", Ratio(honest, rounds));
    Figure(run, "confirmed devices missing on the target", lost);
    Figure(run, "records present twice on the target", duplicated);
    Figure(run, "second runs complete (exit 0, the rest copied)", Ratio(rerunsComplete, rounds));
    Figure(run, "targets equal to the source afterwards (but for a device cut by a target kill)",
           Ratio(equal, rounds));
    Figure(run, "copies that waited for the source's lists to load again", reloads);
    Figure(run, "devices left without status or switching groups by a target kill", cutDevices);
    Figure(run, "device statuses differing after the second run", statusLost);
    Figure(run, "longest first run (kill and restart included) / second run",
           Ms(longest) + " / " + Ms(longestRerun));
    Figure(run, "hangs / crashes", std::to_string(hangs) + " / " + std::to_string(crashes));
    EXPECT_EQ(honest, rounds);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(duplicated, 0);
    EXPECT_EQ(rerunsComplete, rounds);
    EXPECT_EQ(equal, rounds);
    EXPECT_EQ(hangs, 0);
    EXPECT_EQ(crashes, 0);
}

}  // namespace
}  // namespace chaos
