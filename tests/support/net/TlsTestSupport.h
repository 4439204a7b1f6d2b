// Certificates made in the test with OpenSSL 3, and the server side of TLS for the test servers.
//
// A TestCertificateAuthority makes its own EC P-256 key and a self-signed CA certificate; Issue signs server
// certificates (SHA-256) for the names and addresses asked for, valid around the real current time unless told
// otherwise (the TLS library checks validity against the system clock, not the program's injectable clock).
// MakeSelfSignedCertificate makes a certificate no CA vouches for. Clients under test trust the CA through its
// PEM text (CertificatePem) or a file written with WriteCertificateFile.
//
// A TlsServerContext holds a server SSL_CTX with a certificate and its key; give it to TcpTestServer or
// HttpTestServer (their options' tls) to speak TLS on every accepted connection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <openssl/types.h>

namespace Velkor::TestSupport {

struct TestCertificate {
    std::string certificatePem;
    std::string privateKeyPem;
};

struct CertificateRequest {
    std::string commonName = "localhost";
    std::vector<std::string> dnsNames = {"localhost"};
    std::vector<std::string> ipAddresses = {"127.0.0.1", "::1"};
    // Validity, in seconds relative to now.
    int64_t validFrom = -3600;
    int64_t validUntil = 86400;
};

class TestCertificateAuthority {
public:
    explicit TestCertificateAuthority(const std::string& commonName = "Helmward Test CA");
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    // False when OpenSSL could not make the key or the certificate.
    bool Valid() const { return key_ != nullptr && certificate_ != nullptr; }
    const std::string& CertificatePem() const { return certificatePem_; }
    // Writes the CA certificate as PEM; false when the file cannot be written.
    bool WriteCertificateFile(const std::string& path) const;
    // A server certificate signed by this CA; empty texts on failure.
    TestCertificate Issue(const CertificateRequest& request = {}) const;

private:
    EVP_PKEY* key_ = nullptr;
    X509* certificate_ = nullptr;
    std::string certificatePem_;
};

// A certificate signed by its own key, trusted by nobody.
TestCertificate MakeSelfSignedCertificate(const CertificateRequest& request = {});

class TlsServerContext {
public:
    // Null when the certificate or key cannot be loaded. chainPem, when given, is sent after the certificate.
    static std::shared_ptr<TlsServerContext> Create(const TestCertificate& certificate,
                                                    const std::string& chainPem = "");
    ~TlsServerContext();
    TlsServerContext(const TlsServerContext&) = delete;
    TlsServerContext& operator=(const TlsServerContext&) = delete;

    SSL_CTX* Get() const { return context_; }

private:
    TlsServerContext() = default;
    SSL_CTX* context_ = nullptr;
};

}  // namespace Velkor::TestSupport
