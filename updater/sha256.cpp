/*
 * Wraps an OpenSSL digest context that the object owns through a unique_ptr with its own deleter,
 * so the context is freed along with the object. The constructor sets the context up for SHA-256,
 * add feeds it bytes, and hexResult finishes the digest. hexOf does all three for a single buffer.
 */
#include "updater/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace updater {

void Sha256::Free::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

Sha256::Sha256() : m_context(EVP_MD_CTX_new()) {
    if (!m_context) throw std::bad_alloc();
    reset();
}

Sha256::~Sha256() = default;

void Sha256::reset() {
    // Fails only when OpenSSL itself is unusable: nothing could be checked then.
    if (EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("OpenSSL cannot compute SHA-256");
}

void Sha256::add(QByteArrayView data) {
    EVP_DigestUpdate(m_context.get(), data.data(), static_cast<std::size_t>(data.size()));
}

QByteArray Sha256::hexResult() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context.get(), digest, &length);
    // For SHA-256, length is 32, which gives 64 lower-case hex characters.
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length))
        .toHex();
}

QByteArray Sha256::hexOf(QByteArrayView data) {
    Sha256 hash;
    hash.add(data);
    return hash.hexResult();
}

}  // namespace updater
