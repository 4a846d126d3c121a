// The window during bulk device operations: the whole console (main frame, offscreen)
// logged in as admin to `varnex-server --generate 60000`, the device page shown, runs
//   (1) the export of the 60,000 listed devices (the export button, a file name answered),
//   (2) the import of a 5,000-row CSV file (the import button, pause 0 between adds),
//   (3) the renewal of 10,000 ticked devices (the renewal button, the fee dialog answered,
//       the pump at its own pace: 10 renewals every 50 ms),
// and for each the longest time the event loop did not come round to a 1 ms timer (the goal
// is below 100 ms), the time from the click to the end of the operation, and the longest
// single event with the part of the window that handled it.
// Figures only; nothing here fails on a number.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <sys/resource.h>
#include <memory>
#include <string>
#include <vector>

#include "core/devices/device_csv.h"
#include "core/model/language.h"
#include "platform/gbk.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tests/server/server_harness.h"
#include "ui/devices/form_device.h"
#include "ui/kit/ui_services.h"
#include "ui/shell/child_view.h"
#include "ui/shell/main_frame.h"
#include "ui/shell/settings.h"

namespace {

// What the measured pages and frame show and read instead of real boxes, dialogs and the
// clock.
ui::ScriptedServices services;

constexpr int kDevices = 60000;
constexpr int kImportRows = 5000;
constexpr int kRenewals = 10000;

// One run of an operation: the longest event-loop block and the time from the click to
// its end. The machine may be shared: the block's time on this thread's CPU and the
// thread's context switches during it tell work of the window from time it waited for a
// core (preempted) or for a lock or a disk (waited).
struct Figures {
    double blockedMs = 0;
    double blockedCpuMs = 0;
    long blockedPreempted = 0;
    long blockedWaited = 0;
    double blockedAtMs = 0;  // when the longest block ended, after the click
    std::string blockedWhere;
    double longestEventMs = 0;
    std::string longestEvent;
    double totalMs = 0;
    long turns = 0;  // times the 1 ms timer came round
    bool finished = false;
    std::string outcome;
};

struct Console {
    QTemporaryDir folder;
    std::unique_ptr<server_test::ServerProcess> server;
    std::unique_ptr<CMainFrame> frame;
    CFormDevice& Page() const { return frame->View().Devices(); }
};

Console* g_console = nullptr;
Figures g_export, g_import, g_renewal;

// Runs the event loop until done() holds or the time is up; true when it holds.
template <class Done>
bool RunUntil(Done&& done, int timeoutMs) {
    if (done()) return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) loop.exit(0);
    });
    QTimer::singleShot(timeoutMs, &loop, [&] { loop.exit(1); });
    check.start(1);
    loop.exec();
    return done();
}

// Times every event the event loop delivers (not those sent while another is handled): the
// longest since Reset, with its receiver and type, says which part of the window held it.
class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (m_depth > 0) return QApplication::notify(receiver, event);
        // The event may delete its receiver: what it was is read before.
        const QEvent::Type type = event->type();
        const char* kind = receiver->metaObject()->className();
        const QObject* parent = receiver->parent();
        const char* parentKind = parent ? parent->metaObject()->className() : "";
        const QString name = receiver->objectName();
        QElapsedTimer t;
        t.start();
        ++m_depth;
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        if (t.nsecsElapsed() > m_longestNs) {
            m_longestNs = t.nsecsElapsed();
            const char* typeName = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
            m_longest = std::string(typeName ? typeName : "?") + " to " + kind +
                        (name.isEmpty() ? "" : " " + name.toStdString()) +
                        (*parentKind ? std::string(" in ") + parentKind : "");
        }
        return handled;
    }
    void Reset() {
        m_longestNs = 0;
        m_longest.clear();
    }
    double LongestMs() const { return static_cast<double>(m_longestNs) / 1e6; }
    const std::string& Longest() const { return m_longest; }

private:
    int m_depth = 0;
    qint64 m_longestNs = 0;
    std::string m_longest;
};

TimingApplication* g_app = nullptr;

struct ThreadUse {
    qint64 cpuNs = 0;
    long preempted = 0;
    long waited = 0;
    static ThreadUse Now() {
        ThreadUse u;
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        u.cpuNs = static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
        rusage r{};
        getrusage(RUSAGE_THREAD, &r);
        u.preempted = r.ru_nivcsw;
        u.waited = r.ru_nvcsw;
        return u;
    }
};

// Starts the operation from the event loop (as a click is delivered) and runs the loop until
// it is over, timing the gaps between turns of a 1 ms timer; where() says what the
// operation was at when the longest gap ended.
template <class Start, class Done, class Where>
Figures Measure(Start&& start, Done&& done, Where&& where, int timeoutMs) {
    Figures f;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed(), longest = 0, started = 0;
    ThreadUse lastUse = ThreadUse::Now();
    const auto gap = [&](qint64 now) {
        const ThreadUse use = ThreadUse::Now();
        if (now - last > longest) {
            longest = now - last;
            f.blockedCpuMs = static_cast<double>(use.cpuNs - lastUse.cpuNs) / 1e6;
            f.blockedPreempted = use.preempted - lastUse.preempted;
            f.blockedWaited = use.waited - lastUse.waited;
            f.blockedAtMs = static_cast<double>(now - started) / 1e6;
            f.blockedWhere = where();
        }
        last = now;
        lastUse = use;
    };
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        gap(clock.nsecsElapsed());
        ++f.turns;
    });
    tick.start(1);
    g_app->Reset();
    bool clicked = false;
    QTimer::singleShot(0, [&] {
        started = clock.nsecsElapsed();
        start();
        clicked = true;
    });
    f.finished = RunUntil([&] { return clicked && done(); }, timeoutMs);
    const qint64 end = clock.nsecsElapsed();
    gap(end);
    f.blockedMs = static_cast<double>(longest) / 1e6;
    f.longestEventMs = g_app->LongestMs();
    f.longestEvent = g_app->Longest();
    f.totalMs = static_cast<double>(end - started) / 1e6;
    return f;
}

void Click(const char* button) {
    QPushButton* b = g_console->Page().findChild<QPushButton*>(button);
    if (b) b->click();
}

std::string FirstLine(const QString& text) {
    return text.section('\n', 0, 0).toStdString();
}

// ---- (1) export

void BM_Window_Export60000(benchmark::State& state) {
    CFormDevice& page = g_console->Page();
    const QString path = g_console->folder.filePath("export.csv");
    Figures worst;
    for (auto _ : state) {
        QFile::remove(path);
        services.setNextFileName(path);
        const Figures f = Measure(
            [] { Click("exportDevices"); },
            [&] { return page.RunningExport() == nullptr && QFile::exists(path); },
            [&] { return std::string(QFile::exists(path) ? "file saved" : "rows or file"); },
            120000);
        state.SetIterationTime(f.totalMs / 1e3);
        if (f.blockedMs >= worst.blockedMs) worst = f;
    }
    worst.outcome = std::to_string(page.Model().rowCount()) + " rows listed, file of " +
                    std::to_string(QFile(path).size()) + " bytes";
    for (const ui::ScriptedServices::Shown& box : services.takeShown())
        worst.outcome += "; box: " + FirstLine(box.text);
    g_export = worst;
    state.counters["blocked_ms"] = worst.blockedMs;
    QFile::remove(path);
}
BENCHMARK(BM_Window_Export60000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- (2) import

// 5,000 devices of g3-00001 (an account admin sees and the import finds cached) in a new
// unit and group, point call off as the server adds them: one unit, one group and 5,000
// device adds, each waiting for its answer.
std::string ImportFile() {
    std::vector<devices::CsvRow> rows;
    for (int i = 0; i < kImportRows; ++i) {
        devices::CsvRow r(devices::kCsvCells);
        r[devices::kCsvName] = "imp-" + std::to_string(100000 + i);
        r[devices::kCsvSerial] = "I" + std::to_string(1000000 + i);
        r[devices::kCsvType] = platform::utf8ToGbk("T320 手持机");
        r[devices::kCsvRegistered] = "2026-01-01";
        r[devices::kCsvExpiry] = "2026-12-31";
        r[devices::kCsvPointCall] = platform::utf8ToGbk("关闭");
        r[devices::kCsvOwner] = "g3-00001";
        r[devices::kCsvPassword] = "demo2026";
        r[devices::kCsvLevel] = platform::utf8ToGbk("三级用户");
        r[devices::kCsvUnit] = platform::utf8ToGbk("导入单位");
        r[devices::kCsvGroup] = platform::utf8ToGbk("导入分组");
        rows.push_back(std::move(r));
    }
    return devices::WriteCsv(rows);
}

void BM_Window_Import5000(benchmark::State& state) {
    CFormDevice& page = g_console->Page();
    const QString path = g_console->folder.filePath("import.csv");
    {
        QFile f(path);
        const std::string bytes = ImportFile();
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
                static_cast<qint64>(bytes.size())) {
            state.SkipWithError("the import file could not be written");
            return;
        }
    }
    // The default pause (200 ms between adds) would make this last over 1,000 s; with 0 each
    // add goes out as soon as the previous one is answered, the most the window gets to do.
    CFormDevice::BulkTimings timings;
    timings.importPauseMs = 0;
    page.SetBulkTimings(timings);
    const int before = page.Model().rowCount();
    for (auto _ : state) {
        services.setNextFileName(path);
        g_import =
            Measure([] { Click("importDevices"); }, [&] { return page.RunningImport() == nullptr; },
                    [&] {
                        const ImportJob* job = page.RunningImport();
                        return job && job->Progress() ? job->Progress()->labelText().toStdString()
                                                      : std::string("the summary");
                    },
                    600000);
        state.SetIterationTime(g_import.totalMs / 1e3);
    }
    page.SetBulkTimings({});
    page.ApplyPendingChanges();
    g_import.outcome = std::to_string(page.Model().rowCount() - before) + " rows added to the list";
    for (const ui::ScriptedServices::Shown& box : services.takeShown()) {
        const QString text = box.text;
        const int at = text.indexOf(QString::fromUtf8("设备:"));
        g_import.outcome += "; summary: " + FirstLine(at >= 0 ? text.mid(at) : text);
    }
    state.counters["blocked_ms"] = g_import.blockedMs;
    QFile::remove(path);
}
BENCHMARK(BM_Window_Import5000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- (3) renewal

void BM_Window_Renewal10000(benchmark::State& state) {
    CFormDevice& page = g_console->Page();
    lists::ListModel& model = page.Model();
    for (auto _ : state) {
        state.PauseTiming();
        model.SetAllChecked(false);
        for (int row = 0; row < kRenewals && row < model.rowCount(); ++row)
            model.SetChecked(row, true);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        services.setNextHandler([](QDialog& d) {
            d.findChild<QLineEdit*>("months")->setText("1");
            d.findChild<QLineEdit*>("monthlyFee")->setText("20");
            d.accept();
            return d.result();
        });
        g_renewal = Measure([] { Click("renewDevice"); }, [&] { return !page.RenewalRunning(); },
                            [&] { return page.ProgressLabel().text().toStdString(); }, 600000);
        state.SetIterationTime(g_renewal.totalMs / 1e3);
    }
    g_renewal.outcome = "label: " + page.ProgressLabel().text().toStdString();
    for (const ui::ScriptedServices::Shown& box : services.takeShown())
        g_renewal.outcome += "; box: " + FirstLine(box.text);
    state.counters["blocked_ms"] = g_renewal.blockedMs;
}
BENCHMARK(BM_Window_Renewal10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The console as the program runs it, logged in as admin with every device listed; false
// when it could not get there.
bool StartConsole(Console& c) {
    if (!c.folder.isValid()) return false;
    c.server = std::make_unique<server_test::ServerProcess>(
        std::vector<std::string>{"--generate", std::to_string(kDevices), "--quiet"});
    const std::string folder = c.folder.path().toStdString() + "/";
    platform::setProgramFolderForTesting(folder);
    const auto write = [&](const char* file, const char* section, const char* key,
                           const std::string& value) {
        return platform::writeProfileString(platform::utf8ToGbk(section), key,
                                            platform::utf8ToGbk(value), folder + file);
    };
    if (!write("cfg.ini", "服务器", "oem", "1") ||
        !write("app.ini", "程序配置", "ip0", "127.0.0.1") ||
        !write("app.ini", "程序配置", "port0", std::to_string(c.server->port())))
        return false;
    // Nobody is there: a box or dialog nobody scripted answers at once (and is recorded).
    services.setUnanswered(QMessageBox::Ok);
    services.setUnscripted(QDialog::Rejected);
    services.setNextHandler([](QDialog& d) {
        d.findChild<QLineEdit*>("userEdit")->setText("admin");
        d.findChild<QLineEdit*>("passwordEdit")->setText("demo2026");
        d.findChild<QPushButton*>("loginButton")->click();
        return d.result();
    });
    c.frame = std::make_unique<CMainFrame>(services);
    if (c.frame->Create() != 0) return false;
    c.frame->View().ShowPage(CChildView::kDevices);
    const bool loaded = RunUntil(
        [&] {
            return c.frame->Link().LoadingComplete() && c.Page().Model().rowCount() == kDevices;
        },
        60000);
    c.frame->resize(1280, 800);
    QCoreApplication::processEvents();
    services.takeShown();
    return loaded;
}

void Print(const char* what, const Figures& f) {
    std::printf("%-42s %10.1f ms %8.1f ms %8.1f ms %8ld  %s%s\n", what, f.totalMs, f.blockedMs,
                f.blockedCpuMs, f.turns, f.finished ? "" : "(did not finish) ", f.outcome.c_str());
    std::printf(
        "%-42s   longest block: ended %.1f ms after the click (%s); the UI thread was "
        "preempted %ld times and waited %ld times during it\n",
        "", f.blockedAtMs, f.blockedWhere.c_str(), f.blockedPreempted, f.blockedWaited);
    std::printf("%-42s   longest event: %.1f ms, %s\n", "", f.longestEventMs,
                f.longestEvent.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // QSettings reads XDG_CONFIG_HOME once: the per-user store goes to a temporary folder
    // before anything opens it.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    g_app = &app;
    QCoreApplication::setOrganizationName(shellcfg::kOrganisation);
    QCoreApplication::setApplicationName(shellcfg::kApplication);
    SetChineseUi(true);  // the import exists in the Chinese layout alone
    benchmark::Initialize(&argc, argv);
    const std::string self = argv[0];
    setenv("VARNEX_BIN_DIR", self.substr(0, self.rfind('/')).c_str(), 0);

    Console console;
    g_console = &console;
    QElapsedTimer login;
    login.start();
    if (!StartConsole(console)) {
        std::fprintf(stderr, "the console did not log in with %d devices listed\n", kDevices);
        return 1;
    }
    std::printf("logged in as admin, %d devices listed, in %.1f s\n", kDevices,
                static_cast<double>(login.elapsed()) / 1e3);
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\n%-42s %13s %11s %11s %8s\n", "operation (whole window, offscreen)", "total",
                "longest", "its CPU", "turns");
    std::printf("%-42s %13s %11s %11s\n", "", "", "block", "time");
    Print("export of 60,000 devices (worst of 3)", g_export);
    Print("import of 5,000 rows (pause 0)", g_import);
    Print("renewal of 10,000 ticked devices (pump)", g_renewal);
    std::printf("goal: the event loop never blocked for 100 ms or more\n");
    benchmark::Shutdown();

    services.setUnanswered(QMessageBox::Ok);
    console.frame->close();
    console.frame.reset();
    console.server.reset();
    platform::setProgramFolderForTesting({});
    return 0;
}
