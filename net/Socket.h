// The lowest layer of the network stack: an owning holder of one TCP socket, the resolved form of a host text, the
// resolution itself, and the one place where a connection is started.
//
// Every socket made here is non-blocking and close-on-exec from its creation, and every send of the network code
// passes MSG_NOSIGNAL, so a peer that went away never raises SIGPIPE. Readiness is watched with poll, so socket
// numbers above 1023 work like any other.
//
// Loopback-only guard: while the environment variable HELMWARD_LOOPBACK_ONLY is "1", StartConnect refuses every
// destination outside 127.0.0.0/8 and ::1 as a failed connect (errno ENETUNREACH) before the system is asked to
// connect, so no packet leaves for any other address. Every connection of the program starts through
// StartConnect; nothing else in the program calls connect(2).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Velkor {

// A socket descriptor; InvalidSocket when there is none.
using SocketHandle = int;
inline constexpr SocketHandle InvalidSocket = -1;

// Owns one socket: the destructor closes it.
class SockBase {
public:
    SockBase() = default;
    virtual ~SockBase();
    SockBase(const SockBase&) = delete;
    SockBase& operator=(const SockBase&) = delete;

    bool IsOpen() const { return handle != InvalidSocket; }
    // Closes the socket when open; the handle becomes InvalidSocket and the IPv6 flag 0.
    void Close();

    SocketHandle handle = InvalidSocket;
    uint8_t ipv6 = 0;  // 1 when the socket was made for an IPv6 address
};

// The socket type embedded in every network client and used for HTTP connections.
class Socket : public SockBase {};

// Closes a descriptor that no holder owns (pooled connections); InvalidSocket is ignored.
void CloseSocketHandle(SocketHandle socket);

// The result of resolving a host text: the address family and a socket address large enough for IPv6. Resolution
// fills the family and the address and keeps the port; the caller stores the port afterwards.
struct ResolvedAddress {
    uint8_t ipv6 = 0;  // 0 IPv4, 1 IPv6
    union {
        sockaddr_in6 v6;  // first, so that initialising the union clears all of it
        sockaddr_in v4;
        sockaddr generic;
    } address{};

    // Forgets family and address (the port too).
    void Clear();
    // Stores the port in network byte order.
    void SetPort(uint16_t port);
    uint16_t Port() const;
    // The address length connect(2) takes: 28 bytes for IPv6, 16 for IPv4.
    socklen_t Length() const;
    // Numeric text of the address ("127.0.0.1", "::1"); empty when none is set.
    std::string Text() const;
};

// A name query: appends the addresses the name has, in the order the resolver gives them, and returns true when it
// answered with at least one. The system's query is getaddrinfo; tests install their own.
using NameQuery = std::function<bool(const std::string& host, std::vector<ResolvedAddress>& answers)>;

// The system's name query (getaddrinfo with no service and no hints). Blocking. While the loopback-only guard is on
// it asks only for the local host's names (IsLocalHostName) and answers false for every other name, since the query
// itself may be sent to a resolver beyond loopback.
bool SystemNameQuery(const std::string& host, std::vector<ResolvedAddress>& answers);

// Parses an IPv4 literal, or else an IPv6 literal, into the address (port kept). False when the text is neither.
bool ParseAddressLiteral(ResolvedAddress& address, const std::string& host);

// Resolves a host text: an empty host gives false; an IPv4 literal, or else an IPv6 literal, is taken as it is;
// otherwise, unless numericOnly, the name query is asked and its first IPv6 answer is taken, or only when it gave
// none its first IPv4 answer. The port of the address is kept. Blocking: never called on the network I/O thread.
// An empty query means the system's.
bool ResolveHostAddress(ResolvedAddress& address, const std::string& host, bool numericOnly,
                        const NameQuery& query = {});

// A new non-blocking, close-on-exec TCP socket for IPv6 or IPv4; InvalidSocket on failure.
SocketHandle OpenStreamSocket(bool ipv6);

// "localhost" and the names under ".localhost", letters in any case.
bool IsLocalHostName(std::string_view host);
// True while the environment variable HELMWARD_LOOPBACK_ONLY is "1".
bool LoopbackOnlyRequested();
// True for 127.0.0.0/8 and ::1 (an IPv4-mapped IPv6 address is not loopback here).
bool IsLoopbackDestination(const ResolvedAddress& address);
// Whether a connection to the address may start: always, unless loopbackOnly and the address is not loopback.
bool DestinationAllowed(const ResolvedAddress& address, bool loopbackOnly);

// Starts a connection of a non-blocking socket. True when it completed at once or is under way (EINPROGRESS);
// false otherwise, with errno telling why (ENETUNREACH for a destination the loopback-only guard refused, checked
// before anything is sent). The caller closes the socket on false.
bool StartConnect(SocketHandle socket, const ResolvedAddress& address);

}  // namespace Velkor
