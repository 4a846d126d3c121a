/*
 * Reads an Ed25519 public key from Base64 and checks detached signatures with it through OpenSSL.
 * keyFrom chooses the raw or DER form by length. fromBase64 rejects text that is not valid Base64,
 * that decodes to nothing, or that holds no usable key. verify accepts the signature as raw bytes
 * or Base64, then hands it to EVP_DigestVerify.
 */
#include "updater/signature.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace updater {
namespace {

constexpr qsizetype kRawKeySize = 32;
constexpr qsizetype kSignatureSize = 64;

std::shared_ptr<EVP_PKEY> keyFrom(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    EVP_PKEY* key = nullptr;
    // Exactly 32 bytes are taken as a raw key; any other length is parsed as a DER
    // SubjectPublicKeyInfo.
    if (bytes.size() == kRawKeySize) {
        key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, data, kRawKeySize);
    } else {
        const unsigned char* p = data;
        key = d2i_PUBKEY(nullptr, &p, static_cast<long>(bytes.size()));
        // The whole text must be the key, and the key one of Ed25519.
        if (key && (p != data + bytes.size() || EVP_PKEY_get_id(key) != EVP_PKEY_ED25519)) {
            EVP_PKEY_free(key);
            key = nullptr;
        }
    }
    // When key is null, the returned shared_ptr tests false, and fromBase64 then returns nothing.
    return std::shared_ptr<EVP_PKEY>(key, &EVP_PKEY_free);
}

}  // namespace

std::optional<PublicKey> PublicKey::fromBase64(const QByteArray& text) {
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) return std::nullopt;
    PublicKey key;
    key.m_key = keyFrom(decoded.decoded);
    if (!key.m_key) return std::nullopt;
    return key;
}

bool PublicKey::verify(const QByteArray& data, const QByteArray& signature) const {
    QByteArray raw = signature;
    // A signature of exactly 64 bytes is used as it stands and is never Base64-decoded. Any other
    // length must decode from Base64 to exactly 64 bytes, or the check fails.
    if (raw.size() != kSignatureSize) {
        const auto decoded = QByteArray::fromBase64Encoding(
            signature.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.size() != kSignatureSize) return false;
        raw = decoded.decoded;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    // Ed25519 hashes the message itself: no digest is named.
    if (!context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(raw.constData()),
                            static_cast<std::size_t>(raw.size()),
                            reinterpret_cast<const unsigned char*>(data.constData()),
                            static_cast<std::size_t>(data.size())) == 1;
}

}  // namespace updater
