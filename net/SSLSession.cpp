/*
 * Runs TLS client connections in memory, with a shared context deciding which servers are trusted
 * and a session per connection turning plain text into cipher text and back. Start ties the
 * OpenSSL engine to one half of a BIO pair and keeps the other half, through which Pump moves the
 * bytes. Pump works in a fixed order: handshake, write, read, feed, drain. Because reading comes
 * before feeding, application data fed in one Pump is decrypted by the next, so the owner has to
 * keep calling it. Start, the destructor and a failed Start go through Reset, which leaves a
 * session that can be started again.
 */
#include "net/SSLSession.h"

#include <climits>
#include <utility>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "net/Socket.h"

namespace Velkor {

namespace {

constexpr int kReadBlock = 1024;
constexpr int kReadsPerPump = 64;

// OpenSSL takes lengths as int. For the queues a clamped length loses nothing, because Pump erases
// just the bytes a call reports as taken and the rest waits.
int ClampedLength(size_t size)
{
    return size > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

// These two results mean that cipher text has to move through the BIO pair before the same call
// can go on; Pump treats them as waiting, not as failure.
bool WouldBlock(int error)
{
    return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
}

// Adds every certificate of the PEM text to the context's store; false for a malformed text or one without any.
bool AddTrustedCertificates(SSL_CTX* context, const std::string& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.data(), ClampedLength(pem.size()));
    if (bio == nullptr) {
        return false;
    }
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    int added = 0;
    bool ok = true;
    while (true) {
        X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        if (certificate == nullptr) {
            break;
        }
        // The store takes its own reference, so the certificate is freed here whether or not the
        // add worked. After one failed add the remaining certificates are still parsed but no
        // longer added, and the result is false.
        ok = ok && X509_STORE_add_cert(store, certificate) == 1;
        X509_free(certificate);
        ++added;
    }
    BIO_free(bio);
    // The loop ends on an error entry (no more PEM data, or a damaged one); only the former is expected.
    const unsigned long error = ERR_peek_last_error();
    // Two good certificates followed by the end of the text leave the "no start line" reason and
    // pass. A damaged second one leaves another error and fails the whole text, although the first
    // is already in the store; Create then drops that context.
    const bool endOfText = ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE;
    ERR_clear_error();
    return ok && added > 0 && (error == 0 || endOfText);
}

}  // namespace

bool InitOpenSsl()
{
    return OPENSSL_init_ssl(0, nullptr) == 1;
}

std::shared_ptr<TlsClientContext> TlsClientContext::Default()
{
    // The static is initialised once even when several threads arrive together. A null result is
    // kept as well, so a failed first creation is not tried again.
    static const std::shared_ptr<TlsClientContext> context = Create(std::string(), true);
    return context;
}

std::shared_ptr<TlsClientContext> TlsClientContext::Create(const std::string& trustedPem, bool systemStore)
{
    if (!InitOpenSsl()) {
        return nullptr;
    }
    // The constructor is private, which rules out make_shared. Owning the object from here on lets
    // its destructor free the context on each failing return below.
    std::shared_ptr<TlsClientContext> result(new TlsClientContext());
    result->context_ = SSL_CTX_new(TLS_client_method());
    if (result->context_ == nullptr) {
        ERR_clear_error();
        return nullptr;
    }
    SSL_CTX* context = result->context_;
    // Partial writes let SSL_write report success after a single record. The moving buffer mode is
    // needed because plainOut may reallocate between a blocked write and its retry, which OpenSSL
    // would otherwise refuse. Releasing buffers saves memory on idle connections.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                                  SSL_MODE_AUTO_RETRY | SSL_MODE_RELEASE_BUFFERS);
    // With no callback, OpenSSL's own verdict stands: a chain that does not verify fails the
    // handshake, and Pump returns false.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    bool ok = SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) == 1;
    if (ok && systemStore) {
        ok = SSL_CTX_set_default_verify_paths(context) == 1;
    }
    if (ok && !trustedPem.empty()) {
        ok = AddTrustedCertificates(context, trustedPem);
    }
    ERR_clear_error();
    return ok ? result : nullptr;
}

TlsClientContext::~TlsClientContext()
{
    SSL_CTX_free(context_);
}

SSLSession::~SSLSession()
{
    Reset();
}

void SSLSession::Reset()
{
    cipherOut.clear();
    plainOut.clear();
    cipherIn.clear();
    OnPlainDrained = nullptr;
    OnPlainData = nullptr;
    if (networkBio_ != nullptr) {
        BIO_free(networkBio_);
        networkBio_ = nullptr;
    }
    if (ssl_ != nullptr) {
        // The close-notify this writes goes nowhere; it only marks the session as ended in order.
        if (SSL_is_init_finished(ssl_) == 1) {
            SSL_shutdown(ssl_);
        }
        SSL_free(ssl_);
        ssl_ = nullptr;
        ERR_clear_error();
    }
    context_.reset();
    peerClosed_ = false;
}

bool SSLSession::Start(std::shared_ptr<TlsClientContext> context, const std::string& host)
{
    // This also empties the queues and clears the callbacks, so callbacks must be set and plain
    // text queued after Start, not before.
    Reset();
    if (context == nullptr || context->Get() == nullptr) {
        return false;
    }
    context_ = std::move(context);
    ssl_ = SSL_new(context_->Get());
    BIO* engineBio = nullptr;
    bool ok = ssl_ != nullptr && BIO_new_bio_pair(&engineBio, 0, &networkBio_, 0) == 1;
    if (ok) {
        // The engine now owns its half of the pair and SSL_free releases it; just networkBio_ is
        // left for Reset to free.
        SSL_set_bio(ssl_, engineBio, engineBio);
        SSL_set_connect_state(ssl_);
        ResolvedAddress literal;
        // Just the success of the parse matters here; OpenSSL reads the address again from the
        // host text.
        if (ParseAddressLiteral(literal, host)) {
            // An address is checked against the certificate's IP addresses and never sent as SNI.
            ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str()) == 1;
        } else {
            // A certificate name whose star covers part of a label, such as w*, does not match; a
            // star for a whole label still does.
            SSL_set_hostflags(ssl_, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            // An empty host has to be refused, because OpenSSL takes an empty expected name as a
            // request for no name check at all.
            ok = !host.empty() && SSL_set1_host(ssl_, host.c_str()) == 1 &&
                 SSL_set_tlsext_host_name(ssl_, host.c_str()) == 1;
        }
    } else if (engineBio != nullptr) {
        BIO_free(engineBio);
    }
    if (!ok) {
        Reset();
        ERR_clear_error();
    }
    return ok;
}

bool SSLSession::HandshakeFinished() const
{
    return ssl_ != nullptr && SSL_is_init_finished(ssl_) == 1;
}

bool SSLSession::Pump()
{
    if (ssl_ == nullptr || networkBio_ == nullptr) {
        return false;
    }
    bool handshakePending = false;
    if (SSL_is_init_finished(ssl_) != 1) {
        // SSL_get_error also looks at the thread's error queue, so an entry left by earlier work
        // could turn a mere wait into a failure. The queue is therefore cleared before each engine
        // call in Pump.
        ERR_clear_error();
        const int result = SSL_do_handshake(ssl_);
        if (result != 1) {
            if (!WouldBlock(SSL_get_error(ssl_, result))) {
                return false;
            }
            handshakePending = true;
        }
    }
    if (!handshakePending) {
        if (!plainOut.empty()) {
            ERR_clear_error();
            const int requested = ClampedLength(plainOut.size());
            // One write per Pump. With 40000 bytes waiting, a single record takes at most 16384
            // and 23616 stay queued. After a blocked write plainOut may grow, but its front must
            // stay unchanged, since the retry has to offer the same bytes.
            const int written = SSL_write(ssl_, plainOut.data(), requested);
            if (written > requested) {
                return false;
            }
            if (written > 0) {
                plainOut.erase(0, static_cast<size_t>(written));
                if (plainOut.empty() && OnPlainDrained) {
                    // The callback may refill plainOut; the new text is written by the next Pump.
                    // It must not call Reset or Start, because the engine is used again below.
                    OnPlainDrained();
                }
            } else if (!WouldBlock(SSL_get_error(ssl_, written))) {
                return false;
            }
        }
        char buffer[kReadBlock];
        // A full record of 16384 bytes arrives as 16 calls of OnPlainData. The round limit keeps
        // one busy connection from holding the loop, and after the peer's close nothing more is
        // read.
        for (int round = 0; round < kReadsPerPump && !peerClosed_; ++round) {
            ERR_clear_error();
            const int read = SSL_read(ssl_, buffer, kReadBlock);
            if (read > 0) {
                if (OnPlainData) {
                    OnPlainData(buffer, static_cast<uint32_t>(read));
                }
                continue;
            }
            const int error = SSL_get_error(ssl_, read);
            if (error == SSL_ERROR_ZERO_RETURN) {
                peerClosed_ = true;
                break;
            }
            if (WouldBlock(error)) {
                break;
            }
            return false;
        }
    }
    bool fed = false;
    while (!cipherIn.empty()) {
        const int written = BIO_write(networkBio_, cipherIn.data(), ClampedLength(cipherIn.size()));
        if (written < 1) {
            // The pair's buffer is full, which is no error: the rest of cipherIn stays queued
            // until a later Pump has let the engine read.
            if (BIO_should_retry(networkBio_)) {
                break;
            }
            return false;
        }
        cipherIn.erase(0, static_cast<size_t>(written));
        fed = true;
    }
    // Trying again at once lets the answer to the server's message leave in this same Pump. If
    // this finishes the handshake, plain text still waits for the next call.
    if (handshakePending && fed) {
        ERR_clear_error();
        const int result = SSL_do_handshake(ssl_);
        if (result != 1 && !WouldBlock(SSL_get_error(ssl_, result))) {
            return false;
        }
    }
    // Draining comes last so that it collects output from the handshake, the write and the reads
    // alike. Left in the pair, it would fill the buffer and block the engine.
    const size_t pending = BIO_ctrl_pending(networkBio_);
    if (pending == 0) {
        return true;
    }
    const size_t before = cipherOut.size();
    cipherOut.resize(before + pending);
    // New bytes go behind those not yet sent, which keeps the records in order; the resize after
    // it cuts the string back to what was really read.
    const int read = BIO_read(networkBio_, cipherOut.data() + before, ClampedLength(pending));
    cipherOut.resize(before + static_cast<size_t>(read > 0 ? read : 0));
    return read > 0 && static_cast<size_t>(read) == pending;
}

}  // namespace Velkor
