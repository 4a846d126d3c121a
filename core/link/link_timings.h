#pragma once
// The link's periods, apart from the worker, so that settings can hold them without
// pulling in sockets, threads and msgpack.

#include <chrono>
#include <cstddef>

// Every period is a setting so tests need not wait for the real ones.
struct LinkTimings {
    std::chrono::milliseconds reconnectWait{10'000};
    std::chrono::milliseconds stopWait{100};
    // The largest frame decoded; a larger one is read past and reported, never a reason
    // to log in again (it would only come back as large).
    std::size_t frameBudget = std::size_t{512} << 20;  // kDefaultFrameBudgetMb
};

// The frame budget is set in whole megabytes (the console's setting, varnexctl's
// --frame-budget). Below 16 MB even a small account's lists would be dropped; above 4 GB
// a frame's length field cannot reach.
inline constexpr long long kMinFrameBudgetMb = 16;
inline constexpr long long kMaxFrameBudgetMb = 4095;
inline constexpr long long kDefaultFrameBudgetMb = 512;
inline bool ValidFrameBudgetMb(long long megabytes) {
    return megabytes >= kMinFrameBudgetMb && megabytes <= kMaxFrameBudgetMb;
}
inline std::size_t FrameBudgetBytes(long long megabytes) {
    return static_cast<std::size_t>(megabytes) << 20;
}
