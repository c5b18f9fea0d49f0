#include "httprequest.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "serverreply.h"
#include "syncscoresstatus.h"

namespace {

const int CHUNK = 1023;
const Uint32 WAIT_MS = 200;

// SDLNet_ResolveHost uses the C library's non-reentrant resolver; a cancelled
// request's connect thread may still be resolving when the next one starts.
std::mutex& resolverMutex() {
    static std::mutex m;
    return m;
}

bool cancelled() { return g_syncScoresStatus.cancelled.load(); }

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
    TCPsocket s = SDLNet_TCP_Open(&address);
    std::lock_guard<std::mutex> guard(record->lock);
    if (!s) {
        record->state = 1;
        return;
    }
    if (record->abandoned) {
        // Nobody waits for this connection any more.
        SDLNet_TCP_Close(s);
        record->state = 1;
        return;
    }
    record->socket = s;
    record->state = 2;
}

std::string buildRequestHeader(const std::string& host, const std::string& path, const std::string& method,
                               size_t bodyLength) {
    char length[64];
    std::snprintf(length, sizeof length, "Content-Length: %d\r\n", static_cast<int>(bodyLength));
    return method + " " + path + " HTTP/1.0\r\n" + "Host: " + host + "\r\n" + length + "\r\n";
}

bool writeAll(TCPsocket socket, const std::string& data) {
    size_t at = 0;
    for (;;) {
        if (cancelled()) return true;
        if (at >= data.size()) return false;
        int n = static_cast<int>(std::min<size_t>(data.size() - at, CHUNK));
        if (SDLNet_TCP_Send(socket, data.data() + at, n) < n) return true;
        at += static_cast<size_t>(n);
    }
}

void appendString(std::string& data, const char* bytes, int count) {
    if (count > 0) data.append(bytes, static_cast<size_t>(count));
}

bool readAll(TCPsocket socket, std::string& out) {
    SDLNet_SocketSet set = SDLNet_AllocSocketSet(4);
    if (!set) return true;
    SDLNet_TCP_AddSocket(set, socket);
    bool failed = true;
    char buffer[CHUNK + 1];
    while (!cancelled()) {
        if (SDLNet_CheckSockets(set, WAIT_MS) < 0) break;
        if (!SDLNet_SocketReady(socket)) continue;
        int n = SDLNet_TCP_Recv(socket, buffer, CHUNK);
        if (n < 0) break;
        if (n == 0) {
            failed = false;
            break;
        }
        // The readers address replies with 32-bit sizes; a reply without end
        // must not exhaust memory either.
        if (out.size() + static_cast<size_t>(n) > MAX_REPLY_BYTES) {
            std::printf("reply larger than %zu bytes refused\n", MAX_REPLY_BYTES);
            break;
        }
        appendString(out, buffer, n);
    }
    SDLNet_FreeSocketSet(set);
    return failed;
}

int parseHttpReply(std::string& reply, std::string& statusLine) {
    statusLine.clear();
    size_t lineEnd = reply.find("\r\n");
    if (lineEnd == std::string::npos) return HTTP_BAD_REPLY;
    statusLine = reply.substr(0, lineEnd);
    if (statusLine.find("OK") == std::string::npos) return HTTP_BAD_REPLY;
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
    try {
        std::thread([record] { AsyncConnection::threadCaller(record.get()); }).detach();
    } catch (...) {
        // No connect thread: nothing would ever change the state.
        return HTTP_CONNECT_FAILED;
    }

    do {
        SDL_Delay(WAIT_MS);
        if (cancelled()) break;
    } while (record->state == 0);

    TCPsocket socket = nullptr;
    {
        std::lock_guard<std::mutex> guard(record->lock);
        if (record->state == 2) {
            socket = record->socket;
            record->socket = nullptr;
        } else {
            record->abandoned = true;
        }
    }
    if (!socket) return HTTP_CONNECT_FAILED;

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
    SDLNet_TCP_Close(socket);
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
