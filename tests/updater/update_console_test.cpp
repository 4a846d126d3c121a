/*
 * Tests how an update treats consoles already running under the product's executable name. Each
 * test copies sleep into a temporary folder under that name, starts it, and waits until
 * findConsoleProcesses sees it before starting the updater. The updater must ask first, end the
 * consoles only on OK, then fetch the one listed file; a console that cannot be ended, modelled by
 * replacing m_terminate and shortening m_terminateWaitMs, stops the update with nothing fetched.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <memory>
#include <vector>

#include "tests/updater/updater_fixture.h"
#include "updater/console_closer.h"
#include "updater/update_dlg.h"

namespace {

using testing_support::UpdaterTest;
using testing_support::waitFor;
using updater::MessageAnswer;

// Stand-ins for a running console: copies of sleep under the console's name.
class ConsoleTest : public UpdaterTest {
protected:
    // The description lists one file, /files/Varnex, under version 1.0 of a 2.0 update, so a run
    // that goes ahead downloads exactly that file.
    void SetUp() override {
        UpdaterTest::SetUp();
        ASSERT_TRUE(m_bin.isValid());
        writeSiteFile(QStringLiteral("/files/Varnex"), "new console");
        writeDescription(QStringLiteral("[update]\nVERSION=2.0\n[1.0]\nFILE1=/files/Varnex\n"));
        writeAppIni(m_server->url(QStringLiteral("/update.ini")));
    }

    // Kills every copy so none outlives the test; each would otherwise sleep for 600 seconds.
    void TearDown() override {
        for (auto& p : m_consoles) {
            p->kill();
            p->waitForFinished();
        }
        UpdaterTest::TearDown();
    }

    QProcess& startConsole(const QString& fileName) {
        const QString exe = m_bin.path() + QLatin1Char('/') + fileName;
        // The copy fails when the name already exists, so each file name can be started once per
        // test.
        EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), exe));
        auto& p = m_consoles.emplace_back(std::make_unique<QProcess>());
        p->start(exe, {QStringLiteral("600")});
        EXPECT_TRUE(p->waitForStarted());
        return *p;
    }

    // The confirmation expected before any console is closed; it begins with the product name.
    QString question() const {
        return m_product +
               QStringLiteral(
                   "已在运行！\n请先关闭程序才能进行更新！\n如果选择确定将强行关闭程序！");
    }

    QTemporaryDir m_bin;
    std::vector<std::unique_ptr<QProcess>> m_consoles;
};

TEST_F(ConsoleTest, RunningConsolesEndAfterOkAndTheDownloadFollows) {
    // Two of them, named in another case than the product name.
    QProcess& lower = startConsole(m_product.toLower());
    QProcess& upper = startConsole(m_product.toUpper());
    // Both copies count, though their names differ in case from the product name, making two.
    ASSERT_TRUE(waitFor([this] {
        return updater::findConsoleProcesses(updater::consoleExecutableName(m_product)).size() == 2;
    }));
    ASSERT_TRUE(startApp());

    // Cancel: nothing ends, nothing is fetched, the user may ask again.
    m_messages.setNextAnswer(MessageAnswer::Cancel);
    runUpdate();
    ASSERT_EQ(m_messages.texts(), QStringList{question()});
    EXPECT_EQ(m_messages.shown()[0].title, QStringLiteral("提示"));
    EXPECT_EQ(m_messages.shown()[0].buttons, updater::MessageButtons::OkCancel);
    EXPECT_EQ(lower.state(), QProcess::Running);
    EXPECT_EQ(upper.state(), QProcess::Running);
    EXPECT_TRUE(fileRequests().isEmpty());
    EXPECT_TRUE(cancelButton()->isEnabled());

    m_messages.setNextAnswer(MessageAnswer::Ok);
    runUpdate();
    // The question comes again, since the cancelled first run closed nothing.
    EXPECT_EQ(m_messages.texts(), (QStringList{question(), question()}));
    EXPECT_TRUE(waitFor([&] { return lower.state() == QProcess::NotRunning; }));
    EXPECT_TRUE(waitFor([&] { return upper.state() == QProcess::NotRunning; }));
    // CrashExit here means the process was ended by a signal rather than exiting on its own.
    EXPECT_EQ(lower.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(fileRequests(), QStringList{QStringLiteral("/files/Varnex")});
    EXPECT_EQ(programFile(QStringLiteral("/Varnex")), "new console");
    EXPECT_EQ(okButton()->text(), QStringLiteral("完成(&O)"));
}

TEST_F(ConsoleTest, ConsoleThatCannotBeEndedStopsTheUpdate) {
    QProcess& console = startConsole(m_product);
    ASSERT_TRUE(waitFor([this] {
        return !updater::findConsoleProcesses(updater::consoleExecutableName(m_product)).empty();
    }));
    int attempts = 0;
    // Each attempt fails, so the updater runs through terminateRounds rounds, waiting 10 ms after
    // each, then gives up with a second message.
    m_terminate = [&attempts](int) {
        ++attempts;
        return false;  // as when the console belongs to someone we may not signal
    };
    m_terminateWaitMs = 10;
    ASSERT_TRUE(startApp());
    runUpdate();

    // One terminate call per round.
    EXPECT_EQ(attempts, updater::UpdaterOptions{}.terminateRounds);
    ASSERT_EQ(m_messages.shown().size(), 2u);
    EXPECT_EQ(
        m_messages.texts()[1],
        m_product + QStringLiteral("无法关闭，可能没有足够的权限。\n请手动关闭程序后再进行更新。"));
    EXPECT_EQ(console.state(), QProcess::Running);
    EXPECT_TRUE(fileRequests().isEmpty());
    // No .upg file, an unchanged version and a live update button leave the user free to try
    // again.
    EXPECT_FALSE(programFileExists(QStringLiteral("/Varnex.upg")));
    EXPECT_EQ(installedVersion(), QStringLiteral("1.0"));
    EXPECT_EQ(okButton()->text(), QStringLiteral("更新(&U)"));
    EXPECT_TRUE(okButton()->isEnabled());
}

TEST_F(ConsoleTest, WaitingForTheConsoleToEndKeepsCancelLive) {
    QProcess& console = startConsole(m_product);
    ASSERT_TRUE(waitFor([this] {
        return !updater::findConsoleProcesses(updater::consoleExecutableName(m_product)).empty();
    }));
    std::atomic<int> attempts{0};
    m_terminate = [&attempts](int) {
        ++attempts;
        return false;  // it will not end: the updater waits a round for it
    };
    // Long enough that the first round is still waiting when cancel is pressed.
    m_terminateWaitMs = 20000;
    ASSERT_TRUE(startApp());
    QTest::mouseClick(okButton(), Qt::LeftButton);  // answered OK
    // The click has returned while the wait goes on.
    EXPECT_TRUE(dialog()->closingConsole());
    EXPECT_EQ(status(), QStringLiteral("正在关闭") + m_product + QStringLiteral("……"));
    EXPECT_FALSE(okButton()->isEnabled());
    // The terminate call happens after the click has already returned.
    EXPECT_TRUE(waitFor([&] { return attempts == 1; }));

    // Cancel during the wait hides the dialog and ends the closing at once; the count still being
    // 1 after m_app is destroyed shows no second round began.
    QTest::mouseClick(cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog()->isVisible());
    EXPECT_FALSE(dialog()->closingConsole());
    m_app.reset();
    EXPECT_EQ(attempts, 1);  // stopped within its first round
    EXPECT_EQ(m_messages.texts(), QStringList{question()});
    EXPECT_EQ(console.state(), QProcess::Running);
    EXPECT_TRUE(fileRequests().isEmpty());
    EXPECT_EQ(installedVersion(), QStringLiteral("1.0"));
}

}  // namespace
