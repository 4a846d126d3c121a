#pragma once
// The link's periods, apart from the worker, so that settings can hold them without
// pulling in sockets, threads and msgpack.

#include <chrono>

// Every period is a setting so tests need not wait for the real ones.
struct LinkTimings {
    std::chrono::milliseconds reconnectWait{10'000};
    std::chrono::milliseconds stopWait{100};
};
