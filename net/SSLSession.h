// TLS for the HTTP client: a client context that verifies servers, and a TLS engine driven over a pair of memory
// BIOs so that every socket read and write stays in the HTTP client's own non-blocking loop.
//
// TlsClientContext: an OpenSSL client context that verifies the server's certificate chain and, per session, the
// host name (a name against the certificate's DNS names, an address literal against its IP addresses), with TLS 1.2
// as the oldest version. The process-wide context (Default) trusts the system's certificate store; tests make
// contexts that trust their own CA (Create). A session keeps its context alive.
//
// SSLSession: one TLS client connection's engine. The HTTP client puts plain text into plainOut, gets decrypted
// bytes through OnPlainData, sends what Pump leaves in cipherOut and appends what it receives to cipherIn; each Pump
// moves everything one step. A session lives as long as its connection and goes into the connection pool with it.
// Start sends the host name as SNI unless it is an address literal.
//
// Thread safety: a session is used by one thread at a time (the pool hands it over under its mutex); contexts are
// shared by every thread through OpenSSL's own locking. OpenSSL 3 initialises itself and cleans up at exit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <openssl/types.h>

namespace Velkor {

// Initialises the TLS library once (OpenSSL 3 also does so on first use). False when it cannot.
bool InitOpenSsl();

class TlsClientContext {
public:
    // The process-wide context: the system's certificate store, created on first use. Null when OpenSSL cannot
    // make it.
    static std::shared_ptr<TlsClientContext> Default();
    // A context trusting the certificates of the PEM text and, with systemStore, the system's store as well. Null
    // when the context cannot be made or the text holds a malformed certificate.
    static std::shared_ptr<TlsClientContext> Create(const std::string& trustedPem, bool systemStore);

    ~TlsClientContext();
    TlsClientContext(const TlsClientContext&) = delete;
    TlsClientContext& operator=(const TlsClientContext&) = delete;

    SSL_CTX* Get() const { return context_; }

private:
    TlsClientContext() = default;
    SSL_CTX* context_ = nullptr;
};

class SSLSession {
public:
    SSLSession() = default;
    // Resets.
    ~SSLSession();
    SSLSession(const SSLSession&) = delete;
    SSLSession& operator=(const SSLSession&) = delete;

    // Makes the engine for a connection to the host: a client in connect state on a BIO pair of default sizes,
    // verifying the host name, with SNI for a name. False (after a Reset) when any step fails.
    bool Start(std::shared_ptr<TlsClientContext> context, const std::string& host);
    // Empties the three queues, clears both callbacks, frees the network BIO and the engine.
    void Reset();
    // One step of the engine: the handshake while it is not finished, plain text written, up to 64 x 1024 bytes
    // of decrypted text handed to OnPlainData, received cipher text fed in, produced cipher text taken out. False
    // when the session failed (a certificate that does not verify included).
    bool Pump();

    // The peer has closed the TLS stream in order (its close-notify arrived).
    bool PeerClosed() const { return peerClosed_; }
    bool HandshakeFinished() const;
    // Nothing waits in any of the three queues.
    bool QueuesEmpty() const { return cipherOut.empty() && plainOut.empty() && cipherIn.empty(); }

    std::function<void()> OnPlainDrained;                                 // plainOut has become empty
    std::function<void(const char* bytes, uint32_t length)> OnPlainData;  // decrypted bytes

    std::string cipherOut;  // produced by the engine, waiting to be sent
    std::string plainOut;   // waiting to be encrypted
    std::string cipherIn;   // received, waiting to be fed to the engine

private:
    std::shared_ptr<TlsClientContext> context_;
    SSL* ssl_ = nullptr;
    BIO* networkBio_ = nullptr;  // the program's side of the pair; the engine's side belongs to ssl_
    bool peerClosed_ = false;
};

}  // namespace Velkor
