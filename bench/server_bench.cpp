// varnex-server under load, on loopback: the full login of a large data set, and a mixed
// change load from eight consoles at once. Needs the varnex-server binary beside it.

#include "tests/server/server_harness.h"

#include <benchmark/benchmark.h>

#include <limits.h>

#include <atomic>

using namespace server_test;

namespace {

void useOwnFolder() {
    if (std::getenv("VARNEX_BIN_DIR")) return;
    char path[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string dir = n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string(".");
    dir = dir.substr(0, dir.rfind('/'));
    ::setenv("VARNEX_BIN_DIR", dir.c_str(), 1);
}

void ask(Client& c, int command) {
    c.send(2, [&](wire::FrameBuilder& b) { b.integer(command).integer(0); });
}

// The server with 60,000 generated devices, started once; a static, so the child process
// is ended when the benchmark exits. Members start in order, timing the generation.
struct LargeServer {
    bool folder = (useOwnFolder(), true);
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    ServerProcess server{{"--generate", "60000", "--quiet"}};
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
};

ServerProcess& largeServer(double* startSeconds = nullptr) {
    static LargeServer large;
    if (startSeconds) *startSeconds = large.seconds;
    return large.server;
}

// A console's whole loading sequence for the super user: every list of 60,000 devices.
void BM_FullLoginOf60000Devices(benchmark::State& state) {
    double generate = 0;
    ServerProcess& server = largeServer(&generate);
    state.counters["generate_and_start_s"] = generate;
    std::size_t devices = 0;
    for (auto _ : state) {
        Client c(server.port());
        if (c.login("admin", "demo2026").integer(1) != 0) state.SkipWithError("login refused");
        for (int command : {254, 253, 252}) {
            ask(c, command);
            c.waitFor(command, 0);
        }
        ask(c, 250);
        c.waitForCommand(250);
        ask(c, 251);
        ask(c, 249);
        devices = c.waitFor(251, 0).at(2).via.array.size;
        c.waitFor(249, 0);
        ask(c, 246);
        ask(c, 244);
        c.waitFor(246, 0);
        c.waitFor(244, 0);
    }
    state.counters["devices"] = static_cast<double>(devices);
}
BENCHMARK(BM_FullLoginOf60000Devices)->Unit(benchmark::kMillisecond)->UseRealTime();

// In memory (range 0) or in a database file (range 1), where every change is a commit.
ServerProcess& changeServer(bool file) {
    useOwnFolder();
    static TempDir dir;
    static ServerProcess inMemory({"--generate", "1600", "--quiet"});
    static ServerProcess onDisk({"--generate", "1600", "--quiet", "--db", dir.file("bench.db")});
    return file ? onDisk : inMemory;
}

// Each of eight consoles logs in as its own level-3 account and repeats five changes,
// each waiting for its notification: renewal, point call, unit rename, device add and
// device delete.
void BM_MixedChangesFrom8Consoles(benchmark::State& state) {
    ServerProcess& server = changeServer(state.range(0) == 1);
    Client c(server.port());
    char name[32];
    std::snprintf(name, sizeof name, "g3-%05d", state.thread_index() + 1);
    const Frame login = c.login(name, "demo2026");
    const int owner = login.integer(2);
    ask(c, 253);
    const Frame units = c.waitFor(253, 0);
    const int unit = units.at(2).via.array.ptr[0].via.array.ptr[0].as<int>();
    ask(c, 252);
    const Frame groups = c.waitFor(252, 0);
    const int group = groups.at(2).via.array.ptr[0].via.array.ptr[0].as<int>();
    ask(c, 251);
    const Frame devices = c.waitFor(251, 0);
    const int device = devices.at(2).via.array.ptr[0].via.array.ptr[0].as<int>();
    const std::string serial = devices.at(2).via.array.ptr[0].via.array.ptr[2].as<std::string>();
    int round = 0;
    for (auto _ : state) {
        ++round;
        c.send(7, [&](wire::FrameBuilder& b) {
            b.integer(251).integer(3).integer(device).integer(round % 2 ? 1 : -1).integer(10);
            b.integer(round % 2 ? 1 : 2).integer(10);
        });
        c.waitFor(251, 3);
        c.send(4, [&](wire::FrameBuilder& b) {
            b.integer(19).text(serial).integer(5).integer(round % 2);
        });
        c.waitForCommand(19);
        c.send(5, [&](wire::FrameBuilder& b) {
            b.integer(253).integer(2).integer(unit).text("unit " + std::to_string(round)).text("");
        });
        c.waitFor(253, 2);
        char newSerial[16];
        std::snprintf(newSerial, sizeof newSerial, "B%02d%05d", state.thread_index(),
                      round % 100000);
        c.send(13, [&](wire::FrameBuilder& b) {
            b.integer(251).integer(1).integer(owner).text(std::string("bench ") + newSerial);
            b.text(newSerial).integer(1).text("139").text("").text("").integer(unit).integer(group);
            b.text("2026-01-01").text("2026-12-31");
        });
        const int added = c.waitFor(251, 1).at(2).via.array.ptr[0].as<int>();
        c.send(3, [&](wire::FrameBuilder& b) { b.integer(251).integer(4).integer(added); });
        c.waitFor(251, 4);
    }
    state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(BM_MixedChangesFrom8Consoles)
    ->Arg(0)
    ->Arg(1)
    ->Threads(8)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
