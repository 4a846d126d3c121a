// The device-type list of a reply, built under the cache lock: 20,000 and 200,000 types
// in reverse order (the order that cost most when each id was searched for in turn).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/model/caches.h"

namespace {

void BuildDeviceTypes(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::shared_ptr<CDevType>> items;
        items.reserve(static_cast<std::size_t>(count));
        for (int id = count; id >= 1; --id) {
            auto t = std::make_shared<CDevType>();
            t->id = id;
            items.push_back(std::move(t));
        }
        DeviceTypeList list;
        state.ResumeTiming();
        list.Build(std::move(items));
        benchmark::DoNotOptimize(list.Size());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BuildDeviceTypes)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
