// The device page at 60,000 devices, each figure next to the bare algorithm on the same
// data: full reload, every filter, the service period, find, sort by each column, tick
// all, a burst of 10,000 change events, and a login to a filled, painted page against
// `varnex-server --generate 60000`. Also prints the longest time the event loop was
// blocked during the burst and the login.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <random>
#include <thread>

#include "core/devices/device_filters.h"
#include "core/devices/device_rules.h"
#include "core/link/link_port.h"
#include "core/link/socket_client.h"
#include "core/model/language.h"
#include "tests/server/server_harness.h"
#include "tests/support/device_data.h"
#include "ui/devices/form_device.h"
#include "ui/kit/ui_services.h"

namespace {

// What the measured pages and frame show and read instead of real boxes, dialogs and the
// clock.
ui::ScriptedServices services;

constexpr int kDevices = 60000;
constexpr int kOwners = 300;  // as the server's --generate: one level-3 account per 200 devices

class BenchPort : public LinkPort {
public:
    ClientData& Data() override { return data; }
    bool IsLoggedIn() const override { return true; }
    AccountRecord OwnAccount() const override {
        AccountRecord a;
        a.id = 1;
        a.level = kSuperUser;
        return a;
    }
    bool Send(const std::string&) override { return true; }
    ClientData data;
};

BenchPort& Port() {
    static BenchPort* port = [] {
        auto* p = new BenchPort;
        ClientData& d = p->data;
        testing_support::SetTypes(d, {"T320 手持机", "V560 车载台", "T380 手持机", "D100 调度台"});
        for (int o = 0; o < kOwners; ++o) {
            const int owner = 1000 + o;
            testing_support::AddAccount(d, owner, "g3-" + std::to_string(10000 + o), kLevel3);
            for (int k = 0; k < 5; ++k) {
                testing_support::AddUnit(d, owner * 10 + k, "单位 " + std::to_string(o * 5 + k),
                                         owner);
                testing_support::AddGroup(d, owner * 10 + k, "分组 " + std::to_string(o * 5 + k),
                                          owner);
            }
        }
        std::mt19937 random(11);
        d.devices.Reserve(kDevices);
        for (int i = 0; i < kDevices; ++i) {
            const int o = i / (kDevices / kOwners);
            const int owner = 1000 + o;
            const int k = static_cast<int>(random() % 5);
            char expiry[16];
            std::snprintf(expiry, sizeof expiry, "%04d-%02d-%02d",
                          2025 + static_cast<int>(random() % 4),
                          1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 28));
            testing_support::AddDevice(
                d,
                testing_support::CachedDevice(
                    i + 1, "设备 " + std::to_string(random() % 1000000) + " " + std::to_string(i),
                    std::to_string(8610000000LL + i))
                    .Type(1 + static_cast<int>(random() % 4))
                    .Owner(owner)
                    .Unit(owner * 10 + k)
                    .Group(owner * 10 + (k + 1) % 5)
                    .Expiry(expiry)
                    .PointCall(i % 3 == 0)
                    .Sim("139" + std::to_string(10000000 + random() % 90000000))
                    .Inner("内部 " + std::to_string(i % 977))
                    .Remark(i % 4 ? "" : "夜班 Night shift")
                    .Names("g3-" + std::to_string(10000 + o), "单位 " + std::to_string(o * 5 + k),
                           "分组 " + std::to_string(o * 5 + (k + 1) % 5))
                    .Dates("2025-06-01", i % 2 ? "" : "2026-01-15"));
        }
        return p;
    }();
    return *port;
}

// A shown page, loaded with every device.
CFormDevice& Page() {
    static CFormDevice* page = [] {
        auto* p = new CFormDevice(services, Port());
        p->resize(1200, 700);
        p->show();
        p->OnChange(ChangeEvent(UserChange::FullList));
        p->OnChange(ChangeEvent(UnitChange::FullList));
        p->OnChange(ChangeEvent(GroupChange::FullList));
        p->OnChange(ChangeEvent(DeviceChange::FullList));
        QCoreApplication::processEvents();
        return p;
    }();
    return *page;
}

std::vector<const DeviceRecord*> AllRecords() {
    std::vector<const DeviceRecord*> all;
    Port().data.devices.ForEach([&](const DeviceRecord& d) { all.push_back(&d); });
    return all;
}

// The thirteen texts a row shows, copied out of the record and nothing else: what listing
// a device costs at the least.
std::vector<std::string> TextsOf(const DeviceRecord& r) {
    std::vector<std::string> t;
    t.reserve(devices::kDeviceColumnCount);
    for (int f = 0; f < DeviceRecord::kTextCount; ++f)
        t.emplace_back(r.Text(static_cast<DeviceRecord::TextField>(f)));
    t.emplace_back("type");
    t.emplace_back("point call");
    return t;
}

// ---- full reload

void BM_Reload_Rows(benchmark::State& state) {
    const ClientData& d = Port().data;
    for (auto _ : state)
        benchmark::DoNotOptimize(devices::DeviceRows(d.devices, d.deviceTypes, true));
}
void BM_Reload_Page(benchmark::State& state) {
    CFormDevice& page = Page();
    for (auto _ : state) page.OnChange(ChangeEvent(DeviceChange::FullList));
}
// Bare: copy every cached device's texts out, in the cache's own order.
void BM_Reload_Bare(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::vector<std::string>> texts;
        texts.reserve(kDevices);
        Port().data.devices.ForEach([&](const DeviceRecord& r) { texts.push_back(TextsOf(r)); });
        benchmark::DoNotOptimize(texts);
    }
}
BENCHMARK(BM_Reload_Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reload_Page)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reload_Bare)->Unit(benchmark::kMillisecond);

// ---- filters, service period, find: the page's rebuild against a scan that copies out the
// texts of the devices it lists

template <class Choose>
void PageFilter(benchmark::State& state, Choose choose) {
    CFormDevice& page = Page();
    // Every unit and group again, however an earlier user choice narrowed them.
    page.OnChange(ChangeEvent(UnitChange::FullList));
    page.OnChange(ChangeEvent(GroupChange::FullList));
    for (auto _ : state) choose(page);
    state.counters["rows"] = page.Model().rowCount();
    page.OnShowAll();
}

template <class Test>
void BareList(benchmark::State& state, Test test) {
    for (auto _ : state) {
        std::vector<std::vector<std::string>> texts;
        Port().data.devices.ForEach([&](const DeviceRecord& r) {
            if (test(r)) texts.push_back(TextsOf(r));
        });
        benchmark::DoNotOptimize(texts);
    }
}

constexpr int kUser = 1007, kUnit = 10072, kGroup = 10073;

void BM_Filter_User_Page(benchmark::State& s) {
    PageFilter(s, [](CFormDevice& p) { p.ChooseUser(p.UserFilter().findData(kUser)); });
}
void BM_Filter_User_Bare(benchmark::State& s) {
    BareList(s, [](const DeviceRecord& r) { return r.owner == kUser; });
}
void BM_Filter_Unit_Page(benchmark::State& s) {
    PageFilter(s, [](CFormDevice& p) { p.ChooseUnit(p.UnitFilter().findData(kUnit)); });
}
void BM_Filter_Unit_Bare(benchmark::State& s) {
    BareList(s, [](const DeviceRecord& r) { return r.unit == kUnit; });
}
void BM_Filter_Group_Page(benchmark::State& s) {
    PageFilter(s, [](CFormDevice& p) { p.ChooseGroup(p.GroupFilter().findData(kGroup)); });
}
void BM_Filter_Group_Bare(benchmark::State& s) {
    BareList(s, [](const DeviceRecord& r) { return r.group == kGroup; });
}
void BM_Filter_ShowAll_Page(benchmark::State& s) {
    PageFilter(s, [](CFormDevice& p) { p.OnShowAll(); });
}
void BM_Filter_ShowAll_Bare(benchmark::State& s) {
    BareList(s, [](const DeviceRecord&) { return true; });
}
// "Due within 3 months" against a fixed 2026-06-15.
void BM_Period_Page(benchmark::State& s) {
    services.setNow(QDateTime(QDate(2026, 6, 15), QTime(12, 0)));
    PageFilter(s, [](CFormDevice& p) { p.ChoosePeriod(3); });
}
void BM_Period_Bare(benchmark::State& s) {
    // Year and month read with from_chars, no checks of the day.
    BareList(s, [](const DeviceRecord& r) {
        const std::string_view e = r.serviceExpiry();
        int y = -1, m = -1;
        if (e.size() >= 7) {
            std::from_chars(e.data(), e.data() + 4, y);
            std::from_chars(e.data() + 5, e.data() + 7, m);
        }
        return (y - 2026) * 12 + m - 6 < 3;
    });
}
void BM_Find_Rows(benchmark::State& s) {
    const ClientData& d = Port().data;
    const std::string text = platform::utf8ToGbk(" 4711");
    for (auto _ : s)
        benchmark::DoNotOptimize(
            devices::DeviceRows(d.devices, d.deviceTypes, true, [&](const DeviceRecord& r) {
                return devices::MatchesFind(r, text, devices::FindMode::ByName);
            }));
}
void BM_Find_Bare(benchmark::State& s) {
    const std::string text = platform::utf8ToGbk(" 4711");
    BareList(s,
             [&](const DeviceRecord& r) { return r.name().find(text) != std::string_view::npos; });
}
BENCHMARK(BM_Filter_User_Page)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter_User_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter_Unit_Page)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter_Unit_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter_Group_Page)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter_Group_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter_ShowAll_Page)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter_ShowAll_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Period_Page)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Period_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find_Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find_Bare)->Unit(benchmark::kMillisecond);

// ---- sort by each column: a header click on the shown page against std::stable_sort of
// the column's keys (copied next to their index, as the model's sort does)

// The device list's model in a shown view; each round starts from the rows of a reload
// (id order), as a first click does.
void BM_Sort_Page(benchmark::State& state) {
    const int column = static_cast<int>(state.range(0));
    std::vector<lists::Column> columns;
    for (int c = 0; c < devices::kDeviceColumnCount; ++c)
        columns.push_back(
            {QString::number(c), 80, devices::DeviceSortKinds()[static_cast<std::size_t>(c)]});
    lists::ListView view(new lists::ListModel(columns, true), QAbstractItemView::SingleSelection);
    view.resize(1200, 600);
    view.show();
    const ClientData& d = Port().data;
    const std::vector<lists::Row> reloaded = devices::DeviceRows(d.devices, d.deviceTypes, true);
    for (auto _ : state) {
        state.PauseTiming();
        view.Model().Reset(reloaded);
        view.SelectRow(100);
        state.ResumeTiming();
        view.Model().sort(column, Qt::AscendingOrder);
    }
}
void BM_Sort_Bare(benchmark::State& state) {
    const auto column = static_cast<std::size_t>(state.range(0));
    const ClientData& d = Port().data;
    const std::vector<lists::Row> rows = devices::DeviceRows(d.devices, d.deviceTypes, true);
    const bool byNumber = devices::DeviceSortKinds()[column] == lists::SortKind::Number;
    std::vector<std::pair<std::string_view, std::uint32_t>> texts(rows.size());
    std::vector<std::pair<std::int64_t, std::uint32_t>> numbers(rows.size());
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
        texts[i] = {rows[i].Text(column), i};
        numbers[i] = {rows[i].Number(column), i};
    }
    for (auto _ : state) {
        const auto sortBy = [&](auto keys) {
            std::stable_sort(keys.begin(), keys.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            benchmark::DoNotOptimize(keys.data());
        };
        if (byNumber)
            sortBy(numbers);
        else
            sortBy(texts);
    }
}
BENCHMARK(BM_Sort_Page)->DenseRange(0, devices::kColExpiry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort_Bare)->DenseRange(0, devices::kColExpiry)->Unit(benchmark::kMillisecond);

// ---- tick all

void BM_TickAll_Page(benchmark::State& state) {
    CFormDevice& page = Page();
    bool on = true;
    for (auto _ : state) {
        page.OnSelectAll(on);
        on = !on;
    }
}
// Bare: the tick of every row of the same rows set in a loop.
void BM_TickAll_Bare(benchmark::State& state) {
    std::vector<lists::Row> rows = Page().Model().Rows();
    bool on = true;
    for (auto _ : state) {
        for (lists::Row& r : rows) r.checked = on;
        benchmark::DoNotOptimize(rows.data());
        on = !on;
    }
}
BENCHMARK(BM_TickAll_Page)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickAll_Bare)->Unit(benchmark::kMillisecond);

// ---- a burst of 10,000 change events: 1,000 adds on top, 1,000 deletes, 3,000
// modifications, 1,000 renewals and 4,000 point-call changes

struct Burst {
    std::vector<std::pair<DeviceChange, int>> events;
};

Burst MakeBurst(int firstNewId) {
    Burst b;
    std::mt19937 random(5);
    const auto some = [&] { return 1 + static_cast<int>(random() % kDevices); };
    for (int i = 0; i < 1000; ++i) b.events.push_back({DeviceChange::Added, firstNewId + i});
    for (int i = 0; i < 1000; ++i) b.events.push_back({DeviceChange::Deleted, some()});
    for (int i = 0; i < 3000; ++i) b.events.push_back({DeviceChange::Modified, some()});
    for (int i = 0; i < 1000; ++i) b.events.push_back({DeviceChange::Renewed, some()});
    for (int i = 0; i < 4000; ++i) b.events.push_back({DeviceChange::PointCall, some()});
    std::shuffle(b.events.begin(), b.events.end(), random);
    return b;
}

// What the link does before it posts: the adds are cached, the deletes leave the cache.
// Returns the removed records so the next round can put them back.
std::vector<std::unique_ptr<DeviceRecord>> ApplyToCache(const Burst& b) {
    ClientData& d = Port().data;
    std::vector<std::unique_ptr<DeviceRecord>> removed;
    for (const auto& [kind, id] : b.events) {
        if (kind == DeviceChange::Added)
            testing_support::AddDevice(
                d, testing_support::CachedDevice(id, "新设备 " + std::to_string(id),
                                                 std::to_string(9900000000LL + id)));
        if (kind == DeviceChange::Deleted)
            if (auto r = d.devices.Erase(id)) removed.push_back(std::move(r));
    }
    return removed;
}

void Restore(const Burst& b, std::vector<std::unique_ptr<DeviceRecord>>& removed) {
    ClientData& d = Port().data;
    for (const auto& [kind, id] : b.events)
        if (kind == DeviceChange::Added) d.devices.Erase(id);
    for (auto& r : removed) d.devices.Insert(std::move(r));
    removed.clear();
}

double g_burstBlockedMs = 0;

void BM_Burst_Page(benchmark::State& state) {
    CFormDevice& page = Page();
    const Burst burst = MakeBurst(kDevices + 1);
    double blocked = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto removed = ApplyToCache(burst);
        // As the main frame gets them: one queued call per event, posted by the link's
        // thread (so not timed here).
        for (const auto& [kind, id] : burst.events)
            QMetaObject::invokeMethod(
                &page, [&page, kind, id] { page.OnChange(ChangeEvent(kind, id)); },
                Qt::QueuedConnection);
        state.ResumeTiming();
        QElapsedTimer t;
        do {
            t.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            blocked = std::max(blocked, static_cast<double>(t.nsecsElapsed()) / 1e6);
        } while (page.PendingChanges() > 0);
        state.PauseTiming();
        Restore(burst, removed);
        page.OnChange(ChangeEvent(DeviceChange::FullList));
        state.ResumeTiming();
    }
    g_burstBlockedMs = blocked;
    state.counters["blocked_ms"] = blocked;
}
// Bare: per event one hash lookup of its row and, where the record is there, its row built
// again: the least any list must do for the burst.
void BM_Burst_Bare(benchmark::State& state) {
    const Burst burst = MakeBurst(kDevices + 1);
    std::unordered_map<int, int> index;
    std::vector<lists::Row> rows = Page().Model().Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) index[rows[i].id] = static_cast<int>(i);
    const ClientData& d = Port().data;
    for (auto _ : state) {
        for (const auto& [kind, id] : burst.events) {
            auto it = index.find(id);
            if (const DeviceRecord* r = d.devices.Find(id); r && it != index.end())
                rows[static_cast<std::size_t>(it->second)] =
                    devices::DeviceRow(*r, d.deviceTypes, true);
        }
        benchmark::DoNotOptimize(rows.data());
    }
}
// The bare work again, delivered as the burst is: one queued call per event.
void BM_Burst_BareQueued(benchmark::State& state) {
    const Burst burst = MakeBurst(kDevices + 1);
    std::unordered_map<int, int> index;
    std::vector<lists::Row> rows = Page().Model().Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) index[rows[i].id] = static_cast<int>(i);
    const ClientData& d = Port().data;
    QObject receiver;
    std::size_t done = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& [kind, id] : burst.events)
            QMetaObject::invokeMethod(
                &receiver,
                [&, id] {
                    auto it = index.find(id);
                    if (const DeviceRecord* r = d.devices.Find(id); r && it != index.end())
                        rows[static_cast<std::size_t>(it->second)] =
                            devices::DeviceRow(*r, d.deviceTypes, true);
                    ++done;
                },
                Qt::QueuedConnection);
        state.ResumeTiming();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    benchmark::DoNotOptimize(done);
}
BENCHMARK(BM_Burst_Page)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Burst_BareQueued)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Burst_Bare)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- login to a filled, painted page against the reference server

std::unique_ptr<server_test::ServerProcess> g_server;
double g_loginBlockedMs = 0;

// The main frame's part: events of the link's thread onto the UI thread, one queued call each.
class PageSink : public LinkSink {
public:
    explicit PageSink(CFormDevice& page) : m_page(page) {}
    void post(LinkEvent e) override {
        QMetaObject::invokeMethod(
            &m_page, [this, e] { m_page.OnChange(e); }, Qt::QueuedConnection);
    }
    void send(LinkEvent e) override {
        QMetaObject::invokeMethod(
            &m_page, [this, e] { m_page.OnChange(e); }, Qt::BlockingQueuedConnection);
    }

private:
    CFormDevice& m_page;
};

// From the login to a page that lists every device and has painted them; the link's
// events reach the page as queued calls, as through the main frame.
void BM_Login_PaintedPage(benchmark::State& state) {
    double blocked = 0;
    for (auto _ : state) {
        CSocketClient client;
        ClientLinkPort port(client);
        CFormDevice page(services, port);
        page.resize(1200, 700);
        page.show();
        PageSink sink(page);
        client.SetSink(&sink);
        client.SetCredentials("admin", "demo2026");
        client.Start(g_server->port(), "127.0.0.1", true);
        QElapsedTimer t;
        while (page.Model().rowCount() < kDevices) {
            t.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            blocked = std::max(blocked, static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
        benchmark::DoNotOptimize(page.grab());
        state.PauseTiming();
        client.SetSink(nullptr);
        client.Close(true);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    g_loginBlockedMs = blocked;
    state.counters["blocked_ms"] = blocked;
}
// Bare: the same login to loaded caches, without a page.
void BM_Login_LoadedCaches(benchmark::State& state) {
    for (auto _ : state) {
        CSocketClient client;
        client.SetCredentials("admin", "demo2026");
        client.Start(g_server->port(), "127.0.0.1", true);
        while (!client.LoadingComplete())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.PauseTiming();
        client.Close(true);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Login_PaintedPage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Login_LoadedCaches)->Unit(benchmark::kMillisecond)->Iterations(3);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetChineseUi(true);
    benchmark::Initialize(&argc, argv);
    // The reference server with generated data, from the folder of this program.
    const std::string self = argv[0];
    setenv("VARNEX_BIN_DIR", self.substr(0, self.rfind('/')).c_str(), 0);
    g_server = std::make_unique<server_test::ServerProcess>(
        std::vector<std::string>{"--generate", std::to_string(kDevices), "--quiet"});
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    const auto ratio = [&](const std::string& label, const std::string& a, const std::string& b) {
        if (!t.count(a) || !t.count(b)) return;
        std::printf("%-44s %9.2f ms   bare %9.2f ms   ratio %6.2f\n", label.c_str(), t.at(a),
                    t.at(b), t.at(a) / t.at(b));
    };
    std::printf("\nat %d devices (figure, the bare algorithm on the same data, ratio):\n",
                kDevices);
    ratio("full reload: rows", "BM_Reload_Rows", "BM_Reload_Bare");
    ratio("full reload: page", "BM_Reload_Page", "BM_Reload_Bare");
    for (const char* f : {"User", "Unit", "Group", "ShowAll"})
        ratio(std::string("filter ") + f, std::string("BM_Filter_") + f + "_Page",
              std::string("BM_Filter_") + f + "_Bare");
    ratio("service period (3 months)", "BM_Period_Page", "BM_Period_Bare");
    ratio("find by name: rows", "BM_Find_Rows", "BM_Find_Bare");
    for (int c = 0; c <= devices::kColExpiry; ++c)
        ratio("sort by column " + std::to_string(c), "BM_Sort_Page/" + std::to_string(c),
              "BM_Sort_Bare/" + std::to_string(c));
    ratio("tick all", "BM_TickAll_Page", "BM_TickAll_Bare");
    ratio("burst of 10,000 events", "BM_Burst_Page/iterations:5", "BM_Burst_Bare/iterations:5");
    ratio("  the same, bare delivered as queued calls", "BM_Burst_Page/iterations:5",
          "BM_Burst_BareQueued/iterations:5");
    ratio("login to a painted page", "BM_Login_PaintedPage/iterations:3",
          "BM_Login_LoadedCaches/iterations:3");
    std::printf("longest block of the event loop: burst %.1f ms, login %.1f ms\n", g_burstBlockedMs,
                g_loginBlockedMs);
    benchmark::Shutdown();
    g_server.reset();
}
