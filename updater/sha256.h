#pragma once
// SHA-256 through OpenSSL, fed piece by piece while a file arrives.

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

struct evp_md_ctx_st;

namespace updater {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void reset();
    void add(QByteArrayView data);
    // The digest of everything added since the last reset, as lower-case hex; the object
    // must be reset before it is fed again.
    QByteArray hexResult();

    static QByteArray hexOf(QByteArrayView data);

private:
    struct Free {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> m_context;
};

}  // namespace updater
