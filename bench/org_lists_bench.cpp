// The unit and group lists at 20,000 records each: a full reload (rows from the caches), a
// header sort and a find that scans every row, next to the bare algorithm on plain strings
// (copying the texts, std::stable_sort, a substring scan). Prints the ratio of each pair.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/org/group_rules.h"
#include "core/org/unit_rules.h"
#include "platform/gbk.h"

namespace {

// Sets both the number of units and groups built and the modulus NameOf scrambles by.
constexpr int kRecords = 20000;

// Built once by TheData and only read afterwards; rows are prebuilt here so the sort and find
// benchmarks time only their own step.
struct Data {
    UserCache users;
    UnitCache units;
    GroupCache groups;
    std::vector<lists::Row> unitRows;
    std::vector<lists::Row> groupRows;
    // Taken from the name column of unitRows, so the bare benchmarks work on exactly the GBK texts
    // the list shows.
    std::vector<std::string> unitNames;  // the bare algorithm's input
};

// Names that mix Chinese and Latin text in an order unrelated to the ids.
std::string NameOf(const char* kind, int i) {
    static const char* kWords[] = {"保安部", "Engineering", "客服部", "dispatch", "巡逻组", "Team"};
    // 7919 shares no factor with 20,000, so i = 1..20,000 maps onto 0..19,999 with no repeats.
    // Example: i=1 gives 7919, word 7919 % 6 = 5, "Team unit7919"; i=3 gives 3757, word 1,
    // "Engineering group3757".
    const int scrambled = (i * 7919) % kRecords;
    // Only the word goes through utf8ToGbk; the kind and the number are ASCII.
    return platform::utf8ToGbk(kWords[scrambled % 6]) + " " + kind + std::to_string(scrambled);
}

// A function-local static filled by a lambda, so the setup runs once on the first call. Each
// benchmark makes that call before its timed loop.
const Data& TheData() {
    static const Data data = [] {
        Data d;
        // Owner accounts 1..100, the exact range that owner = 1 + i % 100 yields below (i=99 gives
        // 100, i=100 gives 1).
        for (int i = 1; i <= 100; ++i) {
            auto a = std::make_unique<AccountRecord>();
            a->id = i;
            a->level = kLevel3;
            a->name = "owner" + std::to_string(i);
            d.users.TryInsert(std::move(a));
        }
        for (int i = 1; i <= kRecords; ++i) {
            auto u = std::make_unique<UnitRecord>();
            u->id = i;
            u->name = NameOf("unit", i);
            u->owner = 1 + i % 100;
            u->ownerName = "owner" + std::to_string(u->owner);
            u->remark = platform::utf8ToGbk("24小时值班 24h");
            d.units.TryInsert(std::move(u));
            auto g = std::make_unique<GroupRecord>();
            g->id = i;
            g->name = NameOf("group", i);
            g->owner = 1 + i % 100;
            g->ownerName = "owner" + std::to_string(g->owner);
            // One group in three records, so the recording column holds only two values with long
            // runs of ties.
            g->recording = i % 3 == 0;
            g->remark = "default";
            d.groups.TryInsert(std::move(g));
        }
        d.unitRows = org::UnitRows(d.units, d.users);
        // Same arguments as in BM_Groups_Reload, so the stored rows match what that benchmark
        // builds.
        d.groupRows = org::GroupRows(d.groups, d.users, true);
        for (const lists::Row& r : d.unitRows) d.unitNames.emplace_back(r.Text(org::kUnitColName));
        return d;
    }();
    return data;
}

void BM_Units_Reload(benchmark::State& state) {
    const Data& d = TheData();
    // DoNotOptimize keeps the returned rows alive, so each iteration really builds and frees all
    // 20,000 rows.
    for (auto _ : state) benchmark::DoNotOptimize(org::UnitRows(d.units, d.users));
}

void BM_Units_ReloadBare(benchmark::State& state) {
    const Data& d = TheData();
    for (auto _ : state) {
        std::vector<std::vector<std::string>> rows;
        // Reserved up front, so the bare cost is the string copies, not vector growth.
        rows.reserve(d.units.Size());
        d.units.ForEach([&](const UnitRecord& u) {
            rows.push_back({std::to_string(u.id), u.name, u.ownerName, u.remark});
        });
        benchmark::DoNotOptimize(rows);
    }
}

void BM_Groups_Reload(benchmark::State& state) {
    const Data& d = TheData();
    for (auto _ : state) benchmark::DoNotOptimize(org::GroupRows(d.groups, d.users, true));
}

void BM_Groups_ReloadBare(benchmark::State& state) {
    const Data& d = TheData();
    // Converted once, outside the loop, so each iteration only copies one of the two texts.
    const std::string on = platform::utf8ToGbk("开启"), off = platform::utf8ToGbk("关闭");
    for (auto _ : state) {
        std::vector<std::vector<std::string>> rows;
        rows.reserve(d.groups.Size());
        d.groups.ForEach([&](const GroupRecord& g) {
            rows.push_back(
                {std::to_string(g.id), g.name, g.ownerName, g.recording ? on : off, g.remark});
        });
        benchmark::DoNotOptimize(rows);
    }
}

// Each iteration sorts the other way round, as repeated header clicks do.
void SortRowsBy(benchmark::State& state, std::vector<lists::Row> rows,
                const std::vector<lists::SortKind>& kinds, int column) {
    // `rows` is a by-value copy, so TheData stays in build order. From the second iteration on,
    // the input is already sorted the opposite way.
    bool ascending = true;
    for (auto _ : state) {
        lists::SortRows(rows, kinds, column, ascending);
        ascending = !ascending;
        benchmark::DoNotOptimize(rows.data());
    }
}

void BM_Units_SortByName(benchmark::State& state) {
    SortRowsBy(state, TheData().unitRows, org::UnitSortKinds(), org::kUnitColName);
}

void BM_Groups_SortByRecording(benchmark::State& state) {
    // With only two distinct keys, this sort is almost all ties.
    SortRowsBy(state, TheData().groupRows, org::GroupSortKinds(), org::kGroupColRecording);
}

void BM_Groups_SortByName(benchmark::State& state) {
    SortRowsBy(state, TheData().groupRows, org::GroupSortKinds(), org::kGroupColName);
}

void BM_Names_SortBare(benchmark::State& state) {
    // A copy, sorted alternately up and down like SortRowsBy, so both sides see the same input
    // pattern.
    std::vector<std::string> names = TheData().unitNames;
    bool ascending = true;
    for (auto _ : state) {
        if (ascending)
            std::stable_sort(names.begin(), names.end());
        else
            std::stable_sort(names.begin(), names.end(), std::greater<>());
        ascending = !ascending;
        benchmark::DoNotOptimize(names.data());
    }
}

// A text no row holds: the scan passes every row.
void BM_Units_FindMiss(benchmark::State& state) {
    const Data& d = TheData();
    for (auto _ : state)
        benchmark::DoNotOptimize(org::FindUnit(d.unitRows, "no such unit", org::FindMode::ByName));
}

void BM_Groups_FindIdMiss(benchmark::State& state) {
    const Data& d = TheData();
    for (auto _ : state)
        benchmark::DoNotOptimize(org::FindGroup(d.groupRows, "999999", org::FindMode::ById));
}

void BM_Names_FindBare(benchmark::State& state) {
    const std::vector<std::string>& names = TheData().unitNames;
    for (auto _ : state) {
        int found = -1;
        // Stops at the first hit; since no name holds the text, it visits all 20,000 names.
        for (std::size_t i = 0; i < names.size() && found < 0; ++i)
            if (names[i].find("no such unit") != std::string::npos) found = static_cast<int>(i);
        benchmark::DoNotOptimize(found);
    }
}

// Each pair shares a time unit (ms for reload and sort, µs for find), so the printed ratios
// compare like with like.
BENCHMARK(BM_Units_Reload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Units_ReloadBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Groups_Reload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Groups_ReloadBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Units_SortByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Groups_SortByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Groups_SortByRecording)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Names_SortBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Units_FindMiss)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Groups_FindIdMiss)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Names_FindBare)->Unit(benchmark::kMicrosecond);

// Keeps each run's adjusted CPU time by benchmark name, then prints through the console reporter
// as usual.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // A later run with the same name overwrites the earlier time.
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* a, const char* b) {
        // A pair where either side did not run, for example because --benchmark_filter left it
        // out, prints nothing.
        if (!reporter.times.count(a) || !reporter.times.count(b)) return;
        // Example: times of 12.0 and 3.0 print "= 4.00".
        std::printf("ratio %s / %s = %.2f\n", a, b, reporter.times[a] / reporter.times[b]);
    };
    ratio("BM_Units_Reload", "BM_Units_ReloadBare");
    ratio("BM_Groups_Reload", "BM_Groups_ReloadBare");
    // Both name sorts are measured against the same bare sort of the unit names.
    ratio("BM_Units_SortByName", "BM_Names_SortBare");
    ratio("BM_Groups_SortByName", "BM_Names_SortBare");
    ratio("BM_Units_FindMiss", "BM_Names_FindBare");
    benchmark::Shutdown();
}
