// Fault-injection runs of the console itself: an offscreen main frame with its pages,
// logged in to the reference server, through server kills and a storm of changes made by
// another client. Figures on stdout; correctness asserted, durations only printed.

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "console_support.h"
#include "tests/ui/ui_test_env.h"
#include "ui/devices/form_device.h"
#include "ui/org/form_account.h"
#include "ui/org/form_depart.h"
#include "ui/org/form_group.h"
#include "ui/org/form_svrdevice.h"
#include "ui/shell/child_view.h"
#include "ui/shell/main_frame.h"

namespace chaos {
namespace {

// Fixture that starts a demo-seeded server on a temporary database, points the console's ini files
// at that server's port, builds a CountingFrame whose link reconnects after 50 ms, logs in as
// admin through the login dialog, and waits until the first load is complete; each test then works
// against `server` and `frame`.
class ConsoleChaos : public uitest::ShellTest {
protected:
    void SetUp() override {
        uitest::ShellTest::SetUp();
        server = std::make_unique<Server>(
            std::vector<std::string>{"--db", m_dir.file("chaos.db"), "--seed", "demo"});
        ASSERT_TRUE(server->Start());
        // The ini files are written only after Start, because port0 must carry the port this
        // server got.
        WriteIni("cfg.ini", "服务器", "oem", "1");
        WriteIni("app.ini", "程序配置", "ip0", "127.0.0.1");
        WriteIni("app.ini", "程序配置", "port0", std::to_string(server->Port()));
        WriteIni("app.ini", "程序配置", "name0", "chaos");
        shellcfg::ShellTimings timings;
        timings.link.reconnectWait = 50ms;
        frame = std::make_unique<CountingFrame>(services, timings);
        // Answers the next dialog the services show by filling in the admin's name and password
        // and clicking loginButton; its result goes back as the dialog's answer.
        services.setNextHandler([](QDialog& d) {
            d.findChild<QLineEdit*>("userEdit")->setText("admin");
            d.findChild<QLineEdit*>("passwordEdit")->setText("demo2026");
            d.findChild<QPushButton*>("loginButton")->click();
            return d.result();
        });
        ASSERT_EQ(frame->Create(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->Link().LoadingComplete(); }, 20000));
    }
    void TearDown() override {
        // Closing the frame may raise a message box, so Ok is queued first; the frame is closed
        // and destroyed before the server goes.
        services.setNextAnswer(QMessageBox::Ok);
        if (frame) frame->close();
        frame.reset();
        server.reset();
        uitest::ShellTest::TearDown();
    }

    // The caches print what a fresh `varnexctl dump` prints, apart from names copied from
    // renamed records (counted in *stale); waits for it to settle.
    bool CachesEqualFreshDump(std::string* difference, long* stale = nullptr) {
        std::string fresh, mine;
        // The caches fill in asynchronously, so the comparison is retried for up to 20 s, each try
        // running a new dump; names copied from renamed records are dropped from both sides before
        // comparing.
        const bool equal = RunUntil(
            [&] {
                const ProcessRun run = Varnexctl(server->Port(), "admin", {"dump"});
                fresh = run.out;
                mine = DumpOf(frame->Link().Data(), frame->Link().OwnAccount().id);
                return run.code == 0 && WithoutCopiedNames(fresh) == WithoutCopiedNames(mine);
            },
            20000);
        // `difference` is set only on failure, while `*stale` is counted from the last pair of
        // dumps either way.
        if (!equal)
            *difference = FirstDifference(WithoutCopiedNames(mine), WithoutCopiedNames(fresh));
        if (stale) *stale = StaleCopiedNames(mine, fresh);
        return equal;
    }

    // Every page's rows, as they were kept up by single changes, equal the rows the page
    // builds from a full reload of the same caches.
    bool PagesEqualReload(std::string* which) {
        // Delivers change messages still queued, so the models are compared after every change has
        // reached them.
        QCoreApplication::processEvents();
        struct PageModel {
            const char* name;
            lists::ListModel& model;
            LinkEvent reload;
        };
        CChildView& view = frame->View();
        // Each page is paired with the FullList event that makes it rebuild its rows from the
        // caches.
        PageModel pages[] = {
            {"users", view.Accounts().Model(), ChangeEvent(UserChange::FullList)},
            {"units", view.Units().Model(), ChangeEvent(UnitChange::FullList)},
            {"groups", view.Groups().Model(), ChangeEvent(GroupChange::FullList)},
            {"service devices", view.SvrDevices().Model(), ChangeEvent(SvrDeviceChange::FullList)},
            {"devices", view.Devices().Model(), ChangeEvent(DeviceChange::FullList)},
        };
        // Rows are keyed by id, so two rows with one id collapse into a single entry.
        const auto rows = [](const lists::ListModel& m) {
            std::map<int, std::vector<std::string>> byId;
            for (const lists::Row& r : m.Rows()) byId[r.id] = r.texts;
            return byId;
        };
        for (PageModel& p : pages) {
            const auto kept = rows(p.model);
            view.OnChange(p.reload);
            // Besides unequal texts, a size mismatch catches duplicate ids that the map hid; the
            // first page that differs stops the check.
            if (rows(p.model) != kept || kept.size() != p.model.Rows().size()) {
                *which = p.name;
                return false;
            }
        }
        return true;
    }

    server_test::TempDir m_dir;
    std::unique_ptr<Server> server;
    std::unique_ptr<CountingFrame> frame;
};

// A random tag such as "w4821-" marks the records that a ChangeMaker makes in this test.
std::string Prefix() {
    return "w" + std::to_string(Between(1000, 9999)) + "-";
}

TEST_F(ConsoleChaos, ServerRestarts) {
    const char* run = "console through server restarts";
    const std::uint16_t port = server->Port();
    const std::string prefix = Prefix();
    // The user list is reloaded right after every login.
    Clock::time_point lastReload{};
    QObject receiver;  // ends the connection with this test body, before the frame closes
    // The user list's modelReset time is taken as the moment the console reloaded after a login.
    QObject::connect(&frame->View().Accounts().Model(), &QAbstractItemModel::modelReset, &receiver,
                     [&] { lastReload = Clock::now(); });

    const int rounds = Size(10, 100);
    int kills = 0, crashes = 0, reconnected = 0, equal = 0, pagesEqual = 0;
    Clock::duration slowest{};
    for (int round = 1; round <= rounds; ++round) {
        // Cycles through the pages below kLog, so each round shows another page, e.g. round 1
        // shows page 1 and round kLog shows page 0.
        frame->View().ShowPage(static_cast<CChildView::Page>(round % CChildView::kLog));
        {
            // The maker lives only in this block: a few single changes, a burst, then a pause of
            // up to 30 ms, so the kill lands while changes may still be in flight.
            ChangeMaker maker(port, prefix);
            ChangeMaker::Outcome outcome;
            for (int i = Between(0, 6); i > 0; --i) maker.One(outcome);
            maker.Burst(Between(0, 4));
            const auto until = Clock::now() + std::chrono::milliseconds(Between(0, 30));
            RunUntil([&] { return Clock::now() >= until; }, 100);
            ++kills;
            crashes += !server->Kill();
            // Refusals are checked after the kill; a refusal counts as a failure.
            if (outcome.refused) ADD_FAILURE() << "refused: " << outcome.lastRefusal;
        }
        ASSERT_TRUE(server->Start()) << "round " << round;
        // When Between yields 0, a second kill follows shortly after the restart, hitting the
        // console while it reconnects.
        if (Between(0, 2) == 0) {
            const auto until = Clock::now() + std::chrono::milliseconds(Between(0, 60));
            RunUntil([&] { return Clock::now() >= until; }, 100);
            ++kills;
            crashes += !server->Kill();
            ASSERT_TRUE(server->Start()) << "round " << round;
        }
        // Only a reload at or after this start counts, so a reload from before the kill cannot
        // pass as a reconnection.
        const Clock::time_point ready = server->ReadyAt();
        if (RunUntil([&] { return lastReload >= ready && frame->Link().LoadingComplete(); },
                     20000)) {
            ++reconnected;
            slowest = std::max(slowest, lastReload - ready);
        }
        std::string difference;
        if (CachesEqualFreshDump(&difference))
            ++equal;
        else
            ADD_FAILURE() << "round " << round << ": caches differ at " << difference;
        if (PagesEqualReload(&difference))
            ++pagesEqual;
        else
            ADD_FAILURE() << "round " << round << ": the " << difference << " page differs";
    }
    // A server that is not running at the end died outside the test's own kills and counts as a
    // crash.
    crashes += !server->Running();

    Figure(run, "server kills (SIGKILL)", kills);
    Figure(run, "console logins", frame->logins.load());
    Figure(run, "reconnections (logged in and loaded again)", Ratio(reconnected, rounds));
    Figure(run, "longest server ready -> user list reloaded (reconnect wait 50 ms)", Ms(slowest));
    Figure(run, "caches equal to a fresh varnexctl dump", Ratio(equal, rounds));
    Figure(run, "pages equal to a full reload", Ratio(pagesEqual, rounds));
    Figure(run, "crashes", crashes);
    EXPECT_EQ(reconnected, rounds);
    EXPECT_EQ(equal, rounds);
    EXPECT_EQ(pagesEqual, rounds);
    EXPECT_EQ(crashes, 0);
}

TEST_F(ConsoleChaos, ChangeStorm) {
    const char* run = "change storm";
    const int changes = Size(1000, 10000);
    // The longest time the event loop did not come round to a 1 ms timer.
    QElapsedTimer clock;
    clock.start();
    // `last` and `longest` are in nanoseconds; the 1 ms tick measures the largest gap between two
    // timer runs.
    qint64 last = clock.nsecsElapsed(), longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(1);
    // Baselines taken here leave out the changes and log lines of the fixture's own login and
    // load.
    const long changesBefore = frame->changes, logLinesBefore = frame->logLines;

    ChangeMaker::Outcome outcome;
    std::atomic<bool> done{false};
    const auto started = Clock::now();
    // The second client runs on its own thread so the GUI thread stays in its event loop;
    // `outcome` is read only after join.
    std::thread storm([&] {
        ChangeMaker maker(server->Port(), Prefix());
        for (int i = 0; i < changes; ++i) maker.One(outcome);
        done = true;
    });
    // Every page shown in turn while the changes arrive.
    int page = 0;
    QTimer pages;
    QObject::connect(&pages, &QTimer::timeout, [&] {
        frame->View().ShowPage(static_cast<CChildView::Page>(page++ % CChildView::kLog));
    });
    pages.start(50);
    // Runs the event loop for up to 600000 ms (ten minutes) until the storm thread is done.
    RunUntil([&] { return done.load(); }, 600000);
    storm.join();
    const auto serverTime = Clock::now() - started;
    // Log lines seen when the client finished; the gap to outcome.made shows how far behind the
    // window was.
    const long seenWhenServerDone = frame->logLines - logLinesBefore;
    // The window may finish after the second client: the figures below say how long each
    // took and how far behind the window was when the client was done.
    EXPECT_TRUE(RunUntil([&] { return frame->logLines - logLinesBefore >= outcome.made; }, 600000));
    const auto stormTime = Clock::now() - started;
    // Flushes queued events before the timers stop, so the counts below include them.
    QCoreApplication::processEvents();
    tick.stop();
    pages.stop();
    const long seen = frame->logLines - logLinesBefore;

    std::string difference;
    long stale = 0;
    const bool equal = CachesEqualFreshDump(&difference, &stale);
    std::string page_;
    const bool pagesEqual = PagesEqualReload(&page_);
    Figure(run, "changes made (answered by the server)", outcome.made);
    Figure(run, "changes refused", outcome.refused);
    Figure(run, "changes seen by the console (log lines)", seen);
    // Changes the server answered but the console never logged; any value above 0 fails the check
    // on `seen` below.
    Figure(run, "lost", outcome.made - seen);
    Figure(run, "change messages to the pages", frame->changes - changesBefore);
    Figure(run, "storm duration (until the console had every change)", Ms(stormTime));
    Figure(run, "the second client's changes, made and answered", Ms(serverTime));
    Figure(run, "changes the console had shown by then", seenWhenServerDone);
    Figure(run, "longest event-loop block (goal < 100 ms)", Ms(std::chrono::nanoseconds(longest)));
    Figure(run, "caches equal to a fresh varnexctl dump", equal ? "yes" : "no");
    Figure(run, "records with a name copied before a rename (until the next full list)", stale);
    Figure(run, "pages equal to a full reload", pagesEqual ? "yes" : "no");
    EXPECT_EQ(outcome.refused, 0) << outcome.lastRefusal;
    EXPECT_EQ(seen, outcome.made);
    EXPECT_TRUE(equal) << difference;
    EXPECT_TRUE(pagesEqual) << page_;
}

}  // namespace
}  // namespace chaos
