/*
 * Builds the per-test environment for the updater tests. It makes one Qt application, a throwaway
 * certificate authority and server certificate made with the openssl command line, and an
 * UpdaterTest fixture that ties temporary program, site and temp folders, a local HTTP server for
 * the site folder and scripted message boxes into the options a CUpdateApp is built from. Tests
 * write app.ini and site files, call startApp(), drive the dialog through its named child widgets
 * and runUpdate(), then inspect the program folder and the server's requests. SetUp must run
 * before options() or startApp(), since it creates the server, the product name and the terminate
 * hook.
 */
#include "tests/updater/updater_fixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

#include "platform/gbk.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "updater/update_dlg.h"

namespace testing_support {

// Creates the QApplication at most once per process; argc and argv are static because QApplication
// keeps referring to them for as long as it lives.
void ensureQtApplication() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "updater_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives as long as the test process
}

namespace {

// Waits up to 60 seconds and returns standard output. A timeout, crash or non-zero exit code
// records a non-fatal failure naming the command line and its standard error, and whatever output
// was read is still returned.
QByteArray runOrFail(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    const bool done = process.waitForFinished(60000);
    const QByteArray output = process.readAllStandardOutput();
    EXPECT_TRUE(done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        << program.toStdString() << ' ' << arguments.join(' ').toStdString() << ":\n"
        << process.readAllStandardError().toStdString();
    return output;
}

}  // namespace

const TestPki& testPki() {
    static QTemporaryDir folder;
    static const TestPki pki = [] {
        const QString d = folder.path() + QLatin1Char('/');
        const QString openssl = QStringLiteral("openssl");
        // A new P-256 key written unencrypted (-nodes), so the server can load it without a
        // passphrase.
        const QStringList ec = {
            QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        runOrFail(
            openssl,
            QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                QStringList{QStringLiteral("-keyout"), d + "ca.key", QStringLiteral("-out"),
                            d + "ca.pem", QStringLiteral("-days"), QStringLiteral("2"),
                            QStringLiteral("-subj"), QStringLiteral("/CN=Varnex updater test CA")});
        runOrFail(openssl,
                  QStringList{QStringLiteral("req")} + ec +
                      QStringList{QStringLiteral("-keyout"), d + "server.key",
                                  QStringLiteral("-out"), d + "server.csr", QStringLiteral("-subj"),
                                  QStringLiteral("/CN=127.0.0.1")});
        // The IP subject alternative name and serverAuth usage let the certificate be checked
        // against a connection to 127.0.0.1.
        QFile extensions(d + "server.ext");
        if (extensions.open(QIODevice::WriteOnly))
            extensions.write(
                "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                "extendedKeyUsage=serverAuth\n");
        extensions.close();
        runOrFail(openssl,
                  {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                   d + "server.csr", QStringLiteral("-CA"), d + "ca.pem", QStringLiteral("-CAkey"),
                   d + "ca.key", QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                   d + "server.pem", QStringLiteral("-days"), QStringLiteral("2"),
                   QStringLiteral("-extfile"), d + "server.ext"});
        // The paths are returned even when a step failed; the failure shows as an EXPECT failure
        // in the test that first called this.
        return TestPki{d + "ca.pem", d + "server.pem", d + "server.key"};
    }();
    return pki;
}

QByteArray signUpdate(const QStringList& arguments) {
    return runOrFail(QStringLiteral(VARNEX_SOURCE_DIR "/scripts/sign-update"), arguments);
}

bool waitFor(const std::function<bool()>& cond, int timeoutMs) {
    return QTest::qWaitFor(cond, timeoutMs);
}

void UpdaterTest::SetUp() {
    // Loopback requests must not wander off to a proxy of the machine.
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    ensureQtApplication();
    // A temporary folder that could not be created stops SetUp before the server is made.
    ASSERT_TRUE(m_program.isValid() && m_site.isValid() && m_temp.isValid());
    m_server = std::make_unique<HttpTestServer>(m_site.path());
    // The product name includes the process id, so test processes running at the same time write
    // different names.
    m_product = QStringLiteral("VxConsole%1").arg(::getpid());
    // Tests may replace m_terminate before startApp; options() copies it at that point.
    m_terminate = [](int pid) { return platform::terminateProcess(pid); };
}

// The app is destroyed before the server it was pointed at.
void UpdaterTest::TearDown() {
    m_app.reset();
    m_server.reset();
}

// The section name is converted to GBK to match the file's encoding. A failed ASSERT returns from
// this helper only, leaving the later keys unwritten.
void UpdaterTest::writeAppIni(const QString& url, const QString& version) {
    const std::string file =
        QFile::encodeName(programPath(QStringLiteral("/app.ini"))).toStdString();
    const std::string section = platform::utf8ToGbk("更新配置");
    ASSERT_TRUE(platform::writeProfileString(section, "url", url.toStdString(), file));
    ASSERT_TRUE(platform::writeProfileString(section, "VERSION", version.toStdString(), file));
    ASSERT_TRUE(platform::writeProfileString(section, "name", m_product.toStdString(), file));
}

// "?" is returned when the file or key is missing.
QString UpdaterTest::installedVersion() const {
    const std::string file =
        QFile::encodeName(programPath(QStringLiteral("/app.ini"))).toStdString();
    return QString::fromStdString(
        platform::readProfileString(platform::utf8ToGbk("更新配置"), "VERSION", "?", file));
}

void UpdaterTest::writeDescription(const QString& text) {
    writeSiteFile(QStringLiteral("/update.ini"),
                  QByteArray::fromStdString(platform::utf8ToGbk(text.toStdString())));
}

// Parent folders are made first. The path is appended to the site folder as is, so it starts with
// '/', e.g. "/files/a.exe".
void UpdaterTest::writeSiteFile(const QString& path, const QByteArray& content) {
    const QString file = m_site.path() + path;
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content);
}

void UpdaterTest::writeProgramFile(const QString& path, const QByteArray& content) {
    const QString file = programPath(path);
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content);
}

// "<missing>" rather than an empty array, so a missing file never equals an expected empty
// content.
QByteArray UpdaterTest::programFile(const QString& path) const {
    QFile in(programPath(path));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
}

bool UpdaterTest::programFileExists(const QString& path) const {
    return QFile::exists(programPath(path));
}

// No separator is added, so callers pass a leading '/'.
QString UpdaterTest::programPath(const QString& path) const {
    return m_program.path() + path;
}

// Built afresh on each call from the current fields, so tests set the folder, CA file, hooks and
// timeouts before startApp. Folders get a trailing '/', and openFile only records the path in
// m_opened.
updater::UpdaterOptions UpdaterTest::options() {
    updater::UpdaterOptions o;
    o.programFolder =
        m_programFolder.isEmpty() ? m_program.path() + QLatin1Char('/') : m_programFolder;
    o.tempFolder = m_temp.path() + QLatin1Char('/');
    // The lock file sits in each test's own temp folder.
    o.lockPath = m_temp.path() + QStringLiteral("/ZEVAVAZA.lock");
    o.messages = &m_messages;
    o.openFile = [this](const QString& path) { m_opened << path; };
    o.terminateProcess = m_terminate;
    o.syncFile = m_syncFile;
    o.testCaFile = m_testCaFile;
    o.terminateWaitMs = m_terminateWaitMs;
    o.stallTimeoutMs = m_stallTimeoutMs;
    return o;
}

// The previous app is destroyed before the new one is built, so two are never alive at once. The
// dialog is shown only when initInstance offered an update.
bool UpdaterTest::startApp() {
    m_app.reset();
    m_app = std::make_unique<updater::CUpdateApp>(options());
    const bool offered = m_app->initInstance();
    if (offered) m_app->dialog()->show();
    return offered;
}

// The widget accessors below use dialog() without a null check, so they need an app made by
// startApp.
updater::CUpdateDlg* UpdaterTest::dialog() const {
    return m_app ? m_app->dialog() : nullptr;
}

QPushButton* UpdaterTest::okButton() const {
    return dialog()->findChild<QPushButton*>(QStringLiteral("okButton"));
}

QPushButton* UpdaterTest::cancelButton() const {
    return dialog()->findChild<QPushButton*>(QStringLiteral("cancelButton"));
}

QString UpdaterTest::status() const {
    return dialog()->findChild<QLabel*>(QStringLiteral("statusLabel"))->text();
}

QProgressBar* UpdaterTest::progressBar() const {
    return dialog()->findChild<QProgressBar*>(QStringLiteral("progressBar"));
}

// Reads the first entry, so the product list must have at least one item.
QString UpdaterTest::productLine() const {
    return dialog()->findChild<QListWidget*>(QStringLiteral("productList"))->item(0)->text();
}

// Each wait uses waitFor's default 10 seconds; a fatal failure returns from this helper, not from
// the test.
void UpdaterTest::runUpdate() {
    ASSERT_TRUE(okButton()->isEnabled());
    QTest::mouseClick(okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return !dialog()->downloading(); }));
    ASSERT_TRUE(waitFor([this] { return okButton()->isEnabled(); }));
}

// Every /update.ini request is removed, leaving only the file downloads.
QStringList UpdaterTest::fileRequests() const {
    QStringList r = m_server->requests();
    r.removeAll(QStringLiteral("/update.ini"));
    return r;
}

}  // namespace testing_support
