#pragma once
// The score protocol over HTTP, as the game's client speaks it: HTTP/1.0, one
// request per connection (the connection closes after the reply), a body with
// "GET" as with "POST", only Host and Content-Length. One event-loop thread
// does all the network input and output, so a connection that waits (for its
// headers, its body, a worker, the password hasher or a verification) holds
// no thread; the protocol's work runs on the RequestDispatcher's lanes
// (workers, logins, uploads), each taken in turn between client addresses.
// The library that speaks HTTP stays inside the front's own sources (the
// event loop, FrontLoop; a connection's I/O, SessionIo; a request's
// handling, RequestSession): it is slow to compile, and nothing that
// includes this header needs it.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "passwordhasher.h"
#include "scoreservice.h"

class FrontLoop;

struct HttpSettings {
    std::string bindAddress = "0.0.0.0";
    int port = 8080;  // 0: one the system picks
    // Requests whose protocol work runs at once (logins and uploads excepted:
    // they run on the hasher's threads, [Passwords] atonce, and on the
    // verification's, verifythreads).
    int threads = 16;
    // Connections open at once, in all and from one address (an IPv6
    // address: its /64). A connection past its address's bound is held
    // back; past the total, an address holding more than its share (when
    // the newcomer's holds no more than its own) gives way with its newest
    // connection not being worked on (server/admission says which), else the
    // newcomer is closed. 0: as many as the process's descriptors and
    // memory allow.
    int maxConnections = 0;
    int connectionsPerAddress = 32;
    // A connection past its address's bound is held, unread, until its
    // address is below the bound (then taken in) or this long (then closed);
    // up to four times the bound from one address. Long enough for the
    // players behind one address to wait for each other's logins: 64 of them
    // joining at once, half their connections held while the other half's
    // logins waited for the hasher, lost 30 to a hold of 2 s. A client that
    // opens again as soon as it is closed holds no more for a longer hold.
    int holdBackSeconds = 60;
    // Connections held back (and refusals waiting their pause) from all
    // addresses together, shared by address as the other totals are. 0: a
    // quarter of the process's descriptors, at most 8,192 (what the server
    // runs with; tests set a few).
    size_t heldBackInAll = 0;
    // A request refused because its address asks more at once than its
    // share (a login past its address's waiting places, say) is answered
    // this long after: a few dozen hosts looping on such refusals made
    // thousands a second and took the event loop from every other client.
    // Meanwhile it counts as held back, not as an open connection.
    int refusalPauseMilliseconds = 1000;
    // The request line and its headers must be whole within this many
    // seconds of the connection (however they trickle) and this many bytes.
    int headerSeconds = 10;
    size_t headerBytes = 8192;
    // The body must be whole within `bodySeconds`, from `bodyGraceSeconds`
    // after its start it must have come at `bodyMinBytesPerSecond` on average,
    // and it may never pause for `bodySilenceSeconds`. Past any, it is
    // answered 400 and closed.
    int bodySeconds = 120;
    int bodyGraceSeconds = 10;
    size_t bodyMinBytesPerSecond = 8192;
    int bodySilenceSeconds = 10;
    // The longest the client may take to read the reply.
    int writeTimeoutSeconds = 10;
    // The bytes of bodies received and not yet answered, in all and from one
    // address, counted as they arrive; a request whose bytes would pass either
    // is answered 503 (past the total, unless an address holding more than
    // its share gives way with its newest body, or a request of it waiting
    // for a thread). SubmitReplays bodies leave `smallBodyReserve` of the
    // total to the other operations (logins, syncs), so large uploads never
    // starve them.
    // With the replies' bytes and two password hashes (64 MiB each), these
    // keep the whole server under about 400 MB when every bound is full.
    size_t bodyBytesInFlight = 128u << 20;
    size_t bodyBytesPerAddress = 64u << 20;
    size_t smallBodyReserve = 32u << 20;
    // The bytes of replies made and not yet taken by their clients, in all
    // and from one address: a reply past its address's bound is answered 503
    // instead; past the total, an address holding more than its share gives
    // way with its oldest reply (that connection is closed). The bound per
    // address must hold the largest reply (4 MiB). A request past its
    // address's bound only because of the rooms its address's replies in
    // the making took before their work waits for them (at most
    // `writeTimeoutSeconds`) instead: players behind one address syncing
    // together fill it with rooms of 4 MiB for replies of a few kilobytes.
    size_t replyBytesInFlight = 64u << 20;
    size_t replyBytesPerAddress = 16u << 20;
    // What the GetReplays replies, whose room is taken before their work,
    // leave of the total to the other replies (at most a quarter of it, and
    // never so much that the largest reply finds no room).
    size_t smallReplyReserve = 16u << 20;
    // The address of a reverse proxy in front of the server: on its
    // connections the client's address is the last hop of X-Forwarded-For.
    // Empty: none (every peer is the client).
    std::string trustedProxy;
    // Also log a line when a request's body starts to arrive (a diagnostic,
    // and what the tests of requests in flight wait for).
    bool logRequestStarts = false;
};

class HttpFront {
public:
    using Log = std::function<void(const std::string&)>;
    // `logins`: the password hasher's threads (atOnce) and how logins queue
    // for them (waiting, waitingPerAddress, waitMilliseconds).
    HttpFront(ScoreService& service, const HttpSettings& settings, const PasswordSettings& logins, Log log);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds and listens: the port (the one picked for port 0), or -1 and
    // problem() says why.
    int bind();
    const std::string& problem() const;
    // Serves until stop(); by then every connection is answered or closed
    // within a few seconds (a body still arriving gets a short while to end,
    // then 503), and it returns once they all are. True when it ended on stop(); false when the listening socket
    // failed by itself (problem() says how).
    bool run();
    // From any thread (a signal thread), as often as wished: stops taking
    // connections, closes those that sent no request yet, answers busy the
    // requests waiting for a thread and hurries the rest.
    // A stop before run() makes run() return at once.
    void stop();
    // True once run() serves.
    bool running() const;

private:
    std::unique_ptr<FrontLoop> loop;
};
