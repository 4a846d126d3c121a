// Long operations of the console's device page through server kills: the renewal pump and
// the CSV import run in the offscreen main frame while the server is killed (SIGKILL) in
// their middle and restarted on its port. Each round checks that the operation ended (or
// went on after the reconnection), that its summary adds up and says complete only when
// all was done, that what the server confirmed is there exactly once (a fresh dump), and
// that renewing the rest, or importing the same file again, completes it. Figures on
// stdout; correctness asserted, durations only printed.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "bulk_support.h"
#include "console_support.h"
#include "server/dates.h"
#include "tests/ui/ui_test_env.h"
#include "ui/devices/form_device.h"
#include "ui/shell/child_view.h"

namespace chaos {
namespace {

// How long the page waits for answers after its last request (30 s in the console).
constexpr int kAnswerWaitMs = 2000;
// The longest the tests wait, in milliseconds, for a renewal or an import to end after a kill;
// past it the round counts as a hang.
constexpr int kRunLimitMs = 90000;

// The numbers of a renewal's closing line ("已发送 9，已确认 7，被拒绝 0，未应答 2，未能发送 1").
struct PumpCounts {
    // For the complete line every count stays zero, so callers take the whole queue as confirmed.
    bool complete = false;  // "续费完成"
    // True for the complete line, or when sent, confirmed, refused and unanswered were all found;
    // skipped and not sent may be absent.
    bool parsed = false;
    long sent = 0, confirmed = 0, refused = 0, unanswered = 0, skipped = 0, notSent = 0;
};
// An exact match on the complete text comes first. Otherwise each label is searched anywhere in
// the text and std::stol reads the digits after it, stopping at the full-width comma. For example,
// "已发送 9，已确认 7，被拒绝 0，未应答 2，未能发送 1" gives sent 9, confirmed 7, refused 0, unanswered 2, notSent 1,
// and skipped stays 0.
PumpCounts ReadPumpLine(const std::string& text) {
    PumpCounts c;
    if (text == "续费完成") {
        c.complete = c.parsed = true;
        return c;
    }
    // Returns false and leaves the value at its default zero when the label is absent.
    const auto number = [&](const char* label, long& value) {
        const std::size_t at = text.find(label);
        if (at == std::string::npos) return false;
        value = std::stol(text.substr(at + std::strlen(label)));
        return true;
    };
    // The && stops at the first missing label, so parsed is false and the later required counts
    // stay zero.
    c.parsed = number("已发送 ", c.sent) && number("已确认 ", c.confirmed) &&
               number("被拒绝 ", c.refused) && number("未应答 ", c.unanswered);
    // These two are optional; a missing one stays zero, which the sum in the renewal test then
    // reads as none.
    number("已被删除而跳过 ", c.skipped);
    number("未能发送 ", c.notSent);
    return c;
}

// One server and one logged-in main frame per test. kills and crashes accumulate across all rounds
// of a test.
class BulkConsoleChaos : public uitest::ShellTest {
protected:
    // Ok is queued as the next answer before the frame closes, for any box the close raises. The
    // frame goes before the server.
    void TearDown() override {
        services.setNextAnswer(QMessageBox::Ok);
        if (frame) frame->close();
        frame.reset();
        server.reset();
        uitest::ShellTest::TearDown();
    }

    // The server on a database file and the console logged in as the user, loaded.
    void Start(const std::string& user) {
        // A seeded database file in the fixture's own temporary folder, so all kills and restarts
        // reuse the same data.
        server = std::make_unique<Server>(
            std::vector<std::string>{"--db", m_dir.file("chaos.db"), "--seed", "demo"});
        ASSERT_TRUE(server->Start());
        // The ini files are written before the frame exists and give it a single server entry at
        // this server's port.
        WriteIni("cfg.ini", "服务器", "oem", "1");
        WriteIni("app.ini", "程序配置", "ip0", "127.0.0.1");
        WriteIni("app.ini", "程序配置", "port0", std::to_string(server->Port()));
        WriteIni("app.ini", "程序配置", "name0", "chaos");
        // A 50 ms reconnect wait lets the frame log in again soon after each restart.
        shellcfg::ShellTimings timings;
        timings.link.reconnectWait = 50ms;
        frame = std::make_unique<CountingFrame>(services, timings);
        // Answers the login dialog by filling in the user and password, clicking login, and
        // returning the dialog's result.
        services.setNextHandler([user](QDialog& d) {
            d.findChild<QLineEdit*>("userEdit")->setText(QString::fromStdString(user));
            d.findChild<QLineEdit*>("passwordEdit")->setText("demo2026");
            d.findChild<QPushButton*>("loginButton")->click();
            return d.result();
        });
        ASSERT_EQ(frame->Create(), 0);
        ASSERT_TRUE(RunUntil([&] { return frame->Link().LoadingComplete(); }, 20000));
        // The third value is the answer wait, shortened from the console's 30 s so that unanswered
        // requests close the run quickly.
        Page().SetBulkTimings({50, 500, kAnswerWaitMs, 0});
    }
    CFormDevice& Page() { return frame->View().Devices(); }

    // Kills the server, waits up to maxDelayMs (the event loop running), starts it again.
    void KillAndRestart(int maxDelayMs) {
        // A false from Kill counts as a crash, and every call counts as a kill.
        crashes += !server->Kill();
        ++kills;
        // Waits a delay of up to maxDelayMs with the event loop running, so the frame sees the
        // dropped connection. The limit is 100 ms longer than the delay, so the clock condition
        // ends the wait, not the limit.
        const auto until = Clock::now() + std::chrono::milliseconds(Between(0, maxDelayMs));
        RunUntil([&] { return Clock::now() >= until; }, maxDelayMs + 100);
        // The tests read the port once before any kill, so they rely on the restart keeping it.
        ASSERT_TRUE(server->Start());
    }
    // Logged in again after the last restart, and loaded.
    bool Reconnected(long loginsBefore) {
        // Requires a login after the count taken before the kill, so the frame's loaded state from
        // before the kill cannot pass.
        return RunUntil(
            [&] { return frame->logins > loginsBefore && frame->Link().LoadingComplete(); }, 20000);
    }

    server_test::TempDir m_dir;
    std::unique_ptr<Server> server;
    std::unique_ptr<CountingFrame> frame;
    int kills = 0;
    int crashes = 0;
};

// Every device's service expiry by id, from a fresh dump.
std::map<int, std::string> Expiries(std::uint16_t port) {
    // Keyed by the dump's id field. The map is empty when the dump failed, because DumpRows has
    // then already recorded a failure.
    std::map<int, std::string> out;
    for (const Fields& f : DumpRows(port, "admin", "devices"))
        out[std::stoi(f.at("id"))] = DumpText(f, "service_expiry");
    return out;
}

TEST_F(BulkConsoleChaos, RenewalPumpThroughServerKills) {
    const char* run = "renewal pump through server kills";
    Start("admin");
    CFormDevice& page = Page();
    lists::ListModel& model = page.Model();
    const std::uint16_t port = server->Port();

    // Each round renews every device, kills the server in the middle, checks the closing line and
    // a fresh dump, then renews whatever was left.
    const int rounds = Size(3, 20);
    int hangs = 0, honest = 0, completeFirst = 0, finishedAgain = 0, applied = 0;
    long ticked = 0, confirmed = 0, unanswered = 0, notSent = 0, skipped = 0, refusedAll = 0,
         lost = 0, twice = 0, deleted = 0;
    Clock::duration longestAfterKill{};
    for (int round = 1; round <= rounds; ++round) {
        // The round's baseline. Every later expiry is compared with addMonths of these values
        // using the same months and today.
        const std::map<int, std::string> before = Expiries(port);
        const int months = Between(1, 12);
        const std::string today = server::dates::today();
        // Used for the first run and for the rerun of the devices not done; it enters the months
        // and a fee of 10 and accepts.
        const auto renewDialog = [months](QDialog& d) {
            d.findChild<QLineEdit*>("months")->setText(QString::number(months));
            d.findChild<QLineEdit*>("monthlyFee")->setText("10");
            d.accept();
            return d.result();
        };

        // Every device ticked and renewed; the server is killed after 1 to n-1 renewals
        // were confirmed, and a second client deletes up to two of the queued devices.
        ASSERT_TRUE(
            RunUntil([&] { return model.rowCount() == static_cast<int>(before.size()); }, 20000));
        // The ids in row order, all ticked. killAfter needs at least two of them, so the range
        // 1..n-1 is not empty.
        std::vector<int> queue;
        for (int row = 0; row < model.rowCount(); ++row) queue.push_back(model.IdAt(row));
        model.SetAllChecked(true);
        // Clears the renewal notifications so that Renewed() holds only this round's.
        frame->ForgetRenewed();
        services.setNextHandler(renewDialog);
        page.OnRenew();
        ASSERT_TRUE(page.RenewalRunning());
        const int killAfter = Between(1, static_cast<int>(queue.size()) - 1);
        // The result is ignored: if the count is not reached within 30 s, the kill still happens.
        RunUntil([&] { return static_cast<int>(frame->Renewed().size()) >= killAfter; }, 30000);
        {
            // The second client deletes zero to two queued ids chosen at random. The same id can
            // be picked twice, and deleted counts requests, not distinct devices.
            server_test::Client other(port);
            other.login("admin", "demo2026");
            for (int n = Between(0, 2); n > 0; --n, ++deleted)
                other.sendRaw(requests::DeleteDevice(queue[static_cast<std::size_t>(
                    Between(0, static_cast<int>(queue.size()) - 1))]));
            other.sync();
        }
        // Taken before the kill so that Reconnected can only pass on the login that follows the
        // restart.
        const long loginsBefore = frame->logins;
        const auto killed = Clock::now();
        KillAndRestart(1500);
        // A hang ends the rounds, but the figures are still printed and the hang expectation
        // fails.
        if (!RunUntil([&] { return !page.RenewalRunning(); }, kRunLimitMs)) {
            ++hangs;
            ADD_FAILURE() << "round " << round << ": the renewal did not end";
            break;
        }
        // Time from the kill to the end of the run, restart delay included.
        longestAfterKill = std::max(longestAfterKill, Clock::now() - killed);
        const PumpCounts c = ReadPumpLine(page.ProgressLabel().text().toStdString());
        // Clears the box that repeats an incomplete summary.
        services.takeShown();  // the box that repeats an incomplete summary

        // The line adds up to the devices queued, and says complete only when every one
        // was renewed (its notification received).
        const std::multiset<int> renewed = frame->Renewed();
        // Exactly one notification per queued id. A device deleted before it was renewed has none,
        // so a complete line in that round fails.
        bool everyOne = true;
        for (int id : queue) everyOne = everyOne && renewed.count(id) == 1;
        // With 10 queued, an incomplete line of sent 9, skipped 0, not sent 1 covers 10, and
        // confirmed 7 + refused 0 + unanswered 2 = 9 covers sent. Confirmed may not exceed the
        // notifications received.
        const bool addsUp =
            c.complete ? everyOne
                       : c.sent + c.skipped + c.notSent == static_cast<long>(queue.size()) &&
                             c.confirmed + c.refused + c.unanswered == c.sent &&
                             c.confirmed <= static_cast<long>(renewed.size());
        if (c.parsed && addsUp)
            ++honest;
        else
            ADD_FAILURE() << "round " << round << ": " << queue.size() << " queued, "
                          << renewed.size() << " renewal notifications, the line says "
                          << page.ProgressLabel().text().toStdString();
        completeFirst += c.complete;
        ticked += static_cast<long>(queue.size());
        // A complete line carries no numbers, so the queue size stands in for confirmed.
        const long confirmedNow = c.complete ? static_cast<long>(queue.size()) : c.confirmed;
        confirmed += confirmedNow;
        unanswered += c.unanswered;
        notSent += c.notSent;
        skipped += c.skipped;
        refusedAll += c.refused;

        // A fresh dump: each device renewed at most once, every confirmed renewal there.
        ASSERT_TRUE(Reconnected(loginsBefore)) << "round " << round;
        // Each queued id is classified from this dump. A missing id was deleted; a value equal to
        // one renewal counts as renewed; an unchanged value is not done and, if it was notified,
        // lost; any other value counts as renewed twice.
        const std::map<int, std::string> after = Expiries(port);
        std::vector<int> notDone;
        long renewedNow = 0, confirmedThere = 0;
        for (int id : queue) {
            const auto it = after.find(id);
            if (it == after.end()) continue;  // deleted meanwhile
            // Surviving devices that got a notification.
            confirmedThere += renewed.count(id) != 0;
            const std::string& old = before.at(id);
            const std::string once = server::dates::addMonths(old, months, today);
            if (it->second == once) {
                ++renewedNow;
            } else if (it->second == old) {
                notDone.push_back(id);
                lost += renewed.count(id) != 0;
                EXPECT_EQ(renewed.count(id), 0u) << "round " << round << ": device " << id
                                                 << " was confirmed and is not renewed";
            } else {
                ++twice;
                ADD_FAILURE() << "round " << round << ": device " << id << " expired " << old
                              << ", renewed by " << months << " months it shows " << it->second;
            }
        }
        // A renewal applied without a notification must be among those the line counts as
        // unanswered.
        EXPECT_LE(renewedNow, confirmedThere + c.unanswered) << "round " << round;
        applied += static_cast<int>(renewedNow);

        // Renewing the devices not done completes.
        if (!notDone.empty()) {
            // Ticks only the rows whose id is not done; the rest, deleted devices included, stay
            // unticked.
            for (int row = 0; row < model.rowCount(); ++row)
                model.SetChecked(row, std::find(notDone.begin(), notDone.end(), model.IdAt(row)) !=
                                          notDone.end());
            services.setNextHandler(renewDialog);
            page.OnRenew();
            // A hang here is counted, but the round goes on to its checks.
            if (!RunUntil([&] { return !page.RenewalRunning(); }, kRunLimitMs)) ++hangs;
        }
        // A third dump: every surviving queued device must now show exactly one renewal from its
        // baseline.
        const std::map<int, std::string> last = Expiries(port);
        long exactlyOnce = 0, existing = 0;
        for (int id : queue) {
            if (!last.count(id)) continue;
            ++existing;
            exactlyOnce += last.at(id) == server::dates::addMonths(before.at(id), months, today);
        }
        // When a rerun happened, its line must also be the complete text.
        if (exactlyOnce == existing &&
            (notDone.empty() || page.ProgressLabel().text() == QString::fromUtf8("续费完成")))
            ++finishedAgain;
        else
            ADD_FAILURE() << "round " << round << ": after renewing the " << notDone.size()
                          << " not done, " << exactlyOnce << " of " << existing
                          << " renewed exactly once; the line says "
                          << page.ProgressLabel().text().toStdString();
        // Clears any summary box the rerun left.
        services.takeShown();
    }
    // A server that is not running at the end counts as a crash.
    crashes += !server->Running();

    // The figures are printed before the expectations, so a failing run still reports them.
    Figure(run, "rounds / server kills (SIGKILL)",
           std::to_string(rounds) + " / " + std::to_string(kills));
    Figure(run, "devices queued / deleted meanwhile by another client",
           std::to_string(ticked) + " / " + std::to_string(deleted));
    Figure(run, "confirmed / unanswered / not sent / skipped / refused",
           std::to_string(confirmed) + " / " + std::to_string(unanswered) + " / " +
               std::to_string(notSent) + " / " + std::to_string(skipped) + " / " +
               std::to_string(refusedAll));
    Figure(run, "renewals found in a fresh dump", applied);
    Figure(run, "first runs that said complete", completeFirst);
    Figure(run, "closing lines that add up and tell the truth", Ratio(honest, rounds));
    Figure(run, "confirmed renewals missing / devices renewed twice",
           std::to_string(lost) + " / " + std::to_string(twice));
    Figure(run, "renewing the rest completed, every device renewed once",
           Ratio(finishedAgain, rounds));
    Figure(run, "longest kill -> closing line (answer wait 2 s)", Ms(longestAfterKill));
    Figure(run, "hangs / crashes", std::to_string(hangs) + " / " + std::to_string(crashes));
    // A failure is counted only when no device was renewed twice, no confirmed renewal was lost,
    // and no run hung or crashed.
    EXPECT_EQ(honest, rounds);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(finishedAgain, rounds);
    EXPECT_EQ(hangs, 0);
    EXPECT_EQ(crashes, 0);
}

// What an import run in the window ended with.
struct ImportEnd {
    // Set only by the finished handler, which is what the import waits on.
    bool ended = false;
    bool cancelled = false;
    std::string summary;
    devices::ImportCounts units, groups, devices;
};
// The five outcomes of a phase, which should add up to the items the phase handled.
long Sum(const devices::ImportCounts& c) {
    return static_cast<long>(c.added + c.present + c.refused + c.unanswered + c.notSent);
}
// True when nothing was refused, left unanswered or left unsent.
bool Clean(const devices::ImportCounts& c) {
    return c.refused + c.unanswered + c.notSent == 0;
}

// The rows come from east3's export, at least 100 of them, and are imported by lake3 under new
// names in each round.
TEST_F(BulkConsoleChaos, ImportThroughServerKills) {
    const char* run = "import in the window through server kills";
    Start("lake3");
    CFormDevice& page = Page();
    const std::uint16_t port = server->Port();
    const std::vector<devices::CsvRow> source = ExportedRows(port, "east3", m_dir.file("e3.csv"));
    ASSERT_GE(source.size(), 100u);
    // The distinct units and groups in the file are what the units and groups phases must account
    // for.
    std::set<std::string> unitNames, groupNames;
    for (const devices::CsvRow& r : source) {
        unitNames.insert(r[devices::kCsvUnit]);
        groupNames.insert(r[devices::kCsvGroup]);
    }
    // lake3's id selects that account's units and groups in the admin dump.
    const int lake3 = frame->Link().OwnAccount().id;

    // Runs the import of a file through the page to its summary (false: it did not end).
    const auto importFile = [&](const std::string& path, long killAfter, ImportEnd& end) {
        // Queues the file name for the file dialog. A null RunningImport means the import did not
        // start, and the lambda returns false.
        services.setNextFileName(QString::fromStdString(path));
        page.OnImport();
        ImportJob* job = page.RunningImport();
        if (!job) return false;
        // The connection lives only as long as this local receiver, that is, for this call. The
        // end it writes to belongs to the caller.
        QObject receiver;
        QObject::connect(job, &ImportJob::finished, &receiver, [&end, job] {
            const devices::ImportRun& r = job->Run();
            end = {true,
                   r.Cancelled(),
                   r.Summary(),
                   r.Counts(devices::ImportPhase::Units),
                   r.Counts(devices::ImportPhase::Groups),
                   r.Counts(devices::ImportPhase::Devices)};
        });
        // Kills after killAfter change notifications, or at once when the import has already
        // ended. Because killAfter can exceed the row count, some kills come after the end.
        if (killAfter > 0) {
            const long from = frame->changes;
            RunUntil([&] { return frame->changes - from >= killAfter || end.ended; }, 30000);
            KillAndRestart(3000);
        }
        const bool ended = RunUntil([&] { return end.ended; }, kRunLimitMs);
        services.takeShown();
        return ended;
    };

    const int rounds = Size(3, 20);
    int hangs = 0, honest = 0, completeFirst = 0, cancelledFirst = 0, rerunsComplete = 0,
        intact = 0;
    long unanswered = 0, notSent = 0, refused = 0, lost = 0, duplicated = 0;
    for (int round = 1; round <= rounds; ++round) {
        // The per-round prefix "wN-" makes names, serials, units and groups new in each round.
        const std::string path = m_dir.file("w" + std::to_string(round) + ".csv");
        const std::vector<devices::CsvRow> rows =
            RenamedCopy(source, "w" + std::to_string(round) + "-", path);
        const long loginsBefore = frame->logins;
        ImportEnd first;
        // A value from 1 to the row count plus 5, so some rounds kill after the import's end.
        if (!importFile(path, Between(1, static_cast<int>(rows.size()) + 5), first)) {
            ++hangs;
            ADD_FAILURE() << "round " << round << ": the import did not end";
            break;
        }
        // The summary must say success exactly when nothing was unclean and the run was not
        // cancelled, and each phase must add up.
        const bool success = first.summary.find("导入设备成功") != std::string::npos;
        const bool clean = Clean(first.units) && Clean(first.groups) && Clean(first.devices);
        const bool addsUp = Sum(first.devices) == static_cast<long>(rows.size()) &&
                            Sum(first.units) == static_cast<long>(unitNames.size()) &&
                            Sum(first.groups) == static_cast<long>(groupNames.size());
        if (addsUp && success == (clean && !first.cancelled))
            ++honest;
        else
            ADD_FAILURE() << "round " << round << ": " << rows.size() << " rows, summary:\n"
                          << first.summary;
        completeFirst += success;
        cancelledFirst += first.cancelled;
        unanswered += static_cast<long>(first.devices.unanswered);
        notSent += static_cast<long>(first.devices.notSent);
        refused += static_cast<long>(first.devices.refused);

        // Every first import had a kill, so a reconnection is awaited before dumping.
        ASSERT_TRUE(Reconnected(loginsBefore)) << "round " << round;
        // Present rows must lie between the added ones and the added plus the unanswered ones,
        // since an unanswered request may still have been applied.
        const RowsInDump inDump = FindRowsInDump(port, rows);
        const long present = inDump.present;
        duplicated += inDump.duplicated;
        const long added = static_cast<long>(first.devices.added);
        lost += std::max(0L, added - present);
        EXPECT_GE(present, added) << "round " << round;
        EXPECT_LE(present, added + static_cast<long>(first.devices.unanswered))
            << "round " << round;
        // Counts lake3's units and groups by name across all of that account's records, so a unit
        // or group created twice shows a count of 2.
        std::map<std::pair<std::string, std::string>, int> named;
        for (const char* kind : {"units", "groups"})
            for (const Fields& f : DumpRows(port, "admin", kind))
                if (std::stoi(f.at("owner")) == lake3) named[{kind, DumpText(f, "name")}]++;
        for (const auto& [key, count] : named) {
            EXPECT_EQ(count, 1) << "round " << round << ": " << key.first << " " << key.second;
            duplicated += count - 1;
        }

        // The same file again: what is there is counted as present, the rest is added.
        ImportEnd again;
        // The second import runs without a kill and must succeed, account for every row, and count
        // exactly the first run's present rows as present.
        if (!importFile(path, 0, again)) {
            ++hangs;
            ADD_FAILURE() << "round " << round << ": the second import did not end";
            break;
        }
        if (again.summary.find("导入设备成功") != std::string::npos &&
            Sum(again.devices) == static_cast<long>(rows.size()) &&
            static_cast<long>(again.devices.present) == present)
            ++rerunsComplete;
        else
            ADD_FAILURE() << "round " << round << ": the second import, found before " << present
                          << ":\n"
                          << again.summary;
        // Dumped as lake3 and keyed by the serial converted to GBK, to match the CSV cells.
        std::map<std::string, Fields> bySerial;
        for (const Fields& f : DumpRows(port, "lake3", "devices"))
            bySerial[platform::utf8ToGbk(DumpText(f, "serial"))] = f;
        long placed = 0;
        // A row is placed when its unit, group and point-call flag match the CSV; the names are
        // converted to UTF-8 for the comparison.
        for (const devices::CsvRow& r : rows) {
            const auto it = bySerial.find(r[devices::kCsvSerial]);
            if (it == bySerial.end()) continue;
            const Fields& f = it->second;
            placed +=
                DumpText(f, "unit_name") == platform::gbkToUtf8(r[devices::kCsvUnit]) &&
                DumpText(f, "group_name") == platform::gbkToUtf8(r[devices::kCsvGroup]) &&
                (f.at("point_call") == "1") == devices::CsvPointCallOn(r[devices::kCsvPointCall]);
        }
        // Every row must be placed, which also requires every row to exist after the second
        // import.
        if (placed == static_cast<long>(rows.size()))
            ++intact;
        else
            ADD_FAILURE() << "round " << round << ": " << placed << " of " << rows.size()
                          << " rows in place after the second import";
    }
    // Same end check as in the renewal test.
    crashes += !server->Running();

    Figure(run, "rounds / server kills (SIGKILL)",
           std::to_string(rounds) + " / " + std::to_string(kills));
    // "Went on" is derived as rounds minus cancelled first runs.
    Figure(run,
           "first runs successful / went on after the reconnection / cancelled (connection down "
           "at a send)",
           std::to_string(completeFirst) + " / " + std::to_string(rounds - cancelledFirst) + " / " +
               std::to_string(cancelledFirst));
    Figure(run, "device rows unanswered / not sent / refused in first runs",
           std::to_string(unanswered) + " / " + std::to_string(notSent) + " / " +
               std::to_string(refused));
    Figure(run, "summaries that add up and tell the truth", Ratio(honest, rounds));
    Figure(run, "confirmed devices missing from a fresh dump", lost);
    Figure(run, "records present twice", duplicated);
    Figure(run, "second imports successful (present counted, rest added)",
           Ratio(rerunsComplete, rounds));
    Figure(run, "rows in place after the second import", Ratio(intact, rounds));
    Figure(run, "hangs / crashes", std::to_string(hangs) + " / " + std::to_string(crashes));
    EXPECT_EQ(honest, rounds);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(duplicated, 0);
    EXPECT_EQ(rerunsComplete, rounds);
    EXPECT_EQ(intact, rounds);
    EXPECT_EQ(hangs, 0);
    EXPECT_EQ(crashes, 0);
}

}  // namespace
}  // namespace chaos
