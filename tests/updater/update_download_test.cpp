/*
 * Drives the updater dialog end to end against a local HTTP test server, checking the program
 * folder, the server's request log, the messages shown and the dialog state. The DownloadTest
 * fixture installs version 1.0 with a console file and a nested language file, and serves new
 * copies for 2.0; offer and offerBoth write the version description that lists them. Each test
 * writes its description, starts the app, runs the update, then inspects what was replaced, which
 * working files (.upg, .upgold) remain and what the user saw. Several tests reset m_messages and
 * call startApp again in a loop, so each case starts from a fresh run.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

#include "tests/updater/updater_fixture.h"
#include "updater/update_dlg.h"

namespace {

using testing_support::HttpTestServer;
using testing_support::UpdaterTest;
using testing_support::waitFor;

const QString kNotFound = QStringLiteral("升级失败！文件在服务器上找不到。");

// Makes deterministic, non-repeating content so a downloaded copy can be compared byte for byte;
// byte i is seed + 7*i wrapped to char, so seed 'c' (99) gives 99, 106, 113 and so on.
QByteArray pattern(int size, char seed) {
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) data[i] = static_cast<char>(seed + i * 7);
    return data;
}

// Returns lowercase hex text; a test that needs another form converts it itself, as the uppercase
// digest in the first test does.
QString sha256(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// An installed 1.0 with its console in the program folder and a language file two
// folders down; the server offers 2.0 with new copies of both.
class DownloadTest : public UpdaterTest {
protected:
    void SetUp() override {
        UpdaterTest::SetUp();
        writeProgramFile(QStringLiteral("/Varnex"), "old console");
        // Gives the old console an owner execute bit so later checks can see whether a replaced or
        // restored file keeps it.
        QFile::setPermissions(programPath(QStringLiteral("/Varnex")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                  QFileDevice::ExeOther);
        writeProgramFile(QStringLiteral("/res/zh/lang.dat"), "old language");
        writeSiteFile(QStringLiteral("/files/2.0/Varnex"), m_console);
        writeSiteFile(QStringLiteral("/files/2.0/lang.dat"), m_language);
        writeAppIni(m_server->url(QStringLiteral("/update.ini")));
    }

    void offer(const QString& section) {
        // The description's [update] section names the new version and the [1.0] section, matching
        // the installed version, holds the numbered file list; the caller's text is appended to
        // that section.
        writeDescription(QStringLiteral("[update]\r\nVERSION=2.0\r\n[1.0]\r\n") + section);
    }

    void offerBoth(const QString& extra = {}) {
        // filepath1 is a lone backslash, so the console goes to the program folder itself;
        // filepath2 sends the language file two folders down into res/zh.
        offer(QStringLiteral("FILE1=/files/2.0/Varnex\r\nfilepath1=\\\r\n"
                             "FILE2=/files/2.0/lang.dat\r\nfilepath2=\\res\\zh\\\r\n") +
              extra);
    }

    // Checks the state a failed or refused run must leave: old contents, version still 1.0, the OK
    // button back to its update label, both buttons usable again, and the description file kept so
    // the user can retry.
    void expectNothingReplaced() {
        EXPECT_EQ(programFile(QStringLiteral("/Varnex")), "old console");
        EXPECT_EQ(programFile(QStringLiteral("/res/zh/lang.dat")), "old language");
        EXPECT_EQ(installedVersion(), QStringLiteral("1.0"));
        EXPECT_EQ(okButton()->text(), QStringLiteral("更新(&U)"));
        EXPECT_TRUE(okButton()->isEnabled());
        EXPECT_TRUE(cancelButton()->isEnabled());
        EXPECT_TRUE(QFile::exists(m_app->descriptionFile()));
    }

    // 150,000 bytes split into 2,048-byte pieces gives 74 pieces, the last one partial.
    const QByteArray m_console = pattern(150000, 'c');  // many 2,048-byte pieces
    const QByteArray m_language = pattern(3000, 'l');
};

TEST_F(DownloadTest, UpdatesTwoFilesIntoNestedFoldersAndFinishes) {
    // The digest is uppercased to show the description may give it in either case; only the second
    // file carries one.
    offerBoth(QStringLiteral("sha256%1=%2\r\n").arg(2).arg(sha256(m_language).toUpper()));
    // This readme is expected to be opened when the finished dialog's OK is clicked.
    writeProgramFile(QStringLiteral("/readme.txt"), "new in 2.0");
    ASSERT_TRUE(startApp());
    runUpdate();

    EXPECT_TRUE(m_messages.shown().empty()) << m_messages.texts().join('|').toStdString();
    EXPECT_EQ(programFile(QStringLiteral("/Varnex")), m_console);
    EXPECT_EQ(programFile(QStringLiteral("/res/zh/lang.dat")), m_language);
    EXPECT_TRUE(QFile::permissions(programPath(QStringLiteral("/Varnex"))) & QFileDevice::ExeOwner);
    // After success no .upg working copy remains beside either replaced file.
    EXPECT_FALSE(programFileExists(QStringLiteral("/Varnex.upg")));
    EXPECT_FALSE(programFileExists(QStringLiteral("/res/zh/lang.dat.upg")));
    // Files are fetched one at a time in list order.
    EXPECT_EQ(fileRequests(), (QStringList{QStringLiteral("/files/2.0/Varnex"),
                                           QStringLiteral("/files/2.0/lang.dat")}));

    EXPECT_EQ(installedVersion(), QStringLiteral("2.0"));
    // On success the stored description file is removed, while every failure path keeps it.
    EXPECT_FALSE(QFile::exists(m_app->descriptionFile()));
    EXPECT_EQ(productLine(), m_product + QStringLiteral(" 2.0"));
    EXPECT_EQ(status(), QStringLiteral("完成更新！"));
    EXPECT_EQ(okButton()->text(), QStringLiteral("完成(&O)"));
    EXPECT_FALSE(cancelButton()->isEnabled());
    EXPECT_EQ(progressBar()->value(), 100);

    QTest::mouseClick(okButton(), Qt::LeftButton);
    EXPECT_EQ(m_opened, QStringList{programPath(QStringLiteral("/readme.txt"))});
    EXPECT_FALSE(dialog()->isVisible());
    EXPECT_EQ(dialog()->result(), QDialog::Accepted);
}

TEST_F(DownloadTest, MissingSecondFileLeavesFirstUpgBesideUntouchedOldFile) {
    // FILE1 has no filepath1, so it lands in the program folder root.
    offer(
        QStringLiteral("FILE1=/files/2.0/Varnex\r\nFILE2=/files/2.0/gone.dat\r\n"
                       "filepath2=\\res\\zh\\\r\n"));
    ASSERT_TRUE(startApp());
    runUpdate();

    EXPECT_EQ(m_messages.texts(), QStringList{kNotFound});
    EXPECT_EQ(status(), QStringLiteral("/files/2.0/gone.dat不存在！"));
    // The first file arrived completely and stays as Varnex.upg, but nothing is swapped in until
    // every listed file is present.
    EXPECT_EQ(programFile(QStringLiteral("/Varnex.upg")), m_console);
    EXPECT_FALSE(programFileExists(QStringLiteral("/res/zh/gone.dat.upg")));
    expectNothingReplaced();

    // The user may try again once the server has the file.
    writeSiteFile(QStringLiteral("/files/2.0/gone.dat"), "late");
    // No restart: the retry runs from the kept description and the same dialog.
    runUpdate();
    EXPECT_EQ(programFile(QStringLiteral("/Varnex")), m_console);
    EXPECT_EQ(programFile(QStringLiteral("/res/zh/gone.dat")), "late");
    EXPECT_EQ(installedVersion(), QStringLiteral("2.0"));
}

TEST_F(DownloadTest, FailedRunsReplaceNothing) {
    struct Case {
        const char* name;
        HttpTestServer::Behaviour behaviour;  // for the second file
        QString extraKeys;
        QString messageStart;
    } cases[] = {
        {"server error", {500}, {}, QStringLiteral("升级失败！服务器返回错误（HTTP 500")},
        {"connection dropped",
         {.dropConnection = true},
         {},
         QStringLiteral("升级失败！无法从服务器下载文件")},
        {"body cut short",
         {.truncateAfter = 1000},
         {},
         QStringLiteral("升级失败！无法从服务器下载文件")},
        {"wrong SHA-256",
         {},
         QStringLiteral("sha256%1=%2\r\n").arg(2).arg(sha256("other")),
         QStringLiteral("升级失败！文件校验失败")},
    };
    // Each case makes only the second file fail, after the first has downloaded, so the check is
    // that the complete first download still replaces nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_messages = {};
        offerBoth(c.extraKeys);
        // Applies this case's server behaviour to the language file only.
        m_server->setBehaviour(QStringLiteral("/files/2.0/lang.dat"), c.behaviour);
        ASSERT_TRUE(startApp());
        runUpdate();
        ASSERT_EQ(m_messages.shown().size(), 1u) << m_messages.texts().join('|').toStdString();
        EXPECT_TRUE(m_messages.texts()[0].startsWith(c.messageStart))
            << m_messages.texts()[0].toStdString();
        EXPECT_TRUE(m_messages.texts()[0].contains(QStringLiteral("/files/2.0/lang.dat")));
        // A failed download leaves no partial .upg behind.
        EXPECT_FALSE(programFileExists(QStringLiteral("/res/zh/lang.dat.upg")));
        expectNothingReplaced();
    }
}

TEST_F(DownloadTest, MissingTargetFolderGivesBothMessages) {
    offer(
        QStringLiteral("FILE1=/files/2.0/Varnex\r\nFILE2=/files/2.0/lang.dat\r\n"
                       "filepath2=\\nowhere\\\r\n"));
    ASSERT_TRUE(startApp());
    runUpdate();
    const QString target = programPath(QStringLiteral("/nowhere/lang.dat"));
    EXPECT_EQ(m_messages.texts(),
              (QStringList{QStringLiteral("写文件") + target +
                               QStringLiteral("错误！\n文件正在使用中，请先关闭程序！"),
                           QStringLiteral("文件正在使用中！请先关闭Ostrel。")}));
    // Only the first of the two messages is checked for the critical icon.
    EXPECT_EQ(m_messages.shown()[0].icon, updater::MessageIcon::Critical);
    // The updater does not create a missing target folder.
    EXPECT_FALSE(programFileExists(QStringLiteral("/nowhere")));
    expectNothingReplaced();
}

TEST_F(DownloadTest, ListEndsAtTheFirstMissingNumber) {
    // FILE2 is absent, so the list stops after FILE1 and the FILE3 entry is never read.
    offer(
        QStringLiteral("FILE1=/files/2.0/Varnex\r\nFILE3=/files/2.0/lang.dat\r\n"
                       "filepath3=\\res\\zh\\\r\n"));
    ASSERT_TRUE(startApp());
    runUpdate();
    EXPECT_EQ(fileRequests(), QStringList{QStringLiteral("/files/2.0/Varnex")});
    EXPECT_EQ(programFile(QStringLiteral("/Varnex")), m_console);
    EXPECT_EQ(programFile(QStringLiteral("/res/zh/lang.dat")), "old language");
    // A list shortened that way still counts as a complete update and moves the version to 2.0.
    EXPECT_EQ(installedVersion(), QStringLiteral("2.0"));
}

TEST_F(DownloadTest, EmptyListIsReportedAndCanBeRetried) {
    // Without FILE1 the list is empty even though FILE2 exists.
    offer(QStringLiteral("FILE2=/files/2.0/Varnex\r\n"));
    ASSERT_TRUE(startApp());
    runUpdate();
    EXPECT_EQ(m_messages.texts(), QStringList{QStringLiteral(
                                      "没有此版本可用的更新。\n可能是版本过老或者配置文件有问题。\n"
                                      "请索取并安装最新程序。")});
    EXPECT_EQ(m_messages.shown()[0].title, QStringLiteral("提示"));
    EXPECT_TRUE(fileRequests().isEmpty());
    expectNothingReplaced();
}

TEST_F(DownloadTest, TargetsOutsideTheProgramFolderAreRefusedBeforeAnyDownload) {
    // Each entry is a second file whose folder or object path would leave the program folder,
    // after a valid first file.
    for (const QString& second :
         {QStringLiteral("FILE2=/files/2.0/lang.dat\r\nfilepath2=\\..\\\r\n"),
          QStringLiteral("FILE2=/files/2.0/lang.dat\r\nfilepath2=\\res\\..\\..\\x\\\r\n"),
          QStringLiteral("FILE2=/files/2.0/lang.dat\r\nfilepath2=C:\\Windows\\\r\n"),
          QStringLiteral("FILE2=/files/..\r\n")}) {
        SCOPED_TRACE(second.toStdString());
        m_messages = {};
        offer(QStringLiteral("FILE1=/files/2.0/Varnex\r\n") + second);
        ASSERT_TRUE(startApp());
        runUpdate();
        ASSERT_EQ(m_messages.shown().size(), 1u);
        EXPECT_TRUE(m_messages.texts()[0].startsWith(
            QStringLiteral("升级失败！更新列表中的文件位置不在程序目录内")));
        // The whole list is checked before the first download starts, so even the valid FILE1 is
        // never requested.
        EXPECT_TRUE(fileRequests().isEmpty());
        EXPECT_FALSE(programFileExists(QStringLiteral("/Varnex.upg")));
        expectNothingReplaced();
    }
    // Nothing was written into the folder above the program folder.
    EXPECT_FALSE(QFile::exists(m_program.path() + QStringLiteral("/../lang.dat.upg")));
}

TEST_F(DownloadTest, FoldersAreJudgedWhereTheyReallyLead) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    ASSERT_TRUE(QDir(outside.path()).mkpath(QStringLiteral("zh")));
    const QString outsideFile = outside.path() + QStringLiteral("/zh/lang.dat");
    {
        QFile f(outsideFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("someone else's");
    }
    // "res" is a link out of the program folder: the listed folder \res\zh\ is not ours.
    ASSERT_TRUE(QDir(programPath(QStringLiteral("/res"))).removeRecursively());
    // res now points at the outside folder, so res/zh/lang.dat resolves to the outside file.
    ASSERT_TRUE(QFile::link(outside.path(), programPath(QStringLiteral("/res"))));
    offerBoth();
    ASSERT_TRUE(startApp());
    runUpdate();
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_TRUE(m_messages.texts()[0].startsWith(
        QStringLiteral("升级失败！更新列表中的文件位置不在程序目录内")));
    EXPECT_TRUE(fileRequests().isEmpty());
    QFile f(outsideFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "someone else's");
    // No .upg or other file was written beside the outside file.
    EXPECT_EQ(QDir(outside.path() + QStringLiteral("/zh")).entryList(QDir::Files),
              QStringList{QStringLiteral("lang.dat")});

    // A link that stays inside, reached through a program folder that is a link itself.
    m_messages = {};
    QFile::remove(programPath(QStringLiteral("/res")));
    writeProgramFile(QStringLiteral("/data/zh/lang.dat"), "old language");
    // res now links to data, which is inside the program folder, so the target is accepted.
    ASSERT_TRUE(
        QFile::link(programPath(QStringLiteral("/data")), programPath(QStringLiteral("/res"))));
    ASSERT_TRUE(QFile::link(m_program.path(), m_temp.path() + QStringLiteral("/program")));
    // The app is then given the program folder through the link, and targets are judged by where
    // both links really lead.
    m_programFolder = m_temp.path() + QStringLiteral("/program/");
    ASSERT_TRUE(startApp());
    runUpdate();
    EXPECT_TRUE(m_messages.shown().empty()) << m_messages.texts().join('|').toStdString();
    EXPECT_EQ(programFile(QStringLiteral("/data/zh/lang.dat")), m_language);
}

TEST_F(DownloadTest, FailedReplacementPutsBackWhatWasAlreadyReplaced) {
    // The second target is a folder: the first file is in place by the time that fails.
    ASSERT_TRUE(QFile::remove(programPath(QStringLiteral("/res/zh/lang.dat"))));
    // Turns the last target into a folder holding a file, so replacing it fails after the two
    // earlier files are in place.
    writeProgramFile(QStringLiteral("/res/zh/lang.dat/keep"), "a folder's content");
    offer(
        QStringLiteral("FILE1=/files/2.0/Varnex\r\nFILE2=/files/2.0/new.dat\r\n"
                       "FILE3=/files/2.0/lang.dat\r\nfilepath3=\\res\\zh\\\r\n"));
    writeSiteFile(QStringLiteral("/files/2.0/new.dat"), "a file new in 2.0");
    ASSERT_TRUE(startApp());
    runUpdate();

    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_TRUE(
        m_messages.texts()[0].startsWith(QStringLiteral("升级失败！文件%1无法替换（")
                                             .arg(programPath(QStringLiteral("/res/zh/lang.dat")))))
        << m_messages.texts()[0].toStdString();
    EXPECT_TRUE(m_messages.texts()[0].contains(QStringLiteral("已替换的文件均已恢复原样")));
    EXPECT_EQ(programFile(QStringLiteral("/Varnex")), "old console");
    EXPECT_TRUE(QFile::permissions(programPath(QStringLiteral("/Varnex"))) & QFileDevice::ExeOwner);
    // new.dat had no old file, so restoring means removing it.
    EXPECT_FALSE(programFileExists(QStringLiteral("/new.dat")));  // had no old file: gone again
    EXPECT_EQ(programFile(QStringLiteral("/res/zh/lang.dat/keep")), "a folder's content");
    // Varnex.upgold, which held the old console during replacement, is gone after the restore.
    EXPECT_FALSE(programFileExists(QStringLiteral("/Varnex.upgold")));
    EXPECT_EQ(installedVersion(), QStringLiteral("1.0"));
    EXPECT_TRUE(okButton()->isEnabled());
}

TEST_F(DownloadTest, LeftoversUnderTheWorkingNamesAreNeitherFollowedNorKept) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString victim = outside.path() + QStringLiteral("/victim");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not the updater's");
    }
    // A symlink already sits under the working name for the language file, pointing outside the
    // program folder.
    ASSERT_TRUE(QFile::link(victim, programPath(QStringLiteral("/res/zh/lang.dat.upg"))));
    // A file already sits under the backup name for the console.
    writeProgramFile(QStringLiteral("/Varnex.upgold"), "left by a crash");
    offerBoth();
    ASSERT_TRUE(startApp());
    runUpdate();
    EXPECT_TRUE(m_messages.shown().empty()) << m_messages.texts().join('|').toStdString();
    EXPECT_EQ(programFile(QStringLiteral("/Varnex")), m_console);
    EXPECT_EQ(programFile(QStringLiteral("/res/zh/lang.dat")), m_language);
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The download went to a fresh file rather than through the link.
    EXPECT_EQ(f.readAll(), "not the updater's");
    EXPECT_FALSE(programFileExists(QStringLiteral("/Varnex.upgold")));
    EXPECT_EQ(installedVersion(), QStringLiteral("2.0"));
}

TEST_F(DownloadTest, SlowDiskNeitherFreezesTheDialogNorKeepsCancelWaiting) {
    offerBoth();
    QSemaphore diskDone;
    std::atomic<int> syncs{0};
    std::atomic<bool> onDialogThread{false};
    // Replaces the disk flush with a hook that records whether it ran on the GUI thread, counts
    // calls and blocks until released.
    m_syncFile = [&](int) {
        onDialogThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        ++syncs;
        diskDone.acquire();
        return true;
    };
    ASSERT_TRUE(startApp());
    // The test clicks OK itself because it must act while the update is still running.
    QTest::mouseClick(okButton(), Qt::LeftButton);
    // The first file waits for the disk; the second arrives meanwhile and waits in turn.
    ASSERT_TRUE(waitFor([&] {
        return syncs == 1 && progressBar()->value() == 100 &&
               status().endsWith(QStringLiteral("完成更新!")) &&
               status().contains(QStringLiteral("lang.dat"));
    }));
    EXPECT_FALSE(onDialogThread);
    EXPECT_TRUE(dialog()->downloading());
    EXPECT_EQ(programFile(QStringLiteral("/Varnex")), "old console");  // nothing before the disk

    // Cancel closes the dialog at once even though flushes are still blocked.
    QTest::mouseClick(cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog()->isVisible());
    EXPECT_FALSE(dialog()->downloading());
    // Two permits, one per listed file, so no flush stays blocked while the app is torn down.
    diskDone.release(2);
    m_app.reset();  // waits for the flushes it had started
    EXPECT_EQ(programFile(QStringLiteral("/Varnex")), "old console");
    // The flushed download stays as a .upg file, but cancel stopped any replacement.
    EXPECT_EQ(programFile(QStringLiteral("/Varnex.upg")), m_console);
    EXPECT_EQ(installedVersion(), QStringLiteral("1.0"));
    EXPECT_TRUE(m_messages.shown().empty());
}

TEST_F(DownloadTest, CancelStopsASlowDownloadAtOnce) {
    offerBoth();
    // The server sends the first 1,000 bytes of the language file, then holds the connection open.
    m_server->setBehaviour(QStringLiteral("/files/2.0/lang.dat"), {.holdAfter = 1000});
    ASSERT_TRUE(startApp());
    QTest::mouseClick(okButton(), Qt::LeftButton);
    // 1000 * 100 / 3000 is 33 in integer division, the bar value while the transfer is held.
    ASSERT_TRUE(waitFor([this] { return progressBar()->value() == 1000 * 100 / 3000; }));
    EXPECT_EQ(status(), QStringLiteral("正在下载文件：/files/2.0/lang.dat"));
    EXPECT_FALSE(okButton()->isEnabled());
    ASSERT_TRUE(dialog()->downloading());

    QTest::mouseClick(cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog()->isVisible());
    EXPECT_FALSE(dialog()->downloading());
    // Cancel removes the partial .upg of the interrupted file.
    EXPECT_FALSE(programFileExists(QStringLiteral("/res/zh/lang.dat.upg")));
    EXPECT_EQ(programFile(QStringLiteral("/Varnex.upg")), m_console);  // complete: stays
    EXPECT_EQ(programFile(QStringLiteral("/Varnex")), "old console");
    EXPECT_EQ(installedVersion(), QStringLiteral("1.0"));
    // The server sees the client close the held connection.
    EXPECT_TRUE(waitFor([this] { return m_server->heldClosedByClient() == 1; }));
    EXPECT_TRUE(m_messages.shown().empty());
}

TEST_F(DownloadTest, ServerThatFallsSilentFailsTheRunAfterTheStallTimeout) {
    offerBoth();
    m_server->setBehaviour(QStringLiteral("/files/2.0/lang.dat"), {.holdAfter = 1000});
    // Shortens the stall timeout so the held transfer fails after 300 ms of silence.
    m_stallTimeoutMs = 300;
    ASSERT_TRUE(startApp());
    runUpdate();
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.texts()[0],
              QStringLiteral("升级失败！无法从服务器下载文件：\n/files/2.0/lang.dat\n"
                             "服务器长时间没有响应。"));
    EXPECT_FALSE(programFileExists(QStringLiteral("/res/zh/lang.dat.upg")));
    expectNothingReplaced();
}

TEST_F(DownloadTest, UnknownLengthShowsABusyBarUntilTheEnd) {
    offerBoth();
    // The console is sent without a length and held after 5,000 bytes.
    m_server->setBehaviour(QStringLiteral("/files/2.0/Varnex"),
                           {.noContentLength = true, .holdAfter = 5000});
    ASSERT_TRUE(startApp());
    QTest::mouseClick(okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return m_server->heldCount() == 1; }));
    // Waits until either the held bytes reached disk or the bar already turned into a busy
    // indicator.
    ASSERT_TRUE(waitFor([this] {
        return QFile(programPath(QStringLiteral("/Varnex.upg"))).size() == 5000 ||
               progressBar()->maximum() == 0;
    }));
    // A QProgressBar maximum of 0 shows a busy indicator, used while the total size is unknown.
    EXPECT_EQ(progressBar()->maximum(), 0);

    m_server->release();
    ASSERT_TRUE(waitFor([this] { return !dialog()->downloading(); }));
    EXPECT_TRUE(m_messages.shown().empty());
    EXPECT_EQ(programFile(QStringLiteral("/Varnex")), m_console);
    EXPECT_EQ(installedVersion(), QStringLiteral("2.0"));
    // Once the download finishes the bar returns to a 0-to-100 range.
    EXPECT_EQ(progressBar()->maximum(), 100);
}

}  // namespace
