#pragma once
// One HTTP/1.0 exchange with the score server on a fresh TCP connection. Called
// on worker threads only: it blocks its caller until the outcome, checking
// g_syncScoresStatus.cancelled and the work's time limit at every wait (at most
// 200 ms apart). Bodies are byte strings and may hold zero bytes.
//
// The name is resolved with SDL_net on a connect thread of its own (resolving
// cannot be interrupted); the connection itself is a plain socket that is only
// ever read or written once poll() says it is ready, so a server that stops
// reading or stops sending can hold the worker no longer than one wait.
//
// Reply bodies may carry secrets (the login token), so nothing here prints a
// body; status lines and sizes are printed.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// Results of httpRequest.
enum HttpResult {
    HTTP_OK = 0,
    HTTP_CONNECT_FAILED = 1,  // not resolved, refused, or cancelled while connecting
    HTTP_BAD_REPLY = 3,       // no line end, status other than 200 OK, no blank line
    HTTP_SEND_FAILED = 6,     // a send failed, or cancelled while sending
    HTTP_READ_FAILED = 7,     // a receive failed, cancelled while receiving, or too big
    HTTP_TIMED_OUT = 8,       // the work's time limit passed during the request
};

// The largest reply accepted; a longer one is refused (result 7) as soon as it
// grows past this. The largest honest replies: GetScores gives at most 20 +
// 11 * 36 = 416 bytes per level asked for (10 other players, one score each,
// and the player's own), so 4 MiB holds 10,000 levels, several times the game's
// levels and every custom level a player is likely to own; GetReplays brings
// one level's replays (at most 11), and a replay grows by about 40 bytes per
// second of ordinary play (300 at worst, a button change every tick), so 4 MiB
// holds 11 replays of over two hours each. It also bounds the records a merge
// under the score lock can see (about 116,000 scores).
constexpr size_t MAX_REPLY_BYTES = 4u * 1024u * 1024u;

// What one request shares with its connect thread. Owned jointly (shared_ptr),
// since a cancelled request stops waiting while the thread may still connect.
struct AsyncConnection {
    std::string host;
    uint16_t port = 80;
    int socket = -1;            // the open connection's descriptor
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
// `reply` reduced to the body, or 3. Only a status line "HTTP/1.x 200 ..." whose
// text holds "OK" is a success. The status line is copied to `statusLine`.
int parseHttpReply(std::string& reply, std::string& statusLine);

// True when it failed: sends everything in pieces of at most 1023 bytes, each
// once the socket can take it; fails once `cancelled` is set (even with nothing
// left to send) or the time limit has passed.
bool writeAll(int socket, const std::string& data);
// True when it failed: appends everything received until the peer closes; a
// reply longer than MAX_REPLY_BYTES fails.
bool readAll(int socket, std::string& out);
void appendString(std::string& data, const char* bytes, int count);

// Turns a result and reply body into the status error (nothing when cancelled):
// the transport messages, "ERROR: Internal server error." for a body shorter
// than 4 bytes, and the upgrade message for a protocol version other than 2.
void setErrorFromResponse(int result, const std::string& response);

// Connect threads still running (resolving or connecting for a request that
// may have stopped waiting for them).
int runningConnectThreads();
// Waits up to `ms` milliseconds for every connect thread to end; true when
// none runs any more.
bool waitForConnectThreads(int ms);
