#pragma once
// A program folder, a temporary folder and an update server, all fresh for each test,
// with the updater's message boxes answered by script and its dialog offscreen.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "tests/updater/http_test_server.h"
#include "updater/message_service.h"
#include "updater/update_app.h"
#include "updater/updater_options.h"

class QPushButton;
class QLabel;
class QProgressBar;
class QListWidget;

namespace testing_support {

void ensureQtApplication();

// A certificate authority and a certificate for 127.0.0.1 signed by it, made with the
// openssl command line once per test program. The system's store is never touched: the
// updater trusts the authority through its test-only setting.
struct TestPki {
    QString caFile;
    QString certificateFile;
    QString keyFile;
};
const TestPki& testPki();

// Runs scripts/sign-update; its standard output. A failure ends the test.
QByteArray signUpdate(const QStringList& arguments);

// Spins the event loop until cond holds or timeoutMs passed; returns cond().
bool waitFor(const std::function<bool()>& cond, int timeoutMs = 10000);

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // app.ini's updater section (GBK on disk).
    void writeAppIni(const QString& url, const QString& version = QStringLiteral("1.0"));
    QString installedVersion() const;
    // The version description served as /update.ini; text is written as GBK.
    void writeDescription(const QString& text);
    void writeSiteFile(const QString& path, const QByteArray& content);
    void writeProgramFile(const QString& path, const QByteArray& content);
    QByteArray programFile(const QString& path) const;
    bool programFileExists(const QString& path) const;
    QString programPath(const QString& path) const;

    updater::UpdaterOptions options();
    // A fresh CUpdateApp through initInstance(); true when it offers an update.
    bool startApp();
    updater::CUpdateDlg* dialog() const;
    QPushButton* okButton() const;
    QPushButton* cancelButton() const;
    QString status() const;
    QProgressBar* progressBar() const;
    QString productLine() const;
    // Clicks OK and waits until the dialog is ready for the next step: finished or back
    // to the offer.
    void runUpdate();
    QStringList fileRequests() const;  // requests other than the description's

    QTemporaryDir m_program;
    QTemporaryDir m_site;
    QTemporaryDir m_temp;
    std::unique_ptr<HttpTestServer> m_server;
    QString m_programFolder;  // as the updater sees it; m_program's path when empty
    QString m_testCaFile;
    updater::ScriptedMessageService m_messages;
    QStringList m_opened;
    QString m_product;
    std::function<bool(int)> m_terminate;
    std::function<bool(int)> m_syncFile;  // the updater's own when empty
    int m_stallTimeoutMs = 30000;
    int m_terminateWaitMs = 5000;  // an upper bound: the wait ends when the process is gone
    std::unique_ptr<updater::CUpdateApp> m_app;
};

}  // namespace testing_support
