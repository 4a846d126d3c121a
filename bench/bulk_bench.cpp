// Bulk device operations: the CSV export of 60,000 devices, the renewal pump over 10,000
// devices, and an import of 5,000 rows into an account of the reference server with
// --pause 0 next to the same number of adds sent back to back (varnexctl device batch).
// Figures only; nothing here fails on a number.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <string>

#include "core/devices/device_bulk.h"
#include "core/devices/device_csv.h"
#include "tests/server/server_harness.h"
#include "tests/support/device_data.h"

namespace {

// Sizes of the three runs; the import and the back-to-back batch both send kImportRows adds, so
// their times compare.
constexpr int kExportDevices = 60000;
constexpr int kRenewals = 10000;
constexpr int kImportRows = 5000;

// Function-local statics: the 60,000-device cache is built on the first call only, and every later
// run gets the same object.
ClientData& ExportData() {
    static ClientData data;
    static bool filled = false;
    if (!filled) {
        testing_support::SetTypes(data, {"T320 手持机", "V560 车载台"});
        for (int u = 1; u <= 30; ++u)
            testing_support::AddAccount(data, u, "user" + std::to_string(u), kLevel3);
        for (int u = 1; u <= 300; ++u)
            testing_support::AddUnit(data, u, "单位 " + std::to_string(u), 1 + u % 30);
        for (int g = 1; g <= 300; ++g)
            testing_support::AddGroup(data, g, "分组 " + std::to_string(g), 1 + g % 30);
        // Device id maps to owner 1 + id % 30 and to unit and group 1 + id % 300, so each device
        // points at an existing account, unit and group: id 61 gets owner 2, unit 62, group 62.
        for (int id = 1; id <= kExportDevices; ++id)
            testing_support::AddDevice(
                data, testing_support::CachedDevice(id, "设备 " + std::to_string(id),
                                                    "S" + std::to_string(10000000 + id))
                          .Owner(1 + id % 30)
                          .Unit(1 + id % 300)
                          .Group(1 + id % 300)
                          .Remark("备注")
                          .Inner("内部"));
        // Set only after the whole fill, so the devices are never added a second time.
        filled = true;
    }
    return data;
}

void BM_Export60000(benchmark::State& state) {
    ClientData& data = ExportData();
    std::vector<int> ids(kExportDevices);
    // Ids 1 to 60,000, the same ids the cache was filled with.
    std::iota(ids.begin(), ids.end(), 1);
    // The exporting account is id 1 at level 3, which owns the devices whose id % 30 is 0.
    AccountRecord own;
    own.id = 1;
    own.level = kLevel3;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The rows and the whole CSV text are rebuilt on every iteration; bytes keeps the last
        // file's size for the counter.
        const std::string file = devices::WriteCsv(devices::ExportRows(ids, data, own, true));
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Export60000)->Unit(benchmark::kMillisecond);

void BM_RenewalPump10000(benchmark::State& state) {
    std::vector<int> ids(kRenewals);
    std::iota(ids.begin(), ids.end(), 1);
    std::size_t frames = 0;
    for (auto _ : state) {
        // A new pump on each iteration, so every iteration renews all 10,000 ids from the start.
        devices::RenewalPump pump(ids, 3, devices::ComputeAmounts(3, 20, ids.size()));
        // Tick runs until Done; both callbacks always return true, so no refused id or failed send
        // is ever taken.
        while (!pump.Done())
            pump.Tick([](int) { return true; },
                      [&](const std::string& f) {
                          frames += f.size();
                          return true;
                      });
    }
    benchmark::DoNotOptimize(frames);
    // The ticks counter is computed, not counted: 10,000 / kPerTick, so a kPerTick of 10 would
    // read 1,000.
    state.counters["ticks"] = kRenewals / static_cast<double>(devices::RenewalPump::kPerTick);
}
BENCHMARK(BM_RenewalPump10000)->Unit(benchmark::kMillisecond);

double RunSeconds(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    // The time covers the whole shell command. A non-zero status is only printed, so a failed run
    // still reports a figure.
    const int rc = std::system(command.c_str());
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rc != 0) std::printf("  (%s ended with %d)\n", command.c_str(), rc);
    return s;
}

void ImportAgainstBare() {
    server_test::ServerProcess server({"--seed", "demo", "--quiet"});
    // The prefix ends in a space, so each subcommand and its arguments can be appended directly.
    const std::string ctl = server_test::binDir() +
                            "/varnexctl --server 127.0.0.1:" + std::to_string(server.port()) +
                            " --user lake3 --password demo2026 --timeout 60 ";
    // 5,000 rows of lake3's own, in one new unit and group.
    std::vector<devices::CsvRow> rows;
    for (int i = 0; i < kImportRows; ++i) {
        devices::CsvRow r(devices::kCsvCells);
        // The offsets give each row a distinct name and serial: imp-100000 to imp-104999 and
        // I1000000 to I1004999.
        r[devices::kCsvName] = "imp-" + std::to_string(100000 + i);
        r[devices::kCsvSerial] = "I" + std::to_string(1000000 + i);
        r[devices::kCsvType] = platform::utf8ToGbk("T320 手持机");
        r[devices::kCsvRegistered] = "2026-01-01";
        r[devices::kCsvExpiry] = "2026-12-31";
        // Off, as the server adds a device: the import then sends the 5,000 adds (and one
        // unit and one group) and no point calls, the same number of requests as the bare
        // client's.
        r[devices::kCsvPointCall] = platform::utf8ToGbk("关闭");
        r[devices::kCsvOwner] = "lake3";
        r[devices::kCsvPassword] = devices::kCsvOwnPassword;
        r[devices::kCsvLevel] = platform::utf8ToGbk("三级用户");
        // The unit and group are looked up again by these names in the dump after the import.
        r[devices::kCsvUnit] = "BU";
        r[devices::kCsvGroup] = "BG";
        rows.push_back(std::move(r));
    }
    const std::string csv = "/tmp/varnex-bulk-bench.csv";
    const std::string lines = "/tmp/varnex-bulk-bench.txt";
    // The temporary stream is flushed and closed at the end of this statement, before the import
    // command reads the file.
    std::ofstream(csv, std::ios::binary) << devices::WriteCsv(rows);
    const double import = RunSeconds(ctl + "import " + csv + " --pause 0 2>/dev/null >/dev/null");
    // The bare client: the same number of adds, back to back, into the unit and group the
    // import made (ids found in the dump).
    FILE* p = ::popen((ctl + "dump all 2>/dev/null").c_str(), "r");
    std::string dump;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) dump.append(buf, n);
    ::pclose(p);
    // Finds each line that starts with the kind's key and has the matching name, then returns the
    // number after the key; a line {"kind":"unit","id":42,"name":"BU"} gives 42. Returns 0 when no
    // line matches.
    const auto idOf = [&](const char* kind, const char* name) {
        const std::string key = std::string("{\"kind\":\"") + kind + "\",\"id\":";
        for (std::size_t at = dump.find(key); at != std::string::npos;
             at = dump.find(key, at + 1)) {
            // On a last line with no newline, end is npos and substr takes the rest of the dump.
            const std::size_t end = dump.find('\n', at);
            const std::string line = dump.substr(at, end - at);
            if (line.find(std::string("\"name\":\"") + name + "\"") != std::string::npos)
                return std::stoi(line.substr(key.size()));
        }
        return 0;
    };
    const int unit = idOf("unit", "BU"), group = idOf("group", "BG"), owner = idOf("user", "lake3");
    {
        std::ofstream out(lines, std::ios::binary);
        for (int i = 0; i < kImportRows; ++i)
            out << "bat-" << 100000 + i << ",B" << 1000000 + i << ",1," << owner << "," << unit
                << "," << group << "\n";
    }
    const double bare = RunSeconds(ctl + "device batch " + lines + " 2>/dev/null >/dev/null");
    std::printf(
        "\nimport of %d rows (--pause 0): %.2f s; the same number of adds back to back: "
        "%.2f s; ratio %.2f\n",
        kImportRows, import, bare, bare > 0 ? import / bare : 0.0);
    std::remove(csv.c_str());
    std::remove(lines.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::string self = argv[0];
    // The last argument 0 keeps an existing VARNEX_BIN_DIR. If argv[0] has no slash, rfind gives
    // npos and the whole of argv[0] is used.
    setenv("VARNEX_BIN_DIR", self.substr(0, self.rfind('/')).c_str(), 0);
    benchmark::RunSpecifiedBenchmarks();
    // This runs outside the benchmark framework, after every registered benchmark, and prints its
    // own line.
    ImportAgainstBare();
    return 0;
}
