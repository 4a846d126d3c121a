#pragma once
// The command line of varnex-server.

#include <cstdint>
#include <string>

namespace server {

struct Options {
    std::string address = "127.0.0.1";
    int port = -1;  // -1: 51040, or 51041 for the dispatcher
    std::string database = ":memory:";
    std::string seed;            // "demo" or empty
    int generate = -1;           // devices to generate, -1: none
    std::string dispatchConfig;  // dispatcher mode when set
    std::string adminPassword = "demo2026";
    bool quiet = false;
    bool help = false;
};

// false with error set on a bad command line.
bool parseOptions(int argc, const char* const* argv, Options& out, std::string& error);
const char* usage();

}  // namespace server
