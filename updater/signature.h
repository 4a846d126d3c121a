#pragma once
// Ed25519 signatures through OpenSSL: the version description is accepted only with a valid
// detached signature when app.ini names the publisher's key.

#include <QByteArray>

#include <memory>
#include <optional>

struct evp_pkey_st;

namespace updater {

class PublicKey {
public:
    // app.ini's "pubkey": Base64 of the 32 bytes of an Ed25519 key, or of its DER form as
    // `openssl pkey -pubout -outform DER` writes it (scripts/sign-update prints the
    // latter). Nothing when the text is neither.
    static std::optional<PublicKey> fromBase64(const QByteArray& text);

    // signature: the 64 bytes as `openssl pkeyutl -sign -rawin` writes them, or their
    // Base64 text.
    bool verify(const QByteArray& data, const QByteArray& signature) const;

private:
    std::shared_ptr<evp_pkey_st> m_key;
};

}  // namespace updater
