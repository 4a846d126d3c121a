/*
 * Checks the first stage of an update run against the fixture's test server. When the offered
 * version is newer the dialog opens with both versions; when it is not, or the description cannot
 * be fetched or the server is gone, startApp returns false with no dialog and no message. Further
 * tests cover the private folder the description is saved to, which app.ini addresses are refused
 * with a critical message and which http spellings are accepted, the single-instance lock, and the
 * labels of the Qt message service's buttons.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <unistd.h>

#include "platform/instance_lock.h"
#include "tests/updater/updater_fixture.h"
#include "updater/update_dlg.h"

namespace {

using testing_support::UpdaterTest;

const QString kHttpOnly = QStringLiteral("升级地址URL应以http://开头!\n请重新安装客户端。");

TEST_F(UpdaterTest, NewerVersionOpensTheDialogWithBothVersions) {
    // 1.10 against 1.9 makes sense as newer only if versions compare part by part as numbers (10 >
    // 9), not as text.
    writeDescription(QStringLiteral("[update]\r\nVERSION=1.10\r\n"));
    writeAppIni(m_server->url(QStringLiteral("/update.ini")), QStringLiteral("1.9"));

    ASSERT_TRUE(startApp());
    EXPECT_EQ(productLine(), m_product + QStringLiteral(" 1.9"));
    EXPECT_EQ(status(), QStringLiteral("发现新的版本:") + m_product + QStringLiteral(" 1.10"));
    EXPECT_EQ(okButton()->text(), QStringLiteral("更新(&U)"));
    EXPECT_EQ(cancelButton()->text(), QStringLiteral("退出(&C)"));
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("在线更新"));
    EXPECT_TRUE(m_messages.shown().empty()) << m_messages.texts().join('|').toStdString();
}

TEST_F(UpdaterTest, DescriptionGoesToAFolderOfItsOwnThatOthersCannotPlantInto) {
    // Another user's "update.ini" in the shared temporary folder, one that cannot even be
    // replaced, blocks nothing.
    ASSERT_TRUE(QDir(m_temp.path()).mkpath(QStringLiteral("update.ini/held")));
    writeDescription(QStringLiteral("[update]\r\nVERSION=2.0\r\n"));
    writeAppIni(m_server->url(QStringLiteral("/update.ini")));
    ASSERT_TRUE(startApp());

    const QFileInfo description(m_app->descriptionFile());
    EXPECT_TRUE(description.isFile());
    const QFileInfo folder(description.absolutePath());
    EXPECT_EQ(folder.absolutePath(), m_temp.path());
    // Apart from the current-user flags, only the owner's read, write and execute bits may be set,
    // so group and others have no access.
    EXPECT_EQ(folder.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(folder.ownerId(), ::getuid());

    m_app.reset();  // the run's folder goes with the updater
    EXPECT_FALSE(QFileInfo::exists(folder.absoluteFilePath()));
}

// Each row must end with startApp returning false, no dialog and no message box.
TEST_F(UpdaterTest, NothingNewerOrNoDescriptionEndsSilently) {
    struct Case {
        const char* name;
        const char* installed;
        const char* description;  // nullptr: none on the server
        int status;
    } cases[] = {
        {"1.10 installed, 1.9 offered", "1.10", "[update]\r\nVERSION=1.9\r\n", 200},
        {"1.2.3 installed, 1.2 offered", "1.2.3", "[update]\r\nVERSION=1.2.0\r\n", 200},
        {"same version", "2.0", "[update]\nVERSION=2.0\n", 200},
        {"no VERSION offered counts as 1.0", "1.0", "[other]\nVERSION=9\n", 200},
        {"description missing", "1.0", nullptr, 200},
        {"server error", "1.0", "[update]\nVERSION=9.0\n", 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed every round so the row without a description gets a 404 instead of the previous
        // row's file.
        QFile::remove(m_site.path() + QStringLiteral("/update.ini"));
        if (c.description) writeDescription(QString::fromUtf8(c.description));
        testing_support::HttpTestServer::Behaviour b;
        b.status = c.status;
        // The status is set on every round, so only the last row answers 500.
        m_server->setBehaviour(QStringLiteral("/update.ini"), b);
        writeAppIni(m_server->url(QStringLiteral("/update.ini")), QString::fromUtf8(c.installed));
        EXPECT_FALSE(startApp());
        EXPECT_EQ(dialog(), nullptr);
        EXPECT_TRUE(m_messages.shown().empty()) << m_messages.texts().join('|').toStdString();
    }
    // All six rows reach the server once, so even a missing or failing description is silent after
    // a real request.
    EXPECT_EQ(m_server->requests().size(), 6);
}

TEST_F(UpdaterTest, UnreachableServerEndsSilently) {
    const quint16 port = m_server->port();
    // Destroying the server frees the port, leaving an address where nothing listens.
    m_server.reset();
    writeAppIni(QStringLiteral("http://127.0.0.1:%1/update.ini").arg(port));
    EXPECT_FALSE(startApp());
    EXPECT_TRUE(m_messages.shown().empty()) << m_messages.texts().join('|').toStdString();
}

TEST_F(UpdaterTest, AddressesOtherThanHttpAreRefusedWithTheirReason) {
    writeDescription(QStringLiteral("[update]\nVERSION=9.0\n"));
    const auto malformed = [](const QString& url) {
        return QStringLiteral("升级地址URL无效：\n%1\n请重新安装客户端。").arg(url);
    };
    const struct {
        QString url;
        QString message;
    } cases[] = {
        {QString(), kHttpOnly},
        {QStringLiteral("ftp://127.0.0.1/update.ini"), kHttpOnly},
        {QStringLiteral("127.0.0.1/update.ini"), kHttpOnly},
        {QStringLiteral("http://"), malformed(QStringLiteral("http://"))},
        {QStringLiteral("http://127.0.0.1:99999/update.ini"),
         malformed(QStringLiteral("http://127.0.0.1:99999/update.ini"))},
        {QStringLiteral("http://bad host/update.ini"),
         malformed(QStringLiteral("http://bad host/update.ini"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // Cleared so each row sees only its own message.
        m_messages = {};
        writeAppIni(c.url);
        EXPECT_FALSE(startApp());
        ASSERT_EQ(m_messages.texts(), QStringList{c.message});
        EXPECT_EQ(m_messages.shown()[0].icon, updater::MessageIcon::Critical);
    }
    // Refused addresses never reach the server.
    EXPECT_TRUE(m_server->requests().isEmpty());
}

TEST_F(UpdaterTest, HttpAddressesAreTakenAsQtReadsThem) {
    // Spaces and the scheme's case are what people write into app.ini by hand.
    writeSiteFile(QStringLiteral("/new files/update.ini"), "[update]\nVERSION=9.0\n");
    // Three spellings: a raw space, percent-encoding with an uppercase scheme, and a leading space
    // plus a query with a space; the server decodes them and drops the query.
    for (const QString& url :
         {m_server->url(QStringLiteral("/new files/update.ini")),
          m_server->url(QStringLiteral("/new%20files/update.ini"))
              .replace(0, 4, QStringLiteral("HTTP")),
          QStringLiteral(" ") + m_server->url(QStringLiteral("/new files/update.ini?v=1 2"))}) {
        SCOPED_TRACE(url.toStdString());
        writeAppIni(url);
        EXPECT_TRUE(startApp());
        EXPECT_TRUE(m_messages.shown().empty()) << m_messages.texts().join('|').toStdString();
    }
    // All three arrive as the same decoded path.
    EXPECT_EQ(m_server->requests(), QStringList(3, QStringLiteral("/new files/update.ini")));
}

TEST_F(UpdaterTest, SecondInstanceEndsAtOnceWithoutAWord) {
    writeDescription(QStringLiteral("[update]\nVERSION=9.0\n"));
    writeAppIni(QStringLiteral("ftp://127.0.0.1/update.ini"));  // would be refused aloud
    // Holding the lock from the test makes the started updater a second instance, which must end
    // before it would refuse the ftp address.
    platform::InstanceLock first(options().lockPath.toStdString());
    ASSERT_EQ(first.tryAcquire(), platform::InstanceLock::Result::Acquired);

    EXPECT_FALSE(startApp());
    EXPECT_TRUE(m_messages.shown().empty()) << m_messages.texts().join('|').toStdString();

    // The lock is the running updater's for as long as it lives, then free again.
    first.release();
    writeAppIni(m_server->url(QStringLiteral("/update.ini")));
    ASSERT_TRUE(startApp());
    // While the updater lives its lock is held; destroying m_app frees it for the same lock object
    // to take.
    platform::InstanceLock second(options().lockPath.toStdString());
    EXPECT_EQ(second.tryAcquire(), platform::InstanceLock::Result::HeldElsewhere);
    m_app.reset();
    EXPECT_EQ(second.tryAcquire(), platform::InstanceLock::Result::Acquired);
}

// Uses the real QtMessageService instead of the fixture's recorder, so an actual modal box
// appears.
TEST(UpdaterMessages, ButtonsSpeakChinese) {
    testing_support::ensureQtApplication();
    const struct {
        updater::MessageButtons buttons;
        QStringList labels;
        QString press;
        updater::MessageAnswer answer;
    } cases[] = {
        {updater::MessageButtons::Ok,
         {QStringLiteral("确定")},
         QStringLiteral("确定"),
         updater::MessageAnswer::Ok},
        {updater::MessageButtons::OkCancel,
         {QStringLiteral("确定"), QStringLiteral("取消")},
         QStringLiteral("取消"),
         updater::MessageAnswer::Cancel},
        {updater::MessageButtons::OkCancel,
         {QStringLiteral("确定"), QStringLiteral("取消")},
         QStringLiteral("确定"),
         updater::MessageAnswer::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press.toStdString());
        QStringList labels;
        // Presses the button once the box is up.
        QTimer poll;
        // show() blocks in the box's own event loop, so the timer fires inside it; each 10 ms tick
        // looks for the modal box, records every label, then clicks the wanted one or rejects the
        // box so show() returns even when the label is missing.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            poll.stop();
            QAbstractButton* press = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                labels << b->text();
                if (b->text() == c.press) press = b;
            }
            if (press)
                press->click();
            else
                box->reject();
        });
        poll.start(10);
        updater::QtMessageService service;
        const updater::MessageAnswer answer =
            service.show(nullptr, {updater::MessageIcon::Warning, QStringLiteral("提示"),
                                   QStringLiteral("?"), c.buttons});
        // Only the set of labels is compared, not the order of the buttons.
        labels.sort();
        QStringList expected = c.labels;
        expected.sort();
        EXPECT_EQ(labels, expected);
        EXPECT_EQ(answer, c.answer);
    }
}

}  // namespace
