#include "httprequest.h"

#include <SDL.h>
#include <SDL_net.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "serverreply.h"
#include "syncscoresstatus.h"

namespace {

const int CHUNK = 1023;
const int WAIT_MS = 200;

// SDLNet_ResolveHost uses the C library's non-reentrant resolver; a cancelled
// request's connect thread may still be resolving when the next one starts.
// Never destroyed: a connect thread may still hold it while the program exits.
std::mutex& resolverMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

// The connect threads still running, so the exit can wait for them.
struct ConnectThreads {
    std::mutex lock;
    std::condition_variable ended;
    int running = 0;
};
ConnectThreads& connectThreads() {
    static ConnectThreads* t = new ConnectThreads;  // outlives every thread
    return *t;
}

bool cancelled() { return g_syncScoresStatus.cancelled.load(); }
bool stopped() { return cancelled() || g_syncScoresStatus.timeUp(); }

// Waits at most one wait for `events` on the socket; true when ready (or when
// the socket has failed, which the next call then reports).
bool ready(int socket, short events) {
    pollfd p{socket, events, 0};
    return poll(&p, 1, WAIT_MS) > 0;
}

int openSocket(const IPaddress& address) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address.host;  // both in network order already
    a.sin_port = address.port;
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

}  // namespace

void AsyncConnection::threadCaller(AsyncConnection* record) {
    IPaddress address;
    int resolved;
    {
        std::lock_guard<std::mutex> guard(resolverMutex());
        resolved = SDLNet_ResolveHost(&address, record->host.c_str(), record->port);
    }
    if (resolved != 0) {
        record->state = 1;
        return;
    }
    int s = openSocket(address);
    std::lock_guard<std::mutex> guard(record->lock);
    if (s < 0) {
        record->state = 1;
        return;
    }
    if (record->abandoned) {
        // Nobody waits for this connection any more.
        close(s);
        record->state = 1;
        return;
    }
    record->socket = s;
    record->state = 2;
}

int runningConnectThreads() {
    ConnectThreads& t = connectThreads();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.running;
}

bool waitForConnectThreads(int ms) {
    ConnectThreads& t = connectThreads();
    std::unique_lock<std::mutex> guard(t.lock);
    return t.ended.wait_for(guard, std::chrono::milliseconds(ms), [&] { return t.running == 0; });
}

std::string buildRequestHeader(const std::string& host, const std::string& path, const std::string& method,
                               size_t bodyLength) {
    char length[64];
    std::snprintf(length, sizeof length, "Content-Length: %d\r\n", static_cast<int>(bodyLength));
    return method + " " + path + " HTTP/1.0\r\n" + "Host: " + host + "\r\n" + length + "\r\n";
}

bool writeAll(int socket, const std::string& data) {
    size_t at = 0;
    for (;;) {
        if (stopped()) return true;
        if (at >= data.size()) return false;
        // A server that stops reading fills the line; waiting here, not in
        // send, keeps the cancel and the time limit in force.
        if (!ready(socket, POLLOUT)) continue;
        size_t n = std::min<size_t>(data.size() - at, CHUNK);
        ssize_t sent = send(socket, data.data() + at, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (sent <= 0) return true;
        at += static_cast<size_t>(sent);
    }
}

void appendString(std::string& data, const char* bytes, int count) {
    if (count > 0) data.append(bytes, static_cast<size_t>(count));
}

bool readAll(int socket, std::string& out) {
    bool failed = true;
    char buffer[CHUNK + 1];
    // Room for a short reply from the start: a login reply (the token) never
    // moves, so no copy of it is left behind in freed memory.
    out.reserve(4 * CHUNK);
    while (!stopped()) {
        if (!ready(socket, POLLIN)) continue;
        ssize_t n = recv(socket, buffer, CHUNK, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (n < 0) break;
        if (n == 0) {
            failed = false;
            break;
        }
        if (out.size() + static_cast<size_t>(n) > MAX_REPLY_BYTES) {
            std::printf("reply larger than %zu bytes refused\n", MAX_REPLY_BYTES);
            break;
        }
        appendString(out, buffer, static_cast<int>(n));
    }
    wipeBytes(buffer, sizeof buffer);  // it may have held the login token
    return failed;
}

int parseHttpReply(std::string& reply, std::string& statusLine) {
    statusLine.clear();
    size_t lineEnd = reply.find("\r\n");
    if (lineEnd == std::string::npos) return HTTP_BAD_REPLY;
    statusLine = reply.substr(0, lineEnd);
    // "HTTP/1.x 200 OK": the code decides; the protocol's "OK" must be there too.
    const bool http1 = statusLine.compare(0, 7, "HTTP/1.") == 0 && statusLine.size() >= 12 &&
                       statusLine[8] == ' ' && statusLine.compare(9, 3, "200") == 0 &&
                       (statusLine.size() == 12 || statusLine[12] == ' ');
    if (!http1 || statusLine.find("OK", 12) == std::string::npos) return HTTP_BAD_REPLY;
    size_t headersEnd = reply.find("\r\n\r\n");
    if (headersEnd == std::string::npos) return HTTP_BAD_REPLY;
    reply.erase(0, headersEnd + 4);
    return HTTP_OK;
}

int httpRequest(const std::string& host, uint16_t port, const std::string& path, const std::string& method,
                const std::string& body, std::string& response) {
    std::printf("sending HTTP request to : %s\n", path.c_str());
    response.clear();

    auto record = std::make_shared<AsyncConnection>();
    record->host = host;
    record->port = port;
    {
        ConnectThreads& t = connectThreads();
        std::lock_guard<std::mutex> guard(t.lock);
        ++t.running;
    }
    try {
        std::thread([record] {
            AsyncConnection::threadCaller(record.get());
            ConnectThreads& t = connectThreads();
            std::lock_guard<std::mutex> guard(t.lock);
            --t.running;
            t.ended.notify_all();
        }).detach();
    } catch (...) {
        // No connect thread: nothing would ever change the state.
        ConnectThreads& t = connectThreads();
        std::lock_guard<std::mutex> guard(t.lock);
        --t.running;
        return HTTP_CONNECT_FAILED;
    }

    do {
        SDL_Delay(WAIT_MS);
        if (stopped()) break;
    } while (record->state == 0);

    int socket = -1;
    {
        std::lock_guard<std::mutex> guard(record->lock);
        if (record->state == 2) {
            socket = record->socket;
            record->socket = -1;
        } else {
            record->abandoned = true;
        }
    }
    if (socket < 0) return g_syncScoresStatus.timeUp() && !cancelled() ? HTTP_TIMED_OUT : HTTP_CONNECT_FAILED;

    int result = HTTP_OK;
    std::string header = buildRequestHeader(host, path, method, body.size());
    if (writeAll(socket, header) || writeAll(socket, body)) {
        result = HTTP_SEND_FAILED;
    } else if (readAll(socket, response)) {
        result = HTTP_READ_FAILED;
    } else {
        size_t total = response.size();
        std::string statusLine;
        result = parseHttpReply(response, statusLine);
        // Bodies may hold the login token: only the status line and sizes.
        std::printf("total response: %zu bytes, status line: %.200s\n", total, statusLine.c_str());
    }
    if ((result == HTTP_SEND_FAILED || result == HTTP_READ_FAILED) && !cancelled() &&
        g_syncScoresStatus.timeUp())
        result = HTTP_TIMED_OUT;
    close(socket);
    return result;
}

void setErrorFromResponse(int result, const std::string& response) {
    if (cancelled()) return;
    switch (result) {
        case HTTP_CONNECT_FAILED:
            setError("ERROR: Couldn't connect to server.");
            break;
        case HTTP_BAD_REPLY:
            setError("ERROR: Internal server error.");
            break;
        case HTTP_SEND_FAILED:
            setError("ERROR: Couldn't send request.");
            break;
        case HTTP_READ_FAILED:
            setError("ERROR: Couldn't read response.");
            break;
        case HTTP_TIMED_OUT:
            setError("ERROR: The server took too long.");
            break;
        case HTTP_OK:
            if (response.size() < 4) {
                setError("ERROR: Internal server error.");
            } else {
                int32_t version = readInt(response.data());
                std::printf("response version=%d\n", version);
                if (version != PROTOCOL_VERSION)
                    setError("ERROR: Please upgrade Vaultwing\nbefore syncing scores.");
            }
            break;
        default:
            setError("ERROR: Internal server error.");
            break;
    }
    std::printf("setErrorFromReponse: %d\n", result);
}
