/*
 * Turns host names and address literals into socket addresses and starts non-blocking TCP
 * connections to them. ResolveHostAddress tries the text as a literal, then asks the given query
 * or SystemNameQuery and picks one answer; StartConnect takes that address with a handle from
 * OpenStreamSocket, which must have been opened for the same address family. An environment
 * variable, read anew at each check, limits system name queries and connects to the local machine.
 */
#include "net/Socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Velkor {

SockBase::~SockBase()
{
    Close();
}

void SockBase::Close()
{
    if (handle != InvalidSocket) {
        ::close(handle);
        // Forgetting the handle makes a second Close, such as the destructor's, harmless; the
        // system may have given the same number to another socket by then.
        handle = InvalidSocket;
    }
    ipv6 = 0;
}

void CloseSocketHandle(SocketHandle socket)
{
    if (socket != InvalidSocket) {
        ::close(socket);
    }
}

void ResolvedAddress::Clear()
{
    ipv6 = 0;
    // This wipes the port as well, so code that must keep it reads it beforehand.
    std::memset(&address, 0, sizeof(address));
}

void ResolvedAddress::SetPort(uint16_t port)
{
    // The port field sits at the same place in both address forms.
    address.v4.sin_port = htons(port);
}

uint16_t ResolvedAddress::Port() const
{
    return ntohs(address.v4.sin_port);
}

// The size follows ipv6 while Text follows sa_family, so the two must agree; ResolveHostAddress
// takes only answers where they do.
socklen_t ResolvedAddress::Length() const
{
    return ipv6 != 0 ? static_cast<socklen_t>(sizeof(sockaddr_in6)) : static_cast<socklen_t>(sizeof(sockaddr_in));
}

std::string ResolvedAddress::Text() const
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.generic.sa_family == AF_INET6) {
        if (inet_ntop(AF_INET6, &address.v6.sin6_addr, text, sizeof(text)) != nullptr) {
            return text;
        }
    } else if (address.generic.sa_family == AF_INET) {
        if (inet_ntop(AF_INET, &address.v4.sin_addr, text, sizeof(text)) != nullptr) {
            return text;
        }
    }
    return {};
}

bool SystemNameQuery(const std::string& host, std::vector<ResolvedAddress>& answers)
{
    // A name query may leave the machine (the resolver need not be on loopback): with the loopback-only guard on,
    // only the local host's own names are asked.
    if (LoopbackOnlyRequested() && !IsLocalHostName(host)) {
        return false;
    }
    addrinfo* list = nullptr;
    // Without a service name the answers carry port 0, and without hints one address may come once
    // per socket type. Neither matters to ResolveHostAddress, which sets its own port and takes a
    // single answer.
    if (getaddrinfo(host.c_str(), nullptr, nullptr, &list) != 0 || list == nullptr) {
        return false;
    }
    bool any = false;
    for (const addrinfo* item = list; item != nullptr; item = item->ai_next) {
        if (item->ai_addr == nullptr) {
            continue;
        }
        ResolvedAddress answer;
        // The length is checked against the structure before the copy, so memcpy does not read
        // past a shorter address.
        if (item->ai_family == AF_INET6 && item->ai_addrlen >= sizeof(sockaddr_in6)) {
            answer.ipv6 = 1;
            std::memcpy(&answer.address.v6, item->ai_addr, sizeof(sockaddr_in6));
        } else if (item->ai_family == AF_INET && item->ai_addrlen >= sizeof(sockaddr_in)) {
            std::memcpy(&answer.address.v4, item->ai_addr, sizeof(sockaddr_in));
        } else {
            continue;
        }
        answers.push_back(answer);
        any = true;
    }
    // The answers hold copies, so the list can be released here.
    freeaddrinfo(list);
    return any;
}

bool ParseAddressLiteral(ResolvedAddress& address, const std::string& host)
{
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        const uint16_t port = address.Port();
        address.Clear();
        address.address.v4.sin_family = AF_INET;
        address.address.v4.sin_addr = v4;
        address.SetPort(port);
        return true;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        const uint16_t port = address.Port();
        address.Clear();
        address.ipv6 = 1;
        address.address.v6.sin6_family = AF_INET6;
        address.address.v6.sin6_addr = v6;
        address.SetPort(port);
        return true;
    }
    return false;
}

bool ResolveHostAddress(ResolvedAddress& address, const std::string& host, bool numericOnly, const NameQuery& query)
{
    if (host.empty()) {
        return false;
    }
    // A text with an embedded NUL is not a host name; the resolver would see only its first part.
    if (host.find('\0') != std::string::npos) {
        return false;
    }
    if (ParseAddressLiteral(address, host)) {
        return true;
    }
    if (numericOnly) {
        return false;
    }
    std::vector<ResolvedAddress> answers;
    const bool answered = query ? query(host, answers) : SystemNameQuery(host, answers);
    if (!answered) {
        return false;
    }
    const ResolvedAddress* chosen = nullptr;
    for (const ResolvedAddress& answer : answers) {
        if (answer.ipv6 != 0 && answer.address.generic.sa_family == AF_INET6) {
            chosen = &answer;
            break;
        }
    }
    if (chosen == nullptr) {
        for (const ResolvedAddress& answer : answers) {
            if (answer.ipv6 == 0 && answer.address.generic.sa_family == AF_INET) {
                chosen = &answer;
                break;
            }
        }
    }
    if (chosen == nullptr) {
        return false;
    }
    // The assignment overwrites the whole address, so the caller's port is saved and put back.
    const uint16_t port = address.Port();
    address = *chosen;
    address.SetPort(port);
    return true;
}

SocketHandle OpenStreamSocket(bool ipv6)
{
    // Non-blocking lets connect return before the handshake ends; close-on-exec keeps the socket
    // out of programs started by this one.
    return ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

bool IsLocalHostName(std::string_view host)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const auto endsWith = [&](std::string_view suffix) {
        if (host.size() < suffix.size()) {
            return false;
        }
        const std::string_view tail = host.substr(host.size() - suffix.size());
        for (size_t i = 0; i < suffix.size(); ++i) {
            if (lower(tail[i]) != suffix[i]) {
                return false;
            }
        }
        return true;
    };
    // "localhost" has nine letters; any other length needs the dot, so "a.localhost" passes and
    // "notlocalhost" does not. The suffixes must be lower case, as only the host's letters are
    // folded.
    return host.size() == 9 ? endsWith("localhost") : endsWith(".localhost");
}

bool LoopbackOnlyRequested()
{
    const char* value = std::getenv("HELMWARD_LOOPBACK_ONLY");
    // Only the exact text "1" turns the guard on; "true" or "01" leaves it off.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

bool IsLoopbackDestination(const ResolvedAddress& address)
{
    if (address.ipv6 != 0) {
        return address.address.generic.sa_family == AF_INET6 &&
               std::memcmp(&address.address.v6.sin6_addr, &in6addr_loopback, sizeof(in6_addr)) == 0;
    }
    if (address.address.generic.sa_family != AF_INET) {
        return false;
    }
    const uint32_t host = ntohl(address.address.v4.sin_addr.s_addr);
    return (host >> 24) == 127;
}

bool DestinationAllowed(const ResolvedAddress& address, bool loopbackOnly)
{
    return !loopbackOnly || IsLoopbackDestination(address);
}

// True means connected or still under way, so the caller has to wait for the outcome. The guard is
// checked here again because literals and answers of a supplied query do not pass through
// SystemNameQuery.
bool StartConnect(SocketHandle socket, const ResolvedAddress& address)
{
    if (!DestinationAllowed(address, LoopbackOnlyRequested())) {
        // Sets errno as a failed connect would, so a caller reading it finds a network error and
        // not a stale value.
        errno = ENETUNREACH;
        return false;
    }
    if (::connect(socket, &address.address.generic, address.Length()) == 0) {
        return true;
    }
    // An interrupted connect goes on in the background like one under way.
    return errno == EINPROGRESS || errno == EINTR;
}

}  // namespace Velkor
