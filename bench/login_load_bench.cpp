// Login to fully loaded caches for a large account, replayed by a scripted server on
// loopback, next to receiving the same bytes and plain-unpacking them with msgpack-c.
// Also prints the heap held per cached device against its size on the wire.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "core/link/socket_client.h"
#include "protocol/frame_builder.h"
#include "tests/support/scripted_server.h"

namespace {

using wire::FrameBuilder;

// Holds the replies keyed by their exact request text, and all of them concatenated in add order
// for the "[0]" request. deviceFrame is the byte size of the device reply, used for the per-device
// wire figure.
struct DataSet {
    std::map<std::string, std::string> replies;  // request text -> reply frame
    std::string all;                             // every reply, in loading order
    std::size_t deviceFrame = 0;
};

// resize pads with 'x' up to n, or cuts longer text down to n. For example, Pad("Device 7", 24)
// gives "Device 7" followed by 16 'x'.
std::string Pad(std::string s, std::size_t n) {
    s.resize(n, 'x');
    return s;
}

// Built once by the immediately invoked lambda on the first call. The order of the add calls is
// the byte order of all.
const DataSet& Data() {
    static const DataSet data = [] {
        DataSet d;
        // The reply is appended to all before it is moved into the map. In the other order it
        // would already be moved-from when appended.
        auto add = [&](const std::string& request, std::string reply) {
            d.all += reply;
            d.replies[request] = std::move(reply);
        };
        add(R"([1,"admin","demo2026","manager"])", FrameBuilder()
                                                       .array(10)
                                                       .integer(1)
                                                       .integer(0)
                                                       .integer(1)
                                                       .integer(9)
                                                       .integer(0)
                                                       .integer(0)
                                                       .integer(0)
                                                       .text("")
                                                       .text("2026-01-01")
                                                       .text("")
                                                       .finish());
        // Builds 10,000 user rows under code 254, one ten-field array each.
        FrameBuilder users(8192);
        users.array(3).integer(254).integer(0).array(10000);
        for (int i = 0; i < 10000; ++i)
            users.array(10)
                .text("user" + std::to_string(i))
                .text("password")
                .integer(10 + i)
                .integer(1 + i % 4)
                .integer(10)
                .integer(11)
                .integer(12)
                .text("")
                .text("2026-01-01")
                .text("remark");
        add("[254,0]", users.finish());
        FrameBuilder units(8192), groups(8192);
        units.array(3).integer(253).integer(0).array(5000);
        groups.array(3).integer(252).integer(0).array(5000);
        for (int i = 0; i < 5000; ++i) {
            units.array(6)
                .integer(100000 + i)
                .text("unit " + std::to_string(i))
                .integer(12)
                .integer(10)
                .integer(11)
                .text("");
            groups.array(7)
                .integer(200000 + i)
                .text("group " + std::to_string(i))
                .integer(12)
                .integer(10)
                .integer(11)
                .text("")
                .integer(i % 2);
        }
        add("[253,0]", units.finish());
        add("[252,0]", groups.finish());
        FrameBuilder types;
        types.array(2).integer(250).array(5);
        for (int i = 1; i <= 5; ++i)
            types.array(3).integer(i).text("type " + std::to_string(i)).text("");
        add("[250,0]", types.finish());
        // Builds 60,000 device rows. Their unit and group fields point at ids in the unit and
        // group frames; for example, row i=5003 gets unit 100003 and group 200003.
        FrameBuilder devices(8192);
        devices.array(3).integer(251).integer(0).array(60000);
        for (int i = 0; i < 60000; ++i)
            devices.array(16)
                .integer(300000 + i)
                .text(Pad("Device " + std::to_string(i), 24))
                .text("SN" + std::to_string(880000000 + i))
                .integer(1 + i % 5)
                .text("1380013" + std::to_string(1000 + i % 9000))
                .text(Pad("inner", 16))
                .text(Pad("remark", 40))
                .integer(12)
                .integer(10)
                .integer(11)
                .integer(100000 + i % 5000)
                .integer(200000 + i % 5000)
                .text("2026-01-15")
                .text("2027-01-15")
                .text("2025-06-01")
                .integer(i % 2);
        std::string deviceFrame = devices.finish();
        // The size is read here because deviceFrame is moved-from after the next line.
        d.deviceFrame = deviceFrame.size();
        add("[251,0]", std::move(deviceFrame));
        FrameBuilder svr(8192);
        svr.array(3).integer(249).integer(0).array(1000);
        for (int i = 0; i < 1000; ++i)
            svr.array(10)
                .integer(400000 + i)
                .text("center " + std::to_string(i))
                .text("SV" + std::to_string(i))
                .integer(1 + i % 2)
                .text("")
                .text("")
                .integer(12)
                .integer(10)
                .integer(11)
                .integer(0);
        add("[249,0]", svr.finish());
        // Empty lists under 246 and 244 let those requests find a reply instead of the empty
        // string.
        add("[246,0]", FrameBuilder().array(3).integer(246).integer(0).array(0).finish());
        add("[244,0]", FrameBuilder().array(3).integer(244).integer(0).array(0).finish());
        return d;
    }();
    return data;
}

// One server is shared by both benchmarks and the memory report. Its responder is installed once,
// through the static bool's initializer.
testing_support::ScriptedServer& Server() {
    static testing_support::ScriptedServer server;
    static bool ready = [] {
        server.setResponder([](const std::string& request) {
            if (request == "[0]") return Data().all;  // the plain baseline asks for everything
            auto it = Data().replies.find(request);
            // Unknown request text is answered with an empty string.
            return it == Data().replies.end() ? std::string() : it->second;
        });
        return true;
    }();
    (void)ready;
    return server;
}

// Polls LoadingComplete every 200 µs, so a measured load can overrun the real end of loading by up
// to about that much.
std::unique_ptr<CSocketClient> LoadOnce() {
    auto client = std::make_unique<CSocketClient>();
    client->SetCredentials("admin", "demo2026");
    client->Start(Server().port(), "127.0.0.1", false);
    while (!client->LoadingComplete()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return client;
}

void BM_LoginToLoadedCaches(benchmark::State& state) {
    // Building the data set before the loop keeps it out of the first iteration's time.
    Data();
    for (auto _ : state) {
        auto client = LoadOnce();
        // The client is destroyed with timing paused, so teardown is not measured.
        state.PauseTiming();
        client.reset();
        state.ResumeTiming();
    }
}

void BM_ReceiveAndPlainUnpack(benchmark::State& state) {
    const std::string& all = Data().all;
    // The buffer is allocated once, outside the loop, at the size of the full reply stream.
    std::string buffer(all.size(), '\0');
    for (auto _ : state) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The console's socket options, so both sides receive through the same window.
        int one = 1, window = 65535;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(Server().port());
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // Sends a frame holding [0], which the responder answers with every reply concatenated.
        const std::string hb = FrameBuilder().array(1).integer(0).finish();
        ::send(fd, hb.data(), hb.size(), 0);
        std::size_t got = 0;
        // Reads until the whole stream has arrived, or until recv returns 0 (peer closed) or an
        // error.
        while (got < all.size()) {
            ssize_t n = ::recv(fd, buffer.data() + got, all.size() - got, 0);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
        // Uses the same header layout as the frame loop: the length is in bytes 2 to 5, the
        // payload starts at pos+6 and the next frame at pos+n+7.
        for (std::size_t pos = 0; pos < got;) {
            const auto* p = reinterpret_cast<const unsigned char*>(buffer.data() + pos);
            const std::size_t n =
                p[2] | p[3] << 8 | p[4] << 16 | static_cast<std::size_t>(p[5]) << 24;
            msgpack::object_handle h = msgpack::unpack(buffer.data() + pos + 6, n);
            benchmark::DoNotOptimize(h.get().type);
            pos += n + 7;
        }
    }
}

// Iterations(5) fixes the run count and also adds "/iterations:5" to the names that main looks up.
BENCHMARK(BM_LoginToLoadedCaches)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReceiveAndPlainUnpack)->Unit(benchmark::kMillisecond)->Iterations(5);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Real time is kept rather than CPU time, because the login benchmark spends much of its
        // time sleeping and waiting on the socket, which CPU time would not count.
        for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

void ReportMemoryPerDevice() {
    // Everything but the devices, then the devices, so the difference is theirs alone.
    auto heap = [] { return static_cast<double>(mallinfo2().uordblks); };
    // A freshly loaded client is kept alive to the end, so the other caches count in both readings
    // and cancel out.
    auto client = LoadOnce();
    const double loaded = heap();
    {
        // The cache lock is held only while clearing and is released before the second reading.
        auto lock = client->Data().Lock();
        client->Data().devices.Clear();
    }
    const double without = heap();
    // For example, if clearing frees 30,000,000 bytes, each of the 60,000 devices held 500 bytes.
    const double perDevice = (loaded - without) / 60000.0;
    const double wirePerDevice = static_cast<double>(Data().deviceFrame) / 60000.0;
    std::printf("device list frame: %zu bytes (limit 10,000,000)\n", Data().deviceFrame);
    std::printf(
        "heap per cached device: %.0f bytes, wire size per device: %.0f bytes, ratio %.2f\n",
        perDevice, wirePerDevice, perDevice / wirePerDevice);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    if (t.count("BM_LoginToLoadedCaches/iterations:5") &&
        t.count("BM_ReceiveAndPlainUnpack/iterations:5"))
        std::printf("ratio login-to-loaded / receive-and-plain-unpack = %.2f\n",
                    t.at("BM_LoginToLoadedCaches/iterations:5") /
                        t.at("BM_ReceiveAndPlainUnpack/iterations:5"));
    // Runs after all benchmarks, with its own client load, so it adds nothing to their timings.
    ReportMemoryPerDevice();
    benchmark::Shutdown();
}
