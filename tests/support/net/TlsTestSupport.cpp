#include "tests/support/net/TlsTestSupport.h"

#include <cstdio>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace Velkor::TestSupport {

namespace {

EVP_PKEY* MakeKey()
{
    return EVP_EC_gen("P-256");
}

std::string CertificateToPem(X509* certificate)
{
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio == nullptr) {
        return {};
    }
    std::string text;
    if (PEM_write_bio_X509(bio, certificate) == 1) {
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        if (size > 0 && data != nullptr) {
            text.assign(data, static_cast<size_t>(size));
        }
    }
    BIO_free(bio);
    return text;
}

std::string KeyToPem(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio == nullptr) {
        return {};
    }
    std::string text;
    if (PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        if (size > 0 && data != nullptr) {
            text.assign(data, static_cast<size_t>(size));
        }
    }
    BIO_free(bio);
    return text;
}

bool AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (extension == nullptr) {
        return false;
    }
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A version 3 certificate for the subject key, with a random serial and the validity asked for. Not yet signed.
X509* NewCertificate(EVP_PKEY* subjectKey, const std::string& commonName, int64_t validFrom, int64_t validUntil)
{
    X509* certificate = X509_new();
    if (certificate == nullptr) {
        return nullptr;
    }
    unsigned char serial[16];
    BIGNUM* number = nullptr;
    bool ok = X509_set_version(certificate, 2) == 1 && RAND_bytes(serial, sizeof(serial)) == 1;
    if (ok) {
        serial[0] &= 0x7F;
        number = BN_bin2bn(serial, sizeof(serial), nullptr);
        ok = number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)) != nullptr;
        BN_free(number);
    }
    ok = ok && X509_gmtime_adj(X509_getm_notBefore(certificate), static_cast<long>(validFrom)) != nullptr;
    ok = ok && X509_gmtime_adj(X509_getm_notAfter(certificate), static_cast<long>(validUntil)) != nullptr;
    ok = ok && X509_set_pubkey(certificate, subjectKey) == 1;
    X509_NAME* name = X509_get_subject_name(certificate);
    ok = ok && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                          reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) == 1;
    if (!ok) {
        X509_free(certificate);
        return nullptr;
    }
    return certificate;
}

std::string AltNames(const CertificateRequest& request)
{
    std::string text;
    for (const std::string& name : request.dnsNames) {
        text += (text.empty() ? "" : ",") + std::string("DNS:") + name;
    }
    for (const std::string& address : request.ipAddresses) {
        text += (text.empty() ? "" : ",") + std::string("IP:") + address;
    }
    return text;
}

// Adds the server extensions and signs with the issuer's key; issuerCertificate null means self-signed.
bool FinishServerCertificate(X509* certificate, X509* issuerCertificate, EVP_PKEY* issuerKey,
                             const CertificateRequest& request)
{
    X509* issuer = issuerCertificate != nullptr ? issuerCertificate : certificate;
    if (X509_set_issuer_name(certificate, X509_get_subject_name(issuer)) != 1) {
        return false;
    }
    bool ok = AddExtension(certificate, issuer, NID_basic_constraints, "critical,CA:FALSE") &&
              AddExtension(certificate, issuer, NID_key_usage, "critical,digitalSignature") &&
              AddExtension(certificate, issuer, NID_ext_key_usage, "serverAuth") &&
              AddExtension(certificate, issuer, NID_subject_key_identifier, "hash");
    if (ok && issuerCertificate != nullptr) {
        ok = AddExtension(certificate, issuer, NID_authority_key_identifier, "keyid:always");
    }
    const std::string names = AltNames(request);
    if (ok && !names.empty()) {
        ok = AddExtension(certificate, issuer, NID_subject_alt_name, names);
    }
    return ok && X509_sign(certificate, issuerKey, EVP_sha256()) > 0;
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(const std::string& commonName)
{
    key_ = MakeKey();
    if (key_ == nullptr) {
        return;
    }
    certificate_ = NewCertificate(key_, commonName, -3600, 7 * 86400);
    if (certificate_ == nullptr) {
        return;
    }
    const bool ok = X509_set_issuer_name(certificate_, X509_get_subject_name(certificate_)) == 1 &&
                    AddExtension(certificate_, certificate_, NID_basic_constraints, "critical,CA:TRUE") &&
                    AddExtension(certificate_, certificate_, NID_key_usage, "critical,keyCertSign,cRLSign") &&
                    AddExtension(certificate_, certificate_, NID_subject_key_identifier, "hash") &&
                    X509_sign(certificate_, key_, EVP_sha256()) > 0;
    if (!ok) {
        X509_free(certificate_);
        certificate_ = nullptr;
        return;
    }
    certificatePem_ = CertificateToPem(certificate_);
}

TestCertificateAuthority::~TestCertificateAuthority()
{
    X509_free(certificate_);
    EVP_PKEY_free(key_);
}

bool TestCertificateAuthority::WriteCertificateFile(const std::string& path) const
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(certificatePem_.data(), 1, certificatePem_.size(), file) == certificatePem_.size();
    return std::fclose(file) == 0 && written;
}

TestCertificate TestCertificateAuthority::Issue(const CertificateRequest& request) const
{
    if (!Valid()) {
        return {};
    }
    EVP_PKEY* key = MakeKey();
    if (key == nullptr) {
        return {};
    }
    TestCertificate result;
    X509* certificate = NewCertificate(key, request.commonName, request.validFrom, request.validUntil);
    if (certificate != nullptr && FinishServerCertificate(certificate, certificate_, key_, request)) {
        result.certificatePem = CertificateToPem(certificate);
        result.privateKeyPem = KeyToPem(key);
    }
    X509_free(certificate);
    EVP_PKEY_free(key);
    return result;
}

TestCertificate MakeSelfSignedCertificate(const CertificateRequest& request)
{
    EVP_PKEY* key = MakeKey();
    if (key == nullptr) {
        return {};
    }
    TestCertificate result;
    X509* certificate = NewCertificate(key, request.commonName, request.validFrom, request.validUntil);
    if (certificate != nullptr && FinishServerCertificate(certificate, nullptr, key, request)) {
        result.certificatePem = CertificateToPem(certificate);
        result.privateKeyPem = KeyToPem(key);
    }
    X509_free(certificate);
    EVP_PKEY_free(key);
    return result;
}

std::shared_ptr<TlsServerContext> TlsServerContext::Create(const TestCertificate& certificate,
                                                           const std::string& chainPem)
{
    std::shared_ptr<TlsServerContext> result(new TlsServerContext());
    result->context_ = SSL_CTX_new(TLS_server_method());
    if (result->context_ == nullptr) {
        return nullptr;
    }
    SSL_CTX_set_mode(result->context_, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);

    BIO* certificateBio =
        BIO_new_mem_buf(certificate.certificatePem.data(), static_cast<int>(certificate.certificatePem.size()));
    X509* leaf = certificateBio != nullptr ? PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(certificateBio);
    BIO* keyBio = BIO_new_mem_buf(certificate.privateKeyPem.data(), static_cast<int>(certificate.privateKeyPem.size()));
    EVP_PKEY* key = keyBio != nullptr ? PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(keyBio);

    bool ok = leaf != nullptr && key != nullptr && SSL_CTX_use_certificate(result->context_, leaf) == 1 &&
              SSL_CTX_use_PrivateKey(result->context_, key) == 1 && SSL_CTX_check_private_key(result->context_) == 1;
    X509_free(leaf);
    EVP_PKEY_free(key);
    if (ok && !chainPem.empty()) {
        BIO* chainBio = BIO_new_mem_buf(chainPem.data(), static_cast<int>(chainPem.size()));
        X509* extra = chainBio != nullptr ? PEM_read_bio_X509(chainBio, nullptr, nullptr, nullptr) : nullptr;
        BIO_free(chainBio);
        // On success the context owns the extra certificate.
        ok = extra != nullptr && SSL_CTX_add_extra_chain_cert(result->context_, extra) == 1;
        if (!ok) {
            X509_free(extra);
        }
    }
    if (!ok) {
        return nullptr;
    }
    return result;
}

TlsServerContext::~TlsServerContext()
{
    SSL_CTX_free(context_);
}

}  // namespace Velkor::TestSupport
