// Feeds arbitrary bytes as a host text to the numeric resolution and the loopback guard's decision. A text that
// parses must print back to a text that parses to the same address; the guard must allow only 127.0.0.0/8 and ::1.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "net/Socket.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string host(reinterpret_cast<const char*>(data), size);
    Velkor::ResolvedAddress address;
    address.SetPort(6801);
    const bool resolved = Velkor::ResolveHostAddress(address, host, true);
    if (!resolved) {
        Check(address.Port() == 6801);
        return 0;
    }
    Check(host.find('\0') == std::string::npos);
    Check(address.Port() == 6801);
    Check(address.Length() == (address.ipv6 != 0 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in)));
    const std::string text = address.Text();
    Check(!text.empty());
    Velkor::ResolvedAddress again;
    Check(Velkor::ParseAddressLiteral(again, text));
    Check(again.ipv6 == address.ipv6);
    if (address.ipv6 != 0) {
        Check(std::memcmp(&again.address.v6.sin6_addr, &address.address.v6.sin6_addr, sizeof(in6_addr)) == 0);
        const bool loopback = std::memcmp(&address.address.v6.sin6_addr, &in6addr_loopback, sizeof(in6_addr)) == 0;
        Check(Velkor::DestinationAllowed(address, true) == loopback);
    } else {
        Check(again.address.v4.sin_addr.s_addr == address.address.v4.sin_addr.s_addr);
        Check(Velkor::DestinationAllowed(address, true) == ((ntohl(address.address.v4.sin_addr.s_addr) >> 24) == 127));
    }
    Check(Velkor::DestinationAllowed(address, false));
    return 0;
}
