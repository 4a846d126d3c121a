// The user page at 50,000 accounts: building the rows of a full reload, sorting by each
// column and a find that scans every row. Each figure comes with the bare algorithm on the
// same data (copying the texts, std::stable_sort of the keys, a plain substring scan) and
// the ratio of the two.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/lists/list_rows.h"
#include "core/org/user_rules.h"

namespace {

constexpr int kAccounts = 50'000;

// `own` is a copy of account 1, the viewer UserRows builds the rows for; `rows` is built once for
// the sort and find benchmarks.
struct Data {
    UserCache users;
    AccountRecord own;
    std::vector<lists::Row> rows;
};

const Data& Fixture() {
    static const Data data = [] {
        Data d;
        for (int id = 1; id <= kAccounts; ++id) {
            auto a = std::make_unique<AccountRecord>();
            a->id = id;
            // Ids 1..10 are level 1, 11..200 level 2, 201..5000 level 3 and the rest level 4; id
            // 150 is level 2.
            a->level = id <= 10 ? 1 : id <= 200 ? 2 : id <= 5000 ? 3 : 4;
            a->ancestor1 = 1 + id % 10;
            // Each ancestor lands in the id range of the level above. Example id 5001 (level 4):
            // ancestor1 = 2, ancestor2 = 11 + 61 = 72, ancestor3 = 201 + 201 = 402.
            a->ancestor2 = a->level >= 3 ? 11 + id % 190 : 0;
            a->ancestor3 = a->level == 4 ? 201 + id % 4800 : 0;
            // Names follow no id order: id 2 gives user15838.
            a->name = "user" + std::to_string((id * 7919) % 100'003);
            a->password = "pw" + std::to_string(id % 977);
            a->created = "2026-" + std::to_string(1 + id % 12) + "-" + std::to_string(1 + id % 28);
            a->remark = "remark " + std::to_string(id % 313);
            d.users.InsertOrReplace(std::move(a));
        }
        // Copied into the fixture, so `own` does not refer into the cache.
        d.own = *d.users.Find(1);
        d.rows = org::UserRows(d.users, d.own, true);
        return d;
    }();
    return data;
}

using Clock = std::chrono::steady_clock;

// Runs op as the timed body and bare beside it (untimed), and reports both means and
// their ratio.
template <class Op, class Bare>
void Compare(benchmark::State& state, Op op, Bare bare) {
    // The library times the whole body; opSeconds is measured by hand around op alone.
    double opSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        op();
        const auto t1 = Clock::now();
        // Timing is paused around bare so the library's own figure covers op only.
        state.PauseTiming();
        const auto b0 = Clock::now();
        bare();
        bareSeconds += std::chrono::duration<double>(Clock::now() - b0).count();
        state.ResumeTiming();
        opSeconds += std::chrono::duration<double>(t1 - t0).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms"] = opSeconds / n * 1e3;
    state.counters["bare_ms"] = bareSeconds / n * 1e3;
    // Mean op time over mean bare time; 12 ms against 3 ms gives 4. The result is 0 when bare
    // measured nothing, which avoids dividing by zero.
    state.counters["ratio"] = bareSeconds > 0 ? opSeconds / bareSeconds : 0;
}

void FullReload(benchmark::State& state) {
    const Data& d = Fixture();
    Compare(
        state, [&] { benchmark::DoNotOptimize(org::UserRows(d.users, d.own, true)); },
        [&] {
            // Bare: one copy of every shown text.
            std::vector<std::vector<std::string>> texts;
            texts.reserve(d.users.Size());
            d.users.ForEach([&](const AccountRecord& a) {
                texts.push_back(
                    {std::to_string(a.id), a.name, a.password, "", "", a.created, a.remark});
            });
            benchmark::DoNotOptimize(texts);
        });
}
BENCHMARK(FullReload)->Unit(benchmark::kMillisecond);

void SortByColumn(benchmark::State& state) {
    const Data& d = Fixture();
    const int column = static_cast<int>(state.range(0));
    const auto kinds = org::UserSortKinds();
    // The column's kind picks the bare path: int64 keys for Number, raw string_view byte order for
    // every other kind.
    const lists::SortKind kind = kinds[static_cast<std::size_t>(column)];
    Compare(
        state,
        [&] {
            // Builds an order only; the rows themselves do not move, unlike SortRowsInPlace.
            auto order = lists::SortOrder(d.rows, kind, column, true);
            benchmark::DoNotOptimize(order);
        },
        [&] {
            if (kind == lists::SortKind::Number) {
                std::vector<std::int64_t> keys;
                keys.reserve(d.rows.size());
                for (const auto& r : d.rows)
                    keys.push_back(r.Number(static_cast<std::size_t>(column)));
                std::stable_sort(keys.begin(), keys.end());
                benchmark::DoNotOptimize(keys);
            } else {
                // Views into d.rows, so the bare sort moves no string data.
                std::vector<std::string_view> keys;
                keys.reserve(d.rows.size());
                for (const auto& r : d.rows)
                    keys.push_back(r.Text(static_cast<std::size_t>(column)));
                std::stable_sort(keys.begin(), keys.end());
                benchmark::DoNotOptimize(keys);
            }
        });
    // The label puts the column's English header beside each result.
    state.SetLabel(org::UserColumnHeader(column).english);
}
// DenseRange registers one run for each column index.
BENCHMARK(SortByColumn)->DenseRange(0, org::kUserColumnCount - 1)->Unit(benchmark::kMillisecond);

// Whole rows moved into the new order, as the model does.
void SortRowsInPlace(benchmark::State& state) {
    const Data& d = Fixture();
    const auto kinds = org::UserSortKinds();
    // A private copy; the rows stay in the order of the last sort between iterations.
    std::vector<lists::Row> rows = d.rows;
    bool ascending = true;
    Compare(
        state,
        [&] {
            lists::SortRows(rows, kinds, org::kColName, ascending);
            ascending = !ascending;
        },
        [&] {
            std::vector<std::string_view> keys;
            keys.reserve(rows.size());
            // Keys are read from the rows op just sorted, so the bare sort always starts from
            // sorted input.
            for (const auto& r : rows) keys.push_back(r.Text(org::kColName));
            std::stable_sort(keys.begin(), keys.end());
            benchmark::DoNotOptimize(keys);
        });
}
BENCHMARK(SortRowsInPlace)->Unit(benchmark::kMillisecond);

void FindWithoutMatch(benchmark::State& state) {
    const Data& d = Fixture();
    Compare(
        state,
        [&] { benchmark::DoNotOptimize(org::FindUser(d.rows, "zzz", org::FindMode::ByName)); },
        [&] {
            int found = -1;
            for (std::size_t i = 0; i < d.rows.size() && found < 0; ++i)
                if (d.rows[i].texts[org::kColName].find("zzz") != std::string::npos) found = int(i);
            benchmark::DoNotOptimize(found);
        });
}
BENCHMARK(FindWithoutMatch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
