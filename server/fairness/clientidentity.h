#pragma once
// Who a connection is, as the bounds count it. The front sees a peer's
// address; behind a trusted reverse proxy the client is the one the proxy
// names. IPv4 clients are counted by their address, IPv6 clients by their
// /64: one home or host is given a whole /64 and may pick any address in it,
// so counting whole IPv6 addresses would give it 2^64 budgets.
#include <string>

// The client's address: `peer`, unless `peer` is `trustedProxy` (non-empty)
// and `forwardedFor` (the last X-Forwarded-For field it sent) ends with an
// address: the last hop, the one the proxy itself saw. Anything else is the
// client's own word and counts for nothing.
std::string clientAddress(const std::string& peer, const std::string& forwardedFor, const std::string& trustedProxy);

// Whether `a` and `b` are one address, whatever their text: an IPv6 address
// however written, an IPv4-mapped IPv6 address as its IPv4 (a dual-stack
// socket shows IPv4 peers that way). False when either is no address.
bool sameAddress(const std::string& a, const std::string& b);

// The key every per-address bound counts `address` by: an IPv4 address as it
// stands (an IPv4-mapped IPv6 address as its IPv4), an IPv6 address as its
// /64 ("2001:db8:1:2::/64"); anything that is no address, as it stands.
std::string clientKey(const std::string& address);
