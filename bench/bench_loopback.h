#pragma once
// What the score server's benchmarks share: a connection to a server on
// 127.0.0.1 from another loopback address, which stands for another machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace bench {

// A connection from `source` to 127.0.0.1:port, -1 when refused. With
// `smallWindow`, its receive buffer is as small as the system allows: a client
// that reads nothing then leaves a large reply with the server.
inline int connectFrom(const std::string& source, uint16_t port, bool smallWindow = false) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (smallWindow) {
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &one, sizeof one);
    }
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace bench
