/*
 * Works out which client a connection speaks for and the key it is counted by. clientAddress()
 * picks between the peer and the proxy's last forwarded hop, and clientKey() reduces an address to
 * its budget key. Addresses are compared as bytes, so spelling does not matter, but handed back as
 * text.
 */
#include "clientidentity.h"

#include <arpa/inet.h>

#include <cstring>

namespace {

// The address in its canonical text form, or empty when `text` is none.
std::string canonical(const std::string& text) {
    unsigned char bytes[16];
    char out[INET6_ADDRSTRLEN];
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1 && inet_ntop(AF_INET, bytes, out, sizeof out)) return out;
    if (inet_pton(AF_INET6, text.c_str(), bytes) == 1 && inet_ntop(AF_INET6, bytes, out, sizeof out)) return out;
    return std::string();
}

// The address's bytes (an IPv4-mapped IPv6 address's as IPv4), or empty.
std::string bytesOf(const std::string& text) {
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    unsigned char bytes[16];
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1) return std::string(reinterpret_cast<char*>(bytes), 4);
    if (inet_pton(AF_INET6, text.c_str(), bytes) != 1) return std::string();
    // The last four bytes are the IPv4 address, so the mapped and the plain form compare equal.
    if (std::memcmp(bytes, mapped, sizeof mapped) == 0) return std::string(reinterpret_cast<char*>(bytes + 12), 4);
    return std::string(reinterpret_cast<char*>(bytes), 16);
}

std::string trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t"), last = s.find_last_not_of(" \t");
    // Text that is all blanks, or empty, has no first character to keep.
    return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

}  // namespace

std::string clientAddress(const std::string& peer, const std::string& forwardedFor, const std::string& trustedProxy) {
    // An empty `trustedProxy` parses to no bytes and matches no peer, so the forwarded field is
    // then ignored.
    if (!sameAddress(peer, trustedProxy)) return peer;
    const size_t comma = forwardedFor.rfind(',');
    const std::string last = canonical(trimmed(comma == std::string::npos ? forwardedFor : forwardedFor.substr(comma + 1)));
    // A last hop that does not parse, such as an IPv4 address with a port, falls back to the peer.
    return last.empty() ? peer : last;
}

bool sameAddress(const std::string& a, const std::string& b) {
    const std::string bytes = bytesOf(a);
    // Without the empty test, two texts that are no address would count as the same one.
    return !bytes.empty() && bytes == bytesOf(b);
}

std::string clientKey(const std::string& address) {
    unsigned char bytes[16];
    if (inet_pton(AF_INET6, address.c_str(), bytes) != 1) return address;
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    char out[INET6_ADDRSTRLEN];
    if (std::memcmp(bytes, mapped, sizeof mapped) == 0) {
        if (!inet_ntop(AF_INET, bytes + 12, out, sizeof out)) return address;
        return out;
    }
    // Clears the low 64 bits, so 2001:db8:1:2::7 and 2001:db8:1:2::9 share one key.
    std::memset(bytes + 8, 0, 8);
    if (!inet_ntop(AF_INET6, bytes, out, sizeof out)) return address;
    return std::string(out) + "/64";
}
