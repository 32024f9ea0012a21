#pragma once

// OpenSSL objects owned by unique_ptr, freed by their own free functions.

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace varnel {

struct TBioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using TBio = std::unique_ptr<BIO, TBioFree>;

struct TX509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using TCertificate = std::unique_ptr<X509, TX509Free>;

struct TKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;

}  // namespace varnel
