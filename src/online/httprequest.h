#pragma once
// One HTTP/1.0 exchange with the score server on a fresh TCP connection
// (SDL_net). Called on worker threads only: it blocks its caller until the
// outcome, checking g_syncScoresStatus.cancelled at every wait (at most 200 ms
// apart). Bodies are byte strings and may hold zero bytes.
//
// Reply bodies may carry secrets (the login token), so nothing here prints a
// body; status lines and sizes are printed.
#include <SDL_net.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// Results of httpRequest.
enum HttpResult {
    HTTP_OK = 0,
    HTTP_CONNECT_FAILED = 1,  // not resolved, refused, or cancelled while connecting
    HTTP_BAD_REPLY = 3,       // no line end, status line without "OK", no blank line
    HTTP_SEND_FAILED = 6,     // a send failed, or cancelled while sending
    HTTP_READ_FAILED = 7,     // a receive failed, cancelled while receiving, or too big
};

// Replies are parsed with 32-bit sizes; anything longer is refused (result 7).
constexpr size_t MAX_REPLY_BYTES = 256u * 1024u * 1024u;

// What one request shares with its connect thread. Owned jointly (shared_ptr),
// since a cancelled request stops waiting while the thread may still connect.
struct AsyncConnection {
    std::string host;
    uint16_t port = 80;
    TCPsocket socket = nullptr;
    std::atomic<int> state{0};  // 0 pending, 1 failed, 2 open

    // Set by a request that stopped waiting; a connection that opens after
    // that is closed by the connect thread. Guarded by `lock` with `socket`.
    bool abandoned = false;
    std::mutex lock;

    // The connect thread's body: resolve, open, publish.
    static void threadCaller(AsyncConnection* record);
};

// Sends `method path HTTP/1.0`, a "Host: " line with the bare host name and a
// Content-Length line, then the body; receives until the peer closes; `response`
// then holds the reply body (result 0). The socket is closed on every outcome.
int httpRequest(const std::string& host, uint16_t port, const std::string& path, const std::string& method,
                const std::string& body, std::string& response);

// The header httpRequest sends.
std::string buildRequestHeader(const std::string& host, const std::string& path, const std::string& method,
                               size_t bodyLength);

// Splits a whole reply (status line, headers, blank line, body): result 0 with
// `reply` reduced to the body, or 3. The status line is copied to `statusLine`.
int parseHttpReply(std::string& reply, std::string& statusLine);

// True when it failed: sends everything in pieces of at most 1023 bytes; fails
// once `cancelled` is set (even with nothing left to send).
bool writeAll(TCPsocket socket, const std::string& data);
// True when it failed: appends everything received until the peer closes.
bool readAll(TCPsocket socket, std::string& out);
void appendString(std::string& data, const char* bytes, int count);

// Turns a result and reply body into the status error (nothing when cancelled):
// the transport messages, "ERROR: Internal server error." for a body shorter
// than 4 bytes, and the upgrade message for a protocol version other than 2.
void setErrorFromResponse(int result, const std::string& response);
