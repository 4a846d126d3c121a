// What the updater trusts: an https server only with a certificate the trust store vouches
// for, and, when app.ini names the publisher's key, only a version description signed by
// it that lists a SHA-256 for every file.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/gbk.h"
#include "platform/profile.h"
#include "tests/updater/updater_fixture.h"
#include "updater/sha256.h"

namespace {

using testing_support::HttpTestServer;
using testing_support::signUpdate;
using testing_support::testPki;
using testing_support::UpdaterTest;

// The server's copy of the console; its digest goes into the description.
const QByteArray kNewConsole = "new console";

class TrustTest : public UpdaterTest {
protected:
    void SetUp() override {
        UpdaterTest::SetUp();
        writeProgramFile(QStringLiteral("/Varnex"), "old console");
        writeSiteFile(QStringLiteral("/files/Varnex"), kNewConsole);
    }

    // The digest is computed with the updater's own Sha256 so it matches what the updater will
    // check; withDigest false leaves FILE1 without one.
    QString description(bool withDigest = true) const {
        return QStringLiteral("[update]\r\nVERSION=2.0\r\n[1.0]\r\nFILE1=/files/Varnex\r\n") +
               (withDigest ? QStringLiteral("sha256%1=%2\r\n")
                                 .arg(1)
                                 .arg(QString::fromLatin1(updater::Sha256::hexOf(kNewConsole)))
                           : QString());
    }

    // Writes the key into the same app.ini section the fixture uses, with the section name
    // converted to GBK for the profile file.
    void writePublicKey(const QByteArray& key) {
        const std::string file =
            QFile::encodeName(programPath(QStringLiteral("/app.ini"))).toStdString();
        ASSERT_TRUE(platform::writeProfileString(platform::utf8ToGbk("更新配置"), "pubkey",
                                                 key.toStdString(), file));
    }

    // A new key pair of the publisher; the value of "pubkey" for app.ini.
    QByteArray newKey(const QString& file) {
        // The tool prints "pubkey=" followed by the key, and mid(7) drops that seven-character
        // prefix.
        const QByteArray line = signUpdate({QStringLiteral("keygen"), file}).trimmed();
        EXPECT_TRUE(line.startsWith("pubkey=")) << line.toStdString();
        return line.mid(7);
    }

    QString sitePath(const QString& path) const { return m_site.path() + path; }

    QTemporaryDir m_keys;
};

TEST_F(TrustTest, HttpsNeedsACertificateTheTrustStoreVouchesFor) {
    const struct {
        const char* name;
        bool trustTestCa;
        bool offered;
    } cases[] = {{"test CA trusted", true, true}, {"unknown CA", false, false}};
    // Serves the site over TLS with a certificate from the test PKI.
    m_server = std::make_unique<HttpTestServer>(
        m_site.path(), HttpTestServer::Tls{testPki().certificateFile, testPki().keyFile});
    writeDescription(description());
    writeAppIni(m_server->url(QStringLiteral("/update.ini")));
    ASSERT_TRUE(m_server->url({}).startsWith(QStringLiteral("https://")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty CA file leaves only the system trust store, which does not know the test CA.
        m_testCaFile = c.trustTestCa ? testPki().caFile : QString();
        const int before = m_server->requests().size();
        // startApp returns whether the update was offered; a refused certificate ends the run
        // silently, with no message.
        EXPECT_EQ(startApp(), c.offered);
        // An untrusted server never even sees the request.
        EXPECT_EQ(m_server->requests().size(), before + (c.offered ? 1 : 0));
        EXPECT_TRUE(m_messages.shown().empty()) << m_messages.texts().join('|').toStdString();
    }
    m_testCaFile = testPki().caFile;
    ASSERT_TRUE(startApp());
    runUpdate();
    EXPECT_TRUE(m_messages.shown().empty()) << m_messages.texts().join('|').toStdString();
    EXPECT_EQ(programFile(QStringLiteral("/Varnex")), kNewConsole);
    EXPECT_EQ(installedVersion(), QStringLiteral("2.0"));
}

TEST_F(TrustTest, WithAPublisherKeyOnlyASignedDescriptionCounts) {
    const QString key = m_keys.filePath(QStringLiteral("publisher.pem"));
    const QByteArray publicKey = newKey(key);
    const QByteArray otherKey = newKey(m_keys.filePath(QStringLiteral("other.pem")));
    const QByteArray rawPublicKey =
        QByteArray::fromBase64(publicKey).right(32).toBase64();  // the key's 32 bytes alone
    const QString noSignature =
        QStringLiteral("升级失败！更新服务器上没有版本描述的签名（update.ini.sig），已拒绝更新。");
    const QString badSignature =
        QStringLiteral("升级失败！版本描述的签名无效，可能已被篡改，已拒绝更新。");
    const QString badKey =
        QStringLiteral("app.ini中的公钥(pubkey)不是有效的Ed25519公钥。\n请重新安装客户端。");
    enum class Sign { ByPublisher, ByOther, Not, ThenTamper, AsBase64 };
    const struct {
        const char* name;
        QByteArray appIniKey;
        Sign sign;
        QString message;  // empty: the update is offered
    } cases[] = {
        {"signed", publicKey, Sign::ByPublisher, {}},
        {"key as its 32 bytes", rawPublicKey, Sign::ByPublisher, {}},
        {"signature as Base64 text", publicKey, Sign::AsBase64, {}},
        {"no signature", publicKey, Sign::Not, noSignature},
        {"changed after signing", publicKey, Sign::ThenTamper, badSignature},
        {"signed by another key", otherKey, Sign::ByPublisher, badSignature},
        {"unreadable key", "bm90IGEga2V5", Sign::ByPublisher, badKey},
        {"key of another kind", QByteArray::fromBase64(publicKey).left(12).toBase64(),
         Sign::ByPublisher, badKey},
    };
    writeAppIni(m_server->url(QStringLiteral("/update.ini")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_messages = {};
        // Removes the previous case's signature so the unsigned case really has none.
        QFile::remove(sitePath(QStringLiteral("/update.ini.sig")));
        writeDescription(description());
        const QString site = sitePath(QStringLiteral("/update.ini"));
        // Signing writes update.ini.sig next to the description.
        if (c.sign != Sign::Not) signUpdate({QStringLiteral("sign"), key, site});
        // The description is changed after signing, so the signature no longer matches.
        if (c.sign == Sign::ThenTamper) writeDescription(description() + "FILE2=/evil\r\n");
        if (c.sign == Sign::AsBase64) {
            QFile sig(site + QStringLiteral(".sig"));
            ASSERT_TRUE(sig.open(QIODevice::ReadWrite));
            // Read first, then resize(0), so the Base64 text with its newline replaces the binary
            // signature in place.
            const QByteArray text = sig.readAll().toBase64() + "\n";
            sig.resize(0);
            sig.write(text);
        }
        // Each case pairs the signature with the key that app.ini names.
        writePublicKey(c.appIniKey);
        // Every refusal shows exactly one message and offers no update.
        EXPECT_EQ(startApp(), c.message.isEmpty());
        EXPECT_EQ(m_messages.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }

    // The signed description is the one installed from.
    writeDescription(description());
    signUpdate({QStringLiteral("sign"), key, sitePath(QStringLiteral("/update.ini"))});
    writePublicKey(publicKey);
    m_messages = {};
    ASSERT_TRUE(startApp());
    runUpdate();
    EXPECT_TRUE(m_messages.shown().empty()) << m_messages.texts().join('|').toStdString();
    EXPECT_EQ(programFile(QStringLiteral("/Varnex")), kNewConsole);
}

TEST_F(TrustTest, WithAPublisherKeyEveryFileNeedsItsDigest) {
    const QString key = m_keys.filePath(QStringLiteral("publisher.pem"));
    writeAppIni(m_server->url(QStringLiteral("/update.ini")));
    writePublicKey(newKey(key));
    writeDescription(description(false));
    // The description is properly signed, so only the missing digest causes the refusal.
    signUpdate({QStringLiteral("sign"), key, sitePath(QStringLiteral("/update.ini"))});
    ASSERT_TRUE(startApp());
    runUpdate();
    EXPECT_EQ(m_messages.texts(),
              QStringList{QStringLiteral(
                  "升级失败！更新列表中的文件没有SHA-256校验值，已拒绝更新：\n/files/Varnex")});
    // Refused before any listed file is requested.
    EXPECT_TRUE(fileRequests().filter(QStringLiteral("/files/")).isEmpty());
    EXPECT_EQ(programFile(QStringLiteral("/Varnex")), "old console");
    EXPECT_EQ(installedVersion(), QStringLiteral("1.0"));
}

}  // namespace
