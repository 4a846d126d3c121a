// varnex-server: the reference intercom server, or with --dispatch its dispatcher.

#include "server/dispatcher.h"
#include "server/log.h"
#include "server/net_server.h"
#include "server/options.h"
#include "server/seed.h"
#include "server/service.h"
#include "server/store.h"

#include <csignal>
#include <cstdio>
#include <iostream>

namespace {

// Lets the signal handler reach whichever loop is running; it is set before listening and cleared
// after run returns, so a signal outside that window does nothing.
server::NetServer* g_server = nullptr;

// Only calls stop(), which sets an atomic flag and writes one byte to a pipe.
void onSignal(int) {
    if (g_server) g_server->stop();
}

void installSignals() {
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Ignored so a write to a closed peer returns an error instead of ending the process; sendmsg
    // also passes MSG_NOSIGNAL.
    std::signal(SIGPIPE, SIG_IGN);
}

bool listenAndAnnounce(server::NetServer& net, const server::Options& o) {
    std::string error;
    if (!net.listen(o.address, static_cast<std::uint16_t>(o.port), error)) {
        server::logLine(error);
        return false;
    }
    server::logLine("listening on " + o.address + ":" + std::to_string(net.port()));
    // The ready line carries the port the socket actually got and is flushed at once, so a process
    // that started the server with port 0 can read where to connect.
    std::printf("ready %s:%u\n", o.address.c_str(), static_cast<unsigned>(net.port()));
    std::fflush(stdout);
    return true;
}

int runDispatcher(const server::Options& o) {
    server::DispatchTable table;
    std::string error;
    if (!table.load(o.dispatchConfig, error)) {
        server::logLine("dispatch configuration: " + error);
        return 1;
    }
    server::logLine("dispatcher with " + std::to_string(table.size()) + " entries");
    server::NetServer net;
    server::Dispatcher dispatcher(table, net);
    g_server = &net;
    if (!listenAndAnnounce(net, o)) return 1;
    net.run(dispatcher);
    g_server = nullptr;
    server::logLine("stopped");
    return 0;
}

bool fill(server::Store& store, const server::Options& o) {
    std::string error;
    const std::string today = server::dates::today();
    // Emptiness is judged by accounts alone: a database with any account is never filled again and
    // never gets a new super user.
    const bool empty = store.accountCount() == 0;
    // With --seed or --generate an already filled database is left alone and still counts as
    // success, so restarting with the same options does not fail.
    if (!o.seed.empty() || o.generate >= 0) {
        if (!empty) {
            server::logLine("the database already holds data; not filling it again");
            return true;
        }
        const bool ok = !o.seed.empty() ? server::seed::demo(store, today, error)
                                        : server::seed::generate(store, o.generate, today, error);
        if (!ok) {
            server::logLine("filling the database failed: " + error);
            return false;
        }
        server::logLine(!o.seed.empty() ? "demo data set stored"
                                        : std::to_string(o.generate) + " devices generated");
        return true;
    }
    // Without seeding options, only an empty database gets the admin account, with the password
    // from --admin-password.
    if (empty) {
        if (!server::seed::superUser(store, o.adminPassword, today, error)) {
            server::logLine("creating the super user failed: " + error);
            return false;
        }
        server::logLine("empty database: created the super user \"admin\"");
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    server::Options o;
    std::string error;
    if (!server::parseOptions(argc, argv, o, error)) {
        std::cerr << "varnex-server: " << error << "\n" << server::usage();
        // Exit code 2 marks a bad command line; failures after parsing return 1.
        return 2;
    }
    if (o.help) {
        std::cout << server::usage();
        return 0;
    }
    installSignals();
    // Dispatcher mode never opens the database; signals are installed first so both modes stop on
    // SIGINT or SIGTERM.
    if (!o.dispatchConfig.empty()) return runDispatcher(o);

    auto store = server::Store::open(o.database, error);
    if (!store) {
        server::logLine("cannot open database " + o.database + ": " + error);
        return 1;
    }
    server::logLine("database " + o.database);
    if (!fill(*store, o)) return 1;

    server::NetServer net;
    server::Service service(*store, net);
    service.setVerbose(!o.quiet);
    // Set before listening, so a signal that arrives before run starts still sets the stop flag
    // and run returns at once.
    g_server = &net;
    if (!listenAndAnnounce(net, o)) return 1;
    net.run(service);
    g_server = nullptr;
    server::logLine("stopped");
    return 0;
}
