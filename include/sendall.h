#pragma once
// Sends every byte of `data` on a blocking socket, as the server's tests and
// the attack benchmark do with their hand-made requests: false once the peer
// has gone (a closed peer never raises SIGPIPE).
#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace Qor {

inline bool sendAll(int fd, const std::string& data) {
    std::size_t at = 0;
    while (at < data.size()) {
        ssize_t n = send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace Qor
