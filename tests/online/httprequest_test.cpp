// One HTTP/1.0 exchange: what goes out, how replies are split and judged, and
// what the status shows for each outcome, against a loopback server.
#include "httprequest.h"

#include <chrono>

#include "online_fixture.h"
#include "serverreply.h"

using namespace vwtest;

namespace {

// Shares a short call to the loopback server, so that each test states just its body and, where it
// matters, its method.
class HttpRequestTest : public OnlineTest {
protected:
    // Reads the port from the current server, so serve() must have run first. The path is fixed
    // because the tests that use this helper judge the exchange, not the routing.
    int request(const std::string& body, std::string& response, const std::string& method = "GET") {
        return httpRequest("127.0.0.1", server->port(), "/svc/Op", method, body, response);
    }
};

// Works on plain strings with no server: parseHttpReply gets the whole raw reply and returns the
// verdict. The failing cases show that version, code and the word OK must each be right and in
// order, and that a blank line must close the headers.
TEST(HttpReplyTest, SplitsStatusHeadersAndBody) {
    struct Case {
        const char* name;
        std::string raw;
        int result;
        std::string body;
    };
    // The length is given because the string holds zero bytes, which would otherwise end it after
    // the first byte: 1 + 4 zeros + 4 letters = 9.
    const std::string bin("\x02\0\0\0\0body", 9);
    const Case cases[] = {
        {"1.1 with a header line", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n" + bin, HTTP_OK, bin},
        {"empty body", "HTTP/1.0 200 OK\r\n\r\n", HTTP_OK, ""},
        {"server error", "HTTP/1.0 500 Internal Server Error\r\n\r\nxx", HTTP_BAD_REPLY, ""},
        {"Okay is not OK", "HTTP/1.0 200 Okay\r\n\r\nxx", HTTP_BAD_REPLY, ""},
        {"a failure whose text holds OK", "HTTP/1.0 500 BROKEN\r\n\r\nxx", HTTP_BAD_REPLY, ""},
        {"not found, OK", "HTTP/1.1 404 OK\r\n\r\nxx", HTTP_BAD_REPLY, ""},
        {"OK before the code", "HTTP/1.0 OK 200\r\n\r\nxx", HTTP_BAD_REPLY, ""},
        {"a longer code", "HTTP/1.0 2000 OK\r\n\r\nxx", HTTP_BAD_REPLY, ""},
        {"not HTTP", "XTTP/1.0 200 OK\r\n\r\nxx", HTTP_BAD_REPLY, ""},
        {"bare OK", "OK\r\n\r\nxx", HTTP_BAD_REPLY, ""},
        {"no line end", "HTTP/1.0 200 OK", HTTP_BAD_REPLY, ""},
        {"no blank line", "HTTP/1.0 200 OK\r\nServer: x\r\n", HTTP_BAD_REPLY, ""},
        {"nothing at all", "", HTTP_BAD_REPLY, ""},
    };
    for (const Case& c : cases) {
        // A copy, since parseHttpReply changes its argument in place: on success what is left in
        // it is the body alone.
        std::string reply = c.raw, statusLine;
        EXPECT_EQ(parseHttpReply(reply, statusLine), c.result) << c.name;
        // What a refused reply leaves in the string is not checked, so the empty bodies in the
        // failing cases carry no meaning.
        if (c.result == HTTP_OK) EXPECT_EQ(reply, c.body) << c.name;
    }
}

TEST_F(HttpRequestTest, EmptyBodySendsTheBareHeader) {
    serve([](const ReceivedRequest&) { return ok(Body().i32(2).i32(0).bytes); });
    std::string response;
    ASSERT_EQ(request("", response), HTTP_OK);
    auto got = server->requests();
    // Stops here on a wrong count, since the lines below index the first request.
    ASSERT_EQ(got.size(), 1u);
    // The Host line carries the bare name, without the port.
    EXPECT_EQ(got[0].header + "\r\n", "GET /svc/Op HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(got[0].body, "");
    EXPECT_EQ(response, Body().i32(2).i32(0).bytes);
}

TEST_F(HttpRequestTest, LongBinaryBodyArrivesWholeAndReplyBodyComesBack) {
    std::string body;
    // Every seventh byte is zero and the rest run through the byte values, among them 10 and 13,
    // so a body handled as text or as a C string would arrive short or altered.
    for (int i = 0; i < 2500; ++i) body.push_back(static_cast<char>(i % 7 == 0 ? 0 : i));
    // The body itself holds a blank line between two zero bytes. The reply must be split at the
    // first blank line, the one after X-Extra, and this later one must come back as data.
    const std::string replyBody = Body().i32(2).raw(std::string("\0\r\n\r\n\0", 6)).bytes;
    serve([&](const ReceivedRequest&) {
        ServerReply r;
        r.raw = "HTTP/1.1 200 OK\r\nX-Extra: 1\r\n\r\n" + replyBody;
        return r;
    });
    std::string response;
    ASSERT_EQ(request(body, response, "POST"), HTTP_OK);
    auto got = server->requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_NE(got[0].header.find("Content-Length: 2500\r\n"), std::string::npos);
    EXPECT_EQ(got[0].body, body);
    EXPECT_EQ(response, replyBody);
}

// Checks two judgements in turn: httpRequest rates the HTTP exchange, then setErrorFromResponse
// rates the body as well. So an empty or three-byte body is HTTP_OK and still ends in an error,
// being too short for the four-byte version number.
TEST_F(HttpRequestTest, ResultsAndStatusMessages) {
    struct Case {
        const char* name;
        std::string raw;
        int result;
        std::string message;  // empty: no error
    };
    const Case cases[] = {
        {"version 2", "HTTP/1.0 200 OK\r\n\r\n" + Body().i32(2).bytes, HTTP_OK, ""},
        {"empty body", "HTTP/1.0 200 OK\r\n\r\n", HTTP_OK, "ERROR: Internal server error."},
        {"three bytes", "HTTP/1.0 200 OK\r\n\r\nabc", HTTP_OK, "ERROR: Internal server error."},
        {"version 3", "HTTP/1.0 200 OK\r\n\r\n" + Body().i32(3).i32(0).bytes, HTTP_OK,
         "ERROR: Please upgrade Vaultwing\nbefore syncing scores."},
        {"server error", "HTTP/1.0 500 Internal Server Error\r\n\r\n", HTTP_BAD_REPLY,
         "ERROR: Internal server error."},
        {"closed without a word", "", HTTP_BAD_REPLY, "ERROR: Internal server error."},
    };
    for (const Case& c : cases) {
        serve([&](const ReceivedRequest&) {
            ServerReply r;
            r.raw = c.raw;
            return r;
        });
        // Clears the error of the case before, then sets a known text: a good reply must leave
        // "working" in place, while a bad one must replace it.
        resetStatus();
        g_syncScoresStatus.setStatus("working");
        std::string response;
        int result = request("x", response);
        EXPECT_EQ(result, c.result) << c.name;
        setErrorFromResponse(result, response);
        EXPECT_EQ(failed(), !c.message.empty()) << c.name;
        EXPECT_EQ(status(), c.message.empty() ? "working" : c.message) << c.name;
    }
}

// The cap counts the headers too. The head here is 19 bytes, so a body of MAX_REPLY_BYTES - 19
// just fits, and with one byte more the read fails.
TEST_F(HttpRequestTest, ReplyUpToTheCapIsReadWholeAndOneByteMoreIsRefused) {
    const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
    for (size_t extra : {0, 1}) {
        const std::string raw = head + std::string(MAX_REPLY_BYTES - head.size() + extra, 'b');
        serve([raw](const ReceivedRequest&) {
            ServerReply r;
            r.raw = raw;
            return r;
        });
        std::string response;
        int result = request("", response);
        EXPECT_EQ(result, extra ? HTTP_READ_FAILED : HTTP_OK) << extra;
        if (!extra) EXPECT_EQ(response.size(), MAX_REPLY_BYTES - head.size());
    }
}

TEST_F(HttpRequestTest, RefusedConnectionIsConnectFailure) {
    // A port that was just free: nothing listens there.
    serve([](const ReceivedRequest&) { return ok(""); });
    // Taken before the reset below, after which there is no server left to ask.
    uint16_t port = server->port();
    server.reset();
    std::string response;
    int result = httpRequest("127.0.0.1", port, "/x", "GET", "", response);
    EXPECT_EQ(result, HTTP_CONNECT_FAILED);
    setErrorFromResponse(result, response);
    EXPECT_EQ(status(), "ERROR: Couldn't connect to server.");
}

// The .invalid domain is reserved and has no hosts, so the lookup fails and the port is not
// reached. A failed lookup gives the same result as a refused connection.
TEST_F(HttpRequestTest, UnknownHostIsConnectFailure) {
    std::string response;
    EXPECT_EQ(httpRequest("no-such-host.invalid", 80, "/x", "GET", "", response), HTTP_CONNECT_FAILED);
}

TEST_F(HttpRequestTest, CancelWhileWaitingForTheReplyEndsQuietly) {
    serve([](const ReceivedRequest&) {
        ServerReply r;
        r.raw = "HTTP/1.0 200 OK\r\n";  // then nothing, and the line stays open
        r.hold = true;
        return r;
    });
    g_syncScoresStatus.setStatus("Downloading scores...");
    // Cancelled once the whole request has arrived: the client is reading.
    std::thread canceller([this] {
        server->waitForRequests(1);
        g_syncScoresStatus.cancelled = true;
    });
    auto start = std::chrono::steady_clock::now();
    std::string response;
    int result = request("", response);
    auto waited = std::chrono::steady_clock::now() - start;
    // Joined before the checks, as a thread object destroyed while still joinable ends the
    // program.
    canceller.join();
    // The server has the whole request as the client's last send returns: the
    // cancel may still be seen by the sending loop's last look, or by the read.
    // Either way the request ends at once and quietly.
    EXPECT_TRUE(result == HTTP_READ_FAILED || result == HTTP_SEND_FAILED) << result;
    EXPECT_LT(waited, std::chrono::seconds(3));
    setErrorFromResponse(result, response);
    EXPECT_FALSE(failed());
    EXPECT_EQ(status(), "Downloading scores...");
}

// A working server is listening, so the empty request list at the end shows that the client held
// back, not that it had nowhere to send.
TEST_F(HttpRequestTest, CancelledBeforehandSendsNothingAndLeavesNoMessage) {
    serve([](const ReceivedRequest&) { return ok(Body().i32(2).bytes); });
    g_syncScoresStatus.cancelled = true;
    std::string response;
    int result = request("", response);
    // Open already (then the first send refuses) or still connecting.
    EXPECT_TRUE(result == HTTP_SEND_FAILED || result == HTTP_CONNECT_FAILED) << result;
    setErrorFromResponse(result, response);
    EXPECT_FALSE(failed());
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(HttpRequestTest, CancelWhileConnectingEndsQuietlyAndTheLateConnectionIsClosed) {
    // A listener whose accept queue is full: the next connect hangs until
    // room is made.
    uint16_t port = 0;
    // A backlog of 0 leaves the smallest queue, and the filler connection, not accepted until the
    // end of the test, takes up its room. The port is chosen by the system and handed back through
    // the second argument.
    int listener = vwtest::listenOnLoopback(0, port);
    ASSERT_GE(listener, 0);
    int filler = vwtest::connectToLoopback(port);
    ASSERT_GE(filler, 0);

    g_syncScoresStatus.setStatus("Logging in...");
    std::thread canceller([] {
        // Gives the request time to get stuck in its connect, so that the cancel meets it there
        // and not before it starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        g_syncScoresStatus.cancelled = true;
    });
    auto start = std::chrono::steady_clock::now();
    std::string response;
    int result = httpRequest("127.0.0.1", port, "/x", "GET", "", response);
    auto waited = std::chrono::steady_clock::now() - start;
    canceller.join();
    EXPECT_EQ(result, HTTP_CONNECT_FAILED);
    // The cancel comes at about 300 ms, which leaves some 1200 ms for the request to notice it and
    // return.
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
    // The result is the same as for a refused connection, but with the cancel set it must leave no
    // error and keep the old text.
    setErrorFromResponse(result, response);
    EXPECT_FALSE(failed());
    EXPECT_EQ(status(), "Logging in...");

    // Make room: the abandoned connect completes, and its thread closes it
    // without sending anything.
    int first = accept(listener, nullptr, nullptr);
    pollfd p{listener, POLLIN, 0};
    // The wait is long because TCP retries an unanswered connect after growing pauses, so the
    // connection can take seconds to arrive once there is room.
    ASSERT_EQ(poll(&p, 1, 10000), 1) << "the late connection never arrived";
    int late = accept(listener, nullptr, nullptr);
    pollfd q{late, POLLIN, 0};
    // A closed peer also makes a socket readable, so this wait ends on the close as well as on
    // data.
    ASSERT_EQ(poll(&q, 1, 5000), 1);
    char byte;
    // Zero means an orderly end with no byte before it; a 1 would mean that the abandoned request
    // was sent after all.
    EXPECT_EQ(recv(late, &byte, 1, 0), 0);
    close(late);
    close(first);
    close(filler);
    close(listener);
}

TEST_F(HttpRequestTest, PeerThatHangsUpMidRequestIsASendFailure) {
    // A server that takes the connection and drops it at once, unread: the
    // client's later sends meet a reset line, which must not end the program.
    uint16_t port = 0;
    int listener = vwtest::listenOnLoopback(4, port);
    ASSERT_GE(listener, 0);
    std::thread rude([listener] {
        pollfd p{listener, POLLIN, 0};
        // Bounded, so that the join below returns even if no client connects.
        if (poll(&p, 1, 5000) != 1) return;
        int fd = accept(listener, nullptr, nullptr);
        // Linger on with a time of zero makes close() drop the connection with a reset.
        linger hard{1, 0};  // reset rather than a polite close
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        close(fd);
    });
    // 4 MiB, so that the client is still sending when the reset arrives; a small body could fit in
    // the socket buffers and be counted as sent.
    std::string body(4 << 20, 'x');
    std::string response;
    int result = httpRequest("127.0.0.1", port, "/x", "POST", body, response);
    rude.join();
    close(listener);
    EXPECT_EQ(result, HTTP_SEND_FAILED);
    setErrorFromResponse(result, response);
    EXPECT_EQ(status(), "ERROR: Couldn't send request.");
}

// writeAll returns true for failure. With an empty text there is nothing to send, so the cancel
// flag alone can cause it.
TEST(WriteAllTest, CancelFailsEvenWithNothingToSend) {
    g_syncScoresStatus.cancelled = true;
    // The cancel test comes first, so no socket is touched.
    EXPECT_TRUE(writeAll(-1, ""));
    // The flag is global and this test has no fixture to clear it, so it is put back by hand for
    // whatever runs next.
    g_syncScoresStatus.cancelled = false;
}

}  // namespace
