#pragma once
// What the score server's benchmarks share: a connection to a server on
// 127.0.0.1 from another loopback address, which stands for another machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace bench {

// A connection from `source` (host order) to 127.0.0.1:port, -1 when refused.
// `receiveBuffer` > 0 shrinks the socket's receive buffer (a slow reader).
inline int connectFrom(uint32_t source, uint16_t port, int receiveBuffer = 0) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // A send the server does not take for a while gives up, so that no
    // client of a benchmark outlives its stage.
    timeval wait{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(source);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The same from a dotted address; -1 when it is none.
inline int connectFrom(const std::string& source, uint16_t port) {
    in_addr a{};
    if (inet_pton(AF_INET, source.c_str(), &a) != 1) return -1;
    return connectFrom(ntohl(a.s_addr), port);
}

}  // namespace bench
