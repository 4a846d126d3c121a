// Migration of 1,000 devices with 10 units and 10 groups to a fresh reference server on
// loopback, next to a bare client that sends the same requests one at a time and waits
// for each answer. Run from the build's bin folder (or set VARNEX_BIN_DIR): it starts
// varnex-server itself.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "core/link/requests.h"
#include "core/migrate/target_connection.h"
#include "tests/server/server_harness.h"

namespace {

constexpr int kDevices = 1000;
constexpr int kUnits = 10;

// Everything is filled under one lock. Units and groups get ids 1 to 10 and devices 1 to 1000,
// with unit = group = 1+i%10 and switch group 1+(i+1)%10; for example, device 9 gets unit 10,
// group 10 and switch group 1.
void Fill(ClientData& data) {
    auto lock = data.Lock();
    for (int i = 1; i <= kUnits; ++i) {
        auto u = std::make_unique<UnitRecord>();
        *u = UnitRecord{i, "unit " + std::to_string(i), 30, 10, 20, "", "src"};
        data.units.InsertOrReplace(std::move(u));
        auto g = std::make_unique<GroupRecord>();
        *g = GroupRecord{i, 30, "group " + std::to_string(i), 10, 20, "", false, "src"};
        data.groups.InsertOrReplace(std::move(g));
    }
    for (int i = 1; i <= kDevices; ++i) {
        auto d = std::make_unique<DeviceRecord>();
        d->id = i;
        d->type = 1 + i % 4;
        d->unit = 1 + i % kUnits;
        d->group = 1 + i % kUnits;
        d->switchGroups = {1 + (i + 1) % kUnits};
        char serial[16], name[16];
        // For i=42 this gives "50000042", 8 characters plus the terminator, well within the
        // 16-byte buffer.
        std::snprintf(serial, sizeof serial, "5%07d", i);
        std::snprintf(name, sizeof name, "mig-%05d", i);
        // Texts is value-initialized, so entries not set below stay empty.
        DeviceRecord::Texts t{};
        t[DeviceRecord::kName] = name;
        t[DeviceRecord::kSerial] = serial;
        t[DeviceRecord::kRegistrationDate] = "2026-01-01";
        t[DeviceRecord::kServiceExpiry] = "2027-01-31";
        d->SetTexts(t);
        data.devices.Insert(std::move(d));
    }
}

// Filled once through the comma expression in the static's initializer, and shared by both the
// migration and the bare run.
const ClientData& Source() {
    static ClientData data;
    static bool filled = (Fill(data), true);
    (void)filled;
    return data;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The console's migration, through its own connection.
double Migrate(std::uint16_t port) {
    migrate::Settings settings;
    settings.port = port;
    auto& source = const_cast<ClientData&>(Source());
    // The migration reads from source, and the connection drives it: Begin, then Pump(50) until
    // Finished.
    migrate::Migration run(source, settings);
    migrate::TargetConnection connection(run, settings);
    const auto start = std::chrono::steady_clock::now();
    connection.Begin("127.0.0.1", port, "east3b", "demo2026");
    while (!run.Finished()) connection.Pump(50);
    const double s = Seconds(start);
    // A shortfall is only reported on stderr. The time is still returned and counted, so check
    // stderr before trusting a result.
    if (run.StopCode() != 0 || run.CountsOf(migrate::Kind::Device).copied != kDevices)
        std::fprintf(stderr, "migration did not copy everything (stop code %d)\n", run.StopCode());
    return s;
}

// The same requests from a bare client, each after the previous one's answer.
double Bare(std::uint16_t port) {
    using server_test::Frame;
    server_test::Client c(port);
    const auto start = std::chrono::steady_clock::now();
    const Frame login = c.login("east3b", "demo2026");
    const int owner = login.integer(2);
    // Both vectors are sized kUnits+1 so source ids 1 to 10 index directly. Each slot takes the
    // new id from the first element of field 2 of the 253 or 252 reply.
    std::vector<int> units(kUnits + 1), groups(kUnits + 1);
    for (int i = 1; i <= kUnits; ++i) {
        c.sendRaw(requests::AddUnit(owner, "unit " + std::to_string(i), ""));
        units[static_cast<std::size_t>(i)] = c.waitFor(253, 1).at(2).via.array.ptr[0].as<int>();
    }
    for (int i = 1; i <= kUnits; ++i) {
        c.sendRaw(requests::AddGroup(owner, "group " + std::to_string(i), ""));
        groups[static_cast<std::size_t>(i)] = c.waitFor(252, 1).at(2).via.array.ptr[0].as<int>();
    }
    const ClientData& src = Source();
    // Each device costs two round trips, a copy answered by 251 and a switch-group update answered
    // by 246. That is 2000 waits, on top of 20 for units and groups.
    for (int i = 1; i <= kDevices; ++i) {
        const DeviceRecord& d = *src.devices.Find(i);
        DeviceCopyFields f;
        f.owner = owner;
        f.name = d.name();
        f.serial = d.serial();
        f.type = d.type;
        f.unit = units[static_cast<std::size_t>(d.unit)];
        f.group = groups[static_cast<std::size_t>(d.group)];
        f.registrationDate = d.registrationDate();
        f.serviceExpiry = d.serviceExpiry();
        c.sendRaw(requests::CopyDevice(f));
        c.waitFor(251, 1);
        c.sendRaw(requests::SetSwitchGroups(f.serial,
                                            {groups[static_cast<std::size_t>(d.switchGroups[0])]}));
        c.waitFor(246, 1);
    }
    return Seconds(start);
}

void MigrationOf1000Devices(benchmark::State& state) {
    double migrated = 0, bare = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Two fresh seeded servers per iteration, started with timing paused, so neither run sees
        // the other's records and start-up is not timed.
        server_test::ServerProcess forMigration({"--seed", "demo", "--quiet"});
        server_test::ServerProcess forBare({"--seed", "demo", "--quiet"});
        state.ResumeTiming();
        migrated += Migrate(forMigration.port());
        // The bare run is timed by its own clock while benchmark timing is paused, so the reported
        // benchmark time is the migration alone.
        state.PauseTiming();
        bare += Bare(forBare.port());
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["migration_s"] = migrated / n;
    state.counters["bare_s"] = bare / n;
    // The counters are per-iteration averages. The ratio is left at 0 if the bare runs measured no
    // time.
    state.counters["ratio"] = bare > 0 ? migrated / bare : 0;
}
BENCHMARK(MigrationOf1000Devices)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
