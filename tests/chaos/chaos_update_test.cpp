// Killed updates: the updater's replacement of several files (updater::replaceTargets, the
// code `update` runs once every file has arrived) killed with SIGKILL at random moments.
// Every target must then be its old or its new file, whole; the next run, which fetches
// the files again because VERSION was not written, must complete over the leftovers.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "chaos_support.h"
#include "updater/replace_files.h"

namespace chaos {
namespace {

class KilledUpdate : public ::testing::Test {
protected:
    static constexpr int kFiles = 60;

    QString Target(int i) const {
        return m_folder.path() +
               (i % 3 == 0 ? QStringLiteral("/res/zh/file%1") : QStringLiteral("/file%1")).arg(i);
    }
    // Distinct contents of different sizes, so a partial or swapped file cannot pass.
    static QByteArray Content(int i, bool fresh) {
        QByteArray text = (fresh ? "new " : "old ") + QByteArray::number(i) + " ";
        return text.repeated(1 + (i * 397) % 3000);
    }
    static bool Write(const QString& path, const QByteArray& content) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
    }
    static QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList Targets() const {
        QStringList targets;
        for (int i = 0; i < kFiles; ++i) targets << Target(i);
        return targets;
    }
    // What a finished download leaves: every "<target>.upg" complete. The last target is a
    // file the new version adds.
    bool Download() const {
        for (int i = 0; i < kFiles; ++i)
            if (!Write(updater::upgName(Target(i)), Content(i, true))) return false;
        return true;
    }
    // The replacement in a child process; SIGKILL after the delay (none: it runs to its end).
    // True when the child was killed before it ended.
    // The delay counts from the moment the child starts replacing.
    static bool ReplaceInChild(const QStringList& targets, std::chrono::microseconds delay,
                               bool kill) {
        int started[2];
        if (::pipe(started) != 0) return false;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(started[0]);
            const char go = 1;
            if (::write(started[1], &go, 1) != 1) ::_exit(2);
            const updater::ReplaceResult r = updater::replaceTargets(targets);
            ::_exit(r.replaced ? 0 : 1);
        }
        ::close(started[1]);
        char go = 0;
        const bool ready = ::read(started[0], &go, 1) == 1;
        ::close(started[0]);
        if (kill && ready) {
            std::this_thread::sleep_for(delay);
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!kill) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        return WIFSIGNALED(status);
    }

    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_TRUE(QDir(m_folder.path()).mkpath(QStringLiteral("res/zh")));
    }

    QTemporaryDir m_folder;
};

TEST_F(KilledUpdate, EveryTargetIsOldOrNewAndTheNextRunCompletes) {
    const char* run = "killed updates";
    const int kills = Size(50, 50);
    // How long one whole replacement takes here (the quickest of a few), to spread the
    // kills over it.
    auto whole = std::chrono::microseconds::max();
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < kFiles - 1; ++i) ASSERT_TRUE(Write(Target(i), Content(i, false)));
        ASSERT_TRUE(Download());
        const auto started = Clock::now();
        ASSERT_TRUE(updater::replaceTargets(Targets()).replaced);
        whole = std::min(
            whole, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started));
    }

    double bound = static_cast<double>(whole.count());
    int killedDuring = 0, mixed = 0, broken = 0, missing = 0, completed = 0;
    long oldFiles = 0, newFiles = 0;
    for (int k = 0; k < kills; ++k) {
        // The installed version: old files, the last one not there yet.
        for (int i = 0; i < kFiles; ++i) {
            QFile::remove(Target(i));
            QFile::remove(updater::backupName(Target(i)));
            if (i < kFiles - 1) {
                ASSERT_TRUE(Write(Target(i), Content(i, false)));
            }
        }
        ASSERT_TRUE(Download());
        // The bound follows where the kills land: a kill after the end shortens it, one
        // during the replacement lengthens it, so the moments spread over the replacement.
        const auto delay = std::chrono::microseconds(Between(0, static_cast<int>(bound)));
        const bool during = ReplaceInChild(Targets(), delay, true);
        killedDuring += during;
        bound = std::max(1.0, during ? bound * 1.15 : bound * 0.7);

        int olds = 0, news = 0;
        for (int i = 0; i < kFiles; ++i) {
            const bool exists = QFile::exists(Target(i));
            const QByteArray content = Read(Target(i));
            if (i == kFiles - 1 && !exists) {
                ++olds;  // the added file: not there yet is its old state
                continue;
            }
            if (!exists) {
                ++missing;
                ADD_FAILURE() << "kill " << k << ": " << Target(i).toStdString() << " is missing";
            } else if (content == Content(i, false)) {
                ++olds;
            } else if (content == Content(i, true)) {
                ++news;
            } else {
                ++broken;
                ADD_FAILURE() << "kill " << k << ": " << Target(i).toStdString() << " is partial";
            }
        }
        oldFiles += olds;
        newFiles += news;
        mixed += olds > 0 && news > 0;

        // The next run: VERSION still names the old version, so the files come again and
        // the replacement runs to its end.
        ASSERT_TRUE(Download());
        ReplaceInChild(Targets(), {}, false);
        bool complete = true;
        for (int i = 0; i < kFiles; ++i)
            complete = complete && Read(Target(i)) == Content(i, true) &&
                       !QFile::exists(updater::upgName(Target(i))) &&
                       !QFile::exists(updater::backupName(Target(i)));
        completed += complete;
        EXPECT_TRUE(complete) << "the run after kill " << k << " did not complete";
    }
    Figure(run, "files per replacement", kFiles);
    Figure(run, "one whole replacement", Ms(whole));
    Figure(run, "kills (SIGKILL) / of them before the replacement ended",
           Ratio(killedDuring, kills));
    Figure(run, "kills that left old and new files side by side", mixed);
    Figure(run, "targets found old / new after a kill",
           std::to_string(oldFiles) + " / " + std::to_string(newFiles));
    Figure(run, "targets missing", missing);
    Figure(run, "targets partial", broken);
    Figure(run, "next runs completed", Ratio(completed, kills));
    EXPECT_EQ(completed, kills);
}

}  // namespace
}  // namespace chaos
