// Decode cost of the frame loop next to msgpack-c's plain unpack of the same payloads.
// Prints the ratio frame loop / plain unpack for (a) one 8 MB device list frame and
// (b) 100,000 small frames arriving in 64 KB receives.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "protocol/frame_builder.h"
#include "protocol/frame_receiver.h"

namespace {

// Accepts every frame without reading it, so the frame-loop timings hold framing and decoding
// only, with no handling cost on top.
class NoOp : public wire::FrameDispatcher {
public:
    int dispatchFrame(int, const msgpack::object&) override { return wire::kHandled; }
};

// The payload is a three-element array (251, 0 and a 60,000-row list of 16 fields each), finished
// as one frame. It is built only through bigFrame(), so this runs once.
std::string deviceListFrame() {
    wire::FrameBuilder b(8192);
    b.array(3).integer(251).integer(0).array(60000);
    for (int i = 0; i < 60000; ++i) {
        b.array(16)
            .integer(100000 + i)
            .text("Device name " + std::to_string(i))
            .text("SN" + std::to_string(880000000 + i))
            .integer(1 + i % 5)
            .text("1380013" + std::to_string(1000 + i % 9000))
            .text("inner " + std::to_string(i))
            .text("remark for the device")
            .integer(17)
            .integer(3)
            .integer(5)
            .integer(40 + i % 20)
            .integer(70 + i % 30)
            .text("2026-01-15")
            .text("2027-01-15")
            .text("2025-06-01")
            .integer(i % 2);
    }
    return b.finish();
}

// The 100,000 finished frames are concatenated back to back. Each differs only in its serial and
// its last 0/1 field, so the stream is mostly frame boundaries, many of which fall across the edge
// of a 64 KB chunk.
std::string smallFrames() {
    std::string all;
    for (int i = 0; i < 100000; ++i)
        all += wire::FrameBuilder()
                   .array(4)
                   .integer(19)
                   .text("SN" + std::to_string(880000000 + i))
                   .integer(5)
                   .integer(i % 2)
                   .finish();
    return all;
}

// A function-local static builds the payload on first use and shares it between both benchmarks of
// a pair, so the building stays out of every timing.
const std::string& bigFrame() {
    static const std::string f = deviceListFrame();
    return f;
}

const std::string& manyFrames() {
    static const std::string f = smallFrames();
    return f;
}

void feed(const std::string& stream, std::size_t chunk, benchmark::State& state) {
    // One receiver is shared by every benchmark and iteration. The discard() at the top of each
    // iteration drops whatever an earlier run left buffered.
    static wire::FrameReceiver receiver;
    NoOp noop;
    for (auto _ : state) {
        receiver.discard();
        for (std::size_t pos = 0; pos < stream.size(); pos += chunk) {
            // The last chunk is the remainder. A 100,000-byte stream in 65,536-byte chunks is fed
            // as 65,536 and then 34,464 bytes.
            const std::size_t n = std::min(chunk, stream.size() - pos);
            receiver.append(stream.data() + pos, n);
            // Consuming after each append decodes frames as soon as they are complete, as a live
            // receive loop would, instead of after the whole stream is buffered.
            receiver.consume(noop);
        }
    }
    // The whole stream is counted, header bytes included. plainUnpack counts the same way, so the
    // two throughput figures compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

// The payloads alone, unpacked one after the other as a plain decoder would.
void plainUnpack(const std::string& stream, benchmark::State& state) {
    // Payload offsets are found once, outside the timed loop, so only msgpack::unpack is timed.
    std::vector<std::pair<std::size_t, std::size_t>> payloads;
    for (std::size_t pos = 0; pos < stream.size();) {
        const auto* p = reinterpret_cast<const unsigned char*>(stream.data() + pos);
        // The payload length is little-endian in bytes 2 to 5, the payload starts at pos+6, and
        // the next frame starts at pos+n+7, one byte after the payload. For example, n=100 at pos
        // 0 gives a payload at bytes 6 to 105 and the next frame at 107.
        const std::size_t n = p[2] | p[3] << 8 | p[4] << 16 | static_cast<std::size_t>(p[5]) << 24;
        payloads.emplace_back(pos + 6, n);
        pos += n + 7;
    }
    for (auto _ : state) {
        for (auto [off, n] : payloads) {
            msgpack::object_handle h = msgpack::unpack(stream.data() + off, n);
            benchmark::DoNotOptimize(h.get().type);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

void BM_BigFrame_FrameLoop(benchmark::State& s) {
    feed(bigFrame(), 65536, s);
}
void BM_BigFrame_PlainUnpack(benchmark::State& s) {
    plainUnpack(bigFrame(), s);
}
void BM_SmallFrames_FrameLoop(benchmark::State& s) {
    feed(manyFrames(), 65536, s);
}
void BM_SmallFrames_PlainUnpack(benchmark::State& s) {
    plainUnpack(manyFrames(), s);
}

BENCHMARK(BM_BigFrame_FrameLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigFrame_PlainUnpack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallFrames_FrameLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallFrames_PlainUnpack)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Keeps the CPU time of each benchmark by name, in its display unit, so main can print
        // ratios after every run is done.
        for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* a, const char* b) {
        // If a filter leaves out either benchmark of a pair, that ratio is skipped. Reading a
        // missing name through operator[] would otherwise insert 0 and print a wrong ratio.
        if (!reporter.times.count(a) || !reporter.times.count(b)) return;
        std::printf("ratio %s / %s = %.2f\n", a, b, reporter.times[a] / reporter.times[b]);
    };
    ratio("BM_BigFrame_FrameLoop", "BM_BigFrame_PlainUnpack");
    ratio("BM_SmallFrames_FrameLoop", "BM_SmallFrames_PlainUnpack");
    benchmark::Shutdown();
}
